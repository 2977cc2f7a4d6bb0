// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/passplanner.h"

#include "core/trackerline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kt90 {

namespace {

constexpr double kRad = M_PI / 180.0;
// The weights of the three aims, each far above what the next can add up.
constexpr double kOverCost = 1000.0; // a second beyond the threshold
constexpr double kErrorCost = 0.05;  // a degree-second of error
constexpr double kTravelCost = 0.01; // a degree of azimuth travel
constexpr double kInf = std::numeric_limits<double>::infinity();

double wrap360(double a)
{
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

// An azimuth of the planner's grid, with what every stage asks of it.
struct Column {
    double az, sinAz, cosAz;
    double lowest, highest; // the elevation motor's angles the horizon leaves
};

// The target of a stage, likewise.
struct Target {
    double sinEl, cosEl, sinAz, cosAz;
};

// At a column's azimuth: the elevation motor's angle nearest the target in
// that vertical plane (beyond 90° where the target lies behind), kept above
// the horizon and within the motor's limits; and the error left.
PlannedPose bestAt(const Column& c, const Target& d, const MotorRanges& m)
{
    const double cosDiff = d.cosAz * c.cosAz + d.sinAz * c.sinAz;
    const double sinDiff = d.sinAz * c.cosAz - d.cosAz * c.sinAz;
    const double free = std::atan2(d.sinEl, d.cosEl * cosDiff) / kRad; // (-180, 180]
    double E = free < -90 ? free + 360 : free; // behind and below: (180, 270)
    E = E <= 90 ? std::max(E, c.lowest) : std::min(E, c.highest);
    E = std::clamp(E, m.elLow, m.elHigh);
    double error;
    if (E == free || E == free + 360) {
        // In the target's own vertical plane: off by its distance from it.
        error = std::asin(std::min(1.0, std::fabs(d.cosEl * sinDiff))) / kRad;
    } else {
        const double dot = std::cos(E * kRad) * d.cosEl * cosDiff + std::sin(E * kRad) * d.sinEl;
        error = std::acos(std::clamp(dot, -1.0, 1.0)) / kRad;
    }
    return {{c.az, E}, error};
}

} // namespace

HorizonMask::HorizonMask(std::vector<std::pair<double, double>> points) : fPoints(std::move(points))
{
    for (auto& [az, el] : fPoints)
        az = wrap360(az);
    std::sort(fPoints.begin(), fPoints.end());
}

std::optional<HorizonMask> HorizonMask::Parse(const std::string& text, std::string& why)
{
    std::vector<std::pair<double, double>> points;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        std::string item = text.substr(at, comma - at);
        at = comma + 1;
        const std::size_t a = item.find_first_not_of(" \t"), b = item.find_last_not_of(" \t");
        if (a == std::string::npos)
            continue;
        item = item.substr(a, b - a + 1);
        const std::size_t colon = item.find(':');
        const auto az =
            colon == std::string::npos ? std::nullopt : StrToFloat(item.substr(0, colon));
        const auto el =
            colon == std::string::npos ? std::nullopt : StrToFloat(item.substr(colon + 1));
        if (!az || !el || *az < 0 || *az > 360 || *el < -15 || *el > 90) {
            why = "\"" + item + "\" is no azimuth:elevation point (0 ... 360 : -15 ... 90)";
            return std::nullopt;
        }
        if (points.size() == kMostPoints) {
            why = "more than " + std::to_string(kMostPoints) + " points";
            return std::nullopt;
        }
        points.emplace_back(*az, *el);
    }
    return HorizonMask(std::move(points));
}

double HorizonMask::At(double azimuth) const
{
    if (fPoints.empty())
        return 0;
    if (fPoints.size() == 1)
        return fPoints[0].second;
    const double a = wrap360(azimuth);
    // The points either side, the last and the first joined across north.
    auto next = std::upper_bound(fPoints.begin(), fPoints.end(), std::make_pair(a, -1e9));
    const auto& hi = next == fPoints.end() ? fPoints.front() : *next;
    const auto& lo = next == fPoints.begin() ? fPoints.back() : *(next - 1);
    double span = hi.first - lo.first, at = a - lo.first;
    if (span <= 0)
        span += 360;
    if (at < 0)
        at += 360;
    return lo.second + (hi.second - lo.second) * (span > 0 ? at / span : 0);
}

double HorizonMask::Lowest() const
{
    double lowest = fPoints.empty() ? 0 : fPoints[0].second;
    for (const auto& [az, el] : fPoints)
        lowest = std::min(lowest, el);
    return lowest;
}

SkyDirection PointedAt(const Pose& p)
{
    if (p.el <= 90 && p.el >= -90)
        return {wrap360(p.az), p.el};
    // Over the zenith: the other side of the sky.
    const double el = p.el > 90 ? 180 - p.el : -180 - p.el;
    return {wrap360(p.az + 180), el};
}

double Separation(const SkyDirection& a, const SkyDirection& b)
{
    const double ea = a.elevation * kRad, eb = b.elevation * kRad;
    const double c = std::sin(ea) * std::sin(eb) +
                     std::cos(ea) * std::cos(eb) * std::cos((a.azimuth - b.azimuth) * kRad);
    return std::acos(std::clamp(c, -1.0, 1.0)) / kRad;
}

int PassPlan::SecondsAbove(double degrees) const
{
    return static_cast<int>(std::count_if(poses.begin(), poses.end(),
                                          [&](const PlannedPose& p) { return p.error > degrees; }));
}

PassPlan PlanPass(const std::vector<SkyDirection>& track, const MotorRanges& motors,
                  const HorizonMask& mask, std::optional<Pose> from, double lead, double threshold)
{
    PassPlan plan;
    if (track.empty() || motors.azHigh < motors.azLow)
        return plan;
    // Azimuth steps of at most kAzimuthStep that the motor turns a whole
    // number of in a second.
    const int reach = std::max(1, static_cast<int>(std::ceil(motors.azSpeed / kAzimuthStep)));
    const double step = motors.azSpeed / reach;
    const int n = static_cast<int>((motors.azHigh - motors.azLow) / step) + 1;
    std::vector<Column> columns(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double az = motors.azLow + i * step;
        columns[static_cast<std::size_t>(i)] = {az, std::sin(az * kRad), std::cos(az * kRad),
                                                mask.At(az), 180.0 - mask.At(az + 180.0)};
    }
    std::vector<Target> targets;
    targets.reserve(track.size());
    for (const SkyDirection& d : track)
        targets.push_back({std::sin(d.elevation * kRad), std::cos(d.elevation * kRad),
                           std::sin(d.azimuth * kRad), std::cos(d.azimuth * kRad)});
    const auto cellCost = [&](const PlannedPose& p) {
        return (p.error > threshold ? kOverCost : 0.0) + kErrorCost * p.error;
    };
    const auto N = static_cast<std::size_t>(n);
    std::vector<double> cost(N), next(N);
    std::vector<double> elevation(N), nextElevation(N); // each azimuth's elevation now
    // Where each stage's azimuth came from, for the way back.
    std::vector<int> came(track.size() * N);
    // A step of the elevation motor beyond its speed: the seconds it lags
    // count as seconds over.
    const double elSpeed = std::max(motors.elSpeed, 1e-9);
    const auto lag = [&](double from, double to) {
        const double need = std::fabs(to - from) / elSpeed;
        return need > 1 ? kOverCost * (need - 1) : 0.0;
    };

    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const PlannedPose p = bestAt(columns[static_cast<std::size_t>(i)], targets[0], motors);
        elevation[at] = p.pose.el;
        cost[at] = cellCost(p);
        if (from) {
            // The azimuth motor gets no further than it can turn in `lead`.
            const double turn = std::fabs(p.pose.az - from->az);
            const double climb = std::fabs(p.pose.el - from->el) / elSpeed;
            cost[at] = turn > motors.azSpeed * lead + step / 2
                           ? kInf
                           : cost[at] + kTravelCost * turn +
                                 (climb > lead ? kOverCost * (climb - lead) : 0.0);
        }
    }
    if (std::all_of(cost.begin(), cost.end(), [](double c) { return c == kInf; })) {
        // The antenna outside the motor's limits: from the nearest limit.
        const int nearest =
            std::clamp(static_cast<int>(std::lround((from->az - motors.azLow) / step)), 0, n - 1);
        cost[static_cast<std::size_t>(nearest)] = 0;
    }
    for (std::size_t t = 1; t < track.size(); ++t) {
        for (int i = 0; i < n; ++i) {
            const PlannedPose p = bestAt(columns[static_cast<std::size_t>(i)], targets[t], motors);
            double best = kInf;
            int bestFrom = i;
            for (int j = std::max(0, i - reach); j <= std::min(n - 1, i + reach); ++j) {
                const auto from = static_cast<std::size_t>(j);
                const double c = cost[from] + kTravelCost * std::abs(i - j) * step +
                                 lag(elevation[from], p.pose.el);
                if (c < best) {
                    best = c;
                    bestFrom = j;
                }
            }
            next[static_cast<std::size_t>(i)] = best + cellCost(p);
            nextElevation[static_cast<std::size_t>(i)] = p.pose.el;
            came[t * N + static_cast<std::size_t>(i)] = bestFrom;
        }
        std::swap(cost, next);
        std::swap(elevation, nextElevation);
    }
    int i = static_cast<int>(std::min_element(cost.begin(), cost.end()) - cost.begin());
    plan.poses.resize(track.size());
    for (std::size_t t = track.size(); t-- > 0;) {
        plan.poses[t] = bestAt(columns[static_cast<std::size_t>(i)], targets[t], motors);
        i = came[t * N + static_cast<std::size_t>(i)];
    }
    // The elevation motor as it is: where a planned step is beyond its
    // speed (from where the antenna was, or within the pass), it lags, and
    // the error says so.
    double el = from ? from->el : plan.poses[0].pose.el;
    for (std::size_t t = 0; t < plan.poses.size(); ++t) {
        const double allowed = elSpeed * (t == 0 ? lead : 1.0);
        el += std::clamp(plan.poses[t].pose.el - el, -allowed, allowed);
        plan.poses[t].pose.el = el;
        plan.poses[t].error = Separation(PointedAt(plan.poses[t].pose), track[t]);
    }
    for (std::size_t t = 0; t < plan.poses.size(); ++t) {
        const Pose& p = plan.poses[t].pose;
        plan.flipped = plan.flipped || p.el > 90;
        if (t > 0)
            plan.travel += std::fabs(p.az - plan.poses[t - 1].pose.az) +
                           std::fabs(p.el - plan.poses[t - 1].pose.el);
    }
    return plan;
}

} // namespace kt90

namespace kt90 {

namespace {

// How far below the mask a direction is (positive: below it).
double BelowMask(const Pose& p, const HorizonMask& mask)
{
    const SkyDirection d = PointedAt(p);
    return mask.At(d.azimuth) - d.elevation;
}

} // namespace

std::vector<Pose> UpFirst(const Pose& from, const Pose& to, const HorizonMask& mask)
{
    // A tenth of a degree of slack: the frame's own step.
    constexpr double kSlack = 0.1;
    if (mask.Empty())
        return {};
    const double dAz = to.az - from.az, dEl = to.el - from.el;
    const double longest = std::max(std::fabs(dAz), std::fabs(dEl));
    const int steps = std::max(1, static_cast<int>(std::ceil(longest / 0.5)));
    bool dips = false;
    double highest = -90; // of the mask across the azimuths swept, both sides
    double highestFar = -90;
    for (int i = 0; i <= steps; ++i) {
        // Both motors at one speed: each stops once it has turned its way.
        const double turned = longest * i / steps;
        const Pose p{from.az + std::copysign(std::min(turned, std::fabs(dAz)), dAz),
                     from.el + std::copysign(std::min(turned, std::fabs(dEl)), dEl)};
        const double az = from.az + dAz * i / steps;
        highest = std::max(highest, mask.At(az));
        highestFar = std::max(highestFar, mask.At(az + 180));
        dips = dips || BelowMask(p, mask) > kSlack;
    }
    if (!dips)
        return {};
    // Up on the side the antenna is on (over 90°: the far side's elevation
    // is 180° less it), across, then down.
    const double up =
        from.el <= 90 ? std::max(from.el, highest) : std::min(from.el, 180 - highestFar);
    std::vector<Pose> legs;
    if (std::fabs(up - from.el) > kSlack)
        legs.push_back({from.az, up});
    if (std::fabs(up - to.el) > kSlack && std::fabs(to.az - from.az) > kSlack)
        legs.push_back({to.az, up});
    return legs;
}

} // namespace kt90
