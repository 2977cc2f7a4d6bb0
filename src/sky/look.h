// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where an antenna looks to see a body: azimuth, elevation, range and range
// rate from an observer.
//
// A satellite's state (TEME of date) is turned to the earth-fixed frame by
// Greenwich mean sidereal time alone: polar motion (under 0.5", about 15 m
// on the ground) and UT1 - UTC (under 0.9 s, up to 0.004° of azimuth) are
// left out, far below an antenna's beam.

#include "sky/observer.h"
#include "sky/sgp4.h"
#include "sky/skytime.h"

namespace kt90::sky {

struct Look {
    double azimuth = 0;   // degrees from north through east, 0 ... 360
    double elevation = 0; // degrees above the horizon, -90 ... 90
    double range = 0;     // km
    double rangeRate = 0; // km/s, positive while the body recedes
};

// A place and velocity fixed to the earth (km, km/s) seen from `o`.
Look LookAt(const Observer& o, const double r[3], const double v[3]);

// A TEME state at UTC t in the earth-fixed frame (velocity relative to the
// turning earth).
void TemeToEarthFixed(const State& s, Utc t, double r[3], double v[3]);

// A satellite seen from `o` at t; with `error` set (and no look) where the
// model gives no position.
Look SatelliteLook(const Orbit& orbit, const Observer& o, Utc t, OrbitError& error);

// The elevation an ordinary atmosphere (1010 hPa, 10 °C) shows for a true
// one, in degrees (Saemundsson's formula); unchanged below -1°.
double Refracted(double elevation);

} // namespace kt90::sky
