// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/conversationtext.h"
#include "core/linereader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kt90;

namespace {

// The lines of a stream delivered in pieces of the given size.
std::vector<std::string> linesOf(const std::string& stream, std::size_t piece, LineReader& in)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        in.Feed(stream.data() + at, std::min(piece, stream.size() - at));
        while (const auto line = in.NextLine())
            lines.push_back(*line);
    }
    return lines;
}

} // namespace

TEST(LineReader, TheSameLinesHoweverTheStreamIsCut)
{
    const std::string stream = "p\nP 10 20\r\n\n+\\get_pos\nrest";
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        LineReader in(256, 4096);
        EXPECT_EQ(linesOf(stream, piece, in),
                  (std::vector<std::string>{"p", "P 10 20\r", "", "+\\get_pos"}))
            << "pieces of " << piece;
        EXPECT_EQ(in.Held(), 4u);
        EXPECT_FALSE(in.Overrun());
    }
}

TEST(LineReader, BoundsMakeAnOverrunAfterWhichNothingIsTaken)
{
    struct Case {
        const char* what;
        std::string stream;
        std::size_t lines; // taken before the overrun
    };
    const Case cases[] = {
        {"a line one byte too long", "ok\n" + std::string(11, 'x') + "\nok\n", 1},
        {"a partial line too long", "ok\n" + std::string(11, 'x'), 1},
        {"more held than allowed", std::string(30, 'x'), 0},
    };
    for (const Case& c : cases) {
        LineReader in(10, 20);
        const std::vector<std::string> lines = linesOf(c.stream, c.stream.size(), in);
        EXPECT_EQ(lines.size(), c.lines) << c.what;
        EXPECT_TRUE(in.Overrun()) << c.what;
        EXPECT_FALSE(in.Feed("a\n", 2));
        EXPECT_FALSE(in.NextLine());
    }
    LineReader exact(10, 20);
    EXPECT_EQ(linesOf(std::string(10, 'x') + "\n", 11, exact).size(), 1u) << "ten is allowed";
    EXPECT_FALSE(exact.Overrun());
}

TEST(LineReader, DataAfterALine)
{
    LineReader in(16, 64);
    in.Feed("DATA 5\nAZ", 9);
    const auto line = in.NextLine();
    ASSERT_TRUE(line);
    const auto n = DataLength(*line);
    ASSERT_EQ(n, 5u);
    EXPECT_FALSE(in.Take(5)) << "not all in yet";
    in.Feed("1 EL\nNOTICE x\n", 14);
    EXPECT_EQ(in.Take(5), "AZ1 E");
    EXPECT_EQ(in.NextLine(), "L");
    EXPECT_EQ(in.NextLine(), "NOTICE x");
    EXPECT_FALSE(in.Take(65)) << "more than it may ever hold";
    EXPECT_TRUE(in.Overrun());
}

TEST(ConversationText, DataLengthAndItemText)
{
    EXPECT_EQ(DataLength("DATA 12"), 12u);
    EXPECT_EQ(DataLength("DATA 0"), 0u);
    for (const char* other : {"DATA", "DATA ", "DATA -1", "DATA 1x", "NODATA", "data 3", "OK"})
        EXPECT_FALSE(DataLength(other)) << other;
    EXPECT_EQ(ItemText(std::string("AZ1\tEL2\r\n\0AZ9", 13)), "AZ1 EL2  ");
    EXPECT_EQ(ItemText("\x7f\xc3\xa9"), "\x7f\xc3\xa9") << "only control characters";
}
