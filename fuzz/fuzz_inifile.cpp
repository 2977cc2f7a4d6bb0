// SPDX-License-Identifier: GPL-3.0-or-later
// The INI text of any content: reading the settings' keys, checking every
// line of it as kt90rotd --check does, writing one key, and the text coming
// back unchanged but for that line.

#include "core/inifile.h"
#include "core/settingskeys.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    kt90::IniDocument ini(text);
    if (ini.text() != text)
        std::abort(); // read and written back, nothing may change
    kt90::ReadInteger(ini, "Options", "Pooling (ms)", 250);
    kt90::ReadBool(ini, "Options", "Show power outs", false);
    kt90::ReadString(ini, "Options", "HOST IP", "0.0.0.0");
    for (const auto& f : kt90::settings::Check(ini, kt90::settings::kStation))
        if (f.text.empty())
            std::abort(); // every finding says what it is
    kt90::settings::Integer(ini, kt90::settings::keys::RotctldPort);
    kt90::settings::Rate(ini);
    ini.setValue("Options", "Timeout (ms)", "500");
    if (kt90::ReadInteger(kt90::IniDocument(ini.text()), "Options", "Timeout (ms)", 0) != 500)
        std::abort();
    return 0;
}
