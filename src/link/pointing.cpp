// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/pointing.h"

#include "core/trackerline.h"

#include <algorithm>

kt90::RotatorAxes TPointing::Axes() const
{
    // Before the first download the block holds nothing the controller said.
    if (!fLink.ConfigurationKnown())
        return {};
    const kt90::TktFRAMParams& c = fLink.currentConfig();
    return kt90::AxesOfKinds(c.kind(0), c.kind(1));
}

double TPointing::offset(int motor) const
{
    const kt90::RotatorAxes a = Axes();
    const TDeviceLink::AntennaOffsets& o = fLink.antennaOffsets();
    return motor == a.az ? o.az : motor == a.el ? o.el : 0.0;
}

std::pair<double, double> TPointing::Range(int motor) const
{
    if (!fLink.ConfigurationKnown())
        return {kt90::kTrackerLowestAngle, kt90::kTrackerHighestAngle};
    const auto [low, high] = kt90::MotorLimits(fLink.currentConfig(), motor);
    return {low + offset(motor), high + offset(motor)};
}

double TPointing::Reading(int motor) const
{
    return (motor == 0 ? fLink.fAz() : fLink.fEl()) + offset(motor);
}

kt90::Frame TPointing::Frame(const Target& target) const
{
    return kt90::TrackerSetPosition(target.motor[0] - offset(0), target.motor[1] - offset(1));
}

bool TPointing::PositionReadable() const
{
    return fLink.IsOpen() && fLink.PositionKnown() && !fLink.ControllerLost();
}

int TPointing::Check(double az, double el, Target& target, const kt90::AzimuthPlanner* planner,
                     long long now) const
{
    // Connecting, reading the block or with the controller lost, a target
    // would wait and reach the controller after its client has gone.
    if (!fLink.Ready())
        return kt90::kRprtIo;
    const kt90::RotatorAxes a = Axes();
    if (a.az < 0 || a.el < 0)
        return kt90::kRprtNotAvailable;
    const auto [azLow, azHigh] = Range(a.az);
    const auto [elLow, elHigh] = Range(a.el);
    if (planner) {
        const auto angle = planner->Plan(az, azLow, azHigh, now);
        if (!angle)
            return kt90::kRprtInvalid;
        az = *angle;
    }
    if (!(az >= azLow && az <= azHigh && el >= elLow && el <= elHigh))
        return kt90::kRprtInvalid;
    if (fHorizon) {
        const double lowest = el <= 90 ? fHorizon->At(az) : 180 - fHorizon->At(az + 180);
        if (el <= 90 ? el < lowest : el > lowest) {
            target.raised = true;
            target.raisedFrom = el;
            el = std::clamp(lowest, elLow, elHigh);
        }
    }
    target.motor[a.az] = az;
    target.motor[a.el] = el;
    return kt90::kRprtOk;
}

std::vector<kt90::Frame> TPointing::Frames(const Target& target) const
{
    const kt90::RotatorAxes a = Axes();
    std::vector<kt90::Frame> frames;
    if (fHorizon && PositionReadable() && a.az >= 0 && a.el >= 0) {
        const kt90::Pose from{Reading(a.az), Reading(a.el)};
        const kt90::Pose to{target.motor[a.az], target.motor[a.el]};
        for (const kt90::Pose& leg : kt90::UpFirst(from, to, *fHorizon)) {
            Target t;
            t.motor[a.az] = leg.az;
            t.motor[a.el] = leg.el;
            frames.push_back(Frame(t));
        }
    }
    frames.push_back(Frame(target));
    return frames;
}

int TPointing::WireReport(bool answered) const
{
    if (answered)
        return kt90::kRprtOk;
    return fLink.Written() && fLink.fState() == kt90::ExchangeTimedOut ? kt90::kRprtTimeout
                                                                       : kt90::kRprtIo;
}
