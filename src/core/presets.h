// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named pointing positions, kept in the settings file's [Presets] section as
// "name=azimuth, elevation".

#include "core/inifile.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kt90 {

inline constexpr const char* kPresetsSection = "Presets";
// Enough for every satellite and beacon a station points at; the page and
// the file stay small.
inline constexpr std::size_t kMaxPresets = 64;
inline constexpr std::size_t kMaxPresetName = 40;

struct Preset {
    std::string name;
    double az = 0, el = 0;
};

// Whether both angles are ones a set position can carry (-359.9 ... 639.9):
// a turn beyond is kept for the motors' limits to decide, a number no
// controller takes is not.
bool PresetAnglesFit(double az, double el);
// "123.5, 20" as its two angles; none for anything else.
std::optional<std::pair<double, double>> ParsePresetValue(const std::string& text);
std::string PresetValue(double az, double el);
// Why a name cannot be a key of the file (empty, too long, a character the
// file reads otherwise), or empty when it can.
std::string PresetNameProblem(const std::string& name);
// The presets in the file's order; a line it cannot take, or a name given
// again (without regard to case, as the file reads it), is left out.
std::vector<Preset> ReadPresets(const IniDocument& ini);

} // namespace kt90
