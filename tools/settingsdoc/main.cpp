// SPDX-License-Identifier: GPL-3.0-or-later
// settingsdoc: writes the settings keys' reference from their one table, as
// the example file kt90rotd.ini, a manual page's key list, or a Markdown
// table for the README. scripts/settings-docs.sh puts them in place.

#include "core/settingskeys.h"

#include <cstring>
#include <iostream>
#include <string>

namespace s = kt90::settings;

namespace {

const char* const kExampleHeading =
    R"(; kt90rotd's settings: the link to the KT-90 in [Options], the hamlib rotator
; server in [Rotctld], the web console in [Web]. Every key is shown with its
; default, commented out; take the ";" away from a line to set it. Copy this
; file to /etc/kt90rotd.ini (the service's) or /etc/kt90rotd/NAME.ini (one
; rotator of several, kt90rotd@NAME: give each its own [Rotctld] Port and
; [Web] Port), then check it with
;     kt90rotd --check --config /etc/kt90rotd.ini
; and reload a running service with systemctl reload kt90rotd. Only the
; serial port is set below (the first USB serial adapter), so as it stands
; this file runs at the default rate, @RATE@ (Baudrate index=@INDEX@): mend
; both to your controller's.
;
; A serial controller at 9 600 Bd, for example:
;     [Options]
;     Connect via=COM (RS232)
;     Selected port=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0
;     Baudrate=9600
; One on the network:
;     Connect via=ETH (RJ45)
;     HOST IP=192.168.1.50
;     HOST PORT=23
)";

std::string markdown()
{
    std::string out = "| Section | Key | Default | Read by | Meaning |\n|---|---|---|---|---|\n";
    for (const s::Key* k : s::Keys()) {
        const std::string by = k->readBy == (s::kPanel | s::kStation) ? "both"
                               : k->readBy == s::kPanel               ? "the panel"
                                                                      : "kt90rotd";
        out += std::string("| `[") + k->section + "]` | `" + k->name + "` | " +
               (*k->fallback ? std::string("`") + k->fallback + "`" : std::string("empty")) +
               " | " + by + " | " + s::Meaning(*k) + " |\n";
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const char* what = argc > 1 ? argv[1] : "";
    if (!std::strcmp(what, "example")) {
        // The rate the file runs with, as the table has it.
        std::string heading = kExampleHeading;
        const std::string index = s::keys::BaudrateIndex.fallback;
        heading.replace(heading.find("@RATE@"), 6, s::RateText(s::RateOfIndex(std::stol(index))));
        heading.replace(heading.find("@INDEX@"), 7, index);
        std::cout << s::ExampleFile(s::kStation, heading,
                                    {{s::keys::SelectedPort.name, "/dev/ttyUSB0"}});
    } else if (!std::strcmp(what, "man"))
        std::cout << s::ManualKeys(s::kStation);
    else if (!std::strcmp(what, "markdown"))
        std::cout << markdown();
    else {
        std::cerr << "Usage: settingsdoc example|man|markdown\n";
        return 2;
    }
    return 0;
}
