// SPDX-License-Identifier: GPL-3.0-or-later
#include "sky/look.h"

#include <cmath>

namespace kt90::sky {

namespace {

// Multiplying by this gives degrees from radians, and dividing by it gives radians from degrees.
constexpr double kDegrees = 180.0 / M_PI;
// The earth's rotation (rad/s) as the element sets' frame takes it.
constexpr double kEarthRate = 7.292115146706979e-5;

} // namespace

Look LookAt(const Observer& o, const double r[3], const double v[3])
{
    double site[3];
    EarthFixed(o, site);
    // `d` is the line of sight from the site to the body, in the earth-fixed frame.
    const double d[3] = {r[0] - site[0], r[1] - site[1], r[2] - site[2]};
    const double phi = o.latitude / kDegrees, lambda = o.longitude / kDegrees;
    const double sp = std::sin(phi), cp = std::cos(phi), sl = std::sin(lambda),
                 cl = std::cos(lambda);
    // The local east, north and up of the geodetic normal.
    const double east = -sl * d[0] + cl * d[1];
    const double north = -sp * cl * d[0] - sp * sl * d[1] + cp * d[2];
    const double up = cp * cl * d[0] + cp * sl * d[1] + sp * d[2];
    Look look;
    look.range = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    look.elevation = std::atan2(up, std::hypot(east, north)) * kDegrees;
    double az = std::atan2(east, north) * kDegrees;
    // `atan2` gives -180 to 180, so a result of -90 becomes 270.
    look.azimuth = az < 0 ? az + 360 : az;
    // Range rate is the velocity projected on the line of sight. At zero range it stays 0,
    // avoiding a division by zero.
    if (look.range > 0)
        look.rangeRate = (d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) / look.range;
    return look;
}

void TemeToEarthFixed(const State& s, Utc t, double r[3], double v[3])
{
    const double g = SiderealTime(Julian(t).Value());
    const double c = std::cos(g), sn = std::sin(g);
    // This rotates about the z axis by `g`, the negative direction turning with the earth.
    r[0] = c * s.r[0] + sn * s.r[1];
    r[1] = -sn * s.r[0] + c * s.r[1];
    r[2] = s.r[2];
    // v' = R v - ω × r'
    v[0] = c * s.v[0] + sn * s.v[1] + kEarthRate * r[1];
    v[1] = -sn * s.v[0] + c * s.v[1] - kEarthRate * r[0];
    v[2] = s.v[2];
}

Look SatelliteLook(const Orbit& orbit, const Observer& o, Utc t, OrbitError& error)
{
    // The UTC difference is divided by 60 to give the minutes since the epoch that Orbit::At
    // takes.
    const State s = orbit.At((t - orbit.EpochUtc()) / 60.0);
    error = s.error;
    if (error != OrbitError::None)
        return {};
    double r[3], v[3];
    TemeToEarthFixed(s, t, r, v);
    return LookAt(o, r, v);
}

double Refracted(double elevation)
{
    if (elevation < -1)
        return elevation;
    // The elevation in degrees is divided to radians for `tan`, and the result is in arcminutes.
    // At 0°, 10.3 / 5.11 ≈ 2.016°, tan ≈ 0.0352, giving about 29′, or 0.48°.
    const double arcmin = 1.02 / std::tan((elevation + 10.3 / (elevation + 5.11)) / kDegrees);
    return elevation + arcmin / 60.0;
}

} // namespace kt90::sky
