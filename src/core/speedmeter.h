// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A motor's top speed, measured from its readings: the steady middle of
// each run toward a target still far off. A motor creeping after a slow
// target a second ahead, starting or braking, says nothing of what it can
// do, so those readings are left out; of the runs measured, the fastest
// counts.

#include <optional>
#include <utility>
#include <vector>

namespace kt90 {

class SpeedMeter {
public:
    // Degrees a reading must still be from the target to count.
    static constexpr double kFar = 3.0;
    // Seconds left off each end of a run (starting, and the last reading
    // before braking), and the steady middle a run must then still hold.
    static constexpr double kEdge = 0.5;
    static constexpr double kSteady = 2.0;
    // A gap between readings longer than this ends a run (a poll missed).
    static constexpr double kGap = 2.0;

    // A reading at t seconds; `left`: degrees still to go to the target
    // (infinite when the motor runs free, as in a jog; negative or NaN: no
    // move asked for). Returns the speed of a run this reading ended, when
    // one was measured.
    std::optional<double> Feed(double t, double angle, double left);
    // The fastest run measured, degrees a second.
    std::optional<double> Fastest() const { return fFastest; }

private:
    std::optional<double> finish();

    std::vector<std::pair<double, double>> fRun; // (t, angle), the first before it moved
    int fDirection = 0;
    std::optional<double> fFastest;
};

} // namespace kt90
