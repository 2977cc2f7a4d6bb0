// SPDX-License-Identifier: GPL-3.0-or-later
// norvakKT90dde: the control panel of the KT-90 rotator controller.

#include "console/main.h"
#include "cli/cliargs.h"
#include "cli/logpattern.h"
#include "cli/stopsignals.h"
#include "console/application.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

namespace {

const char* const kHelp = R"(Usage: norvakKT90dde [Qt options]

The control panel of the KT-90 rotator controller: the antenna's position,
pointing, jogging with the arrow keys, the six power outputs, following a
satellite from a tracking program, and the controller's configuration block.
It serves the hamlib network rotator protocol on 127.0.0.1:4533.

Settings: norvakKT90dde.ini beside the program when its folder may be
written, else $XDG_CONFIG_HOME/norvakKT90dde/norvakKT90dde.ini.

Options:
  --help      this text
  --version   the version
Qt's own options (-platform, -style, ...) are taken as well; any other
ends it with status 2, and a display that cannot be opened with status 1.
)";

// What Qt says while it opens the display is held back: a display that
// cannot be opened is said in one line and ends the program with status 1
// (Qt's own way is a page of plug-in advice and an abort); once the display
// is open, what was held goes out as usual.
class DisplayOpening {
public:
    DisplayOpening() { fPrevious = qInstallMessageHandler(&DisplayOpening::hold); }
    ~DisplayOpening()
    {
        qInstallMessageHandler(fPrevious);
        for (const QByteArray& line : held())
            std::cerr << line.toStdString() << "\n";
    }

private:
    static QList<QByteArray>& held()
    {
        static QList<QByteArray> lines;
        return lines;
    }
    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type != QtFatalMsg) {
            held().append(qFormatLogMessage(type, context, text).toUtf8());
            return;
        }
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        std::cerr << "norvakKT90dde: cannot open a display ("
                  << (display.isEmpty() && wayland.isEmpty()
                          ? std::string("DISPLAY and WAYLAND_DISPLAY are not set")
                          : "DISPLAY=" + display.toStdString() +
                                (wayland.isEmpty() ? ""
                                                   : " WAYLAND_DISPLAY=" + wayland.toStdString()))
                  << "); start it in a desktop session, or use kt90rotd for a station without a "
                     "screen\n";
        std::_Exit(1);
    }
    QtMessageHandler fPrevious = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    // Answered before any window system is needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::cout << kHelp;
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << kt90::cli::VersionLine("norvakKT90dde");
            return 0;
        }
    }
    kt90::cli::SetLogPattern();
    std::unique_ptr<TApplication> made;
    {
        DisplayOpening opening;
        made = std::make_unique<TApplication>(argc, argv);
    }
    TApplication& app = *made;
    // Qt has taken its own options out; anything left is no option of ours.
    if (argc > 1) {
        std::cerr << "norvakKT90dde: unknown option " << argv[1] << "\nTry norvakKT90dde --help.\n";
        return 2;
    }
    LoadFonts();
    TFMain window;
    // A session that ends, or a kill, closes the window as its close button
    // does: the connection kind is written and a client's move is stopped.
    kt90::cli::OnStopSignals({SIGTERM, SIGHUP, SIGINT}, &window,
                             [&window](int) { window.close(); });
    window.show();
    return app.exec();
}
