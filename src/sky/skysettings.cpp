// SPDX-License-Identifier: GPL-3.0-or-later
#include "sky/skysettings.h"

#include "core/filereading.h"
#include "core/settingskeys.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace kt90::sky {

namespace {

// The fetched file's name: the address's last part, in letters, digits and
// ".-_" only, so that no address can name a place outside the folder.
std::string downloadName(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    std::string last = path.substr(path.rfind('/') + 1);
    std::string name;
    for (const char c : last)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
            (c == '.' && !name.empty()))
            name += c;
    return "fetched-" + (name.empty() ? std::string("elements.txt") : name.substr(0, 64));
}

// The items of a list separated by commas, trimmed, empty ones left out.
std::vector<std::string> commaList(const std::string& text)
{
    std::vector<std::string> items;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string item = Trimmed(text.substr(at, comma - at));
        if (!item.empty())
            items.push_back(item);
        at = comma + 1;
    }
    return items;
}

} // namespace

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string FetchFolder(const std::string& settingsPath)
{
    return settingsPath.rfind("/etc/", 0) == 0 ? "/var/lib/kt90rotd" : FolderOf(settingsPath);
}

SkySettings ReadSkySettings(const IniDocument& ini, const std::string& settingsPath,
                            const std::string& fetchFolder)
{
    namespace k = settings::keys;
    const auto lineOf = [&](const settings::Key& key) { return ini.lineOf(key.section, key.name); };
    SkySettings s;
    const auto lat = settings::DecimalIfSet(ini, k::Latitude);
    const auto lon = settings::DecimalIfSet(ini, k::Longitude);
    const std::string locator = Trimmed(settings::Text(ini, k::Locator));
    const double height = settings::Decimal(ini, k::Height);
    if (lat && lon) {
        s.observer = Observer{*lat, *lon, height};
    } else if (lat || lon) {
        s.problems.emplace_back(
            lineOf(lat ? k::Latitude : k::Longitude),
            std::string("[Station] ") +
                (lat ? "Latitude without Longitude" : "Longitude without Latitude") +
                ": neither is used");
    }
    if (!locator.empty()) {
        const auto place = FromLocator(locator);
        if (!place)
            s.problems.emplace_back(lineOf(k::Locator),
                                    "[Station] Locator: \"" + locator +
                                        "\" is no Maidenhead locator of 4, 6 or 8 characters "
                                        "(such as JO62qm); it is not used");
        else if (!s.observer)
            s.observer = Observer{place->latitude, place->longitude, height};
    }
    if (!s.observer)
        s.observerProblem = "the station's place is not set ([Station] Latitude and Longitude, "
                            "or Locator)";
    const std::string horizon = Trimmed(settings::Text(ini, k::Horizon));
    if (!horizon.empty()) {
        std::string why;
        s.horizon = HorizonMask::Parse(horizon, why);
        if (!s.horizon)
            s.problems.emplace_back(lineOf(k::Horizon),
                                    "[Station] Horizon: " + why + "; 0° all round is used");
    }
    const std::string folder = FolderOf(settingsPath);
    for (const std::string& file : commaList(settings::Text(ini, k::Elements)))
        s.elementFiles.push_back(file[0] == '/' ? file : folder + "/" + file);
    s.url = Trimmed(settings::Text(ini, k::ElementsUrl));
    if (!s.url.empty()) {
        if (s.url.rfind("http://", 0) != 0 && s.url.rfind("https://", 0) != 0) {
            s.problems.emplace_back(lineOf(k::ElementsUrl),
                                    "[Track] Elements URL: \"" + s.url +
                                        "\" is no http:// or https:// address; nothing is "
                                        "fetched");
            s.url.clear();
        } else {
            s.downloaded = fetchFolder + "/" + downloadName(s.url);
            s.elementFiles.push_back(s.downloaded);
        }
    }
    s.refreshHours = static_cast<int>(settings::Integer(ini, k::ElementsRefresh));
    s.minElevation = settings::Decimal(ini, k::MinElevation);
    s.refraction = settings::Boolean(ini, k::Refraction);
    s.follow = commaList(settings::Text(ini, k::Follow));
    s.parkAfterPass = settings::Boolean(ini, k::ParkAfterPass);
    s.azSpeed = settings::DecimalIfSet(ini, k::AzimuthSpeed);
    s.elSpeed = settings::DecimalIfSet(ini, k::ElevationSpeed);
    s.azOffset = settings::Decimal(ini, k::AzimuthOffset);
    s.elOffset = settings::Decimal(ini, k::ElevationOffset);
    s.tolerance = settings::Decimal(ini, k::Tolerance);
    const std::string window = Trimmed(settings::Text(ini, k::MoveWindow));
    if (!window.empty()) {
        int from = -1, to = -1;
        char dash = 0, rest = 0;
        if (std::sscanf(window.c_str(), "%d %c %d %c", &from, &dash, &to, &rest) == 3 &&
            dash == '-' && from >= 0 && from < to && to <= 60)
            s.window = std::pair(from, to);
        else
            s.problems.emplace_back(lineOf(k::MoveWindow),
                                    "[Track] Move window (s): \"" + window +
                                        "\" is no FROM-TO of seconds 0 to 60 (such as 50-60); the "
                                        "antenna may move at any second");
    }
    return s;
}

std::string PlaceText(const Observer& o)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.4f° %c, %.4f° %c, %.0f m (%s)", std::fabs(o.latitude),
                  o.latitude < 0 ? 'S' : 'N', std::fabs(o.longitude), o.longitude < 0 ? 'W' : 'E',
                  o.height, Locator(o).c_str());
    return text;
}

Catalogue ReadCatalogue(const std::vector<std::string>& files)
{
    Catalogue c;
    for (const std::string& path : files) {
        const FileRead read = ReadRegularFile(path, kMaxElementFileBytes + 1);
        if (!read.problem.empty()) {
            c.problems.push_back(path + ": cannot read: " + read.problem +
                                 "; its sets are left out");
            continue;
        }
        if (read.bytes.size() > kMaxElementFileBytes) {
            c.problems.push_back(path + ": larger than " +
                                 std::to_string(kMaxElementFileBytes >> 20) +
                                 " MiB; its sets are left out");
            continue;
        }
        ElementFile f = ReadElements(read.bytes);
        for (const ElementProblem& p : f.problems)
            c.problems.push_back(path + ":" + std::to_string(p.line) + ": " +
                                 (p.name.empty() ? "" : p.name + ": ") + p.why +
                                 "; the set is left out");
        for (Elements& e : f.sets)
            c.sets.push_back(std::move(e));
    }
    return c;
}

} // namespace kt90::sky
