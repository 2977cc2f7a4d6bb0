// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/presets.h"
#include "core/settingskeys.h"

#include <gtest/gtest.h>

using namespace kt90;

TEST(Presets, Values)
{
    struct Case {
        const char* text;
        bool good;
        double az, el;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"123.5, 20", true, 123.5, 20},
             {" -10 ,-5.25 ", true, -10, -5.25},
             {"370,0", true, 370, 0}, // a turn beyond: the motor's limits decide
             {"123.5", false, 0, 0},
             {"1,2,3", false, 0, 0},
             {"a, 2", false, 0, 0},
             {"1, ", false, 0, 0},
             {"nan, 2", false, 0, 0},
             {"inf, 2", false, 0, 0},
             {"1e999, 2", false, 0, 0},
             {"12 3, 4", false, 0, 0},
             // What a set position can carry, no more.
             {"-359.9, 639.9", true, -359.9, 639.9},
             {"639.9, -359.9", true, 639.9, -359.9},
             {"-360, 0", false, 0, 0},
             {"0, 640", false, 0, 0},
             {"1e308, 1", false, 0, 0},
         }) {
        const auto v = ParsePresetValue(c.text);
        ASSERT_EQ(v.has_value(), c.good) << c.text;
        if (c.good) {
            EXPECT_EQ(*v, std::pair(c.az, c.el)) << c.text;
        }
    }
    EXPECT_EQ(ParsePresetValue(PresetValue(123.46, -5)), std::pair(123.5, -5.0));
}

TEST(Presets, NamesTheFileCanHold)
{
    for (const std::string& good :
         {std::string("Beacon"), std::string("ISS pass 3"), std::string("Süd"), std::string("a;b"),
          std::string("x#"), std::string("x\xEF\xBB\xBF"), std::string(40, 'x'),
          std::string(40, 'x').replace(0, 1, "ü")})
        EXPECT_EQ(PresetNameProblem(good), "") << good;
    // Forty characters of three bytes each: what the page's field takes.
    std::string wide;
    for (int i = 0; i < 40; ++i)
        wide += "\xEF\xBC\xB7"; // U+FF37, a full-width W
    EXPECT_EQ(PresetNameProblem(wide), "");
    EXPECT_NE(PresetNameProblem(wide + "x"), "");
    for (const std::string& bad :
         {std::string(), std::string(" lead"), std::string("trail "), std::string("[x"),
          std::string(";x"), std::string("#x"), std::string("a=b"), std::string("tab\there"),
          std::string("nl\nx"), std::string(41, 'x'), std::string("\xEF\xBB\xBFTower")})
        EXPECT_NE(PresetNameProblem(bad), "") << bad;
}

TEST(Presets, ReadInTheFilesOrderSkippingWhatTheyCannotBe)
{
    const IniDocument ini("[Options]\nBeacon=1, 1\n"
                          "[presets]\nBeacon=123, 10\nbroken\nNo angles=12\nBEACON=5, 5\n"
                          "Moon=200.5, 30\n"
                          "[Other]\nX=1, 2\n"
                          "[Presets]\nLater=1, 2\n");
    const auto p = ReadPresets(ini);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].name, "Beacon");
    EXPECT_EQ(p[0].az, 123);
    EXPECT_EQ(p[1].name, "Moon");
    EXPECT_EQ(p[1].el, 30);

    std::string many = "[Presets]\n";
    for (std::size_t i = 0; i < kMaxPresets + 5; ++i)
        many += "P" + std::to_string(i) + "=1, 2\n";
    EXPECT_EQ(ReadPresets(IniDocument(many)).size(), kMaxPresets);
}

TEST(Presets, TheCheckNamesWhatIsNotRead)
{
    const IniDocument ini(
        "[Presets]\nBeacon=123, 10\nbeacon=1, 1\nNo angles=12\na b=1,x\nFar=1, 700\n");
    const auto found = settings::Check(ini, settings::kStation);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].line, 3);
    EXPECT_NE(found[0].text.find("again (first on line 2)"), std::string::npos);
    EXPECT_NE(found[1].text.find("\"12\" is no \"azimuth, elevation\""), std::string::npos);
    EXPECT_EQ(found[2].line, 5);
    EXPECT_NE(found[3].text.find("within -359.9 ... 639.9"), std::string::npos);
    // The panel does not read them.
    ASSERT_EQ(settings::Check(ini, settings::kPanel).size(), 1u);
}
