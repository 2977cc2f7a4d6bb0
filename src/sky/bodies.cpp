// SPDX-License-Identifier: GPL-3.0-or-later
#include "sky/bodies.h"

#include "core/inifile.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>

namespace kt90::sky {

namespace {

constexpr double kAuKm = ERFA_DAU / 1000.0;
constexpr double kEarthRate = 7.292115146706979e-5; // rad/s

// Terrestrial time of a UTC instant (leap seconds from ERFA's own table).
void terrestrialTime(const JulianDate& utc, double& tt1, double& tt2)
{
    double tai1 = 0, tai2 = 0;
    if (eraUtctai(utc.day, utc.fraction, &tai1, &tai2) < 0) {
        // Outside the table's years: TAI - UTC as it stands since 2017.
        tai1 = utc.day;
        tai2 = utc.fraction + 37.0 / ERFA_DAYSEC;
    }
    eraTaitt(tai1, tai2, &tt1, &tt2);
}

} // namespace

const char* Name(Body b) { return b == Body::Sun ? "sun" : "moon"; }

std::optional<Body> BodyNamed(const std::string& target)
{
    for (const Body b : {Body::Sun, Body::Moon})
        if (SameName(target, Name(b)))
            return b;
    return std::nullopt;
}

void BodyEarthFixed(Body b, Utc t, double r[3], double v[3])
{
    const JulianDate utc = Julian(t);
    double tt1 = 0, tt2 = 0;
    terrestrialTime(utc, tt1, tt2);
    double p[3], pv[3]; // geocentric, GCRS, au and au/day
    if (b == Body::Sun) {
        double helio[2][3], bary[2][3];
        eraEpv00(tt1, tt2, helio, bary);
        // The sun as the moving earth sees it: its direction turned by
        // the aberration of the earth's barycentric velocity (20").
        double distance = 0, direction[3];
        for (int i = 0; i < 3; ++i) {
            p[i] = -helio[0][i];
            pv[i] = -helio[1][i];
        }
        eraPn(p, &distance, direction);
        double velocity[3];
        for (int i = 0; i < 3; ++i)
            velocity[i] = bary[1][i] / ERFA_DC; // in units of c
        const double bm1 = std::sqrt(1 - eraPdp(velocity, velocity));
        double apparent[3];
        eraAb(direction, velocity, distance, bm1, apparent);
        for (int i = 0; i < 3; ++i)
            p[i] = apparent[i] * distance;
    } else {
        // The moon moves with the earth: its light time and the earth's
        // aberration nearly cancel (under 1"), so the geometric place.
        double moon[2][3];
        eraMoon98(tt1, tt2, moon);
        for (int i = 0; i < 3; ++i) {
            p[i] = moon[0][i];
            pv[i] = moon[1][i];
        }
    }
    double c2t[3][3];
    eraC2t06a(tt1, tt2, utc.day, utc.fraction, 0, 0, c2t);
    double rf[3], vf[3];
    eraRxp(c2t, p, rf);
    eraRxp(c2t, pv, vf);
    for (int i = 0; i < 3; ++i)
        r[i] = rf[i] * kAuKm;
    // v' = C v - ω × r'
    v[0] = vf[0] * kAuKm / ERFA_DAYSEC + kEarthRate * r[1];
    v[1] = vf[1] * kAuKm / ERFA_DAYSEC - kEarthRate * r[0];
    v[2] = vf[2] * kAuKm / ERFA_DAYSEC;
}

Look BodyLook(Body b, const Observer& o, Utc t, bool geocentric)
{
    double r[3], v[3];
    BodyEarthFixed(b, t, r, v);
    if (!geocentric)
        return LookAt(o, r, v);
    // Moved by the site, which LookAt takes away again: the vector from
    // the centre, in the observer's horizon.
    double site[3];
    EarthFixed(o, site);
    for (int i = 0; i < 3; ++i)
        r[i] += site[i];
    return LookAt(o, r, v);
}

} // namespace kt90::sky
