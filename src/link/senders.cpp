// SPDX-License-Identifier: GPL-3.0-or-later
// The senders of TDeviceLink: one command frame each.

#include "link/devicelink.h"

#include "link/logging.h"

#include <cmath>

void TDeviceLink::SendStatusQuery() { SendCommand(kt90::statusCommand(), 0); }

bool TDeviceLink::SendStop() { return SendCommand(kt90::stopCommand(), 0); }

bool TDeviceLink::SendJog() { return SendCommand(kt90::jogCommand(fButtonsValue), 0); }

void TDeviceLink::SendOutputsQuery()
{
    SendCommand(kt90::outputsQuery(), static_cast<int>(kt90::kOutputsReplySize));
}

void TDeviceLink::SendOutputs(std::uint8_t mask) { SendCommand(kt90::setOutputsCommand(mask), 0); }

void TDeviceLink::SendPosition(double az, double el)
{
    // The poll pauses for the exchange and resumes however it ends; an
    // error (an angle the frame cannot carry, a link failure) then goes on
    // to the caller.
    fDisableRefresh = true;
    struct Resume {
        TDeviceLink& link;
        ~Resume()
        {
            link.fDisableRefresh = false;
            link.tmrRefresh.start();
        }
    } resume{*this};
    SendCommand(kt90::setPositionCommand(az, fAzGearValue, el, fElGearValue), 0);
}

bool TDeviceLink::SendLegs(const std::vector<kt90::Frame>& frames)
{
    if (frames.empty())
        return false;
    fSendingLeg = true;
    const bool result = SendCommand(frames.front(), 0);
    fSendingLeg = false;
    fLegs.clear();
    if (fWrittenValue) {
        fLegs.assign(frames.begin() + 1, frames.end());
        fLegOn = frames.front();
        fLegClock.start();
    }
    return result;
}

void TDeviceLink::nextLeg()
{
    if (fLegs.empty())
        return;
    if (!Ready()) {
        fLegs.clear();
        return;
    }
    if (fLegClock.elapsed() > kLegMs) {
        qCWarning(lcLink, "a leg of a move was not reached in %d s: the rest is not sent",
                  kLegMs / 1000);
        fLegs.clear();
        return;
    }
    const double reading[2] = {fAzValue, fElValue};
    for (int motor = 0; motor < 2; ++motor) {
        const std::optional<double> to = kt90::setPositionAngle(fLegOn, motor);
        if (to && std::fabs(*to - reading[motor]) > 1.0)
            return;
    }
    fLegOn = fLegs.front();
    fLegs.pop_front();
    fSendingLeg = true;
    SendCommand(fLegOn, 0);
    fSendingLeg = false;
    if (!fWrittenValue)
        fLegs.clear();
}
