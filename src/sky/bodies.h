// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Moon and the Sun from the IAU's SOFA routines (ERFA): their apparent
// places of date, turned to the earth-fixed frame with UT1 taken for UTC
// and polar motion left out (as for satellites, look.h), then seen from the
// observer, so that the Moon's parallax (up to 1°) is in.

#include "sky/look.h"

#include <optional>
#include <string>

namespace kt90::sky {

enum class Body { Sun, Moon };
const char* Name(Body b); // "sun", "moon"
// The body a target names ("moon", "Sun", in any case), if any.
std::optional<Body> BodyNamed(const std::string& target);

// The body's place and velocity fixed to the earth (km, km/s) at UTC t,
// from the earth's centre.
void BodyEarthFixed(Body b, Utc t, double r[3], double v[3]);

// Seen from `o` at t; `geocentric` gives the direction from the earth's
// centre in the observer's horizon, without the parallax.
Look BodyLook(Body b, const Observer& o, Utc t, bool geocentric = false);

} // namespace kt90::sky
