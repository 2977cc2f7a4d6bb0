// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the station stands: geodetic latitude, longitude and height on the
// WGS-84 ellipsoid, given in degrees and metres or as a Maidenhead locator.

#include <optional>
#include <string>

namespace kt90::sky {

struct Observer {
    double latitude = 0;  // degrees, north positive, -90 ... 90
    double longitude = 0; // degrees, east positive, -180 ... 180
    double height = 0;    // metres above the ellipsoid
};

// The centre of a locator's square: 4, 6 or 8 characters ("JO62", "JO62qm",
// "JO62qm37"), letters in either case. Height 0. Nothing for anything else.
std::optional<Observer> FromLocator(const std::string& locator);
// The observer's 8-character locator, for messages.
std::string Locator(const Observer& o);

// The observer's place fixed to the earth (km; x towards longitude 0,
// z towards the north pole).
void EarthFixed(const Observer& o, double r[3]);

} // namespace kt90::sky
