// SPDX-License-Identifier: GPL-3.0-or-later
#include "rotctld/rotctlserver.h"
#include "support/linkfixture.h"

#include "core/errors.h"
#include "core/rotctl.h"

#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kt90;

namespace {

class Rotctl : public LinkFixture {
protected:
    std::unique_ptr<TRotctlServer> rot;
    std::vector<std::unique_ptr<QTcpSocket>> clients;

    void SetUp() override
    {
        LinkFixture::SetUp();
        FillDefaults(current); // M1 -180..540, M2 -15..195
    }
    void TearDown() override
    {
        clients.clear();
        rot.reset();
        LinkFixture::TearDown();
    }
    // The server over a link that has downloaded the simulator's block
    // (M1 azimuth -180..540, M2 elevation -15..195) unless told not to.
    void serve(Via via = Via::Tcp, bool download = true, TRotctlSettings s = parked())
    {
        open(via);
        if (download) {
            link->ROTn_GetVars(true);
            ASSERT_TRUE(link->ConfigurationKnown());
        }
        rot = std::make_unique<TRotctlServer>(*link, s);
        ASSERT_TRUE(rot->start()) << rot->status().toStdString();
    }
    static TRotctlSettings parked()
    {
        TRotctlSettings s;
        s.port = 0;
        s.parkAzimuth = 180;
        s.parkElevation = 10;
        // Azimuths as given: the planner has its own tests below.
        s.useOverlap = false;
        return s;
    }
    // The motors' kinds in the simulator's block.
    void kinds(std::uint8_t m1, std::uint8_t m2)
    {
        TktFRAMParams b = ctl.block();
        b.setU8(TktFRAMParams::motorField(0, offs::motorRec::kind), m1);
        b.setU8(TktFRAMParams::motorField(1, offs::motorRec::kind), m2);
        ctl.setBlock(b);
    }
    QTcpSocket* client()
    {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost("127.0.0.1", rot->port());
        EXPECT_TRUE(clients.back()->waitForConnected(1000));
        return clients.back().get();
    }
    // One request, and the answer once its lines are all in.
    QByteArray ask(QTcpSocket* c, const QByteArray& line, int lines)
    {
        c->write(line);
        QByteArray got;
        const bool complete = QTest::qWaitFor(
            [&] {
                got += c->readAll();
                return got.count('\n') >= lines;
            },
            2000);
        EXPECT_TRUE(complete) << line.data() << " answered " << got.data();
        return got;
    }
    std::vector<Frame> sent()
    {
        server->advance(1);
        return received();
    }
};

} // namespace

TEST_F(Rotctl, RequestsAndAnswers)
{
    ctl.setAngle(0, 12.5);
    ctl.setAngle(1, 45);
    serve();
    link->SendStatusQuery();
    QTcpSocket* c = client();
    struct Case {
        QByteArray request;
        QByteArray answer;
        std::optional<Frame> frame; // the command the controller gets, if any
    };
    const Case cases[] = {
        {"p\n", "12.50\n45.00\n", std::nullopt},
        {"\\get_pos\r\n", "12.50\n45.00\n", std::nullopt},
        {"+p\n", "get_pos:\nAzimuth: 12.50\nElevation: 45.00\nRPRT 0\n", std::nullopt},
        // several on a line, each answered
        {"p p\n", "12.50\n45.00\n12.50\n45.00\n", std::nullopt},
        {"P 1 2 p\n", "RPRT 0\n12.50\n45.00\n", setPositionCommand(1, 10, 2, 10)},
        {"P 120 30\n", "RPRT 0\n", setPositionCommand(120, 10, 30, 10)},
        {"P 120,5 30,25\n", "RPRT 0\n", setPositionCommand(120.5, 10, 30.25, 10)},
        {"\\set_pos 200.0 -5\n", "RPRT 0\n", setPositionCommand(200, 10, -5, 10)},
        {"+P 10 20\n", "set_pos: 10 20\nRPRT 0\n", setPositionCommand(10, 10, 20, 10)},
        {"P 600 0\n", "RPRT -1\n", std::nullopt},    // beyond M1's max angle
        {"P 10 200\n", "RPRT -1\n", std::nullopt},   // beyond M2's
        {"P -180.1 0\n", "RPRT -1\n", std::nullopt}, // below M1's min angle
        {"P 10 -15.1\n", "RPRT -1\n", std::nullopt}, // below M2's
        // Exactly on each limit is within it.
        {"P -180 -15\n", "RPRT 0\n", setPositionCommand(-180, 10, -15, 10)},
        {"P 540 195\n", "RPRT 0\n", setPositionCommand(540, 10, 195, 10)},
        {"P north up\n", "RPRT -1\n", std::nullopt},
        {"S\n", "RPRT 0\n", stopCommand()},
        {"K\n", "RPRT 0\n", setPositionCommand(180, 10, 10, 10)},
        {"M 2 50\n", "RPRT 0\n", jogCommand(kJogUp)},
        {"\\move 16 0\n", "RPRT 0\n", jogCommand(kJogRight)},
        {"M 3 0\n", "RPRT -1\n", std::nullopt},
        {"M 2.9 0\n", "RPRT 0\n", jogCommand(kJogUp)}, // a whole number, as hamlib reads it
        {"M 1e20 0\n", "RPRT -1\n", std::nullopt},     // no int: its cast was undefined
        {"M nan 0\n", "RPRT -1\n", std::nullopt},
        {"M 2 fast\n", "RPRT -1\n", std::nullopt}, // a speed that is no number
        {"\\stop\n", "RPRT 0\n", stopCommand()},
        {"_\n", "NORVAK KT-90\n", std::nullopt},
        {"+_\n", "get_info:\nInfo: NORVAK KT-90\nRPRT 0\n", std::nullopt},
        {"\\dump_state\n",
         "1\n1\nmin_az=-180.000000\nmax_az=540.000000\nmin_el=-15.000000\nmax_el=195.000000\n"
         "south_zero=0\nrot_type=AzEl\ndone\n",
         std::nullopt},
        {"\\get_status\n", "RPRT -4\n", std::nullopt},
        {"zz\n", "RPRT -4\n", std::nullopt},
        {"P 10\n", "RPRT -1\n", std::nullopt},
    };
    for (const auto& cs : cases) {
        const std::size_t before = sent().size();
        EXPECT_EQ(ask(c, cs.request, cs.answer.count('\n')), cs.answer) << cs.request.data();
        const auto after = sent();
        if (cs.frame) {
            ASSERT_EQ(after.size(), before + 1) << cs.request.data();
            EXPECT_EQ(after.back(), *cs.frame) << cs.request.data();
        } else {
            EXPECT_EQ(after.size(), before) << cs.request.data();
        }
    }
    EXPECT_EQ(link->fButtons(), 0u) << "stop cleared the jog";
}

TEST_F(Rotctl, WithoutAControllerNothingIsSentOrInvented)
{
    ctl.setAngle(0, 12.5);
    serve();
    link->SendStatusQuery();
    link->CloseTransports();
    const std::size_t before = received().size();
    QTcpSocket* c = client();
    for (const char* r : {"P 1 1\n", "S\n", "K\n", "M 2 0\n", "p\n"})
        EXPECT_EQ(ask(c, r, 1), "RPRT -6\n") << r;
    EXPECT_EQ(ask(c, "+p\n", 2), "get_pos:\nRPRT -6\n");
    EXPECT_EQ(received().size(), before);
}

// Before the first position reply there is no position to give, and before
// the first download no limits but the frame's own; never zeros, which a
// client would cache and then refuse every later set_pos with.
TEST_F(Rotctl, BeforeTheControllerHasSpoken)
{
    serve(Via::Tcp, false);
    QTcpSocket* c = client();
    EXPECT_EQ(ask(c, "p\n", 1), "RPRT -6\n");
    EXPECT_EQ(ask(c, "\\dump_state\n", 9),
              "1\n1\nmin_az=-359.900000\nmax_az=639.900000\nmin_el=-359.900000\n"
              "max_el=639.900000\nsouth_zero=0\nrot_type=AzEl\ndone\n");
    // Until the block is read on this connection a target is refused: it
    // would wait behind the download and arrive after its client gave up.
    EXPECT_EQ(ask(c, "P 60 30\n", 1), "RPRT -6\n");
    EXPECT_EQ(ask(c, "M 2 50\n", 1), "RPRT -6\n");
    EXPECT_EQ(received(), std::vector<Frame>{});
}

// Three polls without a reply: the position shown is no longer the
// rotator's, and is not given out.
TEST_F(Rotctl, ALostControllerGivesNoPosition)
{
    serve();
    link->SendStatusQuery();
    QTcpSocket* c = client();
    EXPECT_EQ(ask(c, "p\n", 2), "0.00\n0.00\n");
    faults.silent = true;
    server->setFaults(faults);
    link->StartPoll(settings.pooling);
    ASSERT_TRUE(waitFor([&] { return link->ControllerLost(); }, 5000));
    EXPECT_EQ(ask(c, "p\n", 1), "RPRT -6\n");
    EXPECT_EQ(ask(c, "P 10 10\n", 1), "RPRT -6\n");
}

// hamlib's azimuth is the motor whose kind is azimuth, whichever it is.
TEST_F(Rotctl, TheAxesFollowTheMotorsKinds)
{
    kinds(kKindElevation, kKindAzimuth);
    ctl.setAngle(0, 30);
    ctl.setAngle(1, 200);
    serve();
    link->SendStatusQuery();
    QTcpSocket* c = client();
    EXPECT_EQ(ask(c, "p\n", 2), "200.00\n30.00\n");
    EXPECT_EQ(ask(c, "P 100 20\n", 1), "RPRT 0\n");
    EXPECT_EQ(received().back(), setPositionCommand(20, 10, 100, 10));
    EXPECT_EQ(ask(c, "M 16 0\n", 1), "RPRT 0\n");
    EXPECT_EQ(received().back(), jogCommand(kJogUp)) << "RIGHT turns the azimuth motor, M2";
    EXPECT_EQ(ask(c, "M 4 0\n", 1), "RPRT 0\n");
    EXPECT_EQ(received().back(), jogCommand(kJogLeft)) << "DOWN lowers the elevation motor, M1";
    const QByteArray dump = ask(c, "\\dump_state\n", 9);
    EXPECT_TRUE(dump.contains("min_az=-15.000000\nmax_az=195.000000\nmin_el=-180.000000\n"))
        << dump.data() << "the limits of the motor of each kind";
}

TEST_F(Rotctl, WithoutAnElevationMotorSetPositionIsRefused)
{
    kinds(kKindAzimuth, kKindAzimuth);
    serve();
    link->SendStatusQuery();
    const std::size_t before = received().size();
    QTcpSocket* c = client();
    EXPECT_EQ(ask(c, "P 10 10\n", 1), "RPRT -11\n");
    EXPECT_EQ(ask(c, "M 2 0\n", 1), "RPRT -11\n");
    EXPECT_EQ(received().size(), before);
}

// A client that started a move and goes away, however, stops it.
TEST_F(Rotctl, AMoveEndsWithItsClient)
{
    serve();
    struct Leaving {
        const char* how;
        std::function<void(QTcpSocket*)> leave;
        bool beforeTheMove; // the idle timer restarts with the move's line
    };
    const Leaving ways[] = {
        {"disconnects", [](QTcpSocket* c) { c->disconnectFromHost(); }, false},
        {"quits", [](QTcpSocket* c) { c->write("q\n"); }, false},
        {"sends an over-long line", [](QTcpSocket* c) { c->write(QByteArray(400, 'x')); }, false},
        {"idles", [this](QTcpSocket*) { rot->setIdleTimeout(50); }, true},
    };
    for (const auto& way : ways) {
        rot->setIdleTimeout(TRotctlServer::kIdleMs);
        QTcpSocket* c = client();
        if (way.beforeTheMove)
            way.leave(c);
        EXPECT_EQ(ask(c, "M 8 0\n", 1), "RPRT 0\n") << way.how;
        ASSERT_EQ(link->fButtons(), kJogLeft);
        const std::size_t before = received().size();
        if (!way.beforeTheMove)
            way.leave(c);
        EXPECT_TRUE(receivedCount(before + 1)) << way.how;
        EXPECT_EQ(received().back(), stopCommand()) << way.how;
        EXPECT_EQ(link->fButtons(), 0u) << way.how;
    }
    // Another client's leaving leaves a move alone.
    rot->setIdleTimeout(TRotctlServer::kIdleMs);
    QTcpSocket* mover = client();
    QTcpSocket* other = client();
    EXPECT_EQ(ask(mover, "M 16 0\n", 1), "RPRT 0\n");
    const std::size_t before = received().size();
    other->disconnectFromHost();
    QTest::qWait(100);
    EXPECT_EQ(received().size(), before);
    EXPECT_EQ(link->fButtons(), kJogRight);
}

// A client is answered while the link waits for a TCP controller that does
// not answer; before, the blocking read held every client for the time-out.
TEST_F(Rotctl, ClientsAreServedWhileTheControllerIsAwaited)
{
    faults.silent = true;
    settings.timeout = 600;
    serve(Via::Tcp, false);
    QTcpSocket* c = client();
    std::optional<int> stateAtAnswer;
    QObject::connect(c, &QTcpSocket::readyRead, [&] {
        if (!stateAtAnswer)
            stateAtAnswer = link->fState();
    });
    QTimer::singleShot(0, [&] { EXPECT_THROW(link->SendStatusQuery(), ETcpReadTimeout); });
    QTimer::singleShot(50, [&] { c->write("_\n"); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return stateAtAnswer.has_value(); }, 3000));
    EXPECT_EQ(stateAtAnswer, ExchangeBusy) << "answered only once the exchange ended";
}

TEST_F(Rotctl, BoundedInput)
{
    serve();
    QTcpSocket* longLine = client();
    longLine->write(QByteArray(300, 'p'));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return longLine->state() != QTcpSocket::ConnectedState; }, 2000));
    QTcpSocket* longWithEnd = client();
    longWithEnd->write(QByteArray(300, ' ') + "p\n");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return longWithEnd->state() != QTcpSocket::ConnectedState; }, 2000));
}

// Four connections that say nothing locked every other client out for ten
// minutes: a new client takes the place of the one heard from least lately.
TEST_F(Rotctl, ANewClientTakesThePlaceOfTheQuietest)
{
    serve();
    std::vector<QTcpSocket*> four;
    for (int i = 0; i < 4; ++i)
        four.push_back(client());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rot->clientCount() == 4; }, 2000));
    for (int i : {0, 2, 3}) // the second says nothing after it came
        EXPECT_EQ(ask(four[static_cast<std::size_t>(i)], "_\n", 1), "NORVAK KT-90\n");
    QTcpSocket* fifth = client();
    EXPECT_EQ(ask(fifth, "_\n", 1), "NORVAK KT-90\n");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return four[1]->state() != QTcpSocket::ConnectedState; }, 2000));
    for (int i : {0, 2, 3})
        EXPECT_EQ(ask(four[static_cast<std::size_t>(i)], "_\n", 1), "NORVAK KT-90\n");
    EXPECT_TRUE(rot->status().contains("4 clients")) << rot->status().toStdString();
}

// A client that never reads its answers made the panel keep them all (421 MB).
TEST_F(Rotctl, AClientThatDoesNotReadItsAnswersIsDropped)
{
    serve();
    // A plain socket: a QTcpSocket would take in every answer as it came.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(rot->port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rot->clientCount() == 1; }, 2000));
    const std::string request = "\\dump_state\n";
    std::string requests;
    for (int i = 0; i < 1000; ++i)
        requests += request;
    // Requests again and again, as fast as they are taken; never a byte read.
    std::size_t sent = 0;
    const bool dropped = QTest::qWaitFor(
        [&] {
            const ssize_t n = send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
            sent += n > 0 ? static_cast<std::size_t>(n) : 0;
            return rot->clientCount() == 0;
        },
        20000);
    ::close(fd);
    EXPECT_GT(sent, 0u);
    EXPECT_TRUE(dropped);
    QTcpSocket* next = client();
    EXPECT_EQ(ask(next, "_\n", 1), "NORVAK KT-90\n");
}

// Only the newest target matters to a rotator: set-position requests that
// wait behind one another are answered, and only the last is sent.
TEST_F(Rotctl, ANewerTargetReplacesOnesNotYetSent)
{
    clock = kt90::sim::Clock::Real;
    faults.delayMs = 200;
    settings.timeout = 1000;
    serve();
    QTcpSocket* c = client();
    const std::size_t before = received().size();
    QByteArray lines;
    for (int az = 10; az < 30; ++az)
        lines += "P " + QByteArray::number(az) + " 10\n";
    QTimer::singleShot(0, [&] { link->SendStatusQuery(); }); // the link is busy meanwhile
    QTimer::singleShot(20, [&] { c->write(lines); });
    const QByteArray got = ask(c, "", 20);
    EXPECT_EQ(got, QByteArray("RPRT 0\n").repeated(20));
    std::vector<Frame> set;
    for (std::size_t i = before; i < received().size(); ++i)
        if (isSetPositionCommand(received()[i]))
            set.push_back(received()[i]);
    ASSERT_FALSE(set.empty());
    EXPECT_LE(set.size(), 2u) << "stale targets were sent";
    EXPECT_EQ(set.back(), setPositionCommand(29, 10, 10, 10));

    // A target that cannot be sent does not take the place of one that can.
    EXPECT_EQ(ask(c, "P 40 10\nP 900 10\n", 2), "RPRT 0\nRPRT -1\n");
    EXPECT_EQ(received().back(), setPositionCommand(40, 10, 10, 10));
}

// With overlap, a client's azimuth goes to the equivalent angle that keeps
// its track one sweep, and is read back in the client's own turn.
TEST_F(Rotctl, OverlapKeepsATrackOneSweepAndReadsInTheClientsTurn)
{
    TRotctlSettings s = parked();
    s.useOverlap = true;
    serve(Via::Tcp, true, s);
    QTcpSocket* c = client();
    struct Step {
        QByteArray request;
        QByteArray answer;
        std::optional<Frame> frame;
    };
    const auto run = [&](QTcpSocket* who, const std::vector<Step>& steps) {
        for (const Step& st : steps) {
            const std::size_t before = sent().size();
            EXPECT_EQ(ask(who, st.request, st.answer.count('\n')), st.answer) << st.request.data();
            const auto after = sent();
            if (st.frame) {
                ASSERT_EQ(after.size(), before + 1) << st.request.data();
                EXPECT_EQ(after.back(), *st.frame) << st.request.data();
            } else {
                EXPECT_EQ(after.size(), before) << st.request.data();
            }
        }
    };
    run(c, {
               // A track starts nearest the middle of -180 ... 540, then
               // crosses north and back without a turn the long way.
               {"P 350 10\n", "RPRT 0\n", setPositionCommand(350, 10, 10, 10)},
               {"P 359.5 10\n", "RPRT 0\n", setPositionCommand(359.5, 10, 10, 10)},
               {"P 0 10\n", "RPRT 0\n", setPositionCommand(360, 10, 10, 10)},
               {"P 10 10\n", "RPRT 0\n", setPositionCommand(370, 10, 10, 10)},
               {"P 355 10\n", "RPRT 0\n", setPositionCommand(355, 10, 10, 10)},
               {"P -10 10\n", "RPRT 0\n", setPositionCommand(350, 10, 10, 10)},
               // What clients may send: both of their turns.
               {"\\dump_state\n",
                "1\n1\nmin_az=-180.000000\nmax_az=360.000000\nmin_el=-15.000000\n"
                "max_el=195.000000\nsouth_zero=0\nrot_type=AzEl\ndone\n",
                std::nullopt},
               // The elevation is never planned: beyond its limit, refused.
               {"P 10 196\n", "RPRT -1\n", std::nullopt},
               // A number no set position carries is no azimuth, in any turn.
               {"P 1e308 10\n", "RPRT -1\n", std::nullopt},
               {"P 720.5 10\n", "RPRT -1\n", std::nullopt},
               // Park goes where it is told.
               {"K\n", "RPRT 0\n", setPositionCommand(180, 10, 10, 10)},
           });
    // The reading in the turn the client sends in: this one sent -10, so
    // -180 ... 180; a client that sent nothing reads 0 ... 360.
    ctl.setAngle(0, 370);
    ctl.setAngle(1, 20);
    link->SendStatusQuery();
    run(c, {{"p\n", "10.00\n20.00\n", std::nullopt}});
    ctl.setAngle(0, 190);
    link->SendStatusQuery();
    run(c, {{"p\n", "-170.00\n20.00\n", std::nullopt}});
    QTcpSocket* other = client();
    run(other, {{"p\n", "190.00\n20.00\n", std::nullopt},
                // Its own track: a south crossing from -180 ... 180 starts
                // nearest the middle and sweeps on through 180.
                {"P -175 10\n", "RPRT 0\n", setPositionCommand(185, 10, 10, 10)},
                {"P 179 10\n", "RPRT 0\n", setPositionCommand(179, 10, 10, 10)},
                {"P -179 10\n", "RPRT 0\n", setPositionCommand(181, 10, 10, 10)}});
}

TEST_F(Rotctl, OverlapRefusesATurnTheMotorCannotReach)
{
    TktFRAMParams b = ctl.block();
    namespace m = offs::motorRec;
    b.setF32(TktFRAMParams::motorField(0, m::min_angle), 0);
    b.setF32(TktFRAMParams::motorField(0, m::max_angle), 300);
    ctl.setBlock(b);
    TRotctlSettings s = parked();
    s.useOverlap = true;
    serve(Via::Tcp, true, s);
    QTcpSocket* c = client();
    const std::size_t before = sent().size();
    EXPECT_EQ(ask(c, "P 310 10\n", 1), "RPRT -1\n");
    EXPECT_EQ(ask(c, "P -50 10\n", 1), "RPRT -1\n");
    EXPECT_EQ(sent().size(), before);
    EXPECT_EQ(ask(c, "P -60 10\n", 1), "RPRT 0\n");
    EXPECT_EQ(sent().back(), setPositionCommand(300, 10, 10, 10));
    EXPECT_EQ(ask(c, "\\dump_state\n", 9),
              "1\n1\nmin_az=0.000000\nmax_az=300.000000\nmin_el=-15.000000\nmax_el=195.000000\n"
              "south_zero=0\nrot_type=AzEl\ndone\n");
}

// Limits in a downloaded block that are no numbers never reach a client.
TEST_F(Rotctl, LimitsThatAreNoNumbersGiveTheFramesRange)
{
    TktFRAMParams b = ctl.block();
    namespace m = offs::motorRec;
    b.setF32(TktFRAMParams::motorField(0, m::min_angle), std::nanf(""));
    b.setF32(TktFRAMParams::motorField(0, m::max_angle), HUGE_VALF);
    b.setF32(TktFRAMParams::motorField(1, m::min_angle), -1e30F);
    ctl.setBlock(b);
    serve();
    QTcpSocket* c = client();
    EXPECT_EQ(ask(c, "\\dump_state\n", 9),
              "1\n1\nmin_az=-359.900000\nmax_az=639.900000\nmin_el=-359.900000\n"
              "max_el=195.000000\nsouth_zero=0\nrot_type=AzEl\ndone\n");
    EXPECT_EQ(ask(c, "P 600 10\n", 1), "RPRT 0\n");
}

TEST_F(Rotctl, BindLocalhostIsLoopback)
{
    open(Via::Tcp);
    TRotctlSettings s = parked();
    s.bind = "localhost";
    rot = std::make_unique<TRotctlServer>(*link, s);
    ASSERT_TRUE(rot->start()) << rot->status().toStdString();
    EXPECT_TRUE(rot->status().startsWith("rotctld: 127.0.0.1:")) << rot->status().toStdString();
}

TEST_F(Rotctl, AnIdleClientIsDropped)
{
    serve();
    rot->setIdleTimeout(100);
    QTcpSocket* c = client();
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->state() != QTcpSocket::ConnectedState; }, 2000));
}

TEST_F(Rotctl, AClientVanishingMidCommand)
{
    clock = kt90::sim::Clock::Real;
    faults.delayMs = 150;
    serve(Via::Pty, false);
    QTcpSocket* c = client();
    c->write("S\n");
    c->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received().size() == 1; }, 2000));
    c->abort();
    QTest::qWait(300); // the stop's reply comes and goes to nobody
    QTcpSocket* next = client();
    EXPECT_EQ(ask(next, "_\n", 1), "NORVAK KT-90\n");
}

TEST_F(Rotctl, AnswersComeInOneWrite)
{
    serve();
    // A client as Gpredict is: one send, then one recv.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(rot->port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    link->SendStatusQuery();
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(send(fd, "+p\n", 3, 0), 3);
        pollfd p{fd, POLLIN, 0};
        ASSERT_TRUE(QTest::qWaitFor([&] { return poll(&p, 1, 0) == 1; }, 2000));
        char buf[256];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        ASSERT_EQ(std::string(buf, static_cast<std::size_t>(n)),
                  "get_pos:\nAzimuth: 0.00\nElevation: 0.00\nRPRT 0\n");
    }
    ::close(fd);
}

TEST_F(Rotctl, ThePortInUseIsSaid)
{
    serve();
    TRotctlSettings s;
    s.port = rot->port();
    TRotctlServer second(*link, s);
    EXPECT_FALSE(second.start());
    EXPECT_TRUE(second.status().startsWith("rotctld: not listening on 127.0.0.1:"))
        << second.status().toStdString();
    TRotctlSettings off;
    off.enabled = false;
    TRotctlServer none(*link, off);
    EXPECT_FALSE(none.start());
    EXPECT_EQ(none.status(), "rotctld: off");
}

TEST_F(Rotctl, TheRealRotctlClient)
{
    const QString rotctl = QStandardPaths::findExecutable("rotctl");
    if (rotctl.isEmpty())
        GTEST_SKIP() << "rotctl (libhamlib-utils) is not installed";
    ctl.setAngle(0, 33.3);
    serve();
    link->SendStatusQuery();
    QProcess p;
    p.start(rotctl,
            {"-m", "2", "-r", QString("127.0.0.1:%1").arg(rot->port()), "P", "120", "30", "p"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(received().back(), setPositionCommand(120, 10, 30, 10));
    EXPECT_EQ(p.readAllStandardOutput(), "33.30\n0.00\n");
}

TEST_F(Rotctl, TheSameShapeAsRotctld)
{
    const QString rotctld = QStandardPaths::findExecutable("rotctld");
    if (rotctld.isEmpty())
        GTEST_SKIP() << "rotctld (libhamlib-utils) is not installed";
    serve();
    QTcpServer probe; // a free port for the dummy rotator
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QProcess dummy;
    dummy.start(rotctld, {"-m", "1", "-T", "127.0.0.1", "-t", QString::number(port)});
    ASSERT_TRUE(dummy.waitForStarted());
    QTcpSocket theirs;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            theirs.connectToHost("127.0.0.1", port);
            return theirs.waitForConnected(100);
        },
        5000));
    QTcpSocket* ours = client();
    const auto keys = [](const QByteArray& answer) {
        QList<QByteArray> k;
        for (const QByteArray& line : answer.split('\n'))
            k << line.split('=').front();
        return k;
    };
    const QByteArray dumpTheirs = ask(&theirs, "\\dump_state\n", 9);
    const QByteArray dumpOurs = ask(ours, "\\dump_state\n", 9);
    EXPECT_EQ(keys(dumpOurs), keys(dumpTheirs));
    struct Same {
        const char* request;
        int lines;
    };
    const Same same[] = {
        {"P 10 20\n", 1},
        {"S\n", 1},
        {"K\n", 1},
        {"M 2 0\n", 1},
        {"+P 10 20\n", 2},
        {"+S\n", 2},
        {"S S\n", 2},
        {"P 10 20 S\n", 2},
        {"M 8 0 S\n", 2},
        {"+K +S\n", 4},
        {"\\set_pos 1,5 2\n", 1},
    };
    for (const auto& r : same)
        EXPECT_EQ(ask(ours, r.request, r.lines), ask(&theirs, r.request, r.lines)) << r.request;
    // A position: the same shape, two numbers or the extended block.
    for (const char* r : {"p p\n", "+p\n", "P 1 2 p\n"}) {
        const int lines = r[0] == '+' ? 4 : r[0] == 'P' ? 3 : 4;
        EXPECT_EQ(keys(ask(ours, r, lines)).size(), keys(ask(&theirs, r, lines)).size()) << r;
    }
    theirs.write("q\n");
    dummy.kill();
    dummy.waitForFinished();
}

// Beyond loopback only the networks named in Allow; loopback always. The
// stranger connects from this machine's own address on another interface,
// which is no loopback address.
TEST_F(Rotctl, OnlyAllowedPeersAreServed)
{
    QHostAddress own;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            own = a;
    if (own.isNull())
        GTEST_SKIP() << "no IPv4 address beyond loopback to connect from";
    TRotctlSettings s = parked();
    s.bind = "::";
    s.allow = "203.0.113.0/24";
    serve(Via::Tcp, true, s);
    QTcpSocket stranger;
    ASSERT_TRUE(stranger.bind(own, 0));
    stranger.connectToHost(own, rot->port());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return stranger.state() == QAbstractSocket::UnconnectedState; }, 2000));
    EXPECT_EQ(rot->clientCount(), 0);
    // Loopback over both families, though Allow does not name it.
    EXPECT_EQ(ask(client(), "_\n", 1), "NORVAK KT-90\n");
    QTcpSocket six;
    six.connectToHost(QHostAddress::LocalHostIPv6, rot->port());
    ASSERT_TRUE(six.waitForConnected(1000)) << six.errorString().toStdString();
    EXPECT_EQ(ask(&six, "_\n", 1), "NORVAK KT-90\n");

    // Named, the same address is served.
    s.allow = own.toString() + ", 203.0.113.0/24";
    ASSERT_TRUE(rot->reconfigure(s));
    QTcpSocket known;
    ASSERT_TRUE(known.bind(own, 0));
    known.connectToHost(own, rot->port());
    ASSERT_TRUE(known.waitForConnected(1000));
    EXPECT_EQ(ask(&known, "_\n", 1), "NORVAK KT-90\n");

    // A bind address beyond loopback without a list stays on loopback.
    TRotctlSettings open = parked();
    open.bind = "0.0.0.0";
    TRotctlServer wide(*link, open);
    ASSERT_TRUE(wide.start());
    EXPECT_TRUE(wide.status().startsWith("rotctld: 127.0.0.1:")) << wide.status().toStdString();
    EXPECT_TRUE(wide.status().contains("Bind needs Allow")) << wide.status().toStdString();
}

TEST(ClientFilter, EntriesAreTakenAsWrittenOrRefused)
{
    struct Case {
        const char* allow;
        const char* bad; // the start of the first refusal, or "" when taken
        const char* peer;
        bool allowed;
    };
    const Case cases[] = {
        {"10.0.0.0/8", "", "::ffff:10.1.2.3", true}, // a mapped IPv4 peer
        {"10.0.0.0/8", "", "11.0.0.1", false},
        {"10.0.0.7", "", "10.0.0.7", true},
        {"10.0.0.7", "", "10.0.0.8", false},
        {"2001:db8::/32", "", "2001:db8::5", true},
        {"", "", "192.168.1.5", false},
        {"", "", "::1", true},
        {"192.168.1.0/24", "", "127.0.0.1", true}, // loopback is never shut out
        {"192.168.1.0/24", "", "::ffff:127.0.0.1", true},
        {"127.0.0.2/8", "127.0.0.2/8: host bits set (the network is 127.0.0.0/8)", "", false},
        {"192.168.1.1/24", "192.168.1.1/24: host bits set", "", false},
        {"not-a-network", "not-a-network: not an address", "", false},
        {"10.0.0.0/33", "10.0.0.0/33: not a prefix length", "", false},
        {"10.0.0.0/x", "10.0.0.0/x: not a prefix length", "", false},
        {"10.0.0.0/8, bogus", "bogus: not an address", "", false},
    };
    for (const Case& c : cases) {
        QStringList bad;
        const TClientFilter f = TClientFilter::Parse(c.allow, &bad);
        if (*c.bad) {
            ASSERT_FALSE(bad.isEmpty()) << c.allow;
            EXPECT_TRUE(bad.front().startsWith(c.bad)) << bad.front().toStdString();
            continue;
        }
        EXPECT_TRUE(bad.isEmpty()) << c.allow << ": " << bad.join(";").toStdString();
        EXPECT_EQ(f.Allows(QHostAddress(c.peer)), c.allowed) << c.allow << " " << c.peer;
    }
}

// A setting that makes no sense stops the server from starting, with the
// reason; the station then exits as on a usage error.
TEST_F(Rotctl, ABadAllowOrBindIsAConfigurationError)
{
    open(Via::Tcp);
    for (const auto& [bind, allow] :
         {std::pair("127.0.0.1", "127.0.0.2/8"), std::pair("no-such-address", "")}) {
        TRotctlSettings s = parked();
        s.bind = bind;
        s.allow = allow;
        TRotctlServer bad(*link, s);
        EXPECT_FALSE(bad.start());
        EXPECT_TRUE(bad.ConfigurationError()) << bad.status().toStdString();
        EXPECT_TRUE(bad.status().startsWith("rotctld: not listening"))
            << bad.status().toStdString();
    }
    // Empty and "::" are both families; a mapped loopback is loopback.
    for (const char* bind : {"", "::", "::ffff:127.0.0.1"}) {
        TRotctlSettings s = parked();
        s.bind = bind;
        s.allow = "203.0.113.0/24";
        TRotctlServer dual(*link, s);
        ASSERT_TRUE(dual.start()) << bind << ": " << dual.status().toStdString();
        for (const QHostAddress& to :
             {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
            if (QString(bind).startsWith("::ffff") &&
                to.protocol() == QAbstractSocket::IPv6Protocol)
                continue;
            QTcpSocket c;
            c.connectToHost(to, dual.port());
            EXPECT_TRUE(c.waitForConnected(1000))
                << bind << " from " << to.toString().toStdString();
        }
    }
}

// The link closes while a target waits for it: the target never left, so
// the client hears so, not RPRT 0.
TEST_F(Rotctl, ATargetWhoseLinkClosesBeforeItLeavesIsRefused)
{
    clock = sim::Clock::Real;
    faults.delayMs = 300;
    serve();
    QTcpSocket* c = client();
    QTimer::singleShot(0, [&] {
        try {
            link->SendStatusQuery();
        } catch (const std::exception&) {
            // the close ends this exchange too
        }
    });
    QTimer::singleShot(50, [&] { c->write("P 10 20\n"); });
    QTimer::singleShot(150, [&] { link->CloseTransports(); });
    QByteArray got;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            got += c->readAll();
            return got.contains('\n');
        },
        3000));
    EXPECT_EQ(got, "RPRT -6\n");
    for (const Frame& f : received())
        EXPECT_FALSE(isSetPositionCommand(f));
}

// A client's move goes on during an outage; the client leaves before the
// link is back. The stop it is owed goes first on the new connection.
TEST_F(Rotctl, AMoveWhoseClientLeftDuringAnOutageIsStoppedFirstOnReturn)
{
    serve();
    QTcpSocket* c = client();
    EXPECT_EQ(ask(c, "M 16 0\n", 1), "RPRT 0\n");
    link->CloseTransports();
    EXPECT_EQ(ask(c, "M 8 0\n", 1), "RPRT -6\n");
    EXPECT_EQ(ask(c, "P 10 10\n", 1), "RPRT -6\n");
    c->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rot->clientCount() == 0; }, 2000));
    const std::size_t before = received().size();
    OpenOverSimulator(*link, settings, Via::Tcp, *server, ptyPath);
    link->ROTn_GetVars(true);
    const auto got = received();
    ASSERT_GT(got.size(), before);
    EXPECT_EQ(got[before], stopCommand());
    EXPECT_EQ(server->locked([](sim::SimController& s) { return s.jogMask(); }), 0u);
}

// Connections that come and go at once, and ones that trickle a byte at a
// time and never end a line, never cost a tracker polling every 500 ms its
// place: a closed connection frees its slot at once, a line begun and not
// ended drops its client, and a client that asked lately is never the one
// dropped to make room.
TEST_F(Rotctl, APollingClientKeepsItsPlaceAgainstShortAndTrickledConnections)
{
    serve();
    QTcpSocket* poller = client();
    QObject here; // the connections below end with the test's variables
    bool pollerDropped = false;
    QObject::connect(poller, &QTcpSocket::disconnected, &here, [&] { pollerDropped = true; });
    int answers = 0;
    QObject::connect(poller, &QTcpSocket::readyRead, &here,
                     [&] { answers += static_cast<int>(poller->readAll().count('\n')); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { poller->write("_\n"); });
    poll.start(500);
    poller->write("_\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 1; }, 2000));

    std::vector<std::unique_ptr<QTcpSocket>> trickling;
    int trickleDropped = 0;
    for (int i = 0; i < 4; ++i) {
        trickling.push_back(std::make_unique<QTcpSocket>());
        QObject::connect(trickling.back().get(), &QTcpSocket::disconnected, &here,
                         [&] { ++trickleDropped; });
        trickling.back()->connectToHost("127.0.0.1", rot->port());
    }
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        for (auto& t : trickling)
            if (t->state() == QAbstractSocket::ConnectedState)
                t->write("p");
    });
    trickle.start(300);

    // 2,000 in bursts of 40 (the listen queue holds 50: a longer burst
    // waits for the kernel's retry, not for us), one burst every 130 ms.
    const quint16 port = rot->port();
    int shortOnes = 0;
    QTimer burst;
    QObject::connect(&burst, &QTimer::timeout, [&] {
        for (int i = 0; i < 40 && shortOnes < 2000; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
                ++shortOnes;
            close(fd);
        }
    });
    burst.start(130);
    // Past the partial-line bound, so that the trickling ones have gone.
    QTest::qWait(TRotctlServer::kPartialLineMs + 1500);
    EXPECT_EQ(shortOnes, 2000);
    EXPECT_FALSE(pollerDropped);
    EXPECT_GE(answers, 10);
    EXPECT_EQ(trickleDropped, 4) << "a line never ended held its slot";
    EXPECT_TRUE(QTest::qWaitFor([&] { return rot->clientCount() == 1; }, 2000))
        << rot->status().toStdString();
}
