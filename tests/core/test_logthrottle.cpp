// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/logthrottle.h"

#include <gtest/gtest.h>

using kt90::LogThrottle;

TEST(LogThrottle, OneLineOfAKindAMinuteTheRestCounted)
{
    LogThrottle t;
    long unsaid = -1;
    // A flood: the first is written, the rest of its minute held back.
    EXPECT_TRUE(t.Take("refused", 0, unsaid));
    EXPECT_EQ(unsaid, 0);
    for (int i = 1; i <= 500; ++i)
        EXPECT_FALSE(t.Take("refused", i * 100, unsaid));
    // Another kind is its own.
    EXPECT_TRUE(t.Take("not in Allow", 1000, unsaid));
    // A minute on: written again, with the count of those held back.
    EXPECT_TRUE(t.Take("refused", LogThrottle::kPeriodMs, unsaid));
    EXPECT_EQ(unsaid, 500);
    EXPECT_FALSE(t.Take("refused", LogThrottle::kPeriodMs + 1, unsaid));
}

TEST(LogThrottle, WhatWasHeldBackIsSaidWhenItsMinuteIsOver)
{
    LogThrottle t;
    long unsaid = 0;
    t.Take("a", 0, unsaid);
    t.Take("a", 10, unsaid);
    t.Take("a", 20, unsaid);
    t.Take("b", 0, unsaid); // nothing held back: nothing to say
    EXPECT_TRUE(t.Due(LogThrottle::kPeriodMs - 1).empty());
    const auto due = t.Due(LogThrottle::kPeriodMs);
    ASSERT_EQ(due.size(), 1U);
    EXPECT_EQ(due[0].kind, "a");
    EXPECT_EQ(due[0].count, 2);
    // Said once; the next line of the kind is written at once.
    EXPECT_TRUE(t.Due(3 * LogThrottle::kPeriodMs).empty());
    EXPECT_TRUE(t.Take("a", LogThrottle::kPeriodMs + 5, unsaid));
    EXPECT_EQ(unsaid, 0);
}
