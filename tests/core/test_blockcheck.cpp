// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/blockcheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace kt90;
namespace m = offs::motorRec;

TEST(BlockProblems, NameEachFieldThatTheControllerCannotBeGiven)
{
    struct Case {
        const char* name;
        std::function<void(TktFRAMParams&)> change;
        std::vector<std::string> problems;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"the defaults", [](TktFRAMParams&) {}, {}},
        {"a kind past its table",
         [](TktFRAMParams& b) { b.setU8(TktFRAMParams::motorField(0, m::kind), 2); },
         {"Motor1Kind: 2 is none of its values (0..1)"}},
        {"a limit that is no number",
         [&](TktFRAMParams& b) { b.setF32(TktFRAMParams::motorField(1, m::max_angle), nan); },
         {"Motor2MaxAngle: nan is no number"}},
        {"an infinite gear",
         [&](TktFRAMParams& b) { b.setF32(TktFRAMParams::motorField(0, m::gear), -inf); },
         {"Motor1Gear: -inf is no number"}},
        {"a min angle above its max",
         [](TktFRAMParams& b) {
             b.setF32(TktFRAMParams::motorField(0, m::min_angle), 100);
             b.setF32(TktFRAMParams::motorField(0, m::max_angle), 90.5F);
         },
         {"Motor1MinAngle: 100 is above Motor1MaxAngle 90.5"}},
        {"equal limits are limits",
         [](TktFRAMParams& b) {
             b.setF32(TktFRAMParams::motorField(0, m::min_angle), 90);
             b.setF32(TktFRAMParams::motorField(0, m::max_angle), 90);
         },
         {}},
        {"a template and a rate past their tables",
         [](TktFRAMParams& b) {
             b.setU8(offs::motor_template, 8);
             b.setU8(offs::usb_baudrate, 11);
         },
         {"MotorConfTemplate: 8 is none of its values (0..7)",
          "USBBaud: 11 is none of its values (0..10)"}},
    };
    for (const Case& c : cases) {
        TktFRAMParams b;
        FillDefaults(b);
        c.change(b);
        EXPECT_EQ(BlockProblems(b), c.problems) << c.name;
    }
    // A block of 0xFF bytes: every motor's kind and limits among the rest.
    TktFRAMParams ff;
    ff.bytes.fill(0xFF);
    const auto problems = BlockProblems(ff);
    for (const char* expected :
         {"Motor1Kind: 255 is none of its values (0..1)",
          "Motor2Kind: 255 is none of its values (0..1)", "Motor1MinAngle: nan is no number",
          "Motor2MaxAngle: nan is no number"})
        EXPECT_NE(std::find(problems.begin(), problems.end(), expected), problems.end())
            << expected;
}
