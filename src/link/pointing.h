// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a command on behalf of someone not at the panel (a rotator client, a
// browser) may ask of the link, and what its answer says: which motor turns
// which axis, the angles each may be sent to, whether the position read is
// current, and whether a command reached the wire. Answers are hamlib's
// report codes (core/rotctl.h).

#include "core/passplanner.h"
#include "core/pointingplanner.h"
#include "core/rotctl.h"
#include "link/devicelink.h"

#include <optional>
#include <utility>
#include <vector>

class TPointing {
public:
    explicit TPointing(const TDeviceLink& link) : fLink(link) {}

    // Which motor turns azimuth and elevation; none before the first download.
    kt90::RotatorAxes Axes() const;
    // The angles an axis may be sent to: its motor's configured limits once
    // the configuration is known, else what the set-position frame carries.
    // Here and below, angles are the antenna's: the controller's with the
    // station's offsets (TDeviceLink::SetAntennaOffsets) added.
    std::pair<double, double> Range(int motor) const;
    // The motor's last reading.
    double Reading(int motor) const;
    // A position the controller gave on this connection and still gives.
    bool PositionReadable() const;
    // Whether a target's azimuth may go to an equivalent in the motor's
    // range: asked for, and the limits are the motor's own.
    bool Planning(bool useOverlap) const { return useOverlap && fLink.ConfigurationKnown(); }

    struct Target {
        double motor[2] = {0, 0};
        double raisedFrom = 0; // the elevation asked for, when raised
        bool raised = false;   // to the horizon, which it lay below
    };
    // The horizon no target may point below ([Station] Horizon): a lower
    // elevation is raised to it (also on the far side, past 90°).
    void SetHorizon(const std::optional<kt90::HorizonMask>& h) { fHorizon = h; }
    // kRprtOk with the motors' angles, or why the position cannot be sent.
    // With a planner, az is a client's azimuth, sent as the equivalent that
    // keeps its track continuous (now: the planner's clock).
    int Check(double az, double el, Target& target, const kt90::AzimuthPlanner* planner,
              long long now) const;
    // The set position of a checked target, the offsets taken off.
    kt90::Frame Frame(const Target& target) const;
    // The set positions of a move to it (TDeviceLink::SendLegs): from where
    // the antenna is, up over the horizon first when the straight way would
    // dip below it.
    std::vector<kt90::Frame> Frames(const Target& target) const;
    // kRprtOk for a command that reached the wire and was answered, else why not.
    int WireReport(bool answered) const;

private:
    double offset(int motor) const;

    const TDeviceLink& fLink;
    std::optional<kt90::HorizonMask> fHorizon;
};
