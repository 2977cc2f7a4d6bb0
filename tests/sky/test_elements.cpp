// SPDX-License-Identifier: GPL-3.0-or-later
// Element sets read from the field's files: the values of a good set, and a
// table of broken ones, each named with its line and left out.
#include "sky/elements.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kt90::sky;

namespace {

// The ISS as a tracker's file lists it.
const std::string kName = "ISS (ZARYA)";
const std::string kLine1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const std::string kLine2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

std::string withChecksum(std::string line)
{
    line.resize(68);
    int sum = 0;
    for (const char c : line)
        sum += c >= '0' && c <= '9' ? c - '0' : c == '-';
    return line + static_cast<char>('0' + sum % 10);
}

} // namespace

TEST(Elements, AGoodSetsValues)
{
    const ElementFile f = ReadElements(kName + "\n" + kLine1 + "\n" + kLine2 + "\n");
    ASSERT_TRUE(f.problems.empty()) << f.problems[0].why;
    ASSERT_EQ(f.sets.size(), 1U);
    const Elements& e = f.sets[0];
    EXPECT_EQ(e.name, "ISS (ZARYA)");
    EXPECT_EQ(e.catalog, 25544);
    // 2008 day 264.51782528: 1950 ... 2007 are 58 years with 14 leap days.
    EXPECT_NEAR(e.epoch, 1.0 + 58 * 365 + 14 + 263.51782528, 1e-9);
    EXPECT_NEAR(e.bstar, -0.11606e-4, 1e-12);
    EXPECT_NEAR(e.ndot, -0.00002182, 1e-12);
    EXPECT_NEAR(e.eccentricity, 0.0006703, 1e-12);
    EXPECT_NEAR(e.inclination * 180 / M_PI, 51.6416, 1e-9);
    EXPECT_NEAR(e.meanMotion * 1440 / (2 * M_PI), 15.72125391, 1e-9);
    // The three-line form's "0 NAME" and a file without names.
    EXPECT_EQ(ReadElements("0 ISS\n" + kLine1 + "\n" + kLine2 + "\n").sets.at(0).name, "ISS");
    EXPECT_EQ(ReadElements(kLine1 + "\r\n" + kLine2 + "\r\n").sets.at(0).name, "");
}

TEST(Elements, ABrokenSetIsNamedAndLeftOutTheRestRead)
{
    struct Case {
        std::string line1, line2;
        const char* why; // a part of the reason
    };
    std::string wrongSum = kLine1;
    wrongSum[68] = wrongSum[68] == '9' ? '0' : static_cast<char>(wrongSum[68] + 1);
    std::string shifted = kLine2;
    shifted.insert(8, " ");
    std::string letter = kLine2;
    letter[10] = 'x';
    std::string otherSatellite = kLine2;
    otherSatellite.replace(2, 5, "25545");
    std::string accented = kLine1;
    accented.replace(17, 2, "\xC3\xA9");
    const Case cases[] = {
        {wrongSum, kLine2, "line 1's checksum is"},
        {kLine1, shifted, "line 2's checksum"},
        {kLine1, withChecksum(letter), "the inclination is no number"},
        {kLine1, withChecksum(otherSatellite), "different satellites"},
        {kLine1.substr(0, 60), kLine2, "line 1 has 60 columns, not 69"},
        {accented, kLine2, "no printable ASCII"},
    };
    for (const Case& c : cases) {
        const ElementFile f = ReadElements("BROKEN\n" + c.line1 + "\n" + c.line2 + "\n" + kName +
                                           "\n" + kLine1 + "\n" + kLine2 + "\n");
        ASSERT_EQ(f.problems.size(), 1U) << c.why;
        EXPECT_EQ(f.problems[0].line, 1) << c.why;
        EXPECT_NE(f.problems[0].why.find(c.why), std::string::npos) << f.problems[0].why;
        ASSERT_EQ(f.sets.size(), 1U) << c.why;
        EXPECT_EQ(f.sets[0].name, "ISS (ZARYA)");
    }
    // A name whose set lost its second line; the set after it still counts.
    const ElementFile f =
        ReadElements("LONELY\n" + kLine1 + "\n" + kName + "\n" + kLine1 + "\n" + kLine2 + "\n");
    ASSERT_EQ(f.sets.size(), 1U);
    ASSERT_FALSE(f.problems.empty());
    EXPECT_EQ(f.problems[0].line, 1);
}
