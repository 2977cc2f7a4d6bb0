// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the station knows of the sky from its settings file: where it
// stands ([Station]) and which element sets it reads ([Track]).

#include "core/inifile.h"
#include "core/passplanner.h"
#include "sky/elements.h"
#include "sky/observer.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kt90::sky {

struct SkySettings {
    std::optional<Observer> observer;
    std::string observerProblem;        // why there is none
    std::optional<HorizonMask> horizon; // [Station] Horizon
    std::vector<std::string> elementFiles;
    std::string url;        // [Track] Elements URL
    std::string downloaded; // where its file is kept
    int refreshHours = 24;
    double minElevation = 0; // degrees
    bool refraction = false;
    std::vector<std::string> follow; // [Track] Follow, in priority order
    bool parkAfterPass = false;
    // Degrees a second; none: the station measures them.
    std::optional<double> azSpeed, elSpeed;
    // The antenna's angles less the controller's readings.
    double azOffset = 0, elOffset = 0;
    double tolerance = 0;                      // degrees
    std::optional<std::pair<int, int>> window; // seconds of each minute, [from, to)
    // What cannot be taken, beside what the settings' own check says of
    // each value: the key's line (0: none) and "[Station] Locator: ...".
    std::vector<std::pair<int, std::string>> problems;
};

// `settingsPath` places relative element files, `fetchFolder` the fetched
// file (kt90rotd keeps it beside its presets).
SkySettings ReadSkySettings(const IniDocument& ini, const std::string& settingsPath,
                            const std::string& fetchFolder);
// Where the station of a settings file keeps its fetched file: the
// installed service's state folder for a file under /etc, else beside it.
std::string FetchFolder(const std::string& settingsPath);
// The folder of a file's path.
std::string FolderOf(const std::string& path);

// "52.0000° N, 5.0000° E, 12 m (JO22ab34)".
std::string PlaceText(const Observer& o);

// The largest element file read: the field's whole catalogue is some 2 MB.
constexpr std::size_t kMaxElementFileBytes = 16u << 20;

struct Catalogue {
    std::vector<Elements> sets;        // in the files' order, a later set of a number counting
    std::vector<std::string> problems; // "FILE:LINE: why; it is left out", "FILE: ..."
};
// Every set of the files; a file that cannot be read is named and skipped.
Catalogue ReadCatalogue(const std::vector<std::string>& files);

} // namespace kt90::sky
