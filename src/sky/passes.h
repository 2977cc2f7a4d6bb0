// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Passes over a station: when a satellite, the Moon or the Sun rises above
// a minimum elevation (AOS, or rise), culminates (TCA) and sets again (LOS),
// each time found by root finding on the elevation, to a millisecond, not
// by sampling alone.
//
// The search samples the elevation in steps of a two-hundredth of the
// orbit (10 s to 5 min; 10 min for the Moon and the Sun) and:
//   - a sign change of elevation - minimum between two samples is an AOS
//     or LOS, found by false position;
//   - a peak of the samples below the minimum is searched for its top (a
//     grazing pass of a few tenths of a degree that lies between samples);
//   - a satellite so far round the earth that it cannot come into view
//     within the next steps, even at its perigee's speed, is skipped ahead
//     by that time.
// A pass already up at the span's start begins there (`upAtStart`), one
// still up at its end ends there (`upAtEnd`).

#include "core/passplanner.h"
#include "sky/bodies.h"

#include <vector>

namespace kt90::sky {

using kt90::HorizonMask;

struct Pass {
    Utc aos = 0, tca = 0, los = 0;
    double aosAzimuth = 0, tcaAzimuth = 0, losAzimuth = 0;
    double maxElevation = 0; // degrees
    bool upAtStart = false, upAtEnd = false;
};

struct PassList {
    std::vector<Pass> passes;
    // Where the orbit model gave up (the satellite decayed): the passes up
    // to then, and the time and reason.
    OrbitError error = OrbitError::None;
    Utc errorAt = 0;
};

// Up: above the minimum elevation and, when given, the horizon's at the
// target's azimuth.
PassList SatellitePasses(const Orbit& orbit, const Observer& o, Utc from, Utc to,
                         double minElevation = 0, const HorizonMask* horizon = nullptr);
PassList BodyPasses(Body b, const Observer& o, Utc from, Utc to, double minElevation = 0,
                    const HorizonMask* horizon = nullptr);

} // namespace kt90::sky
