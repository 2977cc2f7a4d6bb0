// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/pointingplanner.h"

#include "core/frames.h"

#include <algorithm>
#include <cmath>

namespace kt90 {

std::pair<double, double> MotorLimits(const TktFRAMParams& block, int motor)
{
    namespace m = offs::motorRec;
    const auto at = static_cast<std::size_t>(motor);
    const auto bounded = [](float limit, double fallback) {
        const double v = static_cast<double>(limit);
        return std::isfinite(v) ? std::clamp(v, kTrackerLowestAngle, kTrackerHighestAngle)
                                : fallback;
    };
    return {bounded(block.f32(TktFRAMParams::motorField(at, m::min_angle)), kTrackerLowestAngle),
            bounded(block.f32(TktFRAMParams::motorField(at, m::max_angle)), kTrackerHighestAngle)};
}

namespace {

// Limits are met when within this: a client's 360.0 is the limit 360.
constexpr double kSlack = 1e-9;

double turnOf(double az)
{
    const double a = std::fmod(az, 360.0);
    return a < 0 ? a + 360.0 : a;
}

} // namespace

std::optional<double> EquivalentAzimuth(double az, double low, double high, double toward)
{
    if (!std::isfinite(az) || !std::isfinite(low) || !std::isfinite(high) || low > high)
        return std::nullopt;
    // A number no set position could carry is no azimuth a client meant,
    // whatever its turn would be (1e308 is some angle modulo 360).
    if (!TrackerAngleFits(az, kSlack))
        return std::nullopt;
    const double a = turnOf(az);
    const double first = std::ceil((low - kSlack - a) / 360.0);
    const double last = std::floor((high + kSlack - a) / 360.0);
    if (first > last)
        return std::nullopt;
    const double k = std::clamp(std::round((toward - a) / 360.0), first, last);
    return std::clamp(a + 360.0 * k, low, high);
}

double FoldAzimuth(double az, bool negativeFrame)
{
    const double a = turnOf(az);
    return negativeFrame && a >= 180.0 ? a - 360.0 : a;
}

std::pair<double, double> ClientAzimuthRange(double low, double high)
{
    return high - low >= 360.0 - kSlack ? std::pair(-180.0, 360.0) : std::pair(low, high);
}

std::optional<double> AzimuthPlanner::Plan(double az, double low, double high,
                                           long long nowMs) const
{
    const bool tracking = fLast && nowMs - fLastAt < kQuietMs;
    return EquivalentAzimuth(az, low, high, tracking ? *fLast : (low + high) / 2);
}

void AzimuthPlanner::Sent(double angle, long long nowMs)
{
    fLast = angle;
    fLastAt = nowMs;
}

} // namespace kt90
