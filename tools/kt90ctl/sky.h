// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// kt90ctl sky: where a satellite, the Moon or the Sun is, and its passes,
// from a station's settings file; no controller needed.

#include <string>
#include <vector>

// The words after "sky"; `defaultSettings` is the station's own file.
// Returns the exit status: 0, 1 (nothing to compute with), 2 (bad usage).
int SkyCommand(const std::vector<std::string>& words, const std::string& defaultSettings);

extern const char* const kSkyHelp;
