// SPDX-License-Identifier: GPL-3.0-or-later
// kt90ctl run as a program against the simulator.

#include "kt90sim/simserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace kt90;
using namespace kt90::sim;

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Tests set ctl and faults first, then call serve(), which hands both to the server. After that,
// every read of the controller goes through server->locked, which passes the controller to a
// lambda and returns the lambda's result.
class Kt90Ctl : public ::testing::Test {
protected:
    SimController ctl;
    SimFaults faults;
    std::unique_ptr<SimServer> server;
    // The test process's pid is part of the name, so two test binaries running at once open
    // different pseudo-terminal paths under the same temp dir.
    std::string pty;

    void serve()
    {
        server = std::make_unique<SimServer>(ctl, faults, Clock::Real);
        // Port 0 lets the system choose a free port. tcp() reads the chosen port back through
        // tcpPort(), so tcp() only works after serve().
        server->listenTcp("127.0.0.1", 0);
        pty = ::testing::TempDir() + "kt90ctl-" + std::to_string(getpid());
        server->openPty(pty);
        server->start();
    }
    // The server is stopped only if the test called serve(); tests that never do have nothing to
    // stop.
    void TearDown() override
    {
        if (server)
            server->stop();
    }
    QStringList tcp() const { return {"--tcp", QString("127.0.0.1:%1").arg(server->tcpPort())}; }
    QStringList serial() const { return {"--serial", QString::fromStdString(pty)}; }

    // The angle line uses the locale's decimal separator; pin it.
    static QProcessEnvironment environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C");
        return env;
    }
    std::uint32_t jogMask()
    {
        return server->locked([](SimController& c) { return c.jogMask(); });
    }

    // Waits up to 10 s. If kt90ctl has not finished by then, the expectation fails, but the exit
    // code and both output streams are still read and returned.
    static Outcome run(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(KT90CTL_PATH, args);
        EXPECT_TRUE(p.waitForFinished(10000)) << args.join(' ').toStdString();
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }
    // Every frame the simulated controller has recorded, in arrival order; tests compare its size
    // before and after a run to isolate one run's frames.
    std::vector<Frame> received()
    {
        return server->locked([](SimController& c) { return c.received(); });
    }
};

} // namespace

TEST_F(Kt90Ctl, StatusPrintsTheAngleLineAndTheCells)
{
    // The angle and outputs are set before serve(), so both transports see the same controller
    // state.
    ctl.setAngle(0, 12.5);
    ctl.setOutputs(0x05);
    serve();
    // Each transport runs the same command and must produce byte-identical output.
    for (const auto& via : {tcp(), serial()}) {
        const Outcome r = run(via + QStringList{"status"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The letters come from the motors' kinds in the controller's block.
        EXPECT_EQ(r.out, "A1:  12.5  E2:   0.0\nOUTS  1 2 3 4 5 6\nSTATE   #   # # # \n");
    }
}

TEST_F(Kt90Ctl, GotoMovesTheRotatorAndADashLeavesAnAxis)
{
    ctl.setAngle(1, 5.0);
    serve();
    // A "-" for motor 2 goes out as -360 in the frame, the value a set position uses to leave an
    // axis where it is.
    EXPECT_EQ(run(serial() + QStringList{"goto", "120", "-"}).exitCode, 0);
    EXPECT_EQ(received().back(), setPositionCommand(120, 10, -360, 10));
    // "-10.5" must be read as an angle, not an option.
    EXPECT_EQ(run(tcp() + QStringList{"goto", "-10.5", "30"}).exitCode, 0);
    server->locked([](SimController& c) {
        EXPECT_DOUBLE_EQ(c.target(0), -10.5);
        EXPECT_DOUBLE_EQ(c.target(1), 30.0);
        return 0;
    });
}

TEST_F(Kt90Ctl, OutputsStopAndJog)
{
    serve();
    // "0x21" is accepted as hex; the usage test shows 64 (0x40) is refused.
    const Outcome r = run(tcp() + QStringList{"outputs", "0x21"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("outputs 0x21"), std::string::npos) << r.out;
    EXPECT_EQ(run(tcp() + QStringList{"jog", "4"}).exitCode, 0);
    EXPECT_EQ(jogMask(), 4u);
    // A stop sent over serial clears a jog set over TCP, because both transports reach the one
    // controller.
    EXPECT_EQ(run(serial() + QStringList{"stop"}).exitCode, 0);
    EXPECT_EQ(jogMask(), 0u);
}

TEST_F(Kt90Ctl, BadUsageExitsTwo)
{
    serve();
    // Each case is a usage error, expected to exit 2 with a message on stderr.
    const QStringList cases[] = {
        {},
        {"status"},
        tcp() + serial() + QStringList{"status"},
        tcp() + QStringList{"fly"},
        tcp() + QStringList{"goto", "1"},
        tcp() + QStringList{"goto", "north", "1"},
        tcp() + QStringList{"goto", "nan", "1"}, // went to the link, refused there
        tcp() + QStringList{"goto", "1", "-inf"},
        tcp() + QStringList{"jog", "16"},
        tcp() + QStringList{"outputs", "64"},
        tcp() + QStringList{"--timeout", "soon", "status"},
        tcp() + QStringList{"status", "--interval", "5"},
    };
    for (const auto& args : cases) {
        const Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.empty());
    }
    // Across all the cases, no frame may have reached the controller.
    EXPECT_TRUE(received().empty());
}

TEST_F(Kt90Ctl, LinkAndControllerFailuresExitOneWithTheReason)
{
    // The controller never replies. Each transport then words its failure differently, so serial
    // status, serial stop and TCP each expect their own text.
    faults.silent = true;
    serve();
    struct Case {
        QStringList args;
        std::string says;
    };
    const Case cases[] = {
        {serial() + QStringList{"--timeout", "200", "status"},
         "Command send error. Check settings and connections."},
        {serial() + QStringList{"--timeout", "200", "stop"}, "Timeout"},
        {tcp() + QStringList{"--timeout", "200", "status"}, "Read timed out."},
        {{"--tcp", "127.0.0.1:1", "status"}, "refused"},
        {{"--serial", "/nonexistent/tty", "status"}, ""},
    };
    // The nonexistent serial device expects "", which any stderr contains, so that case checks
    // only exit code 1.
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST_F(Kt90Ctl, DownloadThenUploadAnEditedFile)
{
    ctl.setAngle(0, 45.0);
    serve();
    QTemporaryDir dir;
    const QString file = dir.filePath("cfg.ktcfg");
    const Outcome down = run(tcp() + QStringList{"download", file});
    EXPECT_EQ(down.exitCode, 0) << down.err;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The downloaded file is the raw 496-byte block, byte for byte the simulator's.
    ASSERT_EQ(bytes.size(), 496);
    const TktFRAMParams simBlock = server->locked([](SimController& c) { return c.block(); });
    EXPECT_EQ(std::memcmp(bytes.constData(), simBlock.bytes.data(), 496), 0);

    // One byte is edited in place and uploaded over the other transport. The simulator's block
    // must then hold the new value, so a TCP download and a serial upload share one file format.
    bytes[offs::pair_rotors] = 1;
    f.seek(0);
    f.write(bytes);
    f.close();
    const Outcome up = run(serial() + QStringList{"upload", file});
    EXPECT_EQ(up.exitCode, 0) << up.err;
    EXPECT_NE(up.out.find("Upload successful."), std::string::npos);
    EXPECT_EQ(server->locked([](SimController& c) { return c.block().u8(offs::pair_rotors); }), 1);
}

TEST_F(Kt90Ctl, UploadFailuresExitOne)
{
    // The controller refuses to acknowledge, so even a well-formed block fails at the upload's
    // start.
    ctl.settings().refuseAcknowledgements = true;
    serve();
    QTemporaryDir dir;
    const QString good = dir.filePath("good.ktcfg");
    const QString bad = dir.filePath("bad.ktcfg");
    TktFRAMParams defaults;
    FillDefaults(defaults);
    const QByteArray block(reinterpret_cast<const char*>(defaults.bytes.data()), 496);
    // The second file is the 496-byte block plus one zero byte; at 497 bytes it must be refused as
    // a bad config file. Each QFile closes at the end of its iteration, so both files are complete
    // on disk before kt90ctl reads them.
    for (const auto& [file, bytes] : {std::pair{good, block}, std::pair{bad, block + '\0'}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const Outcome refused = run(tcp() + QStringList{"upload", good});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Initialization of upload data failed."), std::string::npos)
        << refused.err;
    const Outcome tooLong = run(tcp() + QStringList{"upload", bad});
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_NE(tooLong.err.find("Bad KT90 config file."), std::string::npos) << tooLong.err;
    // A FIFO named by mistake: opening it waited for a writer for ever.
    const QString fifo = dir.filePath("fifo.ktcfg");
    // A FIFO with no writer; kt90ctl must reject it as not a regular file instead of opening it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Outcome notAFile = run(tcp() + QStringList{"upload", fifo});
    EXPECT_EQ(notAFile.exitCode, 1);
    EXPECT_NE(notAFile.err.find("Not a regular file"), std::string::npos) << notAFile.err;
    // Downloading into a folder that does not exist must fail with "Cannot save" and exit 1.
    const Outcome noFolder = run(tcp() + QStringList{"download", "/nonexistent/dir/x.ktcfg"});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_NE(noFolder.err.find("Cannot save"), std::string::npos) << noFolder.err;
}

// A block the controller cannot be given (a file of 0xFF bytes: motor kinds
// 255, limits that are no numbers) is refused before the link opens, the
// fields named; --force sends it all the same.
TEST_F(Kt90Ctl, ABlockThatIsNoConfigurationIsRefusedUnlessForced)
{
    serve();
    QTemporaryDir dir;
    const QString file = dir.filePath("ff.ktcfg");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Every byte of the block is 0xFF.
        f.write(QByteArray(496, '\xFF'));
    }
    const Outcome refused = run(tcp() + QStringList{"upload", file});
    EXPECT_EQ(refused.exitCode, 1);
    for (const char* says : {"not uploaded", "Motor1Kind: 255 is none of its values (0..1)",
                             "Motor2MinAngle: nan is no number", "upload --force"})
        EXPECT_NE(refused.err.find(says), std::string::npos) << says << " in " << refused.err;
    EXPECT_EQ(refused.out.find("Upload successful."), std::string::npos);
    // The refusal happens before any frame is sent, so the controller's record stays empty.
    EXPECT_EQ(received(), std::vector<Frame>{}) << "the controller was spoken to";

    const Outcome forced = run(tcp() + QStringList{"upload", "--force", file});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(forced.err.find("uploaded although"), std::string::npos) << forced.err;
    // With --force, the upload exits 0 with a warning on stderr, and the simulator's motor 0 kind
    // reads back as 255.
    EXPECT_EQ(server->locked([](SimController& c) { return c.block().kind(0); }), 255);
}

// Ended by a signal midway through an upload, it says how far the
// controller got.
TEST_F(Kt90Ctl, ASignalDuringAnUploadNamesTheLastStepAccepted)
{
    // A 400 ms delay on each reply keeps the upload in progress long enough for the signal to land
    // between steps.
    faults.delayMs = 400;
    serve();
    QTemporaryDir dir;
    const QString file = dir.filePath("cfg.ktcfg");
    {
        TktFRAMParams b;
        FillDefaults(b);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(b.bytes.data()), 496);
    }
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(KT90CTL_PATH, tcp() + QStringList{"upload", file});
    ASSERT_TRUE(p.waitForStarted());
    // The data packet is in: the header was accepted, the data not yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received().size() >= 2; }, 5000));
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(5000));
    const std::string err = p.readAllStandardError().toStdString();
    // A run ended by SIGTERM must exit 128 + 15 = 143 and name the last step accepted.
    EXPECT_EQ(p.exitCode(), 128 + SIGTERM) << err;
    EXPECT_NE(err.find("ended by signal 15 during the upload; the controller last accepted the "
                       "header"),
              std::string::npos)
        << err;
}

// Bytes before each reply make every TCP reply something else: no command
// reports success, and a download writes no file (one led by "?" read as an
// outputs reply gave "downloaded 496 bytes", exit 0 and an all-zero file).
TEST_F(Kt90Ctl, RepliesThatAreNotRepliesExitOneAndWriteNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("cfg.ktcfg");
    // Each prefix gets its own server. faults is set before serve(), and the server is stopped at
    // the end of the iteration, so the next serve() starts clean.
    for (const std::string garbage : {"xyz", "?ab"}) {
        SCOPED_TRACE(garbage);
        faults.garbage.assign(garbage.begin(), garbage.end());
        serve();
        for (const QStringList& command :
             {QStringList{"status"}, {"stop"}, {"jog", "1"}, {"download", file}}) {
            // A 200 ms timeout keeps each failing command short.
            const Outcome r = run(tcp() + QStringList{"--timeout", "200"} + command);
            EXPECT_EQ(r.exitCode, 1) << command.join(' ').toStdString() << ": " << r.out;
        }
        // Neither prefix may leave a downloaded file behind.
        EXPECT_FALSE(QFile::exists(file));
        server->stop();
    }
}

TEST_F(Kt90Ctl, AnAngleTheFrameCannotCarryIsRefusedAndNotSent)
{
    serve();
    // At the simulator's resolution 10 a set position carries -359.9 ...
    // 639.9, as the rotator server and the web console take them; below,
    // the frame nears 0000, its "leave this axis".
    struct Case {
        const char* m1;
        const char* m2;
        int status;
        const char* said; // in the error, when refused
    };
    for (const Case& c : std::initializer_list<Case>{
             {"-359.95", "0", 2,
              "M1: -359.95 lies below what a set position carries (-359.9 ... "
              "639.9 at the controller's resolution 10); near -360 it would "
              "leave the axis where it is"},
             {"0", "-359.95", 2, "M2: -359.95 lies below"},
             {"-359.9", "0", 0, ""},
             {"639.9", "0", 0, ""},
             {"639.95", "0", 2,
              "M1: 639.95 lies beyond what a set position carries (-359.9 ... "
              "639.9 at the controller's resolution 10)"},
             {"700", "-", 2, "M1: 700 lies beyond"},
             {"-", "1e308", 2, "M2: 1e+308 lies beyond"},
         }) {
        // The frame count before the run, so that sent holds only the frames this goto caused.
        const std::size_t before = received().size();
        const Outcome r = run(tcp() + QStringList{"goto", c.m1, c.m2});
        const std::vector<Frame> all = received();
        const std::vector<Frame> sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_EQ(r.exitCode, c.status) << c.m1 << " " << c.m2 << ": " << r.err;
        if (c.status) {
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            // A refused angle leaves exactly one frame, the status command, and no set position.
            // For example, -359.95 lies 0.05 below -359.9 and exits 2.
            EXPECT_EQ(sent, (std::vector<Frame>{statusCommand()})) << c.m1 << " " << c.m2;
        } else {
            // An accepted angle goes out with motor 2 at 0, as given.
            EXPECT_EQ(sent.back(), setPositionCommand(std::stod(c.m1), 10, 0, 10));
        }
    }
}

TEST_F(Kt90Ctl, WatchPrintsChangesUntilInterrupted)
{
    // The speed is set before serve(), so the controller starts with it.
    ctl.settings().speed = 100;
    serve();
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(KT90CTL_PATH, tcp() + QStringList{"watch", "--interval", "20"});
    ASSERT_TRUE(p.waitForStarted());
    server->locked([](SimController& c) {
        // The controller is driven directly, as if a TCP client had asked for 20 degrees. The
        // watch at a 20 ms interval should then print several lines while A1 moves toward 20.0.
        c.handle(setPositionCommand(20, 10, -360, 10), Transport::Tcp);
        return 0;
    });
    QByteArray out;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            out += p.readAllStandardOutput();
            return out.contains("A1:  20.0");
        },
        5000))
        << out.toStdString();
    EXPECT_GT(out.count('\n'), 2) << "no intermediate lines";
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

TEST_F(Kt90Ctl, WatchEndsWhenTheConnectionIsLost)
{
    // The fault set here closes the connection, so the watch must stop with exit 1 and say the
    // link was lost, instead of polling on.
    faults.closeAfter = 4;
    serve();
    const Outcome r = run(tcp() + QStringList{"watch", "--interval", "20"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("lost"), std::string::npos) << r.err;
}
