// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/motionledger.h"

namespace kt90 {

namespace {

bool isStop(const Frame& f) { return f == stopCommand(); }
bool isRelease(const Frame& f) { return f == jogCommand(0); }
bool isPress(const Frame& f)
{
    return f.size() == kCommandSize && commandByte(f) == static_cast<std::uint8_t>(Command::Jog) &&
           !isRelease(f);
}

} // namespace

bool EndsMotion(const Frame& frame) { return isStop(frame) || isRelease(frame); }

void MotionLedger::Record(const Frame& frame, Outcome outcome)
{
    const bool written = outcome != Outcome::NotWritten;
    if (written && (EndsMotion(frame) || isPress(frame)))
        fHeading.reset();
    else if (written && isSetPositionCommand(frame))
        fHeading = frame;
    if (EndsMotion(frame)) {
        if (outcome != Outcome::NotWritten && (isStop(frame) || (fOwed && isRelease(*fOwed))))
            fOwed.reset(); // it went out
        if (outcome == Outcome::Answered) {
            fJogMayRun = false;
            if (isStop(frame) || (fUnanswered && isRelease(*fUnanswered)))
                fUnanswered.reset();
            return;
        }
        // A stop owed already stays a stop; it ends more than a release.
        std::optional<Frame>& slot = outcome == Outcome::NotWritten ? fOwed : fUnanswered;
        slot = isStop(frame) || (slot && isStop(*slot)) ? stopCommand() : jogCommand(0);
        return;
    }
    if (!written)
        return;
    // A newer move supersedes what was owed: the owed frame went out just
    // before it, as it goes before every other.
    if (isPress(frame)) {
        fJogMayRun = true;
        fOwed.reset();
        fUnanswered.reset();
    } else if (isSetPositionCommand(frame) && outcome == Outcome::Answered) {
        // The controller leaves a jog for a set position it took.
        fJogMayRun = false;
        fOwed.reset();
        fUnanswered.reset();
    }
}

void MotionLedger::Reopened()
{
    if (fUnanswered && (!fOwed || isStop(*fUnanswered)))
        fOwed = fUnanswered;
    fUnanswered.reset();
    if (fJogMayRun && !fOwed)
        fOwed = jogCommand(0);
}

} // namespace kt90
