// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Time in the sky: UTC as seconds since 1970-01-01 0h without leap seconds
// (the POSIX count), always handed in by the caller. Taken for UT1 where
// the earth's rotation is asked (UT1 - UTC stays within 0.9 s: 0.004° of
// sidereal time).

#include <optional>
#include <string>

namespace kt90::sky {

using Utc = double; // seconds since 1970-01-01 0h UTC

// A Julian date in two parts, the whole day (ending in .5) and the rest, as
// the astronomers' routines take it for full precision.
struct JulianDate {
    double day = 0, fraction = 0;
    double Value() const { return day + fraction; }
};
JulianDate Julian(Utc t);

// An element set's epoch (days since 1949 December 31 0h) as UTC.
Utc FromEpochDays(double epochDays);

// Greenwich mean sidereal time (radians, 0 ... 2π) at a Julian date of UT1,
// by the IAU 1982 formula the element sets' frame is defined with.
double SiderealTime(double julianUt1);

// ISO 8601 in UTC: "2026-12-14T10:20:30Z", with or without the Z, seconds
// (with a fraction) optional, a date alone meaning its 0h. Years 1900 to
// 2199. Nothing for anything else (an offset other than Z included).
std::optional<Utc> ParseIso(const std::string& text);
// "2026-12-14T10:20:30Z", or with `decimals` digits of the second.
std::string IsoText(Utc t, int decimals = 0);

} // namespace kt90::sky
