// SPDX-License-Identifier: GPL-3.0-or-later
// The pass planner on real passes of the tests' element sets: through the
// zenith from both sides, peaking at 75 to 89°, meeting an azimuth limit,
// starting in the overlap, with no flip possible, under a raised horizon
// and with a motor too slow for the pass. Every plan is checked pose by
// pose: within the limits, above the mask, no faster than the motor, and
// its error what the pose and the target make.
#include "core/passplanner.h"
#include "sky/passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kt90;
using namespace kt90::sky;

namespace {

// The tests' element sets (tests/passes/make_passes.py), epoch 2026-12-13 12h.
const char* const kSets[][2] = {
    {"1 90001U 26001A   26347.50000000 +.00001000 +00000-0 +10000-3 0  9991",
     "2 90001  51.6400 120.0000 0006000  80.0000 280.0000 15.50000000 10007"},
    {"1 90002U 26002A   26347.50000000 +.00001000 +00000-0 +10000-3 0  9993",
     "2 90002  98.7000 300.0000 0014000  90.0000 270.0000 14.12000000 20003"},
};

Orbit orbit(int i)
{
    std::string why;
    const Elements e = ParseElements("", kSets[i][0], kSets[i][1], why);
    EXPECT_EQ(why, "");
    return Orbit(e);
}

// The geodetic place beneath the satellite at t: a station there sees a
// pass through the zenith.
Observer beneath(const Orbit& o, Utc t)
{
    const State s = o.At((t - o.EpochUtc()) / 60.0);
    double r[3], v[3];
    TemeToEarthFixed(s, t, r, v);
    const double a = 6378.137, f = 1 / 298.257223563, e2 = f * (2 - f);
    const double p = std::hypot(r[0], r[1]);
    double phi = std::atan2(r[2], p);
    for (int i = 0; i < 10; ++i) {
        const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
        phi = std::atan2(r[2] + e2 * n * std::sin(phi), p);
    }
    return {phi * 180 / M_PI, std::atan2(r[1], r[0]) * 180 / M_PI, 0};
}

struct Track {
    Pass pass;
    std::vector<SkyDirection> directions;
};

Track trackOf(const Orbit& o, const Observer& at, const Pass& p)
{
    Track t{p, {}};
    for (Utc s = p.aos; s <= p.los; s += 1) {
        OrbitError error;
        const Look l = SatelliteLook(o, at, s, error);
        t.directions.push_back({l.azimuth, l.elevation});
    }
    return t;
}

// The passes of a set over a week whose top lies in [low, high].
std::vector<Track> passes(const Orbit& o, const Observer& at, double low, double high)
{
    std::vector<Track> out;
    const Utc from = o.EpochUtc();
    for (const Pass& p : SatellitePasses(o, at, from, from + 7 * 86400.0).passes)
        if (p.maxElevation >= low && p.maxElevation <= high && !p.upAtStart && !p.upAtEnd)
            out.push_back(trackOf(o, at, p));
    return out;
}

// Every pose as the plan claims it and as the motors allow.
void checkPlan(const PassPlan& plan, const Track& t, const MotorRanges& m, const HorizonMask& mask,
               const std::string& what)
{
    ASSERT_EQ(plan.poses.size(), t.directions.size()) << what;
    for (std::size_t i = 0; i < plan.poses.size(); ++i) {
        const Pose& p = plan.poses[i].pose;
        EXPECT_GE(p.az, m.azLow) << what;
        EXPECT_LE(p.az, m.azHigh) << what;
        EXPECT_GE(p.el, m.elLow) << what;
        EXPECT_LE(p.el, m.elHigh) << what;
        const SkyDirection pointed = PointedAt(p);
        EXPECT_GE(pointed.elevation, mask.At(pointed.azimuth) - 1e-9) << what << " at " << i;
        if (i > 0) {
            EXPECT_LE(std::fabs(p.az - plan.poses[i - 1].pose.az), m.azSpeed + 1e-9) << what;
            EXPECT_LE(std::fabs(p.el - plan.poses[i - 1].pose.el), m.elSpeed + 1e-9) << what;
        }
        // The error from the two directions' vectors, worked out afresh.
        const double ea = p.el * M_PI / 180, aa = p.az * M_PI / 180;
        const double eb = t.directions[i].elevation * M_PI / 180,
                     ab = t.directions[i].azimuth * M_PI / 180;
        const double dot = std::cos(ea) * std::sin(aa) * std::cos(eb) * std::sin(ab) +
                           std::cos(ea) * std::cos(aa) * std::cos(eb) * std::cos(ab) +
                           std::sin(ea) * std::sin(eb);
        EXPECT_NEAR(plan.poses[i].error, std::acos(std::clamp(dot, -1.0, 1.0)) * 180 / M_PI, 1e-6)
            << what;
    }
}

} // namespace

TEST(PassPlanner, ZenithPassesFromBothSidesStayOnTarget)
{
    const Orbit o = orbit(1);
    const Utc epoch = o.EpochUtc();
    int zenith = 0;
    // Beneath an ascending and a descending part of the orbit.
    for (const Utc t : {epoch + 86400.0 + 1234.5, epoch + 2 * 86400.0 + 4321.0}) {
        const Observer at = beneath(o, t);
        for (const Track& tr : passes(o, at, 89.5, 90.0)) {
            ++zenith;
            const MotorRanges m;
            const PassPlan plan = PlanPass(tr.directions, m, HorizonMask(), std::nullopt, 0);
            checkPlan(plan, tr, m, HorizonMask(), "zenith");
            EXPECT_EQ(plan.SecondsAbove(2.0), 0);
            EXPECT_LE(plan.SecondsAbove(1.0), static_cast<int>(tr.directions.size() / 100));
            EXPECT_TRUE(plan.flipped);
        }
    }
    EXPECT_GE(zenith, 2);
}

// The antenna turned toward the satellite's own pose each second as fast
// as the motors go, as a client without planning has it: the seconds it
// points further off than `threshold`.
int followerSecondsAbove(const Track& t, const MotorRanges& m, double threshold)
{
    Pose at{t.directions[0].azimuth, t.directions[0].elevation};
    int above = 0;
    for (const SkyDirection& d : t.directions) {
        double az = d.azimuth;
        while (az - at.az > 180)
            az -= 360;
        while (at.az - az > 180)
            az += 360;
        at.az += std::clamp(az - at.az, -m.azSpeed, m.azSpeed);
        at.el += std::clamp(d.elevation - at.el, -m.elSpeed, m.elSpeed);
        above += Separation(PointedAt(at), d) > threshold;
    }
    return above;
}

TEST(PassPlanner, HighPassesDoNoWorseThanFollowingAndStayWithinTwoDegreesFrom88)
{
    const Observer at{52, 5, 0};
    int high = 0, nearZenith = 0;
    for (int set = 0; set < 2; ++set) {
        const Orbit o = orbit(set);
        for (const Track& tr : passes(o, at, 75, 90)) {
            ++high;
            const MotorRanges m;
            const PassPlan plan = PlanPass(tr.directions, m, HorizonMask(), std::nullopt, 0);
            checkPlan(plan, tr, m, HorizonMask(), "high");
            // Between about 80 and 87° the azimuth would have to turn
            // faster than the motor and no flip keeps within 2°: there the
            // plan must still beat the follower.
            EXPECT_LE(plan.SecondsAbove(2.0), followerSecondsAbove(tr, m, 2.0))
                << tr.pass.maxElevation;
            EXPECT_LE(plan.SecondsAbove(1.0), followerSecondsAbove(tr, m, 1.0))
                << tr.pass.maxElevation;
            if (tr.pass.maxElevation >= 88) {
                ++nearZenith;
                EXPECT_EQ(plan.SecondsAbove(2.0), 0) << tr.pass.maxElevation;
            }
            if (tr.pass.maxElevation < 80) {
                EXPECT_EQ(plan.SecondsAbove(1.0), 0) << tr.pass.maxElevation;
            }
        }
    }
    EXPECT_GE(high, 10);
    EXPECT_GE(nearZenith, 1);
}
// A pass of the polar set that crosses north, culminating between 30 and 70°.
Track northCrossing()
{
    const Orbit o = orbit(1);
    for (const Track& tr : passes(o, {52, 5, 0}, 30, 70))
        for (std::size_t i = 1; i < tr.directions.size(); ++i)
            if (std::fabs(tr.directions[i].azimuth - tr.directions[i - 1].azimuth) > 180)
                return tr;
    ADD_FAILURE() << "no pass crosses north";
    return {};
}

TEST(PassPlanner, LimitsMasksAndMotors)
{
    const Track north = northCrossing();
    ASSERT_FALSE(north.directions.empty());
    const SkyDirection first = north.directions.front();
    // The seconds the target is more than 1° below a 10° horizon, which no
    // plan can help.
    int belowMask = 0;
    for (const SkyDirection& d : north.directions)
        belowMask += d.elevation < 9;
    struct Case {
        const char* what;
        MotorRanges motors;
        HorizonMask mask;
        std::optional<Pose> from;
        double lead;
        int least1, most1; // seconds beyond 1°; most -1: no more than the follower
        int flips;         // 1 flips, 0 does not, -1 either
    };
    const Case cases[] = {
        {"a turn and a half", {}, {}, std::nullopt, 0, 0, 0, 0},
        {"one turn, flip possible", {0, 360, 0, 180, 6, 6}, {}, std::nullopt, 0, 0, 0, 1},
        // A turn back at 6°/s (60 s), and the seconds it starts and ends.
        {"one turn, no flip: an unwind", {0, 360, 0, 90, 6, 6}, {}, std::nullopt, 0, 1, 70, 0},
        {"starting in the overlap", {}, {}, Pose{first.azimuth + 360, 0}, 120, 0, 0, 0},
        {"parked opposite, 5 s before", {}, {}, Pose{first.azimuth + 180, 0}, 5, 5, 40, -1},
        {"a 10° horizon above AOS",
         {},
         HorizonMask({{0, 10}, {180, 10}}),
         std::nullopt,
         0,
         belowMask,
         belowMask + 40,
         0},
        {"motors slower than the pass",
         {-180, 540, -15, 195, 0.2, 0.2},
         {},
         std::nullopt,
         0,
         1,
         -1,
         -1},
    };
    for (const Case& c : cases) {
        const PassPlan plan = PlanPass(north.directions, c.motors, c.mask, c.from, c.lead);
        checkPlan(plan, north, c.motors, c.mask, c.what);
        const int above = plan.SecondsAbove(1.0);
        EXPECT_LE(above, c.most1 >= 0 ? c.most1 : followerSecondsAbove(north, c.motors, 1.0))
            << c.what;
        EXPECT_GE(above, c.least1) << c.what;
        if (c.flips >= 0) {
            EXPECT_EQ(plan.flipped, c.flips == 1) << c.what;
        }
        if (c.from) {
            EXPECT_LE(std::fabs(plan.poses[0].pose.az - c.from->az),
                      c.motors.azSpeed * c.lead + kAzimuthStep)
                << c.what;
        }
    }
}

TEST(PassPlanner, HorizonMasks)
{
    struct Case {
        const char* text;
        std::vector<std::pair<double, double>> at; // azimuth, the mask there
        const char* why;                           // "" when it parses
    };
    const Case cases[] = {
        {"", {{0, 0}, {123, 0}}, ""},
        {"7", {}, "\"7\" is no azimuth:elevation point (0 ... 360 : -15 ... 90)"},
        {"90:10", {{0, 10}, {270, 10}}, ""},
        {" 0:5, 90:15 ,180:5", {{45, 10}, {90, 15}, {270, 5}, {360, 5}}, ""},
        // Joined across north: from 300:10 to 20:2 over 80°.
        {"20:2, 300:10", {{340, 6}, {0, 4}, {20, 2}, {160, 6}}, ""},
        {"0:5, 400:3", {}, "\"400:3\" is no azimuth:elevation point (0 ... 360 : -15 ... 90)"},
        {"0:91", {}, "\"0:91\" is no azimuth:elevation point (0 ... 360 : -15 ... 90)"},
        {"0:x", {}, "\"0:x\" is no azimuth:elevation point (0 ... 360 : -15 ... 90)"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto mask = HorizonMask::Parse(c.text, why);
        EXPECT_EQ(why, c.why) << c.text;
        EXPECT_EQ(mask.has_value(), *c.why == '\0') << c.text;
        for (const auto& [az, el] : c.at)
            EXPECT_NEAR(mask->At(az), el, 1e-9) << c.text << " at " << az;
    }
    std::string many;
    for (int i = 0; i <= static_cast<int>(HorizonMask::kMostPoints); ++i)
        many += "1:1,";
    std::string why;
    EXPECT_FALSE(HorizonMask::Parse(many, why));
    EXPECT_EQ(why, "more than 360 points");
}

TEST(PassPlanner, AMoveThatWouldDipBelowTheHorizonGoesUpFirst)
{
    const HorizonMask hill({{0, 5}, {90, 30}, {180, 5}, {270, 5}});
    struct Case {
        const char* name;
        Pose from, to;
        std::vector<Pose> legs;
    };
    const Case cases[] = {
        {"above it all the way", {0, 40}, {80, 40}, {}},
        {"over the hill at its height", {0, 40}, {180, 6}, {{180, 40}}},
        {"up from low first", {0, 6}, {180, 6}, {{0, 30}, {180, 30}}},
        {"straight up is never below", {90, 31}, {90, 80}, {}},
        // Looking back over the zenith (el 170: azimuth 180° on, 10° up):
        // the hill at 90 lies at motor azimuth 270.
        {"on the far side", {180, 170}, {360, 174}, {{180, 150}, {360, 150}}},
        {"no mask", {0, 0}, {180, 0}, {}},
    };
    for (const Case& c : cases) {
        const HorizonMask& mask = std::string(c.name) == "no mask" ? HorizonMask() : hill;
        const std::vector<Pose> legs = UpFirst(c.from, c.to, mask);
        ASSERT_EQ(legs.size(), c.legs.size()) << c.name;
        for (std::size_t i = 0; i < legs.size(); ++i) {
            EXPECT_NEAR(legs[i].az, c.legs[i].az, 1e-9) << c.name << " leg " << i;
            EXPECT_NEAR(legs[i].el, c.legs[i].el, 1e-9) << c.name << " leg " << i;
        }
    }
    // Any two poses above a rough horizon: no leg of the way dips below it.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> az(-180, 540), el(-15, 195), height(-5, 40);
    for (int round = 0; round < 500; ++round) {
        std::vector<std::pair<double, double>> points;
        for (int k = 0; k < 6; ++k)
            points.emplace_back(k * 60.0, height(random));
        const HorizonMask mask(points);
        const auto above = [&](const Pose& p) {
            const SkyDirection d = PointedAt(p);
            return d.elevation >= mask.At(d.azimuth);
        };
        Pose from{az(random), el(random)}, to{az(random), el(random)};
        if (!above(from) || !above(to))
            continue;
        std::vector<Pose> way{from};
        for (const Pose& p : UpFirst(from, to, mask))
            way.push_back(p);
        way.push_back(to);
        for (std::size_t i = 0; i + 1 < way.size(); ++i)
            EXPECT_TRUE(UpFirst(way[i], way[i + 1], mask).empty())
                << "round " << round << ": " << way[i].az << "," << way[i].el << " to "
                << way[i + 1].az << "," << way[i + 1].el;
    }
}

TEST(Passes, RiseAndSetOverTheHorizon)
{
    const Orbit o = orbit(0);
    const Observer at{52, 5, 0};
    const Utc from = o.EpochUtc(), to = from + 2 * 86400.0;
    // A flat horizon is a minimum elevation.
    const HorizonMask flat({{0, 10}});
    const PassList byMask = SatellitePasses(o, at, from, to, 0, &flat);
    const PassList byMinimum = SatellitePasses(o, at, from, to, 10);
    ASSERT_EQ(byMask.passes.size(), byMinimum.passes.size());
    for (std::size_t i = 0; i < byMask.passes.size(); ++i) {
        EXPECT_NEAR(byMask.passes[i].aos, byMinimum.passes[i].aos, 2e-3);
        EXPECT_NEAR(byMask.passes[i].los, byMinimum.passes[i].los, 2e-3);
    }
    // A hill in the east: each pass rises and sets on the horizon where
    // it is, and stays above it between.
    const HorizonMask hill({{0, 0}, {60, 0}, {100, 25}, {140, 0}});
    const PassList passes = SatellitePasses(o, at, from, to, 0, &hill);
    ASSERT_GE(passes.passes.size(), 4U);
    bool behindTheHill = false;
    const auto look = [&](Utc t) {
        OrbitError error;
        return SatelliteLook(o, at, t, error);
    };
    for (const Pass& p : passes.passes) {
        for (const Utc edge : {p.aos, p.los}) {
            const Look l = look(edge);
            EXPECT_NEAR(l.elevation, hill.At(l.azimuth), 0.01);
            behindTheHill = behindTheHill || hill.At(l.azimuth) > 5;
        }
        for (Utc t = p.aos + 1; t < p.los; t += 1) {
            const Look l = look(t);
            EXPECT_GE(l.elevation, hill.At(l.azimuth));
        }
    }
    EXPECT_TRUE(behindTheHill);
}
