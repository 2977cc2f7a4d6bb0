// SPDX-License-Identifier: GPL-3.0-or-later
// The link's transitions: what happens to a move when the link goes and
// comes back, and to a command that cannot start in time.
#include "support/linkfixture.h"

#include "core/errors.h"
#include "core/rotctl.h"
#include "link/pointing.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace kt90;

namespace {

class Transitions : public LinkFixture, public ::testing::WithParamInterface<Via> {
protected:
    void reopen() { OpenOverSimulator(*link, settings, GetParam(), *server, ptyPath); }
    std::uint32_t simJog()
    {
        return server->locked([](sim::SimController& c) { return c.jogMask(); });
    }
};

} // namespace

// A jog running when the link went, whether its key was let go during the
// outage or is still held, is ended by the first frame after the link is
// back; a new press then starts a new one.
TEST_P(Transitions, AReconnectNeverInheritsAMove)
{
    open(GetParam());
    for (const bool releasedDuringTheOutage : {true, false}) {
        SCOPED_TRACE(releasedDuringTheOutage ? "released during the outage" : "still held");
        link->setButtons(kJogLeft);
        ASSERT_TRUE(link->SendJog());
        ASSERT_EQ(simJog(), kJogLeft);
        link->CloseTransports();
        if (releasedDuringTheOutage) {
            link->setButtons(0);
            EXPECT_FALSE(link->SendJog());
            EXPECT_FALSE(link->Written());
        }
        ASSERT_EQ(link->motion().Owed().has_value(), releasedDuringTheOutage);
        const std::size_t before = received().size();
        reopen();
        EXPECT_EQ(link->fButtons(), 0u) << "a held key's bit survived the reconnect";
        link->SendStatusQuery();
        // (The simulator notes a frame in a thread of its own.)
        ASSERT_TRUE(receivedCount(before + 2));
        const auto got = received();
        ASSERT_EQ(got.size(), before + 2);
        EXPECT_EQ(got[before], jogCommand(0));
        EXPECT_EQ(got[before + 1], statusCommand());
        EXPECT_EQ(simJog(), 0u);
        EXPECT_FALSE(link->motion().Owed());
    }
    // A stop given during an outage ends a set-position move once back.
    const std::size_t sent = received().size();
    ASSERT_TRUE(link->SendCommand(TrackerSetPosition(90, 45), 0));
    // (Written is not yet read: the simulator takes it in its own time.)
    ASSERT_TRUE(receivedCount(sent + 1));
    link->CloseTransports();
    EXPECT_FALSE(link->SendStop());
    const std::size_t before = received().size();
    reopen();
    link->SendStatusQuery();
    ASSERT_TRUE(receivedCount(before + 2));
    const auto got = received();
    ASSERT_EQ(got.size(), before + 2);
    EXPECT_EQ(got[before], stopCommand());
}

// A command that cannot start within its bound (exchanges before it against
// a controller that does not answer: a long TCP reply, or on the serial
// link, whose wait is the time-out alone, three in a row) is dropped and its
// caller told; it never reaches the wire later. A stop keeps its turn
// however late: it moves nothing, and dropped it would leave a motor
// running.
TEST_P(Transitions, ACommandThatCannotStartInTimeIsDroppedUnsent)
{
    faults.silent = true;
    settings.timeout = 200;
    open(GetParam());
    const int bound = link->QueueBoundMs();
    // A reply of 100 bytes may take the time-out plus its wire time at
    // 600 Bd: some 1.9 s on TCP.
    const int longReply = 100;
    std::optional<bool> target;
    bool stopWritten = false;
    qint64 targetBack = 0;
    QElapsedTimer t;
    t.start();
    const bool serial = GetParam() == Via::Pty;
    for (const int at : {10, 20})
        QTimer::singleShot(at, [&] { EXPECT_FALSE(link->SendCommand(statusCommand(), 0)); });
    QTimer::singleShot(50, [&] {
        target = link->SendCommand(TrackerSetPosition(10, 10), 0);
        targetBack = t.elapsed();
        EXPECT_FALSE(link->Written());
        // A client is told it did not go out (hamlib's I/O error), not that
        // it went out unanswered (its time-out).
        EXPECT_EQ(TPointing(*link).WireReport(*target), kRprtIo);
    });
    // (Given before the target, so that the target's wait lies inside the
    // stop's and returns as soon as the target is dropped.)
    QTimer::singleShot(40, [&] {
        try {
            link->SendStop();
        } catch (const std::exception&) {
            // over TCP the silence is an error of its own
        }
        stopWritten = link->Written();
    });
    try {
        link->SendCommand(blockReadCommand(0), longReply);
    } catch (const std::exception&) {
        // as above
    }
    ASSERT_TRUE(target.has_value());
    EXPECT_FALSE(*target);
    EXPECT_GE(targetBack, 50 + bound - 5);
    EXPECT_LT(targetBack, 50 + bound + 150) << "it waited for the exchange before it";
    EXPECT_TRUE(stopWritten);
    std::vector<Frame> wire{blockReadCommand(0)};
    if (serial) // the two status queries, the second at the end of its bound
        wire.insert(wire.end(), 2, statusCommand());
    wire.push_back(stopCommand());
    ASSERT_TRUE(receivedCount(wire.size()));
    QTest::qWait(100); // a late target would come within this
    EXPECT_EQ(received(), wire);
}

// A stop given while an exchange waits for a controller that does not
// answer goes out once that exchange has timed out: the time-out ends its
// own exchange, not the commands given behind it.
TEST_P(Transitions, ACommandGivenDuringAStallGoesOutAfterTheTimeOut)
{
    faults.silent = true;
    settings.timeout = 200;
    open(GetParam());
    std::optional<bool> stop;
    bool stopWritten = false;
    QTimer::singleShot(50, [&] {
        try {
            stop = link->SendStop();
        } catch (const ETcpReadTimeout&) {
            stop = false; // TCP: written, and no reply in time
        }
        stopWritten = link->Written();
        // Out and unanswered over TCP: the time-out's report.
        if (GetParam() == Via::Tcp) {
            EXPECT_EQ(TPointing(*link).WireReport(*stop), kRprtTimeout);
        }
    });
    try {
        link->SendStatusQuery();
    } catch (const std::exception&) {
        // over TCP the silence is an error of its own
    }
    ASSERT_TRUE(waitFor([&] { return stop.has_value(); }));
    EXPECT_TRUE(stopWritten) << "the stop was dropped with the time-out";
    ASSERT_TRUE(receivedCount(2));
    EXPECT_EQ(received(), (std::vector<Frame>{statusCommand(), stopCommand()}));
}

INSTANTIATE_TEST_SUITE_P(Link, Transitions, ::testing::Values(Via::Pty, Via::Tcp),
                         [](const auto& info) { return viaName(info.param); });
