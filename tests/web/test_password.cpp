// SPDX-License-Identifier: GPL-3.0-or-later
// The web console's password hash and the settings it cannot take.
#include "web/password.h"
#include "web/websettings.h"

#include "core/settingskeys.h"
#include "rotctld/rotctlserver.h"

#include <gtest/gtest.h>

// Checks that a hash from HashPassword is recognised as one, matches only the exact password it
// was made from, is salted, and stops matching once any single bit of its stored digest changes.
TEST(WebPassword, AHashMatchesItsPasswordOnly)
{
    const QString hash = HashPassword("s3cret");
    EXPECT_TRUE(IsPasswordHash(hash));
    EXPECT_TRUE(PasswordMatches("s3cret", hash));
    // The near misses are an empty string, one character short, one trailing space and a change of
    // case; each must fail on its own, and the streamed word names the one that matched.
    for (const char* wrong : {"", "s3cre", "s3cret ", "S3cret"})
        EXPECT_FALSE(PasswordMatches(wrong, hash)) << wrong;
    // Salted: the same password hashes differently each time.
    EXPECT_NE(HashPassword("s3cret"), hash);
    // Every byte of the stored hash counts: one flipped at the start, in the
    // middle or at the end, and the right password no longer matches.
    const QStringList parts = hash.split(':');
    // The stored form is four fields joined by ':'. The fourth field is the digest in base64, and
    // it must decode to 32 bytes for the byte offsets below to be in range.
    const QByteArray digest = QByteArray::fromBase64(parts[3].toLatin1());
    ASSERT_EQ(digest.size(), 32);
    // Offsets 0 and 1 are the start, 15 is the middle, and 30 and 31 are the last two of the 32
    // bytes.
    for (const int at : {0, 1, 15, 30, 31}) {
        QByteArray flipped = digest;
        // XOR with 0x01 flips only the lowest bit. The digest keeps its 32 bytes, so the re-joined
        // string still passes IsPasswordHash, and the failed match can come only from the digest's
        // content.
        flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
        const QString stored =
            QStringList{parts[0], parts[1], parts[2], QString::fromLatin1(flipped.toBase64())}.join(
                ':');
        EXPECT_TRUE(IsPasswordHash(stored));
        EXPECT_FALSE(PasswordMatches("s3cret", stored)) << "byte " << at << " flipped";
    }
}

// Each malformed stored value must be rejected as a hash, and must also fail to match, even for
// the password the intact hash was made from.
TEST(WebPassword, WhatIsNoHashMatchesNothing)
{
    const QString good = HashPassword("x");
    const QStringList parts = good.split(':');
    // The malformed values are a null string, a bare word, plaintext with a space, the algorithm
    // name swapped for "md5", a second field of 10 or 999999999, a third field of "!!", a digest
    // cut to its first 10 base64 characters, and a fifth field appended.
    for (const QString& stored :
         {QString(), QStringLiteral("x"), QStringLiteral("plaintext password"),
          QString(good).replace(QStringLiteral("pbkdf2-sha256"), QStringLiteral("md5")),
          QStringList{parts[0], QStringLiteral("10"), parts[2], parts[3]}.join(':'),
          QStringList{parts[0], QStringLiteral("999999999"), parts[2], parts[3]}.join(':'),
          QStringList{parts[0], parts[1], QStringLiteral("!!"), parts[3]}.join(':'),
          QStringList{parts[0], parts[1], parts[2], parts[3].left(10)}.join(':'),
          good + QStringLiteral(":more")}) {
        EXPECT_FALSE(IsPasswordHash(stored)) << stored.toStdString();
        EXPECT_FALSE(PasswordMatches("x", stored)) << stored.toStdString();
    }
}

// Reads each [Web] snippet into TWebSettings and checks three things: whether it is refused, the
// one problem it raises (if any), and the address it would listen on.
TEST(WebSettings, WhatTheConsoleCannotTake)
{
    const QString hash = HashPassword("x");
    // `problem` is a substring expected in the only message across refusals and warnings.
    // `listens` is compared only when the settings are enabled.
    struct Case {
        QString text;
        QString problem; // a part of the one problem, or empty for none
        QString listens;
        bool refused = false; // the console does not start on it
    };
    for (const Case& c : std::initializer_list<Case>{
             {"", "", "127.0.0.1"},
             {"Port=0\nBind=nowhere\n", "", ""}, // off: nothing to say
             {"Bind=0.0.0.0\n", "needs Allow (the client networks) and Password", "127.0.0.1"},
             {"Bind=0.0.0.0\nAllow=10.0.0.0/8\n", "and Password", "127.0.0.1"},
             {"Bind=0.0.0.0\nPassword=" + hash + "\n", "needs Allow", "127.0.0.1"},
             {"Bind=0.0.0.0\nAllow=10.0.0.0/8\nPassword=" + hash + "\n", "", "0.0.0.0"},
             {"Password=secret\n", "not a hash", "127.0.0.1", true},
             {"Allow=10.0.0.1/8\n", "host bits set", "127.0.0.1", true},
             {"Bind=nowhere\n", "is no address", "", true},
             {"Certificate=/etc/c.pem\n", "Certificate and Key go together", "127.0.0.1", true},
         }) {
        const TWebSettings s =
            TWebSettings::Read(kt90::IniDocument(("[Web]\n" + c.text).toStdString()));
        const QStringList refusals = s.Refusals();
        // Refusals come first, so a case with one expected problem finds it at index 0 whether it
        // was a refusal or a warning.
        const QStringList problems = refusals + s.Warnings();
        EXPECT_EQ(refusals.isEmpty(), !c.refused) << c.text.toStdString();
        if (c.problem.isEmpty())
            EXPECT_TRUE(problems.isEmpty())
                << c.text.toStdString() << ": " << problems.join("; ").toStdString();
        else
            EXPECT_TRUE(problems.size() == 1 && problems[0].contains(c.problem))
                << c.text.toStdString() << ": " << problems.join("; ").toStdString();
        // The listen address is derived from the settings together with the parsed Allow list, and
        // only enabled settings are compared.
        if (s.enabled()) {
            EXPECT_EQ(s.ListenAddress(TClientFilter::Parse(s.allow)).toString(), c.listens)
                << c.text.toStdString();
        }
    }
}
