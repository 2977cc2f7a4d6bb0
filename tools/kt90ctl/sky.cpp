// SPDX-License-Identifier: GPL-3.0-or-later
#include "sky.h"

#include "cli/cliargs.h"
#include "core/settingsfile.h"
#include "sky/passes.h"
#include "sky/skysettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sys/stat.h>

using namespace kt90::sky;
using kt90::cli::Usage;

// The help printed by main when --help or -h appears anywhere among the sky words.
const char* const kSkyHelp =
    R"(Usage: kt90ctl sky [--config FILE] [--json] where TARGET [--at TIME]
       kt90ctl sky [--config FILE] [--json] passes TARGET [--from TIME] [--days N]

Where a satellite (by name or catalogue number), the moon or the sun is seen
from the station, or its passes above the minimum elevation, from the
station's settings file FILE ([Station] for the place, [Track] Elements for
the element sets; kt90rotd's own file unless given). TIME is ISO 8601 in UTC
(2026-12-14T10:20:30Z), now unless given; N days from 1 to 31 (1 unless
given). No controller is needed.
)";

namespace {

// at holds --at for where and --from for passes; days is used only by passes.
struct SkyArgs {
    std::string config, command, target;
    bool json = false;
    std::optional<Utc> at;
    int days = 1;
};

// Any text that ParseIso cannot read becomes a usage error that quotes both the option and the
// text.
Utc timeOf(const std::string& opt, const std::string& text)
{
    const auto t = ParseIso(text);
    if (!t)
        throw Usage{opt + " wants a time in UTC such as 2026-12-14T10:20:30Z, not \"" + text +
                    "\""};
    return *t;
}

// Options may appear anywhere, and exactly two operands are required. A second scan rejects an
// option that belongs to the other command: "passes X --at T" is refused even though --at was
// already parsed into the same field.
SkyArgs parse(const std::vector<std::string>& words)
{
    SkyArgs a;
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Moves the shared index past the value it returns; a value-taking option in last place is
        // a usage error.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= words.size())
                throw Usage{w + " needs a value"};
            return words[++i];
        };
        if (w == "--config")
            a.config = value();
        else if (w == "--json")
            a.json = true;
        else if (w == "--at" || w == "--from")
            a.at = timeOf(w, value());
        else if (w == "--days")
            a.days = static_cast<int>(kt90::cli::Integer(w, value(), 1, 31));
        else if (w.size() > 1 && w[0] == '-')
            throw Usage{"sky: unknown option " + w};
        else
            operands.push_back(w);
    }
    if (operands.size() != 2 || (operands[0] != "where" && operands[0] != "passes"))
        throw Usage{"sky wants \"where TARGET\" or \"passes TARGET\""};
    a.command = operands[0];
    a.target = operands[1];
    for (const std::string& w : words)
        if ((w == "--at" && a.command != "where") ||
            ((w == "--from" || w == "--days") && a.command != "passes"))
            throw Usage{"sky " + a.command + ": " + w + " belongs to the other command"};
    return a;
}

// The system clock's time since its epoch, in seconds, fractional part kept.
Utc now()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
}

// The true elevation that an ordinary atmosphere shows as `apparent`.
double trueElevation(double apparent)
{
    double lo = apparent - 1, hi = apparent;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (Refracted(mid) < apparent ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// Formats with a fixed number of decimals; snprintf truncates anything longer than 47 characters.
std::string fixed(double v, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// What is looked at: a body, or a satellite's set and orbit.
struct Target {
    std::optional<Body> body;
    std::optional<Elements> set;
    std::string title; // "ISS (ZARYA) (25544)", "the moon"
};

void print(const QJsonObject& o)
{
    std::cout << QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

// Prints one look at time t as JSON or text, returning 1 if the orbit cannot be computed at t.
int where(const SkyArgs& a, const Target& target, const SkySettings& s, Utc t)
{
    Look look;
    if (target.body) {
        look = BodyLook(*target.body, *s.observer, t);
    } else {
        OrbitError error = OrbitError::None;
        look = SatelliteLook(Orbit(*target.set), *s.observer, t, error);
        if (error != OrbitError::None) {
            std::cerr << "kt90ctl: sky: " << target.title << " at " << IsoText(t) << ": "
                      << Text(error) << "\n";
            return 1;
        }
    }
    const double elevation = s.refraction ? Refracted(look.elevation) : look.elevation;
    // With no horizon mask the floor is -90, so only the minimum elevation counts. With a mask,
    // the higher of the two applies at the look's azimuth.
    const bool up =
        elevation >= std::max(s.minElevation, s.horizon ? s.horizon->At(look.azimuth) : -90.0);
    if (a.json) {
        QJsonObject o{{"target", QString::fromStdString(target.title)},
                      {"time", QString::fromStdString(IsoText(t))},
                      {"azimuth", look.azimuth},
                      {"elevation", elevation},
                      {"range_km", look.range},
                      {"range_rate_km_s", look.rangeRate},
                      {"up", up}};
        if (target.set)
            o.insert("catalog", target.set->catalog);
        print(o);
        return 0;
    }
    std::cout << target.title << " at " << IsoText(t) << " from " << PlaceText(*s.observer)
              << "\n  azimuth     " << fixed(look.azimuth, 2) << "°\n  elevation   "
              << fixed(elevation, 2) << "° (" << (up ? "up" : "down") << ")\n  range       "
              << fixed(look.range, 1) << " km\n  range rate  " << fixed(look.rangeRate, 3)
              << " km/s\n";
    return 0;
}

// Lists passes from `from` over a.days days: --days 3 gives a window of 259200 s. Passes found
// before an orbit error are still printed, and the error then yields status 1.
int passes(const SkyArgs& a, const Target& target, const SkySettings& s, Utc from)
{
    const Utc to = from + a.days * 86400.0;
    // The settings give the minimum as an apparent elevation, while the search gets a true one
    // when refraction is on; peak elevations are refracted back for display by `shown`.
    const double minimum = s.refraction ? trueElevation(s.minElevation) : s.minElevation;
    const HorizonMask* horizon = s.horizon ? &*s.horizon : nullptr;
    const PassList list =
        target.body ? BodyPasses(*target.body, *s.observer, from, to, minimum, horizon)
                    : SatellitePasses(Orbit(*target.set), *s.observer, from, to, minimum, horizon);
    const auto shown = [&](double e) { return s.refraction ? Refracted(e) : e; };
    if (a.json) {
        QJsonArray rows;
        for (const Pass& p : list.passes)
            rows.append(QJsonObject{{"aos", QString::fromStdString(IsoText(p.aos))},
                                    {"tca", QString::fromStdString(IsoText(p.tca))},
                                    {"los", QString::fromStdString(IsoText(p.los))},
                                    {"aos_azimuth", p.aosAzimuth},
                                    {"tca_azimuth", p.tcaAzimuth},
                                    {"los_azimuth", p.losAzimuth},
                                    {"max_elevation", shown(p.maxElevation)},
                                    {"up_at_start", p.upAtStart},
                                    {"up_at_end", p.upAtEnd}});
        QJsonObject o{{"target", QString::fromStdString(target.title)},
                      {"from", QString::fromStdString(IsoText(from))},
                      {"to", QString::fromStdString(IsoText(to))},
                      {"minimum_elevation", s.minElevation},
                      {"passes", rows}};
        if (target.set)
            o.insert("catalog", target.set->catalog);
        if (list.error != OrbitError::None)
            o.insert("error", QString::fromStdString(std::string(Text(list.error)) + " at " +
                                                     IsoText(list.errorAt)));
        print(o);
    } else {
        std::cout << "Passes of " << target.title << " above " << fixed(s.minElevation, 1)
                  << "° from " << IsoText(from) << " to " << IsoText(to) << ", seen from "
                  << PlaceText(*s.observer) << "\n";
        if (list.passes.empty())
            std::cout << "  none\n";
        else
            std::cout << "  AOS (UTC)              azimuth  TCA (UTC)              azimuth  "
                         "max el  LOS (UTC)              azimuth\n";
        for (const Pass& p : list.passes) {
            char row[200];
            // An asterisk marks an AOS that was already up at the window's start, or an LOS still
            // up at its end. The final %s takes an empty string and adds nothing.
            std::snprintf(row, sizeof row, "  %-21s %8.1f  %-21s %8.1f %7.1f  %-21s %8.1f%s\n",
                          (IsoText(p.aos) + (p.upAtStart ? "*" : "")).c_str(), p.aosAzimuth,
                          IsoText(p.tca).c_str(), p.tcaAzimuth, shown(p.maxElevation),
                          (IsoText(p.los) + (p.upAtEnd ? "*" : "")).c_str(), p.losAzimuth, "");
            std::cout << row;
        }
        if (std::any_of(list.passes.begin(), list.passes.end(),
                        [](const Pass& p) { return p.upAtStart || p.upAtEnd; }))
            std::cout << "  (* already up at the start, or still up at the end)\n";
    }
    if (list.error != OrbitError::None) {
        std::cerr << "kt90ctl: sky: " << target.title << ": " << Text(list.error) << " at "
                  << IsoText(list.errorAt) << "; no passes after\n";
        return 1;
    }
    return 0;
}

// True whenever stat succeeds on the path, whatever kind of file it names.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

// Entry point for "kt90ctl sky". It resolves and reads the settings file, finds the target, and
// runs where or passes at the given time or now. Returns 2 for usage errors, 1 for unreadable
// settings, a missing observer, an unknown target or an orbit error, and 0 otherwise.
int SkyCommand(const std::vector<std::string>& words, const std::string& defaultSettings)
{
    SkyArgs a;
    try {
        a = parse(words);
    } catch (const Usage& u) {
        std::cerr << "kt90ctl: " << u.why << "\nTry kt90ctl sky --help.\n";
        return 2;
    }
    // The station's own file: the user's, else the installed service's.
    std::string path = a.config;
    // Without --config, the /etc file is used only when the default file is absent and the /etc
    // file exists.
    if (path.empty())
        path = exists(defaultSettings) || !exists("/etc/kt90rotd.ini") ? defaultSettings
                                                                       : "/etc/kt90rotd.ini";
    const kt90::SettingsFile file(path);
    // A missing file can leave Problem() empty, so an explicit --config is also checked for
    // existence; a missing default path is not checked here.
    if (!file.Problem().empty() || (!a.config.empty() && !exists(path))) {
        std::cerr << "kt90ctl: sky: cannot read " << path << ": "
                  << (file.Problem().empty() ? "no such file" : file.Problem()) << "\n";
        return 1;
    }
    const SkySettings s = ReadSkySettings(file.Document(), path, FetchFolder(path));
    for (const auto& [line, text] : s.problems)
        std::cerr << "kt90ctl: sky: " << path << ":" << (line ? std::to_string(line) + ":" : "")
                  << " " << text << "\n";
    if (!s.observer) {
        std::cerr << "kt90ctl: sky: " << s.observerProblem << " in " << path << "\n";
        return 1;
    }
    Target target;
    // Body names are tried first, so element files are read only for satellites.
    target.body = BodyNamed(a.target);
    if (target.body) {
        target.title = std::string("the ") + Name(*target.body);
    } else {
        const Catalogue c = ReadCatalogue(s.elementFiles);
        for (const std::string& p : c.problems)
            std::cerr << "kt90ctl: sky: " << p << "\n";
        std::string why;
        const Elements* e = FindSet(c.sets, a.target, why);
        if (!e) {
            std::cerr << "kt90ctl: sky: " << why
                      << (s.elementFiles.empty() ? " (no [Track] Elements in " + path + ")" : "")
                      << "\n";
            return 1;
        }
        target.set = *e;
        // For example "ISS (ZARYA) (25544)"; a set without a name reads "catalogue number (N)".
        target.title = (e->name.empty() ? "catalogue number" : e->name) + " (" +
                       std::to_string(e->catalog) + ")";
    }
    const Utc t = a.at.value_or(now());
    if (target.set) {
        // Days between the requested time and the set's epoch, in either direction. Past 14 days
        // there is only a warning, and the result is still computed.
        const double age = std::fabs(t - FromEpochDays(target.set->epoch)) / 86400.0;
        if (age > 14)
            std::cerr << "kt90ctl: sky: " << target.title << ": the element set is "
                      << static_cast<int>(age) << " days from its epoch; its places grow "
                      << "uncertain\n";
    }
    // For passes, t is the start of the window.
    return a.command == "where" ? where(a, target, s, t) : passes(a, target, s, t);
}
