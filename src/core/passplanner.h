// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The antenna's path through a whole pass, planned before it starts.
//
// An azimuth and elevation motor point at a direction in two ways at every
// turn: (az + 360·k, el) and, where the elevation motor passes 90°, the
// flipped (az + 180 + 360·k, 180 - el). Near the zenith neither follows a
// satellite exactly: the azimuth would have to swing half a turn in
// seconds. The planner chooses the azimuth motor's path second by second
// among all it can drive (its limits and speed), with the elevation at each
// azimuth the one nearest the target in that vertical plane, the flipped
// side included: a pass through the zenith is then crossed with the
// elevation motor alone, the azimuth held in the pass's plane.
//
// What it minimises, in this order: the seconds the antenna points further
// from the target than `threshold`; the pointing error; the motors'
// travel. Dynamic programming over the azimuth in steps of at most
// kAzimuthStep (a whole number of them the motor's turn in a second), one
// stage a second, each stage reaching the azimuths the motor can turn to in
// that second. The elevation motor is taken to keep up: a satellite's
// elevation changes by under 1° a second, the motor's by several.
//
//   PlanPass(track, ...)    a pose for each second of the track, each
//                           within the motors' limits and above the mask;
//                           the first one's azimuth reachable from `from`
//                           in `lead` seconds (the nearest the motor gets
//                           when the target's is not)
//   track empty             an empty plan

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kt90 {

// The horizon the antenna may not point below: azimuth:elevation points,
// straight between them round the circle; without points, 0° everywhere.
class HorizonMask {
public:
    HorizonMask() = default;
    explicit HorizonMask(std::vector<std::pair<double, double>> points);
    // "0:5, 90:12.5, 200:3": azimuth 0 ... 360, elevation -15 ... 90, at
    // most kMostPoints; nothing (with `why`) for anything else.
    static std::optional<HorizonMask> Parse(const std::string& text, std::string& why);
    static constexpr std::size_t kMostPoints = 360;
    double At(double azimuth) const; // degrees; 0 without points
    double Lowest() const;           // the lowest it goes
    bool Empty() const { return fPoints.empty(); }

private:
    std::vector<std::pair<double, double>> fPoints; // sorted by azimuth in [0, 360)
};

struct MotorRanges {
    double azLow = -180, azHigh = 540; // degrees
    double elLow = -15, elHigh = 195;
    double azSpeed = 6, elSpeed = 6; // degrees a second
};

struct SkyDirection {
    double azimuth = 0, elevation = 0; // degrees
};

struct Pose {
    double az = 0, el = 0; // the motors' angles
};

struct PlannedPose {
    Pose pose;
    double error = 0; // degrees from the target
};

struct PassPlan {
    std::vector<PlannedPose> poses; // one a second, from the track's first
    double travel = 0;              // both motors, degrees, from the first pose
    bool flipped = false;           // the elevation motor passes 90°
    int SecondsAbove(double degrees) const;
};

constexpr double kAzimuthStep = 0.5; // degrees, the planner's coarsest

// The direction a pose points at (elevation over 90° looks back over the
// zenith), and the angle between two directions.
SkyDirection PointedAt(const Pose& p);
double Separation(const SkyDirection& a, const SkyDirection& b);

// The poses a move from `from` to `to` goes through first when the straight
// way (both motors turning at once, at the same speed) would point below
// the mask somewhere: up to the highest the mask reaches across the
// azimuths swept, across at that height, then down to `to` (the last pose
// not included). Empty when the straight way stays above it.
std::vector<Pose> UpFirst(const Pose& from, const Pose& to, const HorizonMask& mask);

// `track`: the target one second apart. `from`: where the antenna is,
// `lead` seconds before the track's first second (none: anywhere).
PassPlan PlanPass(const std::vector<SkyDirection>& track, const MotorRanges& motors,
                  const HorizonMask& mask, std::optional<Pose> from, double lead,
                  double threshold = 1.0);

} // namespace kt90
