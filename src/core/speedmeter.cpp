// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/speedmeter.h"

#include <cmath>

namespace kt90 {

std::optional<double> SpeedMeter::Feed(double t, double angle, double left)
{
    // Half a tenth: what a reading in tenths of a degree can tell from standing.
    constexpr double kMoved = 0.05;
    const bool far = left > kFar; // false for NaN
    if (!fRun.empty()) {
        const auto [lastT, lastAngle] = fRun.back();
        const double d = angle - lastAngle;
        const int direction = d > kMoved ? 1 : d < -kMoved ? -1 : 0;
        const bool goesOn = far && direction != 0 && t > lastT && t - lastT <= kGap &&
                            (fDirection == 0 || direction == fDirection);
        if (goesOn) {
            fDirection = direction;
            fRun.emplace_back(t, angle);
            return std::nullopt;
        }
    }
    const std::optional<double> measured = finish();
    if (far)
        fRun.emplace_back(t, angle);
    return measured;
}

std::optional<double> SpeedMeter::finish()
{
    std::vector<std::pair<double, double>> run;
    run.swap(fRun);
    fDirection = 0;
    if (run.size() < 3)
        return std::nullopt;
    const double from = run.front().first + kEdge, to = run.back().first - kEdge;
    const std::pair<double, double>* first = nullptr;
    const std::pair<double, double>* last = nullptr;
    for (const auto& r : run) {
        if (r.first < from || r.first > to)
            continue;
        if (!first)
            first = &r;
        last = &r;
    }
    if (!first || last->first - first->first < kSteady)
        return std::nullopt;
    const double speed = std::fabs(last->second - first->second) / (last->first - first->first);
    if (!fFastest || speed > *fFastest)
        fFastest = speed;
    return speed;
}

} // namespace kt90
