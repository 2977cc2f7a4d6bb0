// SPDX-License-Identifier: GPL-3.0-or-later
// kt90ctl: the controller from the command line, on the panel's own link.

#include "cli/cliargs.h"
#include "cli/stopsignals.h"
#include "config/configfile.h"
#include "config/transfer.h"
#include "core/angleline.h"
#include "core/blockcheck.h"
#include "core/errors.h"
#include "core/exchange.h"
#include "link/devicelink.h"
#include "link/stationsettings.h"
#include "sky.h"

#include <QCoreApplication>

#include <cctype>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Besides usage, the text documents the exit statuses that main and run produce: 0, 1, 2, and 128
// plus a signal's number.
const char* const kHelp =
    R"(Usage: kt90ctl (--tcp HOST[:PORT] | --serial DEVICE [--baud N]) [--timeout MS] COMMAND

Talks to a KT-90 rotator controller over TCP (port 23 unless given) or a
serial port (460800 baud unless given). --timeout bounds the wait for each
reply (default 500 ms).

Commands:
  status                  the angle line and the output cells, written as the
                          controller's configuration block says
  watch [--interval MS]   poll every MS ms (default 250) and print the angle
                          line whenever it changes, until interrupted
  goto M1 M2              set the position in degrees; "-" leaves an axis
                          (an angle the controller's set position cannot
                          carry, such as -359.95 or 640 at resolution 10,
                          is refused with status 2)
  stop                    stop both motors
  jog MASK                set the jog mask: 1 left, 2 right, 4 up, 8 down, 0
                          releases
  outputs [MASK]          switch the six outputs to MASK (bit 0 = output 1),
                          then show them
  download FILE           read the 496-byte configuration block into FILE
  upload [--force] FILE   write the configuration block in FILE to the
                          controller and have it stored (a shorter file is
                          completed with the default values); a block the
                          controller cannot be given (limits that are no
                          numbers, a min angle above its max, a value none
                          of its field's) is refused, the fields named,
                          unless --force

  sky ...                 where a satellite, the moon or the sun is, and
                          its passes, from the station's settings; no
                          controller (kt90ctl sky --help)

The output cells print "#" where an output's bit is 0, as the panel's glyph.
Exit status: 0 done, 1 the controller or the link failed or the block was
refused (the reason goes to standard error), 2 bad usage or an angle the
set position cannot carry. Ended by a signal
during a transfer, it says the last step the controller accepted and exits
with 128 + the signal's number.
)";

using kt90::cli::Usage;

// The parsed command line. The m1 and m2 defaults of -360 are the same value that angle() returns
// for "-", which means "leave this axis". mask stays empty except for jog, or for outputs given a
// MASK.
struct Args {
    std::string tcpHost;
    quint16 tcpPort = 23;
    std::string device;
    int baud = 460800;
    int timeout = 500;
    int interval = 250;
    std::string command;
    std::vector<std::string> operands;
    double m1 = -360.0; // goto
    double m2 = -360.0;
    std::optional<long> mask; // jog, outputs
    bool force = false;       // upload
};

// Reads an integer option within [lo, hi]; bad text or an out-of-range value goes to the shared
// CLI helper, which presumably throws Usage.
long integer(const std::string& opt, const std::string& text, long lo, long hi)
{
    return kt90::cli::Integer(opt, text, lo, hi);
}

// An axis angle, read with a decimal point whatever the locale; "-" is the
// axis left where it is.
double angle(const std::string& text)
{
    // -360 stands for an untouched axis. run skips the resolution check for it, and SendPosition
    // receives it as is.
    if (text == "-")
        return -360.0;
    double v = 0;
    // The end-pointer test rejects trailing text, so "12.5x" is an error and not 12.5.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars takes "nan" and "inf" too: no number of degrees either.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty() ||
        !std::isfinite(v))
        throw Usage{"an angle is a number of degrees or \"-\", not \"" + text + "\""};
    return v;
}

// Reads every word in one pass. The first word that is not an option is the command, and later
// words are operands. --force and --interval count as options only once upload or watch has been
// seen, so they must follow the command word; before it they are unknown options.
Args parse(int argc, char** argv)
{
    Args a;
    int i = 1;
    // Advances the loop's own index past the consumed value, so the value is never read again as a
    // word; an option in last place has no value and is a usage error.
    auto value = [&](const std::string& opt) -> std::string {
        if (i + 1 >= argc)
            throw Usage{opt + " needs a value"};
        return argv[++i];
    };
    for (; i < argc; ++i) {
        const std::string s = argv[i];
        // --help and --version exit at once when reached, so words after them are never checked.
        if (s == "--help" || s == "-h") {
            std::cout << kHelp;
            std::exit(0);
        } else if (s == "--version") {
            std::cout << kt90::cli::VersionLine("kt90ctl");
            std::exit(0);
        } else if (s == "--tcp") {
            const kt90::cli::HostPort hp = kt90::cli::ParseHostPort(s, value(s), a.tcpPort);
            a.tcpHost = hp.host;
            a.tcpPort = hp.port;
        } else if (s == "--serial") {
            a.device = value(s);
        } else if (s == "--baud") {
            a.baud = static_cast<int>(integer(s, value(s), 50, 4000000));
        } else if (s == "--timeout") {
            a.timeout = static_cast<int>(integer(s, value(s), 1, 60000));
        } else if (s == "--force" && a.command == "upload") {
            a.force = true;
        } else if (s == "--interval" && a.command == "watch") {
            a.interval = static_cast<int>(integer(s, value(s), 1, 3600000));
        } else if (s.size() > 1 && s[0] == '-' && !(a.command == "goto" && s == "-") &&
                   !(a.command == "goto" &&
                     (std::isdigit(static_cast<unsigned char>(s[1])) || s[1] == '.'))) {
            throw Usage{"unknown option " + s};
        } else if (a.command.empty()) {
            a.command = s;
        } else {
            a.operands.push_back(s);
        }
    }
    // Exactly one transport: giving both --tcp and --serial is refused, and so is giving neither.
    if (a.tcpHost.empty() == a.device.empty())
        throw Usage{"give either --tcp HOST[:PORT] or --serial DEVICE"};
    // The minimum and maximum operand counts of each command; outputs takes zero or one.
    const std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>> arity = {
        {"status", {0, 0}}, {"watch", {0, 0}},   {"goto", {2, 2}},     {"stop", {0, 0}},
        {"jog", {1, 1}},    {"outputs", {0, 1}}, {"download", {1, 1}}, {"upload", {1, 1}},
    };
    for (const auto& [name, n] : arity) {
        if (name != a.command)
            continue;
        if (a.operands.size() < n.first || a.operands.size() > n.second)
            throw Usage{a.command + ": wrong number of arguments"};
        // Angles and masks are converted here, so bad values exit with status 2 before any link is
        // opened.
        if (a.command == "goto") {
            a.m1 = angle(a.operands[0]);
            a.m2 = angle(a.operands[1]);
        } else if (a.command == "jog") {
            a.mask = integer("MASK", a.operands[0], 0, 15);
        } else if (a.command == "outputs" && !a.operands.empty()) {
            a.mask = integer("MASK", a.operands[0], 0, 63);
        }
        return a;
    }
    throw Usage{a.command.empty() ? "no command given" : "unknown command " + a.command};
}

using Settings = TFixedLinkSettings;

// Replaces the panel's off glyph with '#' so that the output cells print as plain text.
std::string printable(const QString& line)
{
    std::string s = line.toStdString();
    for (char& c : s)
        if (c == kt90::kOutputOffGlyph)
            c = '#';
    return s;
}

void printOutputs(const TDeviceLink& link)
{
    std::cout << "OUTS  1 2 3 4 5 6\n" << printable(link.outputsLine.Text()) << "\n";
}

// The operator of a script: every question is answered yes, every box is a
// line of text.
struct ConsoleUi : IOperatorUi {
    bool Confirm(const QString&) override { return true; }
    void ShowError(const QString& text) override
    {
        std::cerr << "kt90ctl: " << text.toStdString() << "\n";
    }
    void ShowInformation(const QString& text) override { std::cout << text.toStdString() << "\n"; }
    void BeginBusy() override {}
    void EndBusy() override {}
};

// The block of an upload's file, once it is one the controller may be
// given (or --force says so); read before the link opens, so that a refused
// file never touches the controller.
std::optional<kt90::TktFRAMParams> uploadBlock(const Args& a)
{
    const QString file = QString::fromLocal8Bit(a.operands[0].c_str());
    // The file is read over a default block, which is how a shorter file gets its missing fields
    // completed with default values.
    const kt90::TktFRAMParams block = ReadConfigFile(file, kt90::TktFRAMParams{});
    const std::vector<std::string> problems = kt90::BlockProblems(block);
    // A block with no problems is returned untouched. Otherwise every problem is listed; --force
    // still returns the block, and std::nullopt makes run exit with 1 before connecting.
    if (problems.empty())
        return block;
    std::cerr << "kt90ctl: " << a.operands[0]
              << (a.force ? ": uploaded although the controller cannot be given:\n"
                          : ": not uploaded, the controller cannot be given:\n");
    for (const std::string& p : problems)
        std::cerr << "  " << p << "\n";
    if (a.force)
        return block;
    std::cerr << "kt90ctl: upload --force sends it all the same\n";
    return std::nullopt;
}

// Runs a download or an upload with a prompt-free ConsoleUi. Download writes the block read from
// the controller to the file; upload returns 0 only when the transfer reports the block Stored,
// and 1 for any other outcome.
int transferBlock(QCoreApplication& app, TDeviceLink& link, const Args& a,
                  const kt90::TktFRAMParams& block)
{
    ConsoleUi ui;
    TConfigTransfer transfer(link, ui);
    // Ended by a signal midway, a script is told how far the controller got:
    // the block it holds is then the old one, or one not yet stored.
    QString lastAccepted = QStringLiteral("nothing");
    // Records each step the controller accepts, so the signal handler can report how far the
    // transfer got.
    transfer.onAccepted = [&](const QString& step) { lastAccepted = step; };
    const bool signalled = kt90::cli::OnStopSignals({SIGINT, SIGTERM, SIGHUP}, &app, [&](int sig) {
        std::cerr << "kt90ctl: ended by signal " << sig << " during the " << a.command
                  << "; the controller last accepted " << lastAccepted.toStdString()
                  << (a.command == "download" ? "; nothing was written" : "") << std::endl;
        // _Exit ends the process at once, skipping destructors and atexit handlers. SIGINT (2),
        // for instance, gives status 130.
        std::_Exit(128 + sig);
    });
    // A failure to install the handlers is reported with errno's text and ends the run with status
    // 1.
    if (!signalled)
        throw kt90::Error(std::strerror(errno));
    if (a.command == "download") {
        // The true argument makes ROTn_GetVars read the whole block into currentConfig(), which is
        // the block written to the file next.
        link.ROTn_GetVars(true);
        WriteConfigFile(QString::fromLocal8Bit(a.operands[0].c_str()), link.currentConfig());
        std::cout << "downloaded " << kt90::kBlockSize << " bytes to " << a.operands[0] << "\n";
        return 0;
    }
    const auto outcome =
        transfer.ROTn_PutData(block.bytes.data(), 1, static_cast<int>(kt90::kBlockSize));
    return outcome == TConfigTransfer::UploadOutcome::Stored ? 0 : 1;
}

// Prints each changed angle line until a stop signal (status 0) or a lost transport (status 1);
// app.exec() returns whichever status app.exit set.
int watch(QCoreApplication& app, TDeviceLink& link, const Settings& settings)
{
    if (!kt90::cli::OnStopSignals({SIGINT, SIGTERM, SIGHUP}, &app, [&app](int) { app.exit(0); }))
        throw kt90::Error(std::strerror(errno));

    QObject::connect(&link.angleLine, &TReadout::changed, &app,
                     [](const QString& line) { std::cout << printable(line) << std::endl; });
    // The poll drops link errors; a transport that is gone ends the watch.
    QTimer alive;
    // This check is needed because the poll itself drops link errors and would not end the watch.
    QObject::connect(&alive, &QTimer::timeout, &app, [&] {
        if (!link.IsOpen()) {
            std::cerr << "kt90ctl: the connection to the controller was lost\n";
            app.exit(1);
        }
    });
    // The liveness check runs at the poll interval but never more often than every 250 ms:
    // --interval 100 checks every 250 ms, and --interval 1000 every 1000 ms.
    alive.start(std::max(settings.pooling, 250));
    link.StartPoll(settings.pooling);
    // One refresh as soon as the event loop starts, so the first line appears without waiting a
    // whole poll interval.
    QTimer::singleShot(0, &link, [&link] { link.tmrRefreshTimer(); });
    return app.exec();
}

// Builds the link over both transports and the block it fills, then opens the transport named on
// the command line and carries out one command. Returns the exit status; throws Usage for an angle
// the controller cannot take, and other exceptions for link failures.
int run(QCoreApplication& app, const Args& a)
{
    kt90::TktFRAMParams current;
    TQtSerialPort serial;
    TQtTcpClient tcp;
    Settings settings;
    settings.timeout = a.timeout;
    settings.pooling = a.interval;
    settings.serial = !a.device.empty();
    TDeviceLink link(serial, tcp, current);
    link.setOptions(&settings);
    std::optional<kt90::TktFRAMParams> block;
    // For upload the file is checked before any connection, so a refused block never reaches the
    // controller.
    if (a.command == "upload" && !(block = uploadBlock(a)))
        return 1;

    if (settings.serial) {
        link.OpenSerial(QString::fromStdString(a.device), a.baud);
    } else {
        // TCP failures are re-thrown with the host and port, so the message says where the
        // connection was tried.
        try {
            link.OpenTcp(QString::fromStdString(a.tcpHost), a.tcpPort);
        } catch (const std::exception& e) {
            throw kt90::Error("Cannot connect to " + a.tcpHost + ":" + std::to_string(a.tcpPort) +
                              ": " + e.what());
        }
    }

    // As the panel does on connecting: the block tells the motors' kinds and
    // the display mode the angle line is written with.
    if (a.command == "status" || a.command == "watch")
        link.ROTn_GetVars(true);
    if (a.command == "watch")
        return watch(app, link, settings);
    if (a.command == "download" || a.command == "upload")
        return transferBlock(app, link, a, block.value_or(kt90::TktFRAMParams{}));

    // The angle line is printed after a status exchange, and the output cells after an outputs
    // query.
    if (a.command == "status") {
        link.Exchange(kt90::statusCommand(), 0);
        link.Exchange(kt90::outputsQuery(), 2);
        std::cout << printable(link.angleLine.Text()) << "\n";
        printOutputs(link);
    } else if (a.command == "goto") {
        // The set-position command carries the resolutions the controller
        // reports, so ask once first.
        link.Exchange(kt90::statusCommand(), 0);
        // An angle the frame would turn into "leave this axis", or cannot
        // carry, is refused before anything moves.
        for (const auto& [axis, angle, resolution] :
             {std::tuple{"M1", a.m1, link.fAzGear()}, std::tuple{"M2", a.m2, link.fElGear()}})
            if (angle != -360.0)
                if (const std::string why = kt90::SetPositionProblem(angle, resolution);
                    !why.empty())
                    throw Usage{std::string(axis) + ": " + why};
        // Over TCP the exchange must end in a reply, or it throws; over serial the state is not
        // checked here.
        link.SendPosition(a.m1, a.m2);
        if (!settings.serial && link.fState() != kt90::ExchangeReplied)
            kt90::ThrowExchangeError(link.fState());
    } else if (a.command == "stop") {
        link.Exchange(kt90::stopCommand(), 0);
    } else if (a.command == "jog") {
        // The mask was limited to 0–15 by parse, so the cast cannot lose bits.
        link.Exchange(kt90::jogCommand(static_cast<std::uint32_t>(*a.mask)), 0);
    } else if (a.command == "outputs") {
        if (a.mask)
            link.Exchange(kt90::setOutputsCommand(static_cast<std::uint8_t>(*a.mask)), 0);
        link.Exchange(kt90::outputsQuery(), 2);
        // "0x" plus two hex digits and the terminator fit in 8 bytes. Outputs 2, 4 and 6 on, for
        // example, print as 0x2A.
        char mask[8];
        std::snprintf(mask, sizeof mask, "0x%02X", link.fOuts());
        std::cout << "outputs " << mask << "\n";
        printOutputs(link);
    }
    return 0;
}

} // namespace

// "sky" as the first word bypasses the controller's parser entirely, and --help anywhere among its
// words prints the sky help. Usage errors exit with 2: parse errors add a hint to try --help,
// while angle refusals raised in run do not. Any other exception exits with 1.
int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "sky") {
        const std::vector<std::string> words(argv + 2, argv + argc);
        for (const std::string& w : words)
            if (w == "--help" || w == "-h") {
                std::cout << kSkyHelp;
                return 0;
            }
        QCoreApplication app(argc, argv);
        return SkyCommand(words, UserSettingsPath().toStdString());
    }
    Args args;
    try {
        args = parse(argc, argv);
    } catch (const Usage& u) {
        std::cerr << "kt90ctl: " << u.why << "\nTry kt90ctl --help.\n";
        return 2;
    }
    QCoreApplication app(argc, argv);
    try {
        return run(app, args);
    } catch (const Usage& u) {
        std::cerr << "kt90ctl: " << u.why << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "kt90ctl: " << e.what() << "\n";
        return 1;
    }
}
