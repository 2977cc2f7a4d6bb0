// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingskeys.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kt90;
namespace s = kt90::settings;

namespace {

std::vector<std::string> findings(const std::string& text, unsigned reader = s::kStation)
{
    std::vector<std::string> out;
    for (const auto& f : s::Check(IniDocument(text), reader))
        out.push_back(std::to_string(f.line) + ": " + f.text);
    return out;
}

} // namespace

TEST(SettingsCheck, NamesEachValueItCannotTakeAndWhatItUsesInstead)
{
    struct Case {
        const char* text;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"", {}},
        {"[Options]\nBaudrate index=4\nConnect via=eth (rj45)\nHOST PORT=4001\n", {}},
        {"[Options]\nBaudrate index=99\n",
         {"2: [Options] Baudrate index: 99 is no entry of the rate list (0 to 10); 9 600 Bd is "
          "used"}},
        {"[Options]\nBaudrate index=-1\n",
         {"2: [Options] Baudrate index: -1 is no entry of the rate list (0 to 10); 9 600 Bd is "
          "used"}},
        {"[Options]\nBaudrate index=fast\n",
         {"2: [Options] Baudrate index: \"fast\" is no whole number; 10 (460 800 Bd) is used"}},
        {"[Options]\nBaudrate=9600\n", {}},
        {"[Options]\nBaudrate index=99\nBaudrate=2400\n",
         {"2: [Options] Baudrate index: 99 is no entry of the rate list (0 to 10); Baudrate=2400 "
          "is used"}},
        {"[Options]\nBaudrate=9601\n",
         {"2: [Options] Baudrate: \"9601\" is none of the rates (600, 1 200, 2 400, 4 800, 9 600, "
          "19 200, 38 400, 57 600, 115 200, 230 400, 460 800); Baudrate index is used"}},
        {"[Options]\nConnect via=ETH\n",
         {"2: [Options] Connect via: \"ETH\" is neither COM (RS232) nor ETH (RJ45); COM (RS232) "
          "is used"}},
        {"[Options]\nPooling (ms)=50\nTimeout (ms)=9000\n",
         {"2: [Options] Pooling (ms): 50 is below the range (200 to 2000); 200 is used",
          "3: [Options] Timeout (ms): 9000 is above the range (200 to 2000); 2000 is used"}},
        // kt90rotd takes no port it was not given (see the refusals below).
        {"[Rotctld]\nPort=99999\nEnabled=yes\nPark azimuth=north\n",
         {"2: [Rotctld] Port: 99999 is outside the range (0 to 65535)",
          "3: [Rotctld] Enabled: \"yes\" is no number (1 on, 0 off); 1 is used",
          "4: [Rotctld] Park azimuth: \"north\" is no number; 0 is used"}},
        // A slip of the keyboard is answered with the name meant.
        {"[Options]\nBaud rate=9600\n[Rotator]\nHost=x\n",
         {"2: [Options] Baud rate: no such key; it is not read (did you mean 'Baudrate'?)",
          "3: [Rotator]: no section of ours; it is not read"}},
        {"[Options]\nPolling (ms)=300\nTIMEOUT(MS)=300\nColour=red\n[Rotctl]\nPort=1\n"
         "[Web]\nPrt=80\n[Preset]\n",
         {"2: [Options] Polling (ms): no such key; it is not read (did you mean 'Pooling (ms)'?)",
          "3: [Options] TIMEOUT(MS): no such key; it is not read (did you mean 'Timeout (ms)'?)",
          "4: [Options] Colour: no such key; it is not read",
          "5: [Rotctl]: no section of ours; it is not read (did you mean [Rotctld]?)",
          "8: [Web] Prt: no such key; it is not read (did you mean 'Port'?)",
          "9: [Preset]: no section of ours; it is not read (did you mean [Presets]?)"}},
        {"[Options]\nHOST IP=a\nhost ip=b\n[options]\nPooling (ms)=300\n",
         {"3: [Options] HOST IP again (first on line 2); the first is used",
          "4: [options] again (first on line 1); the keys under it are not read"}},
        {"Port=1\n[Rotctld]\nthis line\n",
         {"1: Port comes before any [section]; it is not read",
          "3: \"this line\" is neither a [section], a key=value nor a comment; it is not read"}},
        // Keys of the other program are known, not checked.
        {"[Options]\nShow power outs=maybe\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findings(c.text), c.said) << c.text;
    // The panel takes the default for a port out of range; kt90rotd
    // refuses it (says no value in its place).
    EXPECT_EQ(findings("[Rotctld]\nPort=99999\n", s::kPanel),
              std::vector<std::string>{
                  "2: [Rotctld] Port: 99999 is outside the range (0 to 65535); 4533 is used"});
    for (const char* text : {"[Rotctld]\nPort=99999\n", "[Web]\nPort=-1\n",
                             "[Options]\nHOST PORT=0\n", "[Web]\nPort=seventy\n"}) {
        const auto station = s::Check(IniDocument(text), s::kStation);
        ASSERT_EQ(station.size(), 1U) << text;
        EXPECT_TRUE(station[0].refused) << text;
        EXPECT_EQ(station[0].text.find(" is used"), std::string::npos) << station[0].text;
        EXPECT_FALSE(s::Check(IniDocument(text), s::kPanel)[0].refused) << text;
    }
    // Only a value out of range is refused, not one that is merely unusual.
    for (const auto& f :
         s::Check(IniDocument("[Options]\nPooling (ms)=50\nBaudrate index=99\n"), s::kStation))
        EXPECT_FALSE(f.refused) << f.text;
    // The panel writes the index only: "Baudrate" is no key of its own.
    EXPECT_TRUE(findings("[Options]\nBaudrate=9601\n", s::kPanel).empty());
    EXPECT_EQ(findings("[Options]\nShow power outs=maybe\n", s::kPanel),
              std::vector<std::string>{"2: [Options] Show power outs: \"maybe\" is no number "
                                       "(1 on, 0 off); 0 is used"});
}

TEST(SettingsCheck, AFileOfManyMistakesIsSaidInItsFirstOnesAndACount)
{
    std::string text = "[Options]\n";
    for (int i = 0; i < 150; ++i)
        text += "a" + std::to_string(i) + "=b\n";
    const auto said = findings(text);
    ASSERT_EQ(said.size(), 101U);
    EXPECT_EQ(said[0], "2: [Options] a0: no such key; it is not read");
    EXPECT_EQ(said[99], "101: [Options] a99: no such key; it is not read");
    EXPECT_EQ(said[100], "0: 50 more lines like these are not listed");
    // A port kt90rotd refuses after them is said all the same: were it
    // counted away, the station would start on the default port.
    const auto found = s::Check(IniDocument(text + "[Rotctld]\nPort=99999\n"), s::kStation);
    ASSERT_EQ(found.size(), 102U);
    EXPECT_TRUE(found[100].refused);
    EXPECT_EQ(found[100].text, "[Rotctld] Port: 99999 is outside the range (0 to 65535)");
    EXPECT_EQ(found[101].text, "50 more lines like these are not listed");
}

TEST(SettingsCheck, ValuesAreTakenAsTheCheckSays)
{
    const IniDocument ini("[Options]\nPooling (ms)=50\nTimeout (ms)=9000\nHOST PORT=0\n"
                          "Reconnect (s)=-4\nBaudrate index=7\n[Rotctld]\nPort=99999\n");
    EXPECT_EQ(s::Integer(ini, s::keys::Pooling), 200);
    EXPECT_EQ(s::Integer(ini, s::keys::Timeout), 2000);
    EXPECT_EQ(s::Integer(ini, s::keys::HostPort), 23);
    EXPECT_EQ(s::Integer(ini, s::keys::Reconnect), 0);
    EXPECT_EQ(s::Integer(ini, s::keys::RotctldPort), 4533);
    EXPECT_EQ(s::RateOfIndex(s::Integer(ini, s::keys::BaudrateIndex)), 57600);
    EXPECT_EQ(s::Rate(ini), 0);
    EXPECT_EQ(s::Rate(IniDocument("[Options]\nBaudrate=9600\n")), 9600);
    EXPECT_EQ(s::Rate(IniDocument("[Options]\nBaudrate=9601\n")), 0);
    const IniDocument empty;
    EXPECT_EQ(s::RateOfIndex(s::Integer(empty, s::keys::BaudrateIndex)), 460800);
    EXPECT_TRUE(s::Boolean(empty, s::keys::RotctldEnabled));
    EXPECT_FALSE(s::Boolean(empty, s::keys::ShowPower));
    EXPECT_EQ(s::Text(empty, s::keys::ConnectVia), "COM (RS232)");
}

TEST(SettingsCheck, TheExampleFileNamesEveryKeyAndPassesItsOwnCheck)
{
    for (unsigned reader : {s::kPanel, s::kStation}) {
        const std::string example =
            s::ExampleFile(reader, "; example\n", {{s::keys::SelectedPort.name, "ttyUSB0"}});
        for (const s::Key* k : s::Keys()) {
            // Under its own section: names such as Port are in several.
            const std::size_t section = example.find(std::string("[") + k->section + "]");
            const std::size_t end = std::min(example.find("\n[", section + 1), example.size());
            const std::string part =
                section == std::string::npos ? "" : example.substr(section, end - section);
            EXPECT_EQ(part.find(std::string("\n;") + k->name + "=") != std::string::npos ||
                          part.find(std::string("\n") + k->name + "=") != std::string::npos,
                      (k->readBy & reader) != 0)
                << k->section << " " << k->name;
        }
        EXPECT_NE(example.find("\nSelected port=ttyUSB0\n"), std::string::npos);
        // Every key uncommented (";Key=value", where a remark is "; text"):
        // the defaults themselves are good values.
        std::string live;
        for (std::size_t at = 0; at < example.size();) {
            std::size_t nl = example.find('\n', at);
            std::string line = example.substr(at, nl - at);
            if (line.size() > 1 && line[0] == ';' && line[1] != ' ')
                line.erase(0, 1);
            live += line + "\n";
            at = nl + 1;
        }
        EXPECT_EQ(findings(live, reader), std::vector<std::string>{}) << live;
    }
}
