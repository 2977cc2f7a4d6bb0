// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/blockcheck.h"

#include "core/kt90utils.h"

#include <charconv>
#include <cmath>

namespace kt90 {

namespace {

// "pn68Motor1Kind" is Motor1Kind.
std::string fieldName(const PanelField& f)
{
    return f.panel.size() > 4 ? f.panel.substr(4) : f.panel;
}

std::string number(double v)
{
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v < 0 ? "-inf" : "inf";
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

} // namespace

std::vector<std::string> BlockProblems(const TktFRAMParams& block)
{
    std::vector<std::string> problems;
    const PanelField* limits[kMotorCount][2] = {};
    for (const PanelField& f : PanelFields()) {
        if (f.type == FieldType::Angle || f.type == FieldType::Gear) {
            const double v = static_cast<double>(block.f32(f.offset));
            if (!std::isfinite(v))
                problems.push_back(fieldName(f) + ": " + number(v) + " is no number");
            else if (f.type == FieldType::Angle && f.motor >= 0)
                limits[f.motor]
                      [f.offset == TktFRAMParams::motorField(static_cast<std::size_t>(f.motor),
                                                             offs::motorRec::max_angle)] = &f;
            continue;
        }
        if (f.param.format != ValueFormat::Table)
            continue;
        const int v = block.u8(f.offset);
        if (v < f.param.min || v > f.param.max)
            problems.push_back(fieldName(f) + ": " + std::to_string(v) +
                               " is none of its values (" + std::to_string(f.param.min) + ".." +
                               std::to_string(f.param.max) + ")");
    }
    for (const auto& [low, high] : limits) {
        if (!low || !high)
            continue;
        const double lo = static_cast<double>(block.f32(low->offset));
        const double hi = static_cast<double>(block.f32(high->offset));
        if (lo > hi)
            problems.push_back(fieldName(*low) + ": " + number(lo) + " is above " +
                               fieldName(*high) + " " + number(hi));
    }
    return problems;
}

} // namespace kt90
