// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where to turn the azimuth motor for an azimuth a tracker asks for. Trackers
// speak in one turn (0 ... 360, or -180 ... 180) while the motor may turn a
// turn and a half (-180 ... 540 by default): of the angles az + 360·k within
// the motor's limits, the one nearest where the antenna is heading keeps a
// pass that crosses north (or south) one continuous sweep instead of a turn
// the long way round. A track starts from the angle nearest the middle of
// the range, so that it may sweep half a turn either way from there.

#include "core/kt90.h"

#include <optional>
#include <utility>

namespace kt90 {

// The limits the block gives a motor, within what the set-position frame
// can carry; a limit that is no number is the frame's own.
std::pair<double, double> MotorLimits(const TktFRAMParams& block, int motor);

// Of the angles az + 360·k within [low, high], the one nearest `toward`;
// none when no such angle lies within, or az is beyond what a set position
// carries (-359.9 ... 639.9).
std::optional<double> EquivalentAzimuth(double az, double low, double high, double toward);

// A motor's azimuth as a client reads it: in [0, 360), or in [-180, 180)
// for a client that sends negative azimuths.
double FoldAzimuth(double az, bool negativeFrame);

// What a client may send when every angle of a turn can be reached: both
// of the clients' conventions; otherwise the limits themselves.
std::pair<double, double> ClientAzimuthRange(double low, double high);

// One track: the angles sent so far, and when.
class AzimuthPlanner {
public:
    // A minute without a target ends a track.
    static constexpr long long kQuietMs = 60 * 1000;

    // The angle to send for `az` at `nowMs`: at the start of a track the
    // equivalent nearest the middle of [low, high], then the one nearest
    // the last sent; none when no equivalent lies within the limits.
    std::optional<double> Plan(double az, double low, double high, long long nowMs) const;
    // The angle planned was sent.
    void Sent(double angle, long long nowMs);
    // The next target starts a track (a new connection).
    void Reset() { fLast.reset(); }

private:
    std::optional<double> fLast;
    long long fLastAt = 0;
};

} // namespace kt90
