// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingskeys.h"

#include "core/kt90utils.h"
#include "core/presets.h"
#include "core/trackerline.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

namespace kt90::settings {

namespace keys {
// clang-format off
const Key BaudrateIndex{"Options", "Baudrate index", Kind::RateIndex, "10", 0, 10, Outside::Default,
    kPanel | kStation, "the serial rate as an entry of the rate list: 0 = 600, 1 = 1 200, 2 = 2 400, "
    "3 = 4 800, 4 = 9 600, 5 = 19 200, 6 = 38 400, 7 = 57 600, 8 = 115 200, 9 = 230 400, "
    "10 = 460 800 Bd; an entry outside the list gives 9 600 Bd"};
const Key Baudrate{"Options", "Baudrate", Kind::Rate, "", 0, 0, Outside::Default, kStation,
    "the serial rate in Bd, one of the list's rates; when set it wins over Baudrate index "
    "(the panel writes only the index)"};
const Key Pooling{"Options", "Pooling (ms)", Kind::Integer, "250", 200, 2000, Outside::Nearest,
    kPanel | kStation, "how often the controller is asked for its position, in ms (200 to 2000)"};
const Key Timeout{"Options", "Timeout (ms)", Kind::Integer, "500", 200, 2000, Outside::Nearest,
    kPanel | kStation, "how long a reply is waited for, in ms (200 to 2000)"};
const Key SelectedPort{"Options", "Selected port", Kind::Text, "", 0, 0, Outside::Default,
    kPanel | kStation, "the serial port: a device name (ttyUSB0) or a full path "
    "(/dev/serial/by-id/...)"};
const Key ConnectVia{"Options", "Connect via", Kind::Choice, "COM (RS232)", 0, 0, Outside::Default,
    kPanel | kStation, "the link: COM (RS232) for the serial port, ETH (RJ45) for TCP",
    {"COM (RS232)", "ETH (RJ45)"}};
const Key HostIp{"Options", "HOST IP", Kind::Text, "0.0.0.0", 0, 0, Outside::Default,
    kPanel | kStation, "the controller's host name or address, for ETH (RJ45)"};
const Key HostPort{"Options", "HOST PORT", Kind::Integer, "23", 1, 65535, Outside::Refused,
    kPanel | kStation, "the controller's TCP port, for ETH (RJ45)"};
const Key ShowPower{"Options", "Show power outs", Kind::Boolean, "0", 0, 0, Outside::Default,
    kPanel, "the panel shows the six power outputs (1) or not (0)"};
const Key Reconnect{"Options", "Reconnect (s)", Kind::Integer, "0", 0, 24 * 3600, Outside::Nearest,
    kPanel | kStation, "seconds after which a failed or lost link is tried again; 0: the panel "
    "leaves it to the operator, kt90rotd tries every 5 s"};

const Key RotctldEnabled{"Rotctld", "Enabled", Kind::Boolean, "1", 0, 0, Outside::Default,
    kPanel | kStation, "the hamlib rotator server runs (1) or not (0)"};
const Key RotctldBind{"Rotctld", "Bind", Kind::Text, "127.0.0.1", 0, 0, Outside::Default,
    kPanel | kStation, "the address the server listens on; :: or empty for IPv4 and IPv6; an "
    "address beyond loopback needs Allow"};
const Key RotctldPort{"Rotctld", "Port", Kind::Integer, "4533", 0, 65535, Outside::Refused,
    kPanel | kStation, "the server's TCP port (0: any free port)"};
const Key RotctldAllow{"Rotctld", "Allow", Kind::Text, "", 0, 0, Outside::Default,
    kPanel | kStation, "the client networks beyond loopback, such as 192.168.1.0/24, 10.0.0.7; "
    "loopback is always allowed"};
const Key ParkAzimuth{"Rotctld", "Park azimuth", Kind::Decimal, "0", 0, 0, Outside::Default,
    kPanel | kStation, "the azimuth a client's park (K) turns to, in degrees"};
const Key ParkElevation{"Rotctld", "Park elevation", Kind::Decimal, "0", 0, 0, Outside::Default,
    kPanel | kStation, "the elevation a client's park (K) turns to, in degrees"};
const Key StopLeavers{"Rotctld", "Stop moves of clients that leave", Kind::Boolean, "1", 0, 0,
    Outside::Default, kPanel | kStation, "a move a client started with M stops when that client "
    "leaves (1); 0 lets it run as rotctld does, so that rotctl -m 2 M 16 50 run once moves until "
    "a stop (S) or a limit"};
const Key UseOverlap{"Rotctld", "Use overlap", Kind::Boolean, "1", 0, 0, Outside::Default,
    kPanel | kStation, "a client's azimuth goes to the equivalent angle within the azimuth "
    "motor's limits (az + 360 per turn) nearest where the antenna heads, so that a pass across "
    "north or south is one sweep (1); 0 sends it as given"};
const Key TrackerOverlap{"Options", "Tracker uses overlap", Kind::Boolean, "0", 0, 0,
    Outside::Default, kPanel, "following the tracker, its azimuth goes to the equivalent angle "
    "within motor 1's limits nearest where the antenna heads (1); 0 sends it as given"};
const Key WebBind{"Web", "Bind", Kind::Text, "127.0.0.1", 0, 0, Outside::Default, kStation,
    "the address the web console listens on; :: or empty for IPv4 and IPv6; an address beyond "
    "loopback needs Allow and Password"};
const Key WebPort{"Web", "Port", Kind::Integer, "7070", 0, 65535, Outside::Refused, kStation,
    "the web console's TCP port; 0 turns it off"};
const Key WebAllow{"Web", "Allow", Kind::Text, "", 0, 0, Outside::Default, kStation,
    "the networks whose browsers may open the console beyond loopback, such as 192.168.1.0/24"};
const Key WebPassword{"Web", "Password", Kind::Text, "", 0, 0, Outside::Default, kStation,
    "the console's password as a hash (kt90rotd --hash-password writes it); set, every browser "
    "logs in first"};
const Key WebCertificate{"Web", "Certificate", Kind::Text, "", 0, 0, Outside::Default, kStation,
    "a PEM certificate file: with Key the console is served over HTTPS"};
const Key WebKey{"Web", "Key", Kind::Text, "", 0, 0, Outside::Default, kStation,
    "the PEM private key file of Certificate"};
const Key Latitude{"Station", "Latitude", Kind::Decimal, "", -90, 90, Outside::Default, kStation,
    "the station's geodetic latitude in degrees, north positive (WGS-84); with Longitude it "
    "takes the place of Locator"};
const Key Longitude{"Station", "Longitude", Kind::Decimal, "", -180, 180, Outside::Default,
    kStation, "the station's longitude in degrees, east positive"};
const Key Height{"Station", "Height (m)", Kind::Decimal, "0", -500, 9000, Outside::Default,
    kStation, "the station's height above the WGS-84 ellipsoid in metres"};
const Key Locator{"Station", "Locator", Kind::Text, "", 0, 0, Outside::Default, kStation,
    "the station's Maidenhead locator of 4, 6 or 8 characters (the square's centre), when "
    "Latitude and Longitude are not given"};
const Key Horizon{"Station", "Horizon", Kind::Text, "", 0, 0, Outside::Default, kStation,
    "the horizon a pass rises over and no target points below (a client's or a browser's lower "
    "elevation is raised to it): azimuth:elevation points such as 0:5, 90:12, 200:3, straight "
    "between them round the circle; empty: none"};
const Key AzimuthSpeed{"Station", "Azimuth speed", Kind::Decimal, "", 1, 60, Outside::Default,
    kStation, "degrees a second the azimuth motor turns, for planning passes; empty: measured by "
    "kt90rotd while the motor runs to a far target, and kept (6 until then)"};
const Key ElevationSpeed{"Station", "Elevation speed", Kind::Decimal, "", 1, 60,
    Outside::Default, kStation, "degrees a second the elevation motor turns; empty: measured"};
const Key AzimuthOffset{"Station", "Azimuth offset", Kind::Decimal, "0", -180, 180,
    Outside::Default, kStation, "degrees the antenna's azimuth lies beyond the controller's "
    "reading: added to every reading, taken off every set position"};
const Key ElevationOffset{"Station", "Elevation offset", Kind::Decimal, "0", -90, 90,
    Outside::Default, kStation, "degrees the antenna's elevation lies above the controller's "
    "reading"};
const Key Follow{"Track", "Follow", Kind::Text, "", 0, 0, Outside::Default, kStation,
    "satellites kt90rotd follows by itself, by name or catalogue number, separated by commas, in "
    "order of priority: the first that is up, else the first to rise; empty: none"};
const Key ParkAfterPass{"Track", "Park after pass", Kind::Boolean, "0", 0, 0, Outside::Default,
    kStation, "after a followed pass sets, the antenna turns to [Rotctld] Park azimuth and "
    "elevation (1) or stays (0)"};
const Key Tolerance{"Track", "Tolerance", Kind::Decimal, "0", 0, 10, Outside::Default, kStation,
    "degrees by which a followed target must have moved before the antenna is sent after it"};
const Key MoveWindow{"Track", "Move window (s)", Kind::Text, "", 0, 0, Outside::Default, kStation,
    "the seconds of each minute in which the station's following may move the antenna, as "
    "FROM-TO (50-60: the last ten, as for EME periods); empty: any"};
const Key Elements{"Track", "Elements", Kind::Text, "", 0, 0, Outside::Default, kStation,
    "element set files (two or three lines a set), separated by commas; a relative path is "
    "taken from this file's folder"};
const Key ElementsUrl{"Track", "Elements URL", Kind::Text, "", 0, 0, Outside::Default, kStation,
    "an http or https address of an element set file that kt90rotd fetches and keeps beside its "
    "presets as fetched-NAME (the last good copy stays when a fetch fails)"};
const Key ElementsRefresh{"Track", "Elements refresh (h)", Kind::Integer, "24", 1, 720,
    Outside::Nearest, kStation, "hours after which the file of Elements URL is fetched again"};
const Key MinElevation{"Track", "Minimum elevation", Kind::Decimal, "0", -5, 90, Outside::Default,
    kStation, "the elevation in degrees above which a satellite, the Moon or the Sun counts as up"};
const Key Refraction{"Track", "Refraction", Kind::Boolean, "0", 0, 0, Outside::Default, kStation,
    "elevations as an ordinary atmosphere bends light (1), or the true ones radio wants (0)"};
// clang-format on
const Key MqttHost{
    "MQTT",
    "Host",
    Kind::Text,
    "",
    0,
    0,
    Outside::Default,
    kStation,
    "the MQTT broker kt90rotd publishes its state to and takes commands from; empty: none"};
const Key MqttPort{
    "MQTT",           "Port",   Kind::Integer,
    "1883",           1,        65535,
    Outside::Refused, kStation, "the broker's TCP port (8883 is the usual one with TLS)"};
const Key MqttCaFile{
    "MQTT",
    "CA file",
    Kind::Text,
    "",
    0,
    0,
    Outside::Default,
    kStation,
    "a PEM file of the authority that signed the broker's certificate: set, the connection is "
    "TLS and the broker's name is checked"};
const Key MqttCertificate{
    "MQTT",
    "Certificate",
    Kind::Text,
    "",
    0,
    0,
    Outside::Default,
    kStation,
    "a PEM client certificate for a broker that asks for one (with Key and CA file)"};
const Key MqttKey{"MQTT",
                  "Key",
                  Kind::Text,
                  "",
                  0,
                  0,
                  Outside::Default,
                  kStation,
                  "the PEM private key of Certificate"};
const Key MqttUser{"MQTT",
                   "User",
                   Kind::Text,
                   "",
                   0,
                   0,
                   Outside::Default,
                   kStation,
                   "the user name the broker knows the station by; empty: none"};
const Key MqttPassword{"MQTT",
                       "Password",
                       Kind::Text,
                       "",
                       0,
                       0,
                       Outside::Default,
                       kStation,
                       "that user's password (keep the file readable by the station alone)"};
const Key MqttTopic{
    "MQTT",
    "Topic",
    Kind::Text,
    "",
    0,
    0,
    Outside::Default,
    kStation,
    "the prefix of the station's topics; empty: kt90/HOST/NAME, NAME the settings file's name "
    "without its extension, one per station"};
const Key MqttCommands{
    "MQTT",
    "Commands",
    Kind::Boolean,
    "0",
    0,
    0,
    Outside::Default,
    kStation,
    "go-to, STOP and park from the broker (1), by the rules of the other servers; 0: the state "
    "only"};
const Key N1mmPort{"N1MM",
                   "Port",
                   Kind::Integer,
                   "0",
                   0,
                   65535,
                   Outside::Refused,
                   kStation,
                   "the UDP port N1MM Logger+'s rotor messages come to (usually 12040); 0: none"};
const Key N1mmBind{
    "N1MM",           "Bind",   Kind::Text,
    "127.0.0.1",      0,        0,
    Outside::Default, kStation, "the address it listens on; beyond loopback only with Allow"};
const Key N1mmAllow{"N1MM",
                    "Allow",
                    Kind::Text,
                    "",
                    0,
                    0,
                    Outside::Default,
                    kStation,
                    "the networks whose loggers may turn the antenna beyond loopback"};
const Key N1mmAnswerPort{"N1MM",
                         "Answer port",
                         Kind::Integer,
                         "13010",
                         1,
                         65535,
                         Outside::Refused,
                         kStation,
                         "the port of the sender's host the position goes to"};
const Key PstPort{"PstRotator",
                  "Port",
                  Kind::Integer,
                  "0",
                  0,
                  65535,
                  Outside::Refused,
                  kStation,
                  "the UDP port PstRotator's commands come to (usually 12000); 0: none"};
const Key PstBind{
    "PstRotator",     "Bind",   Kind::Text,
    "127.0.0.1",      0,        0,
    Outside::Default, kStation, "the address it listens on; beyond loopback only with Allow"};
const Key PstAllow{"PstRotator",
                   "Allow",
                   Kind::Text,
                   "",
                   0,
                   0,
                   Outside::Default,
                   kStation,
                   "the networks whose programs may turn the antenna beyond loopback"};
const Key PstAnswerPort{"PstRotator",
                        "Answer port",
                        Kind::Integer,
                        "12001",
                        1,
                        65535,
                        Outside::Refused,
                        kStation,
                        "the port of the sender's host the answers go to"};
} // namespace keys

namespace {

std::string withSpaces(long n)
{
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), " ");
    return (n < 0 ? "-" : "") + digits;
}

std::optional<std::string> stored(const IniDocument& ini, const Key& key)
{
    return ini.value(key.section, key.name);
}

// Why `value` cannot be taken for `key`, with what is used instead (not
// when `refused`: nothing is); empty when it can.
std::string problemOf(const Key& key, const std::string& value, bool refused = false)
{
    const std::string quoted = "\"" + value + "\"";
    switch (key.kind) {
    case Kind::Text:
        return "";
    case Kind::Boolean:
        if (value.empty() || ParseInteger(value))
            return "";
        return quoted + " is no number (1 on, 0 off); " + key.fallback + " is used";
    case Kind::Decimal: {
        if (value.empty())
            return "";
        const bool ranged = key.low < key.high;
        const std::string instead =
            *key.fallback ? "; " + std::string(key.fallback) + " is used" : "; it is not used";
        const double v = StrToFloat(value).value_or(NAN);
        if (std::isnan(v))
            return quoted + " is no number" + (ranged ? instead : "; 0 is used");
        if (!ranged || (v >= key.low && v <= key.high))
            return "";
        return value + " is outside the range (" + std::to_string(key.low) + " to " +
               std::to_string(key.high) + ")" + instead;
    }
    case Kind::Integer: {
        if (value.empty())
            return "";
        const auto n = ParseInteger(value);
        const std::string instead = refused ? "" : "; " + std::string(key.fallback) + " is used";
        if (!n)
            return quoted + " is no whole number" + instead;
        if (*n >= key.low && *n <= key.high)
            return "";
        const std::string range =
            " (" + std::to_string(key.low) + " to " + std::to_string(key.high) + ")";
        if (key.outside == Outside::Nearest)
            return value + (*n < key.low ? " is below the range" : " is above the range") + range +
                   "; " + std::to_string(*n < key.low ? key.low : key.high) + " is used";
        return value + " is outside the range" + range + instead;
    }
    case Kind::RateIndex: {
        if (value.empty())
            return "";
        const auto n = ParseInteger(value);
        if (!n)
            return quoted + " is no whole number; " + key.fallback + " (" +
                   RateText(RateOfIndex(std::stol(key.fallback))) + ") is used";
        if (*n >= key.low && *n <= key.high)
            return "";
        return value + " is no entry of the rate list (0 to 10); " + RateText(RateOfIndex(*n)) +
               " is used";
    }
    case Kind::Rate: {
        if (value.empty())
            return "";
        const auto n = ParseInteger(value);
        for (int i = 0; n && i < kBaudTable.size; ++i)
            if (RateOfIndex(i) == *n)
                return "";
        return quoted + " is none of the rates (" + RateList() + "); Baudrate index is used";
    }
    case Kind::Choice:
        for (const char* c : key.choices)
            if (c && SameName(value, c))
                return "";
        return quoted + " is neither " + key.choices[0] + " nor " + key.choices[1] + "; " +
               key.fallback + " is used";
    }
    return "";
}

} // namespace

const std::vector<const Key*>& Keys()
{
    using namespace keys;
    static const std::vector<const Key*> all = {
        &ConnectVia,     &SelectedPort,    &BaudrateIndex, &Baudrate,        &HostIp,
        &HostPort,       &Pooling,         &Timeout,       &Reconnect,       &ShowPower,
        &TrackerOverlap, &RotctldEnabled,  &RotctldBind,   &RotctldPort,     &RotctldAllow,
        &ParkAzimuth,    &ParkElevation,   &StopLeavers,   &UseOverlap,      &WebBind,
        &WebPort,        &WebAllow,        &WebPassword,   &WebCertificate,  &WebKey,
        &Latitude,       &Longitude,       &Height,        &Locator,         &Horizon,
        &AzimuthSpeed,   &ElevationSpeed,  &AzimuthOffset, &ElevationOffset, &Elements,
        &ElementsUrl,    &ElementsRefresh, &MinElevation,  &Refraction,      &Follow,
        &ParkAfterPass,  &Tolerance,       &MoveWindow,    &MqttHost,        &MqttPort,
        &MqttCaFile,     &MqttCertificate, &MqttKey,       &MqttUser,        &MqttPassword,
        &MqttTopic,      &MqttCommands,    &N1mmPort,      &N1mmBind,        &N1mmAllow,
        &N1mmAnswerPort, &PstPort,         &PstBind,       &PstAllow,        &PstAnswerPort};
    return all;
}

std::string Text(const IniDocument& ini, const Key& key)
{
    return stored(ini, key).value_or(key.fallback);
}

long Integer(const IniDocument& ini, const Key& key)
{
    const long fallback = ParseInteger(key.fallback).value_or(0);
    const long n = ReadInteger(ini, key.section, key.name, fallback);
    if (key.kind != Kind::Integer || (n >= key.low && n <= key.high))
        return n;
    return key.outside == Outside::Nearest ? std::clamp(n, key.low, key.high) : fallback;
}

bool Boolean(const IniDocument& ini, const Key& key)
{
    return ReadBool(ini, key.section, key.name, ParseInteger(key.fallback).value_or(0) != 0);
}

std::optional<double> DecimalIfSet(const IniDocument& ini, const Key& key)
{
    const auto v = StrToFloat(Text(ini, key));
    if (v && (key.low >= key.high || (*v >= key.low && *v <= key.high)))
        return v;
    return StrToFloat(key.fallback);
}

double Decimal(const IniDocument& ini, const Key& key)
{
    return DecimalIfSet(ini, key).value_or(0);
}

int RateOfIndex(long index)
{
    if (index < 0 || index >= kBaudTable.size)
        return 9600;
    std::string digits;
    for (const char* c = kBaudTable.labels[index]; *c; ++c)
        if (*c != ' ')
            digits += *c;
    return static_cast<int>(ParseInteger(digits).value_or(9600));
}

int Rate(const IniDocument& ini)
{
    const auto v = stored(ini, keys::Baudrate);
    if (!v || !problemOf(keys::Baudrate, *v).empty())
        return 0;
    return static_cast<int>(ParseInteger(*v).value_or(0));
}

std::string RateText(int bd) { return withSpaces(bd) + " Bd"; }

std::string RateList()
{
    std::string out;
    for (int i = 0; i < kBaudTable.size; ++i)
        out += (i ? ", " : "") + withSpaces(RateOfIndex(i));
    return out;
}

std::vector<Finding> Check(const IniDocument& ini, unsigned reader)
{
    std::vector<Finding> out;
    // A file of a million mistakes is said in its first ones and a count.
    constexpr std::size_t kMostSaid = 100;
    std::size_t unsaid = 0;
    // A refused value is always said: kt90rotd does not start on it.
    const auto say = [&](int line, const std::function<std::string()>& text,
                         const Key* key = nullptr, bool refused = false) {
        if (refused || out.size() < kMostSaid)
            out.push_back({line, text(), key, refused});
        else
            ++unsaid;
    };
    std::map<std::string, int> sectionsSeen; // lower-case name, its first line
    std::map<std::pair<std::string, std::string>, int> keysSeen;
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Whether the keys of the section in hand go unread: not one of ours, or
    // given again (only a section's first header counts); and its keys.
    bool ignored = false, presets = false;
    std::vector<const Key*> sectionKeys;
    for (const IniDocument::Entry& e : ini.entries()) {
        const auto where = [&] { return "[" + e.section + "]"; };
        if (e.header) {
            const auto [it, fresh] = sectionsSeen.emplace(lower(e.section), e.line);
            const int first = it->second;
            sectionKeys.clear();
            presets = SameName(e.section, kPresetsSection);
            bool ours = presets && (reader & kStation);
            for (const Key* k : Keys())
                if (SameName(e.section, k->section)) {
                    sectionKeys.push_back(k);
                    ours = ours || (k->readBy & reader);
                }
            ignored = !ours || !fresh;
            if (!ours)
                say(e.line, [&] {
                    std::vector<std::string> known{kPresetsSection};
                    for (const Key* k : Keys())
                        if (k->readBy & reader)
                            known.emplace_back(k->section);
                    const std::string near = Nearest(e.section, known);
                    return where() + ": no section of ours; it is not read" +
                           (near.empty() ? "" : " (did you mean [" + near + "]?)");
                });
            else if (!fresh) {
                say(e.line, [&] {
                    return where() + " again (first on line " + std::to_string(first) +
                           "); the keys under it are not read";
                });
            }
            continue;
        }
        if (e.malformed) {
            say(e.line, [&] {
                return "\"" + e.value +
                       "\" is neither a [section], a key=value nor a comment; it is not read";
            });
            continue;
        }
        if (e.section.empty()) {
            say(e.line, [&] { return e.key + " comes before any [section]; it is not read"; });
            continue;
        }
        if (ignored)
            continue;  // said at its header
        if (presets) { // its keys are the presets' names
            const auto [it, fresh] =
                keysSeen.emplace(std::make_pair(lower(e.section), lower(e.key)), e.line);
            const std::string why =
                !fresh
                    ? "again (first on line " + std::to_string(it->second) + "); the first is used"
                : !PresetNameProblem(e.key).empty() ? PresetNameProblem(e.key) + "; it is not read"
                : !ParsePresetValue(e.value)
                    ? "\"" + e.value +
                          "\" is no \"azimuth, elevation\" within -359.9 ... 639.9; it is not read"
                    : std::string();
            if (!why.empty())
                say(e.line, [&] { return where() + " " + e.key + ": " + why; });
            continue;
        }
        const Key* key = nullptr;
        for (const Key* k : sectionKeys)
            if (SameName(e.key, k->name))
                key = k;
        if (!key) {
            say(e.line, [&] {
                std::vector<std::string> known;
                for (const Key* k : sectionKeys)
                    known.emplace_back(k->name);
                const std::string near = Nearest(e.key, known);
                return where() + " " + e.key + ": no such key; it is not read" +
                       (near.empty() ? "" : " (did you mean '" + near + "'?)");
            });
            continue;
        }
        const auto [it, fresh] =
            keysSeen.emplace(std::make_pair(lower(e.section), lower(e.key)), e.line);
        if (!fresh) {
            const int first = it->second;
            say(e.line, [&] {
                return where() + " " + key->name + " again (first on line " +
                       std::to_string(first) + "); the first is used";
            });
            continue;
        }
        if (!(key->readBy & reader))
            continue;
        const bool refused = key->outside == Outside::Refused && (reader & kStation);
        std::string why = problemOf(*key, e.value, refused);
        if (const int rate = Rate(ini); key == &keys::BaudrateIndex && !why.empty() && rate)
            why =
                why.substr(0, why.rfind("; ")) + "; Baudrate=" + std::to_string(rate) + " is used";
        if (!why.empty())
            say(
                e.line, [&] { return where() + " " + key->name + ": " + why; }, key, refused);
    }
    if (unsaid)
        out.push_back({0, std::to_string(unsaid) + " more lines like these are not listed"});
    return out;
}

std::string Nearest(const std::string& name, const std::vector<std::string>& known)
{
    const auto lower = [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    // Edits (a letter added, dropped, changed, or two swapped) from `a` to
    // `b`; names are short, and a line of the file is bounded before here.
    const auto distance = [&](const std::string& a, const std::string& b) {
        const std::size_t n = a.size(), m = b.size();
        std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
        for (std::size_t i = 0; i <= n; ++i)
            d[i][0] = i;
        for (std::size_t j = 0; j <= m; ++j)
            d[0][j] = j;
        for (std::size_t i = 1; i <= n; ++i)
            for (std::size_t j = 1; j <= m; ++j) {
                const bool same = lower(a[i - 1]) == lower(b[j - 1]);
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + !same});
                if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                    lower(a[i - 2]) == lower(b[j - 1]))
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        return d[n][m];
    };
    // A name of 80 letters is no slip of the keyboard.
    if (name.size() > 80)
        return "";
    std::string best;
    std::size_t bestDistance = 0;
    for (const std::string& k : known) {
        const std::size_t d = distance(name, k);
        // Up to one edit in four letters, at most three: "Port" for "Prot",
        // not "Bind" for "Port".
        const std::size_t most = std::min<std::size_t>(3, std::max<std::size_t>(1, k.size() / 4));
        if (d > 0 && d <= most && (best.empty() || d < bestDistance)) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

std::string Meaning(const Key& key)
{
    std::string m = key.meaning;
    if (!m.empty())
        m[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(m[0])));
    return m;
}

namespace {

// Each key `reader` reads, in the table's order, its section's header first.
template <class Header, class Each> void eachKey(unsigned reader, Header header, Each each)
{
    std::string section;
    for (const Key* k : Keys()) {
        if (!(k->readBy & reader))
            continue;
        if (section != k->section) {
            section = k->section;
            header(section);
        }
        each(k);
    }
}

} // namespace

std::string ExampleFile(unsigned reader, const std::string& heading,
                        const std::map<std::string, std::string>& live)
{
    std::ostringstream out;
    out << heading;
    eachKey(
        reader, [&](const std::string& section) { out << "\n[" << section << "]\n"; },
        [&](const Key* k) {
            // The meaning in comment lines of at most 78 characters.
            std::istringstream words(Meaning(*k) + ".");
            std::string word, line = ";";
            out << "\n";
            while (words >> word) {
                if (line.size() + 1 + word.size() > 78) {
                    out << line << "\n";
                    line = ";";
                }
                line += " " + word;
            }
            out << line << "\n";
            out << "; Default: " << (*k->fallback ? k->fallback : "(empty)") << "\n";
            const auto set = live.find(k->name);
            if (set != live.end())
                out << k->name << "=" << set->second << "\n";
            else
                out << ";" << k->name << "=" << k->fallback << "\n";
        });
    if (reader & kStation)
        out << "\n[" << kPresetsSection
            << "]\n\n; The web console's named positions, one a line: name=azimuth, "
               "elevation.\n; The console adds, renames and deletes them here.\n;Beacon=123.0, "
               "10.0\n";
    return out.str();
}

std::string ManualKeys(unsigned reader)
{
    // A backslash or a minus would be taken as troff's own; a number's
    // thousands ("460 800") stay on one line.
    auto escaped = [](const std::string& s) {
        std::string o;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            const bool digits = i > 0 && i + 1 < s.size() &&
                                std::isdigit(static_cast<unsigned char>(s[i - 1])) &&
                                std::isdigit(static_cast<unsigned char>(s[i + 1]));
            o += c == '\\'            ? std::string("\\e")
                 : c == '-'           ? std::string("\\-")
                 : c == ' ' && digits ? std::string("\\ ")
                                      : std::string(1, c);
        }
        return o;
    };
    std::ostringstream out;
    eachKey(
        reader, [&](const std::string& section) { out << ".SS [" << section << "]\n"; },
        [&](const Key* k) {
            out << ".TP\n.B " << escaped(k->name) << "\n"
                << escaped(Meaning(*k))
                << ". Default: " << (*k->fallback ? escaped(k->fallback) : std::string("empty"))
                << ".\n";
        });
    return out.str();
}

} // namespace kt90::settings
