// SPDX-License-Identifier: GPL-3.0-or-later
// The station's place and element files from its settings: which of the
// place's keys wins, what is said of a key that cannot serve, where files
// and the fetched file are found.
#include "sky/skysettings.h"

#include "core/settingskeys.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kt90::sky;

namespace {

SkySettings read(const std::string& text, const std::string& path = "/etc/kt90/station.ini")
{
    return ReadSkySettings(kt90::IniDocument(text), path, "/var/lib/kt90rotd");
}

} // namespace

TEST(SkySettings, ThePlace)
{
    struct Case {
        const char* text;
        double latitude, longitude, height; // NAN: no place
        const char* problem;                // "" none
    };
    const Case cases[] = {
        {"[Station]\nLatitude=52.25\nLongitude=-5.5\nHeight (m)=30\n", 52.25, -5.5, 30, ""},
        {"[Station]\nLocator=JO22\nHeight (m)=12\n", 52.5, 5, 12, ""},
        {"[Station]\nLatitude=1\nLongitude=2\nLocator=JO22\n", 1, 2, 0, ""},
        {"[Station]\nLatitude=52\n", NAN, 0, 0,
         "2: [Station] Latitude without Longitude: neither is used"},
        {"[Station]\nLatitude=95\nLongitude=5\n", NAN, 0, 0,
         "3: [Station] Longitude without Latitude: neither is used"},
        {"[Station]\nLocator=JO2\n", NAN, 0, 0,
         "2: [Station] Locator: \"JO2\" is no Maidenhead locator of 4, 6 or 8 characters (such "
         "as JO62qm); it is not used"},
        {"[Station]\nLocator=JO2\nLatitude=0\nLongitude=0\n", 0, 0, 0,
         "2: [Station] Locator: \"JO2\" is no Maidenhead locator of 4, 6 or 8 characters (such "
         "as JO62qm); it is not used"},
        {"", NAN, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const SkySettings s = read(c.text);
        std::string problems;
        for (const auto& [line, text] : s.problems)
            problems += std::to_string(line) + ": " + text;
        EXPECT_EQ(problems, c.problem) << c.text;
        if (std::isnan(c.latitude)) {
            EXPECT_FALSE(s.observer) << c.text;
            EXPECT_NE(s.observerProblem, "") << c.text;
            continue;
        }
        ASSERT_TRUE(s.observer) << c.text;
        EXPECT_DOUBLE_EQ(s.observer->latitude, c.latitude) << c.text;
        EXPECT_DOUBLE_EQ(s.observer->longitude, c.longitude) << c.text;
        EXPECT_DOUBLE_EQ(s.observer->height, c.height) << c.text;
    }
}

TEST(SkySettings, FilesAndTheFetchedOne)
{
    const SkySettings s = read("[Track]\nElements = amateur.tle, /srv/weather.txt, ,\n"
                               "Elements URL=https://example.org/x/../../etc/passwd?FORMAT=tle\n");
    EXPECT_EQ(s.elementFiles, (std::vector<std::string>{"/etc/kt90/amateur.tle", "/srv/weather.txt",
                                                        "/var/lib/kt90rotd/fetched-passwd"}));
    EXPECT_EQ(s.downloaded, "/var/lib/kt90rotd/fetched-passwd");
    struct Case {
        const char* url;
        const char* kept; // "" nothing fetched
    };
    const Case cases[] = {
        {"http://example.org/", "/var/lib/kt90rotd/fetched-elements.txt"},
        {"http://example.org/..", "/var/lib/kt90rotd/fetched-elements.txt"},
        {"http://example.org/a%2F..%2Fb c.txt", "/var/lib/kt90rotd/fetched-a2F..2Fbc.txt"},
        {"https://example.org/.hidden", "/var/lib/kt90rotd/fetched-hidden"},
        {"ftp://example.org/a.txt", ""},
        {"example.org/a.txt", ""},
    };
    for (const Case& c : cases) {
        const SkySettings t = read(std::string("[Track]\nElements URL=") + c.url + "\n");
        EXPECT_EQ(t.downloaded, c.kept) << c.url;
        EXPECT_EQ(t.problems.empty(), *c.kept != '\0') << c.url;
    }
    EXPECT_EQ(FetchFolder("/etc/kt90rotd.ini"), "/var/lib/kt90rotd");
    EXPECT_EQ(FetchFolder("/home/op/.config/x/station.ini"), "/home/op/.config/x");
    EXPECT_EQ(FetchFolder("station.ini"), ".");
}

TEST(SkySettings, EveryKeyIsOneTheCheckKnows)
{
    const kt90::IniDocument ini(
        "[Station]\nLatitude=52\nLongitude=5\nHeight (m)=3\nLocator=JO22\nHorizon=0:5\n"
        "Azimuth speed=4\nElevation speed=3\nAzimuth offset=-2.5\nElevation offset=1\n"
        "[Track]\nElements=a.tle\nElements URL=https://example.org/a.txt\n"
        "Elements refresh (h)=12\nMinimum elevation=2\nRefraction=1\nFollow=ISS, 7530 ,\n"
        "Park after pass=1\nTolerance=0.5\nMove window (s)=50-60\n");
    for (const auto& f : kt90::settings::Check(ini, kt90::settings::kStation))
        ADD_FAILURE() << f.line << ": " << f.text;
    const SkySettings s = read(ini.text());
    EXPECT_TRUE(s.problems.empty());
    EXPECT_EQ(s.follow, (std::vector<std::string>{"ISS", "7530"}));
    EXPECT_TRUE(s.parkAfterPass);
    EXPECT_EQ(s.azSpeed, 4);
    EXPECT_EQ(s.elSpeed, 3);
    EXPECT_EQ(s.azOffset, -2.5);
    EXPECT_EQ(s.elOffset, 1);
    EXPECT_EQ(s.tolerance, 0.5);
    EXPECT_EQ(s.window, std::pair(50, 60));
}

TEST(SkySettings, MoveWindows)
{
    struct Case {
        const char* text;
        std::optional<std::pair<int, int>> window; // none: refused (or empty)
    };
    const Case cases[] = {
        {"50-60", std::pair(50, 60)}, {"0 - 30", std::pair(0, 30)}, {"0-60", std::pair(0, 60)},
        {"", std::nullopt},           {"60-60", std::nullopt},      {"30-10", std::nullopt},
        {"50-61", std::nullopt},      {"-5-10", std::nullopt},      {"50-60-70", std::nullopt},
        {"fifty", std::nullopt},
    };
    for (const Case& c : cases) {
        const SkySettings s = read(std::string("[Track]\nMove window (s)=") + c.text + "\n");
        EXPECT_EQ(s.window, c.window) << c.text;
        EXPECT_EQ(s.problems.empty(), c.window || !*c.text) << c.text;
    }
}
