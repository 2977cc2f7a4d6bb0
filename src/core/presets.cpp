// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/presets.h"

#include "core/frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kt90 {

namespace {

std::optional<double> number(const std::string& text)
{
    std::size_t b = text.find_first_not_of(" \t");
    std::size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos)
        return std::nullopt;
    const std::string t = text.substr(b, e - b + 1);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

std::optional<std::pair<double, double>> ParsePresetValue(const std::string& text)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
        return std::nullopt;
    const auto az = number(text.substr(0, comma));
    const auto el = number(text.substr(comma + 1));
    if (!az || !el || !PresetAnglesFit(*az, *el))
        return std::nullopt;
    return std::pair(*az, *el);
}

bool PresetAnglesFit(double az, double el) { return TrackerAngleFits(az) && TrackerAngleFits(el); }

std::string PresetValue(double az, double el)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f, %.1f", az, el);
    return text;
}

std::string PresetNameProblem(const std::string& name)
{
    if (name.empty())
        return "a preset needs a name";
    // Characters as the page's field counts them, not bytes: forty letters
    // of a script written in several bytes each fit too.
    const auto characters = std::count_if(name.begin(), name.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    if (static_cast<std::size_t>(characters) > kMaxPresetName)
        return "a preset's name has at most " + std::to_string(kMaxPresetName) + " characters";
    if (name.front() == ' ' || name.back() == ' ')
        return "a preset's name neither begins nor ends with a blank";
    // The file would read these as a section, a comment or the value's start.
    if (name.front() == '[' || name.front() == ';' || name.front() == '#')
        return "a preset's name does not begin with [, ; or #";
    // An invisible byte-order mark (U+FEFF) is taken for the text's own and
    // dropped when the name is read back: the preset would change its name.
    if (name.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return "a preset's name does not begin with an invisible mark (U+FEFF)";
    for (const unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '=')
            return "a preset's name has no = and no control characters";
    return {};
}

std::vector<Preset> ReadPresets(const IniDocument& ini)
{
    std::vector<Preset> out;
    // Only the section's first header counts, as for every other section.
    bool inPresets = false, seen = false;
    for (const IniDocument::Entry& e : ini.entries()) {
        if (e.header) {
            inPresets = !seen && SameName(e.section, kPresetsSection);
            seen = seen || inPresets;
            continue;
        }
        if (!inPresets || e.malformed || out.size() >= kMaxPresets ||
            !PresetNameProblem(e.key).empty())
            continue;
        const auto angles = ParsePresetValue(e.value);
        bool again = false;
        for (const Preset& p : out)
            again = again || SameName(p.name, e.key);
        if (angles && !again)
            out.push_back({e.key, angles->first, angles->second});
    }
    return out;
}

} // namespace kt90
