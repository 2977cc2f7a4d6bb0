// SPDX-License-Identifier: GPL-3.0-or-later
#include "sky/passes.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace kt90::sky {

namespace {

constexpr double kEarthRadius = 6378.135; // km, the element sets' WGS-72
constexpr double kKe = 0.0743669161;      // sqrt(GM) in earth radii^1.5 / min
constexpr double kEarthRate = 7.292115146706979e-5;
constexpr double kTimeTolerance = 1e-3; // s

// One look at a target, and how long it surely stays below the minimum.
struct Sample {
    Utc t = 0;
    double elevation = 0, azimuth = 0;
    double quiet = 0; // s
};

class Search {
public:
    using Sampler = std::function<bool(Utc, Sample&)>; // false: no position
    Search(Sampler sampler, double minElevation, const HorizonMask* horizon, double step)
        : fSample(std::move(sampler)), fMin(minElevation), fHorizon(horizon), fStep(step)
    {
    }

    PassList Run(Utc from, Utc to);

private:
    bool at(Utc t, Sample& s)
    {
        s.t = t;
        if (!fSample(t, s)) {
            fFailedAt = t;
            return false;
        }
        return true;
    }
    double above(const Sample& s) const
    {
        return s.elevation - (fHorizon ? std::max(fMin, fHorizon->At(s.azimuth)) : fMin);
    }
    // The crossing of the minimum between a and b (signs differ), by false
    // position with the Illinois rule.
    bool crossing(Sample a, Sample b, Sample& out);
    // The top of the elevation within [a, b], by golden section.
    bool top(Utc a, Utc b, Sample& out);
    bool finish(Pass& p, const Sample& aos, Utc to);
    bool scan(Utc from, Utc to, std::vector<Pass>& passes);
    // The pass from its AOS, and `next` the first sample after its LOS;
    // `ended` when it lasts past the span. False where the model gave up.
    bool record(Sample aos, bool upAtStart, Utc to, std::vector<Pass>& passes, Sample& next,
                bool& ended);

    Sampler fSample;
    double fMin;
    const HorizonMask* fHorizon;
    double fStep;
    Utc fFailedAt = 0;
};

bool Search::crossing(Sample a, Sample b, Sample& out)
{
    double fa = above(a), fb = above(b);
    int side = 0;
    for (int i = 0; i < 100 && b.t - a.t > kTimeTolerance; ++i) {
        double t = (a.t * fb - b.t * fa) / (fb - fa);
        t = std::clamp(t, a.t + kTimeTolerance / 4, b.t - kTimeTolerance / 4);
        if (!at(t, out))
            return false;
        const double f = above(out);
        if ((f >= 0) == (fb >= 0)) {
            b = out;
            fb = f;
            if (side == -1)
                fa /= 2;
            side = -1;
        } else {
            a = out;
            fa = f;
            if (side == 1)
                fb /= 2;
            side = 1;
        }
    }
    // The first instant at or above the minimum.
    out = above(a) >= 0 ? a : b;
    return true;
}

bool Search::top(Utc a, Utc b, Sample& out)
{
    const double g = (std::sqrt(5.0) - 1) / 2;
    Sample c, d;
    if (!at(b - g * (b - a), c) || !at(a + g * (b - a), d))
        return false;
    while (b - a > 0.05) {
        if (c.elevation >= d.elevation) {
            b = d.t;
            d = c;
            if (!at(b - g * (b - a), c))
                return false;
        } else {
            a = c.t;
            c = d;
            if (!at(a + g * (b - a), d))
                return false;
        }
    }
    out = c.elevation >= d.elevation ? c : d;
    return true;
}

// From the AOS on: steps to the LOS (or the span's end), keeping the
// highest sample, whose neighbourhood holds the culmination.
bool Search::finish(Pass& p, const Sample& aos, Utc to)
{
    p.aos = aos.t;
    p.aosAzimuth = aos.azimuth;
    Sample best = aos, prev = aos, s;
    for (;;) {
        const Utc t = std::min(prev.t + fStep, to);
        if (!at(t, s))
            return false;
        if (s.elevation > best.elevation)
            best = s;
        if (above(s) < 0) {
            Sample los;
            if (!crossing(prev, s, los))
                return false;
            p.los = los.t;
            p.losAzimuth = los.azimuth;
            break;
        }
        if (t >= to) {
            p.los = to;
            p.losAzimuth = s.azimuth;
            p.upAtEnd = true;
            break;
        }
        prev = s;
    }
    Sample culmination;
    if (!top(std::max(p.aos, best.t - fStep), std::min(p.los, best.t + fStep), culmination))
        return false;
    if (culmination.elevation < best.elevation)
        culmination = best;
    p.tca = culmination.t;
    p.tcaAzimuth = culmination.azimuth;
    p.maxElevation = culmination.elevation;
    return true;
}

PassList Search::Run(Utc from, Utc to)
{
    PassList out;
    if (!scan(from, to, out.passes)) {
        out.error = OrbitError::Decayed; // the sampler's caller names it
        out.errorAt = fFailedAt;
    }
    return out;
}

bool Search::record(Sample aos, bool upAtStart, Utc to, std::vector<Pass>& passes, Sample& next,
                    bool& ended)
{
    Pass p;
    p.upAtStart = upAtStart;
    if (!finish(p, aos, to))
        return false;
    passes.push_back(p);
    ended = p.upAtEnd;
    return ended || at(p.los + kTimeTolerance, next);
}

bool Search::scan(Utc from, Utc to, std::vector<Pass>& passes)
{
    Sample c;
    bool ended = false;
    if (!at(from, c))
        return false;
    if (above(c) >= 0) {
        if (!record(c, true, to, passes, c, ended))
            return false;
        if (ended)
            return true;
    }
    Sample a = c, b = c; // the last three samples, oldest first
    while (c.t < to) {
        const bool skipping = c.quiet > 2 * fStep;
        const Utc t = std::min(c.t + (skipping ? c.quiet - fStep : fStep), to);
        a = b;
        b = c;
        if (!at(t, c))
            return false;
        Sample aos;
        bool rises = false;
        if (above(c) >= 0) {
            if (!crossing(b, c, aos))
                return false;
            rises = true;
        } else if (!skipping && b.t > a.t && b.elevation > a.elevation &&
                   b.elevation >= c.elevation) {
            // A peak of the samples below the minimum: its top may be above.
            const Utc start = std::max(a.t, b.t - fStep);
            Sample peak, before;
            if (!top(start, c.t, peak))
                return false;
            if (above(peak) >= 0) {
                if (!at(start, before))
                    return false;
                if (above(before) >= 0)
                    aos = before;
                else if (!crossing(before, peak, aos))
                    return false;
                rises = true;
            }
        }
        if (!rises)
            continue;
        if (!record(aos, false, to, passes, c, ended))
            return false;
        if (ended)
            return true;
        a = b = c; // on from the LOS, the samples before it forgotten
    }
    return true;
}

} // namespace

PassList SatellitePasses(const Orbit& orbit, const Observer& o, Utc from, Utc to,
                         double minElevation, const HorizonMask* horizon)
{
    const Elements& e = orbit.Set();
    const double period = 2 * M_PI / e.meanMotion * 60; // s
    const double step = std::clamp(period / 200, 10.0, 300.0);
    // How far round the earth the satellite can be and still come into
    // view, and how fast that angle can close: the orbit's apogee and
    // perigee with margins for a week's drag and perturbation, the
    // geodetic horizon's tilt, and the earth turning under the orbit.
    const double a = std::pow(kKe / e.meanMotion, 2.0 / 3.0) * kEarthRadius;
    const double ecc = std::min(e.eccentricity, 0.99);
    const double rMax = a * (1 + ecc) * 1.05;
    double site[3];
    EarthFixed(o, site);
    const double siteRadius = std::sqrt(site[0] * site[0] + site[1] * site[1] + site[2] * site[2]);
    const double minE =
        (horizon ? std::max(minElevation, horizon->Lowest()) : minElevation) * M_PI / 180;
    const double reach =
        std::acos(std::min(1.0, siteRadius * std::cos(minE) / rMax)) - minE + 0.01; // rad
    const double perigeeRate =
        e.meanMotion / 60 * (1 + ecc) * (1 + ecc) / std::pow(1 - ecc * ecc, 1.5); // rad/s
    const double closing = perigeeRate * 1.25 + kEarthRate;
    OrbitError failure = OrbitError::None;
    const auto sampler = [&](Utc t, Sample& s) {
        const State st = orbit.At((t - orbit.EpochUtc()) / 60.0);
        failure = st.error;
        if (st.error != OrbitError::None)
            return false;
        double r[3], v[3];
        TemeToEarthFixed(st, t, r, v);
        const Look l = LookAt(o, r, v);
        s.elevation = l.elevation;
        s.azimuth = l.azimuth;
        const double rr = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        const double cosAngle =
            (r[0] * site[0] + r[1] * site[1] + r[2] * site[2]) / (rr * siteRadius);
        const double angle = std::acos(std::clamp(cosAngle, -1.0, 1.0));
        s.quiet = angle > reach ? (angle - reach) / closing : 0;
        return true;
    };
    PassList list = Search(sampler, minElevation, horizon, step).Run(from, to);
    if (list.error != OrbitError::None)
        list.error = failure;
    return list;
}

PassList BodyPasses(Body b, const Observer& o, Utc from, Utc to, double minElevation,
                    const HorizonMask* horizon)
{
    const auto sampler = [&](Utc t, Sample& s) {
        const Look l = BodyLook(b, o, t);
        s.elevation = l.elevation;
        s.azimuth = l.azimuth;
        s.quiet = 0;
        return true;
    };
    return Search(sampler, minElevation, horizon, 600).Run(from, to);
}

} // namespace kt90::sky
