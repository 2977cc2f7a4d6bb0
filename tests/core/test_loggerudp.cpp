// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/loggerudp.h"

#include <gtest/gtest.h>

#include <string>

using namespace kt90;

TEST(LoggerUdp, N1mmMessagesAsTheLoggerSendsThem)
{
    struct Case {
        const char* datagram;
        double azimuth; // the rotor's, from 100° (-1: a stop)
        std::string rotor;
    };
    const Case cases[] = {
        // As published for N1MM's rotor program.
        {"<N1MMRotor><goazi>20.0</goazi><offset>0.0</offset><bidirectional>0</bidirectional>"
         "</N1MMRotor>",
         20, ""},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<N1MMRotor>\r\n\t<rotor>Tribander</rotor>"
         "\r\n\t<goazi>234</goazi>\r\n\t<offset>10</offset>\r\n\t<bidirectional>0</bidirectional>"
         "\r\n\t<freqband>14</freqband>\r\n</N1MMRotor>",
         224, "Tribander"},
        // A bidirectional antenna turns to the end nearer where it is.
        {"<N1MMRotor><goazi>290</goazi><offset>0</offset><bidirectional>1</bidirectional>"
         "</N1MMRotor>",
         110, ""},
        {"<N1MMRotor><goazi>80</goazi><offset>0</offset><bidirectional>1</bidirectional>"
         "</N1MMRotor>",
         80, ""},
        {"<N1MMRotor><stop>Tribander</stop></N1MMRotor>", -1, "Tribander"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto m = ParseN1mm(c.datagram, why);
        ASSERT_TRUE(m) << c.datagram << ": " << why;
        EXPECT_EQ(m->rotor, c.rotor) << c.datagram;
        EXPECT_EQ(m->stop, c.azimuth < 0) << c.datagram;
        if (!m->stop) {
            EXPECT_NEAR(N1mmRotorAzimuth(*m, 100), c.azimuth, 1e-9) << c.datagram;
        }
    }
    EXPECT_EQ(N1mmHeading("Tribander", 123.45),
              "<N1MMRotor><rotor>Tribander</rotor><heading>123.5</heading></N1MMRotor>");
}

TEST(LoggerUdp, PstCommandsAndQueries)
{
    std::string why;
    auto m = ParsePst("<PST><AZIMUTH>85</AZIMUTH></PST>", why);
    ASSERT_TRUE(m) << why;
    EXPECT_EQ(m->azimuth, 85.0);
    m = ParsePst("<PST><AZIMUTH>85.5</AZIMUTH><ELEVATION>30</ELEVATION></PST>", why);
    ASSERT_TRUE(m) << why;
    EXPECT_EQ(m->azimuth, 85.5);
    EXPECT_EQ(m->elevation, 30.0);
    m = ParsePst("<PST><ELEVATION>-5</ELEVATION></PST>", why);
    ASSERT_TRUE(m && m->elevation == -5.0) << why;
    EXPECT_TRUE(ParsePst("<PST><STOP>1</STOP></PST>", why)->stop);
    EXPECT_TRUE(ParsePst("<PST><PARK>1</PARK></PST>", why)->park);
    EXPECT_TRUE(ParsePst("<PST>AZ?</PST>", why)->askAzimuth);
    EXPECT_TRUE(ParsePst("<PST>EL?</PST>\r\n", why)->askElevation);
    EXPECT_EQ(PstAnswer(true, 85), "AZ:85.0\r");
    EXPECT_EQ(PstAnswer(false, 30.04), "EL:30.0\r");
}

TEST(LoggerUdp, BrokenAndHostileDatagramsMoveNothing)
{
    const std::string huge = "<PST><AZIMUTH>" + std::string(2000, '1') + "</AZIMUTH></PST>";
    const char* n1mm[] = {
        "",
        "<N1MMRotor>",
        "<N1MMRotor><goazi>20</goazi>",                        // not closed
        "<N1MMRotor><goazi>20</goazi></N1MMRotor>trailing",    // text after it
        "<N1MMRotor><goazi>20</goazi></N1MMRotorX>",           // another closing tag
        "<N1MMRotor><goazi>20</goazi></N1MMRotor><N1MMRotor>", // two
        "<N1MMRotor><goazi>20</offset></N1MMRotor>",           // crossed tags
        "<N1MMRotor><goazi>abc</goazi></N1MMRotor>",           // no number
        "<N1MMRotor><goazi>1e3</goazi></N1MMRotor>",           // no plain number
        "<N1MMRotor><goazi>361</goazi></N1MMRotor>",           // beyond the circle
        "<N1MMRotor><goazi>-1</goazi></N1MMRotor>",
        "<N1MMRotor><goazi>nan</goazi></N1MMRotor>",
        "<N1MMRotor><goazi>20</goazi><offset>999</offset></N1MMRotor>",
        "<N1MMRotor><goazi>20</goazi><bidirectional>2</bidirectional></N1MMRotor>",
        "<N1MMRotor><goazi a=\"1\">20</goazi></N1MMRotor>",          // an attribute
        "<N1MMRotor><goazi><x>20</x></goazi></N1MMRotor>",           // nested
        "<N1MMRotor><goazi>2&#48;</goazi></N1MMRotor>",              // an entity
        "<N1MMRotor><rm>-rf</rm></N1MMRotor>",                       // unknown element
        "<N1MMRotor><stop>Yagi</stop><goazi>20</goazi></N1MMRotor>", // both
        "<N1MMRotor><offset>0</offset></N1MMRotor>",                 // neither
        "<N1MMRotor><goazi>20\x01</goazi></N1MMRotor>",              // a control byte
        "<PST><AZIMUTH>20</AZIMUTH></PST>",                          // the other protocol
    };
    for (const char* d : n1mm) {
        std::string why;
        EXPECT_FALSE(ParseN1mm(d, why)) << d;
        EXPECT_FALSE(why.empty()) << d;
    }
    const std::string pst[] = {
        "<PST></PST>",
        "<PST><AZIMUTH></AZIMUTH></PST>",
        "<PST><AZIMUTH>400</AZIMUTH></PST>",
        "<PST><ELEVATION>181</ELEVATION></PST>",
        "<PST><STOP>0</STOP></PST>",
        "<PST><STOP>1</STOP><AZIMUTH>20</AZIMUTH></PST>", // two commands at once
        "<PST>AZ?EL?</PST>",
        "<PST>DROP TABLE</PST>",
        "<PST><QUIT>1</QUIT></PST>",
        "<pst><AZIMUTH>20</AZIMUTH></pst>",
        huge,
        std::string("<PST><AZIMUTH>2\0", 16) + "0</AZIMUTH></PST>",
    };
    for (const std::string& d : pst) {
        std::string why;
        EXPECT_FALSE(ParsePst(d, why)) << d.substr(0, 60);
        EXPECT_FALSE(why.empty()) << d.substr(0, 60);
    }
}
