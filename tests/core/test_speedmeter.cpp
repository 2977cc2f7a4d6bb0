// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/speedmeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using kt90::SpeedMeter;

namespace {

constexpr double kFree = std::numeric_limits<double>::infinity();

// A motor moving from `from` toward `to` at `speed` (starting and braking
// over `ramp` seconds), read every `poll` seconds in tenths of a degree.
struct Move {
    double from, to, speed;
    double ramp = 0;
    double poll = 0.25;
    bool jog = false; // no target: runs free
};

// The readings of moves one after another, each from where the last ended,
// with a second standing still between them; what the meter says at the end.
std::optional<double> measure(const std::vector<Move>& moves)
{
    SpeedMeter m;
    double t = 0;
    for (const Move& mv : moves) {
        const double way = std::fabs(mv.to - mv.from), dir = mv.to > mv.from ? 1 : -1;
        // Position after s seconds with a linear ramp up and down.
        const double ramp = mv.ramp;
        const double cruise = (way - mv.speed * ramp) / mv.speed; // seconds at full speed
        const double total = cruise + 2 * ramp;
        for (double s = 0; s <= total + 1.0; s += mv.poll) {
            double done;
            if (s <= ramp)
                done = ramp > 0 ? 0.5 * mv.speed * s * s / ramp : 0;
            else if (s <= ramp + cruise)
                done = 0.5 * mv.speed * ramp + mv.speed * (s - ramp);
            else if (s <= total) {
                const double b = total - s;
                done = way - (ramp > 0 ? 0.5 * mv.speed * b * b / ramp : 0);
            } else
                done = way;
            const double angle = std::round((mv.from + dir * done) * 10) / 10;
            m.Feed(t + s, angle, mv.jog ? kFree : std::fabs(mv.to - angle));
        }
        t += total + 2.0;
    }
    m.Feed(t, moves.back().to, -1);
    return m.Fastest();
}

} // namespace

TEST(SpeedMeter, MeasuresTheSteadyMiddleOfFarMoves)
{
    struct Case {
        const char* name;
        std::vector<Move> moves;
        std::optional<double> speed; // within 2 %
    };
    const Case cases[] = {
        {"a long move at 6°/s", {{0, 180, 6}}, 6.0},
        {"with a second's start and braking", {{0, 180, 6, 1.0}}, 6.0},
        {"read once a second", {{0, 180, 6, 0, 1.0}}, 6.0},
        {"westward", {{300, 10, 4.5}}, 4.5},
        {"a slow motor", {{0, 20, 0.5}}, 0.5},
        {"a jog", {{0, 90, 6, 0, 0.25, true}}, 6.0},
        {"too short to tell", {{0, 12, 6}}, std::nullopt},
        // A target creeping a second ahead is never far: nothing is learnt.
        {"a slow follow",
         [] {
             std::vector<Move> v;
             for (int i = 0; i < 30; ++i)
                 v.push_back({i * 1.0, i + 1.0, 6});
             return v;
         }(),
         std::nullopt},
        {"the fastest of several", {{0, 90, 3}, {90, 300, 6}, {300, 200, 5}}, 6.0},
    };
    for (const Case& c : cases) {
        const auto got = measure(c.moves);
        ASSERT_EQ(got.has_value(), c.speed.has_value()) << c.name;
        EXPECT_NEAR(got.value_or(0), c.speed.value_or(0), c.speed.value_or(0) * 0.02) << c.name;
    }
}

TEST(SpeedMeter, AReversalOrAGapEndsARun)
{
    SpeedMeter m;
    // 1.5 s one way, then 1.5 s back: no run lasts long enough.
    double t = 0, a = 100;
    for (; t < 1.5; t += 0.25)
        m.Feed(t, a += 1.5, kFree);
    for (; t < 3.0; t += 0.25)
        m.Feed(t, a -= 1.5, kFree);
    EXPECT_FALSE(m.Fastest());
    // Readings 3 s apart (the controller silent in between) are no run.
    for (int i = 0; i < 5; ++i)
        m.Feed(t += 3.0, a += 18, kFree);
    m.Feed(t += 0.25, a, -1);
    EXPECT_FALSE(m.Fastest());
}
