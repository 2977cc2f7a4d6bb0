// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Every key of the settings file that a program of ours reads: its section,
// name, kind, default, range and meaning, in one table. The programs read
// their values through it, the check of a file names what it cannot take,
// and the example file and the manual's key list are written from it.

#include "core/inifile.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kt90::settings {

// Who reads a key (a set of these).
enum Reader : unsigned { kPanel = 1, kStation = 2 };

enum class Kind {
    Text,      // taken as it stands
    Integer,   // decimal; outside low..high see Outside
    Boolean,   // an integer, anything but 0 is on
    Decimal,   // a number such as 12.5; anything else is 0 (with a range low < high:
               // outside it, the default, or not set when that is empty)
    RateIndex, // an entry of the rate list
    Rate,      // one of the rate list's rates, in Bd
    Choice,    // one of `choices`, without regard to case
};

// What an integer outside its range (or no integer) gives. Refused: the
// panel takes the default; kt90rotd does not start on it, since a port it
// was not given may be another station's.
enum class Outside { Nearest, Default, Refused };

struct Key {
    const char* section;
    const char* name;
    Kind kind;
    const char* fallback; // the default as the file holds it
    long low = 0, high = 0;
    Outside outside = Outside::Default;
    unsigned readBy = kPanel | kStation;
    const char* meaning = "";
    const char* choices[2] = {nullptr, nullptr};
};

namespace keys {
extern const Key BaudrateIndex, Baudrate, Pooling, Timeout, SelectedPort, ConnectVia, HostIp,
    HostPort, ShowPower, Reconnect, TrackerOverlap;
extern const Key RotctldEnabled, RotctldBind, RotctldPort, RotctldAllow, ParkAzimuth, ParkElevation,
    StopLeavers, UseOverlap;
extern const Key WebBind, WebPort, WebAllow, WebPassword, WebCertificate, WebKey;
extern const Key Latitude, Longitude, Height, Locator, Horizon, AzimuthSpeed, ElevationSpeed,
    AzimuthOffset, ElevationOffset, Follow, ParkAfterPass, Tolerance, MoveWindow, Elements,
    ElementsUrl, ElementsRefresh, MinElevation, Refraction;
extern const Key MqttHost, MqttPort, MqttCaFile, MqttCertificate, MqttKey, MqttUser, MqttPassword,
    MqttTopic, MqttCommands, N1mmPort, N1mmBind, N1mmAllow, N1mmAnswerPort, PstPort, PstBind,
    PstAllow, PstAnswerPort;
} // namespace keys

const std::vector<const Key*>& Keys();

// The values as the programs take them: a missing or unusable value gives
// what the table says (the default, or the nearest bound).
std::string Text(const IniDocument& ini, const Key& key);
long Integer(const IniDocument& ini, const Key& key);
bool Boolean(const IniDocument& ini, const Key& key);
double Decimal(const IniDocument& ini, const Key& key);
// A decimal's value, nothing when neither it nor its default is a usable number.
std::optional<double> DecimalIfSet(const IniDocument& ini, const Key& key);
// The rate of an entry of the rate list; 9600 outside it.
int RateOfIndex(long index);
// The rate "Baudrate" gives, or 0 when it is not set or no rate of the list.
int Rate(const IniDocument& ini);
// A rate as the manual and the logs write it: "9 600 Bd".
std::string RateText(int bd);
// The rates of the list, in their order, as "600, 1 200, ... 460 800".
std::string RateList();

struct Finding {
    int line = 0; // 1-based; 0 for the file as a whole
    std::string text;
    const Key* key = nullptr; // the key whose value it is, if any
    bool refused = false;     // kt90rotd does not take the file (Outside::Refused)
};
// Every line of the sections that `reader` reads which it cannot take: an
// unknown key or section (with the nearest known name, when one is close),
// a value it cannot use and what it uses instead (or, refused, nothing),
// a key given twice, a line that is neither key, section nor comment.
std::vector<Finding> Check(const IniDocument& ini, unsigned reader);

// The known name nearest `name` (letters' case aside) when it is a likely
// slip of the keyboard, else empty.
std::string Nearest(const std::string& name, const std::vector<std::string>& known);

// A key's meaning as a sentence (its first letter a capital).
std::string Meaning(const Key& key);
// The keys `reader` reads as a settings file, each commented with its
// meaning and default, every value commented out but those `live` sets.
std::string ExampleFile(unsigned reader, const std::string& heading,
                        const std::map<std::string, std::string>& live = {});
// The same as a troff list for a manual page.
std::string ManualKeys(unsigned reader);

} // namespace kt90::settings
