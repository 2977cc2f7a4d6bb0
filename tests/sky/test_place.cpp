// SPDX-License-Identifier: GPL-3.0-or-later
// Time, place and look-up: ISO 8601 texts, locators, the ellipsoid, the
// horizon's directions and finding a set by number or name.
#include "sky/passes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kt90::sky;

TEST(SkyTime, IsoTexts)
{
    struct Case {
        const char* text;
        double seconds; // NAN: refused
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2026-12-14T10:20:30Z", 1797243630},
        {"2026-12-14T10:20:30", 1797243630},
        {"2026-12-14 10:20:30", 1797243630},
        {"2026-12-14T10:20Z", 1797243600},
        {"2026-12-14", 1797206400},
        {"2026-12-14T10:20:30.25Z", 1797243630.25},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"1900-03-01", -2203891200},
        {"2025-02-29", NAN},
        {"2026-12-14T24:00:00Z", NAN},
        {"2026-12-14T10:20:30+01:00", NAN},
        {"2026-12-14T10", NAN},
        {"2026-13-01", NAN},
        {"2026-12-14T10:20:30.Z", NAN},
        {"1899-12-31", NAN},
        {"26-12-14", NAN},
        {"", NAN},
        {"now", NAN},
    };
    for (const Case& c : cases) {
        const auto t = ParseIso(c.text);
        if (std::isnan(c.seconds)) {
            EXPECT_FALSE(t) << c.text;
        } else {
            ASSERT_TRUE(t) << c.text;
            EXPECT_DOUBLE_EQ(*t, c.seconds) << c.text;
        }
    }
    EXPECT_EQ(IsoText(1797243630), "2026-12-14T10:20:30Z");
    EXPECT_EQ(IsoText(1797243599.9996), "2026-12-14T10:20:00Z"); // not ":59:60"
    EXPECT_EQ(IsoText(1797243630.25, 1), "2026-12-14T10:20:30.3Z");
    EXPECT_EQ(IsoText(-2203891200), "1900-03-01T00:00:00Z");
}

TEST(SkyTime, EpochsAndSiderealTime)
{
    // A set of 2026 day 347.5 (the tests' passes) is 2026-12-13 12h.
    EXPECT_EQ(IsoText(FromEpochDays(1.0 + 76 * 365 + 19 + 346.5)), "2026-12-13T12:00:00Z");
    // J2000.0 (2000-01-01 12h UT1): 18h 41m 50.54841s.
    EXPECT_NEAR(SiderealTime(2451545.0), (18 + 41 / 60.0 + 50.54841 / 3600) * M_PI / 12, 1e-12);
    const JulianDate j = Julian(*ParseIso("2000-01-01T12:00:00Z"));
    EXPECT_EQ(j.day, 2451544.5);
    EXPECT_EQ(j.fraction, 0.5);
}

TEST(Observer, Locators)
{
    struct Case {
        const char* locator;
        double latitude, longitude; // NAN: refused
    };
    const Case cases[] = {
        {"JO62", 52.5, 13.0},
        {"jo62", 52.5, 13.0},
        {"JO62qm", 52 + 12.5 / 24, 12 + 16.5 / 12},
        {"JO62QM37", 52 + 12.0 / 24 + 7.5 / 240, 12 + 16.0 / 12 + 3.5 / 120},
        {"AA00", -89.5, -179.0},
        {"RR99xx99", 90 - 1.0 / 480, 180 - 1.0 / 240},
        {"JO6", NAN, 0},
        {"JO62q", NAN, 0},
        {"SS00", NAN, 0},
        {"JO62qz", NAN, 0},
        {"JO62qm3a", NAN, 0},
        {"JO62qm37ab", NAN, 0},
        {"", NAN, 0},
    };
    for (const Case& c : cases) {
        const auto o = FromLocator(c.locator);
        if (std::isnan(c.latitude)) {
            EXPECT_FALSE(o) << c.locator;
            continue;
        }
        ASSERT_TRUE(o) << c.locator;
        EXPECT_NEAR(o->latitude, c.latitude, 1e-9) << c.locator;
        EXPECT_NEAR(o->longitude, c.longitude, 1e-9) << c.locator;
    }
    EXPECT_EQ(Locator(*FromLocator("JO62QM37")), "JO62qm37");
    EXPECT_EQ(Locator({-90, -180, 0}), "AA00aa00");
    EXPECT_EQ(Locator({90, 180, 0}), "RR99xx99");
}

TEST(Observer, TheEllipsoid)
{
    double r[3];
    EarthFixed({0, 0, 0}, r);
    EXPECT_NEAR(r[0], 6378.137, 1e-9);
    EarthFixed({90, 0, 1000}, r);
    EXPECT_NEAR(r[2], 6356.7523142 + 1, 1e-6); // the polar radius, 1 km up
    EarthFixed({0, 90, 0}, r);
    EXPECT_NEAR(r[1], 6378.137, 1e-9);
}

TEST(Look, TheHorizonsDirections)
{
    const Observer o{52, 5, 0};
    double site[3];
    EarthFixed(o, site);
    const double phi = 52 * M_PI / 180, lambda = 5 * M_PI / 180;
    const double up[3] = {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda),
                          std::sin(phi)};
    const double north[3] = {-std::sin(phi) * std::cos(lambda), -std::sin(phi) * std::sin(lambda),
                             std::cos(phi)};
    const double east[3] = {-std::sin(lambda), std::cos(lambda), 0};
    struct Case {
        const double* direction;
        double azimuth, elevation;
    };
    for (const Case c : {Case{up, 0, 90}, Case{north, 0, 0}, Case{east, 90, 0}}) {
        const double r[3] = {site[0] + 500 * c.direction[0], site[1] + 500 * c.direction[1],
                             site[2] + 500 * c.direction[2]};
        const double v[3] = {c.direction[0], c.direction[1], c.direction[2]};
        const Look l = LookAt(o, r, v);
        EXPECT_NEAR(l.elevation, c.elevation, 1e-9);
        if (c.elevation < 90) {
            EXPECT_NEAR(l.azimuth, c.azimuth, 1e-9);
        }
        EXPECT_NEAR(l.range, 500, 1e-9);
        EXPECT_NEAR(l.rangeRate, 1, 1e-12); // moving away at 1 km/s
    }
}

TEST(Elements, FoundByNumberOrName)
{
    auto set = [](int catalog, const char* name) {
        Elements e;
        e.catalog = catalog;
        e.name = name;
        return e;
    };
    const std::vector<Elements> sets = {set(25544, "ISS (ZARYA)"), set(7530, "AO-7"),
                                        set(43017, "AO-91"), set(25544, "ISS (ZARYA)")};
    struct Case {
        const char* target;
        const Elements* want; // null: none, with the reason
        const char* why;
    };
    const Case cases[] = {
        {"25544", &sets[3], ""}, // listed twice: the later set
        {"07530", &sets[1], ""},
        {"iss (zarya)", &sets[3], ""},
        {"ISS", &sets[3], ""},  // the one name it begins
        {"ao-7", &sets[1], ""}, // the name itself before AO-7x
        {"AO", nullptr, "\"AO\" names 2 satellites (AO-91, AO-7)"},
        {"99999", nullptr, "no element set of 99999"},
        {"MOON", nullptr, "no element set of MOON"},
        {"  ", nullptr, "no satellite named"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(FindSet(sets, c.target, why), c.want) << c.target;
        EXPECT_EQ(why, c.why) << c.target;
    }
}

TEST(Passes, ADecayingSatelliteGivesItsPassesAndWhenItFell)
{
    // A low orbit with a drag term far beyond any real one: it falls
    // within hours, and the search says so instead of inventing passes.
    std::string why;
    const Elements e = ParseElements(
        "FALLING", "1 90009U 26009A   26347.50000000  .00000000  00000-0  50000-0 0  9990",
        "2 90009  51.6400 120.0000 0006000  80.0000 280.0000 16.20000000 10000", why, false);
    ASSERT_EQ(why, "");
    const Orbit orbit(e);
    const Utc epoch = orbit.EpochUtc();
    const PassList list = SatellitePasses(orbit, {52, 5, 0}, epoch, epoch + 7 * 86400.0);
    EXPECT_NE(list.error, OrbitError::None);
    EXPECT_GT(list.errorAt, epoch);
    EXPECT_LT(list.errorAt, epoch + 86400.0);
    for (const Pass& p : list.passes)
        EXPECT_LE(p.los, list.errorAt);
}
