// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the controller may still be doing that nobody wants any more: a jog
// whose end never reached it, or a stop that could not be sent. The link
// records the outcome of every frame here and sends what is owed before any
// other frame, so that a lost and returned link never leaves a motor
// running. A stop or release that was written but not answered is owed only
// once the link opens again: on a link that stays up and does not answer,
// sending it again before every frame would only double the wait.

#include "core/frames.h"

#include <optional>

namespace kt90 {

// A stop, or a jog release: a frame that ends a move and starts none.
bool EndsMotion(const Frame& frame);

class MotionLedger {
public:
    enum class Outcome {
        NotWritten, // the link was closed, the frame was dropped unsent
        Unanswered, // handed to the transport, no reply came
        Answered,
    };

    void Record(const Frame& frame, Outcome outcome);
    // The link opened again: a jog that may still run is ended first.
    void Reopened();

    // The frame to send before any other, if one is owed.
    const std::optional<Frame>& Owed() const { return fOwed; }
    // A jog was sent and no stop, release or set-position has reached the
    // controller since.
    bool JogMayRun() const { return fJogMayRun; }
    // The last set position handed to the transport, while no stop or jog
    // has gone out after it: where the motors may be heading.
    const std::optional<Frame>& Heading() const { return fHeading; }

private:
    std::optional<Frame> fOwed;
    std::optional<Frame> fUnanswered; // a stop or release not known to have arrived
    bool fJogMayRun = false;
    std::optional<Frame> fHeading;
};

} // namespace kt90
