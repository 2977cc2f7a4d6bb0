// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/inifile.h"

#include <gtest/gtest.h>

using namespace kt90;

TEST(IniFile, ReadingRules)
{
    const IniDocument ini("; settings\r\n"
                          "[options]\r\n"
                          "  Pooling (ms) = 333  \r\n"
                          "Timeout (ms)=abc\r\n"
                          "HOST IP=\r\n"
                          "Quoted=\"a b\"\r\n"
                          "Show power outs=2\r\n"
                          "Negative=-7\r\n"
                          "Plus=+12\r\n"
                          "Twice=1\r\n"
                          "Twice=2\r\n"
                          "[Other]\r\n"
                          "Baudrate index=4\r\n");
    EXPECT_EQ(ReadInteger(ini, "Options", "Pooling (ms)", 250), 333);
    EXPECT_EQ(ReadInteger(ini, "Options", "Timeout (ms)", 500), 500);
    EXPECT_EQ(ReadInteger(ini, "Options", "Baudrate index", 10), 10) << "another section";
    EXPECT_EQ(ReadInteger(ini, "Options", "Negative", 0), -7);
    EXPECT_EQ(ReadInteger(ini, "Options", "Plus", 0), 12);
    EXPECT_EQ(ReadInteger(ini, "Options", "Twice", 0), 1);
    EXPECT_EQ(ReadString(ini, "Options", "HOST IP", "0.0.0.0"), "") << "empty stays empty";
    EXPECT_EQ(ReadString(ini, "Options", "HOST PORT", "23"), "23");
    EXPECT_EQ(ReadString(ini, "Options", "Quoted", ""), "a b");
    EXPECT_TRUE(ReadBool(ini, "Options", "Show power outs", false));
    EXPECT_FALSE(ReadBool(ini, "Options", "Missing", false));
    EXPECT_EQ(ReadInteger(ini, "Options", "HOST IP", 9), 9);
}

TEST(IniFile, WritesChangeOnlyTheirLine)
{
    const std::string before = "; a comment, kept\r\n"
                               "[Other]\r\n"
                               "key = value with spaces  \r\n"
                               "\r\n"
                               "# another\r\n"
                               "[Options]\r\n"
                               "Pooling (ms) = 333\r\n"
                               "Selected port=ttyUSB0\r\n"
                               "\r\n"
                               "; before the last section\r\n"
                               "[Last]\r\n"
                               "y=2";
    IniDocument ini(before);
    EXPECT_EQ(ini.text(), before) << "read and written unchanged";

    ini.setValue("Options", "Pooling (ms)", "250");
    ini.setValue("Options", "Timeout (ms)", "1000");
    EXPECT_EQ(ini.text(), "; a comment, kept\r\n"
                          "[Other]\r\n"
                          "key = value with spaces  \r\n"
                          "\r\n"
                          "# another\r\n"
                          "[Options]\r\n"
                          "Pooling (ms)=250\r\n"
                          "Selected port=ttyUSB0\r\n"
                          "Timeout (ms)=1000\r\n"
                          "\r\n"
                          "; before the last section\r\n"
                          "[Last]\r\n"
                          "y=2");
    ini.setValue("New", "a", "1");
    const std::string tail = "[Last]\r\ny=2\r\n[New]\r\na=1\r\n";
    EXPECT_EQ(ini.text().substr(ini.text().size() - tail.size()), tail);
}

TEST(IniFile, ARemovedKeyTakesOnlyItsLine)
{
    IniDocument ini("[A]\r\nx=1\r\n; kept\r\n[B]\r\nX = 2\r\ny=3\r\n[C]\r\nx=4");
    EXPECT_TRUE(ini.removeValue("b", "x")) << "names without regard to case";
    EXPECT_FALSE(ini.removeValue("B", "x")) << "gone already";
    EXPECT_FALSE(ini.removeValue("None", "x"));
    EXPECT_TRUE(ini.removeValue("C", "x")) << "a last line without an ending";
    EXPECT_EQ(ini.text(), "[A]\r\nx=1\r\n; kept\r\n[B]\r\ny=3\r\n[C]\r\n");
    EXPECT_EQ(ini.value("A", "x"), "1");
}

TEST(IniFile, EmptyTextGetsTheSection)
{
    IniDocument ini;
    ini.setValue("Options", "Baudrate index", "8");
    ini.setValue("Options", "HOST IP", "10.0.0.5");
    EXPECT_EQ(ini.text(), "[Options]\nBaudrate index=8\nHOST IP=10.0.0.5\n");
    EXPECT_EQ(ReadInteger(IniDocument(ini.text()), "OPTIONS", "baudrate INDEX", 10), 8);
}

// An editor's byte-order mark hid the first section header: its values were
// not read and a second [Options] was added at the end.
TEST(IniFile, AByteOrderMarkIsKeptButHidesNothing)
{
    const std::string text = "\xEF\xBB\xBF[Options]\r\nHOST IP=10.0.0.5\r\n[Other]\r\nx=1\r\n";
    IniDocument ini(text);
    EXPECT_EQ(ini.value("Options", "HOST IP"), "10.0.0.5");
    EXPECT_EQ(ini.text(), text) << "written back byte for byte";
    ini.setValue("Options", "HOST PORT", "23");
    EXPECT_EQ(ini.text(),
              "\xEF\xBB\xBF[Options]\r\nHOST IP=10.0.0.5\r\nHOST PORT=23\r\n[Other]\r\nx=1\r\n");
    // Only at the very start is it a mark.
    EXPECT_FALSE(IniDocument("x\n\xEF\xBB\xBF[Options]\nHOST IP=1\n").value("Options", "HOST IP"));
}

TEST(IniFile, TheLineOfTheValueRead)
{
    // The value read is the first key under the section's first header.
    const kt90::IniDocument ini("; settings\n[Web]\nPort=1\n\nport=2\n[Other]\nPort=3\n"
                                "[web]\nAllow=x\n");
    struct Case {
        const char* section;
        const char* key;
        int line;
    };
    for (const Case& c : {Case{"Web", "Port", 3}, Case{"WEB", "PORT", 3}, Case{"Other", "Port", 7},
                          Case{"Web", "Allow", 0}, Case{"None", "Port", 0}}) {
        EXPECT_EQ(ini.lineOf(c.section, c.key), c.line) << c.section << " " << c.key;
        EXPECT_EQ(ini.lineOf(c.section, c.key) != 0, ini.value(c.section, c.key).has_value());
    }
}
