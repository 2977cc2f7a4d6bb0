// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/motionledger.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace kt90;
using O = MotionLedger::Outcome;

namespace {

struct Step {
    Frame frame; // an empty frame stands for the link opening again
    O outcome = O::Answered;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<Frame> owed;
    bool jogMayRun;
};

Step reopened() { return {Frame{}, O::Answered}; }

} // namespace

TEST(MotionLedger, OwesWhatDidNotReachTheController)
{
    const Frame press = jogCommand(kJogLeft);
    const Frame release = jogCommand(0);
    const Frame stop = stopCommand();
    const Frame target = setPositionCommand(10, 10, 20, 10);
    const Case cases[] = {
        {"a press and its release, answered", {{press}, {release}}, std::nullopt, false},
        {"a release on a closed link", {{press}, {release, O::NotWritten}}, release, true},
        // On a link that stays up but does not answer, sent again only once
        // it opens anew.
        {"a release never answered", {{press}, {release, O::Unanswered}}, std::nullopt, true},
        {"is owed when the link opens again",
         {{press}, {release, O::Unanswered}, reopened()},
         release,
         true},
        {"an owed stop sent and not answered is owed again only then",
         {{stop, O::NotWritten}, {stop, O::Unanswered}},
         std::nullopt,
         false},
        {"then", {{stop, O::NotWritten}, {stop, O::Unanswered}, reopened()}, stop, false},
        {"as is a stop never answered, with no jog",
         {{stop, O::Unanswered}, reopened()},
         stop,
         false},
        {"an unanswered stop outranks an owed release",
         {{press}, {release, O::NotWritten}, {stop, O::Unanswered}, reopened()},
         stop,
         true},
        {"a stop on a closed link", {{stop, O::NotWritten}}, stop, false},
        {"a stop outranks an owed release",
         {{press}, {release, O::NotWritten}, {stop, O::NotWritten}},
         stop,
         true},
        {"a release does not pay an owed stop",
         {{press}, {stop, O::NotWritten}, {release}},
         stop,
         false},
        {"an answered stop pays all",
         {{press}, {release, O::NotWritten}, {stop}},
         std::nullopt,
         false},
        {"a jog running when the link opens again is ended", {{press}, reopened()}, release, true},
        {"even when its press was never answered",
         {{press, O::Unanswered}, reopened()},
         release,
         true},
        {"a press never written runs nothing",
         {{press, O::NotWritten}, reopened()},
         std::nullopt,
         false},
        {"a newer press supersedes what was owed",
         {{press}, {release, O::NotWritten}, {press}},
         std::nullopt,
         true},
        {"a set position the controller took ends the jog",
         {{press}, {release, O::Unanswered}, {target}, reopened()},
         std::nullopt,
         false},
        {"one it did not answer does not",
         {{press}, {target, O::Unanswered}, reopened()},
         release,
         true},
        {"polls change nothing",
         {{press}, {statusCommand()}, {outputsQuery()}},
         std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        MotionLedger ledger;
        for (const Step& s : c.steps) {
            if (s.frame.empty())
                ledger.Reopened();
            else
                ledger.Record(s.frame, s.outcome);
        }
        EXPECT_EQ(ledger.Owed(), c.owed) << c.name;
        EXPECT_EQ(ledger.JogMayRun(), c.jogMayRun) << c.name;
    }
}

TEST(MotionLedger, HeadingIsTheLastSetPositionNothingEnded)
{
    const Frame press = jogCommand(kJogLeft);
    const Frame stop = stopCommand();
    const Frame first = setPositionCommand(10, 10, 20, 10);
    const Frame second = setPositionCommand(30, 10, 40, 10);
    struct HeadingCase {
        const char* name;
        std::vector<Step> steps;
        std::optional<Frame> heading;
    };
    const HeadingCase cases[] = {
        {"a set position", {{first}}, first},
        {"unanswered, it may still have arrived", {{first, O::Unanswered}}, first},
        {"the later one", {{first}, {second}}, second},
        {"not one that never went out", {{first}, {second, O::NotWritten}}, first},
        {"a stop ends it", {{first}, {stop}}, std::nullopt},
        {"a stop not written does not", {{first}, {stop, O::NotWritten}}, first},
        {"a jog runs free", {{first}, {press}}, std::nullopt},
        {"polls change nothing", {{first}, {statusCommand()}}, first},
    };
    for (const HeadingCase& c : cases) {
        MotionLedger ledger;
        for (const Step& s : c.steps)
            ledger.Record(s.frame, s.outcome);
        EXPECT_EQ(ledger.Heading(), c.heading) << c.name;
    }
}
