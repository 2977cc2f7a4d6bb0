// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/pointingplanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace kt90;

TEST(PointingPlanner, TheEquivalentWithinTheLimitsNearestWhereTheAntennaHeads)
{
    struct Case {
        double az, low, high, toward;
        std::optional<double> sent;
    };
    const Case cases[] = {
        // The default range, -180 ... 540.
        {10, -180, 540, 350, 370},   // north crossed clockwise
        {350, -180, 540, 370, 350},  // and back
        {350, -180, 540, 10, -10},   // north crossed the other way
        {-170, -180, 540, 170, 190}, // a -180 ... 180 client across south
        {190, -180, 540, 170, 190},
        {10, -180, 540, 540, 370},      // nearest within, not beyond
        {180, -180, 540, -180, -180},   // exactly on the lower limit
        {180, -180, 540, 540, 540},     // and on the upper
        {360, -180, 540, 0, 0},         // 360 is north
        {639.9, -180, 540, 300, 279.9}, // as far as a set position goes
        {-359.9, -180, 540, 0, 0.1},
        // Narrow ranges: 0 ... 360, -180 ... 180, 0 ... 450.
        {10, 0, 360, 350, 10},  // no overlap: the long way is the only way
        {0, 0, 360, 350, 360},  // but north itself is both ends
        {-10, 0, 360, 10, 350}, // a negative client on a positive range
        {190, -180, 180, 170, -170},
        {-180, -180, 180, 170, 180},
        {10, 0, 450, 350, 370},
        {100, 0, 450, 350, 460 - 360}, // 460 is past the limit
        // Nothing within the limits.
        {100, 200, 300, 250, std::nullopt},
        {10, 20, 30, 25, std::nullopt},
        {std::nan(""), -180, 540, 0, std::nullopt},
        // No set position carries it: no azimuth anyone meant.
        {720.5, -180, 540, 0, std::nullopt},
        {-360.5, -180, 540, 0, std::nullopt},
        {1e308, -180, 540, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = EquivalentAzimuth(c.az, c.low, c.high, c.toward);
        ASSERT_EQ(got.has_value(), c.sent.has_value()) << c.az << " toward " << c.toward;
        if (got) {
            EXPECT_NEAR(*got, *c.sent, 1e-9)
                << c.az << " in " << c.low << " ... " << c.high << " toward " << c.toward;
        }
    }
}

TEST(PointingPlanner, ATrackStartsNearTheMiddleAndThenSweepsOn)
{
    AzimuthPlanner p;
    // The start: the equivalent of 350 nearest 180 is 350 (not -10 or 710).
    EXPECT_EQ(p.Plan(350, -180, 540, 0), 350);
    p.Sent(350, 0);
    // A north crossing, one degree a second: never a jump.
    double last = 350;
    for (int s = 1; s <= 40; ++s) {
        const double az = std::fmod(350.0 + s, 360.0);
        const auto sent = p.Plan(az, -180, 540, s * 1000);
        ASSERT_TRUE(sent);
        EXPECT_NEAR(*sent - last, 1.0, 1e-9) << "at " << az;
        p.Sent(*sent, s * 1000);
        last = *sent;
    }
    EXPECT_NEAR(last, 390, 1e-9);
    // A minute without a target: the next starts a track near the middle.
    EXPECT_EQ(p.Plan(30, -180, 540, 40 * 1000 + AzimuthPlanner::kQuietMs), 30);
    EXPECT_EQ(p.Plan(30, -180, 540, 40 * 1000 + AzimuthPlanner::kQuietMs - 1), 390);
    // A new connection starts one at once.
    p.Reset();
    EXPECT_EQ(p.Plan(30, -180, 540, 41 * 1000), 30);
    // From the middle, half a turn either way stays within the limits.
    for (double start = 0; start < 360; start += 15) {
        AzimuthPlanner t;
        const double first = *t.Plan(start, -180, 540, 0);
        for (double sweep : {-180.0, 180.0})
            EXPECT_TRUE(EquivalentAzimuth(first + sweep, -180, 540, first + sweep))
                << start << " swept " << sweep;
        EXPECT_GE(first - 180, -180);
        EXPECT_LE(first + 180, 540);
    }
}

TEST(PointingPlanner, TheReadingInTheClientsFrameAndWhatClientsMaySend)
{
    struct Case {
        double motor;
        bool negative;
        double read;
    };
    const Case cases[] = {{370, false, 10},   {-10, false, 350}, {540, false, 180},
                          {0, false, 0},      {360, false, 0},   {190, true, -170},
                          {-170, true, -170}, {170, true, 170},  {180, true, -180}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FoldAzimuth(c.motor, c.negative), c.read) << c.motor << " " << c.negative;
    EXPECT_EQ(ClientAzimuthRange(-180, 540), std::pair(-180.0, 360.0));
    EXPECT_EQ(ClientAzimuthRange(0, 360), std::pair(-180.0, 360.0));
    EXPECT_EQ(ClientAzimuthRange(0, 300), std::pair(0.0, 300.0));
}
