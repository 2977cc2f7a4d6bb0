// SPDX-License-Identifier: GPL-3.0-or-later
// kt90rotd: a KT-90 served as a hamlib network rotator on a computer without
// a screen, for as long as it runs.

#include "cli/cliargs.h"
#include "cli/logpattern.h"
#include "cli/stopsignals.h"
#include "core/errors.h"
#include "core/settingsfile.h"
#include "core/settingskeys.h"
#include "station.h"
#include "station/elementsfetch.h"
#include "station/motorspeeds.h"
#include "station/mqttbridge.h"
#include "station/mqttsettings.h"
#include "station/udprotor.h"
#include "stationsky.h"
#include "web/password.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

const char* const kHelp =
    R"help(Usage: kt90rotd [--config FILE] [--tcp HOST[:PORT] | --serial DEVICE [--baud N]]
                [--port N] [--bind ADDRESS] [--allow NETWORKS] [--check]
                [--presets FILE]
       kt90rotd --hash-password [--config FILE]

Serves a KT-90 rotator controller as a hamlib network rotator (the protocol
of rotctld, for Gpredict, Look4Sat, SatNOGS and rotctl -m 2), without a
window. It connects to the controller, reads its configuration block, polls
it and answers the clients; a failed connection or a lost controller is
tried again every "Reconnect (s)" seconds (5 unless set). A web console for
a browser or a phone is served on http://127.0.0.1:7070/ ([Web]).

Settings come from the panel's settings file: [Options] for the link,
[Rotctld] for the server; man kt90rotd lists every key, and
/usr/share/doc/norvakkt90dde/examples/kt90rotd.ini is an example. FILE is read, not
written; without --config, $XDG_CONFIG_HOME/norvakKT90dde/norvakKT90dde.ini.
The options below take the place of the file's settings: --tcp (port 23
unless given) or --serial (--baud, 460800 unless given) for the link,
--port, --bind and --allow for the server.

--check reads the settings, names every unknown key and every value that
cannot be taken with what is used instead, prints the settings in effect and
ends: status 0 when nothing is wrong, 2 otherwise. The same warnings go to
the log at the start and on SIGHUP. A setting it cannot honour (a port out
of range, an Allow entry that is no network, a Bind that is no address, a
certificate that cannot be read) is refused: kt90rotd does not start on it,
and SIGHUP keeps what runs of its section.

One line per event goes to standard error. SIGTERM or SIGINT stops a move
a client started, closes the link and ends with status 0. SIGHUP reads the
settings file again: the clients stay, and the link is opened anew only
when its own settings changed (a move running then is stopped first).
Exit status: 1 the server could not listen (its port taken), 2 bad usage or
settings that make no sense (a file named that cannot be read, a refused
setting); a service manager should not try again on 2.

Options:
  --config FILE        the settings file
  --tcp HOST[:PORT], --serial DEVICE, --baud N
  --port N             the server's port ([Rotctld] Port)
  --bind ADDRESS       the server's address ([Rotctld] Bind)
  --allow NETWORKS     the client networks ([Rotctld] Allow)
  --presets FILE       where the web console keeps its presets ([Presets]),
                       when not in the settings file (which a service may
                       not write)
  --check              check the settings and say what is in effect
  --hash-password      read a password for the web console from standard
                       input and write its hash ([Web] Password) into FILE,
                       or print it without --config
  --help, --version
)help";

constexpr int kDefaultRetrySeconds = 5;

struct Args {
    QString config;
    QString presets; // where the web console keeps them; else the settings file
    std::string tcpHost;
    unsigned short tcpPort = 23;
    std::string device;
    int baud = 460800;
    std::optional<quint16> serverPort;
    std::optional<QString> bind, allow;
    bool check = false;
    bool hashPassword = false;
};

Args parse(int argc, char** argv)
{
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw kt90::cli::Usage{s + " needs a value"};
            return argv[++i];
        };
        if (s == "--help" || s == "-h") {
            std::cout << kHelp;
            std::exit(0);
        } else if (s == "--version") {
            std::cout << kt90::cli::VersionLine("kt90rotd");
            std::exit(0);
        } else if (s == "--config") {
            a.config = QString::fromLocal8Bit(value().c_str());
        } else if (s == "--tcp") {
            const auto hp = kt90::cli::ParseHostPort(s, value(), a.tcpPort);
            a.tcpHost = hp.host;
            a.tcpPort = hp.port;
        } else if (s == "--serial") {
            a.device = value();
        } else if (s == "--baud") {
            a.baud = static_cast<int>(kt90::cli::Integer(s, value(), 50, 4000000));
        } else if (s == "--port") {
            a.serverPort = static_cast<quint16>(kt90::cli::Integer(s, value(), 0, 65535));
        } else if (s == "--bind") {
            a.bind = QString::fromLocal8Bit(value().c_str());
        } else if (s == "--allow") {
            a.allow = QString::fromLocal8Bit(value().c_str());
        } else if (s == "--check") {
            a.check = true;
        } else if (s == "--presets") {
            a.presets = QString::fromLocal8Bit(value().c_str());
        } else if (s == "--hash-password") {
            a.hashPassword = true;
        } else {
            throw kt90::cli::Usage{"unknown option " + s};
        }
    }
    if (!a.tcpHost.empty() && !a.device.empty())
        throw kt90::cli::Usage{"give --tcp or --serial, not both"};
    return a;
}

// A setting kt90rotd cannot honour: it does not start on it, and a reload
// keeps what runs of its section.
struct Refusal {
    QString section; // "Options", "Rotctld", "Web", "MQTT"
    QString key;
    QString text; // where and why: "FILE:LINE: [Web] Allow: ..."
};

struct Loaded {
    QString path;
    QString presets; // the file whose [Presets] the web console edits
    TStationSettings link;
    TRotctlSettings server;
    TWebSettings web;
    StationSky sky;
    TMqttSettings mqtt;
    TUdpRotorSettings n1mm, pst;
    int retry = kDefaultRetrySeconds;
    // What cannot be taken as it stands, each with what is used instead.
    QStringList warnings;
    QList<Refusal> refusals;
    bool unreadable = false; // a file named on the command line
};

// The refusal of a text of ours that opens with its key ("[Web] Allow:
// ..."), placed at the file's line of the value read ("FILE:LINE: "), or at
// the option that gave the value instead.
Refusal refusal(const kt90::IniDocument& ini, const Loaded& l, const Args& args,
                const QString& text)
{
    const int close = text.indexOf(QLatin1Char(']'));
    const QString section = text.startsWith(QLatin1Char('[')) ? text.mid(1, close - 1) : QString();
    const QString rest = text.mid(close + 2);
    const QString key = rest.left(rest.indexOf(QRegularExpression(QStringLiteral("[:,]"))));
    QString where = l.path + QStringLiteral(": ");
    if (section == QLatin1String("Rotctld") && ((key == QLatin1String("Allow") && args.allow) ||
                                                (key == QLatin1String("Bind") && args.bind)))
        where = QStringLiteral("--%1: ").arg(key.toLower());
    else if (const int line = ini.lineOf(section.toStdString(), key.toStdString()))
        where = QStringLiteral("%1:%2: ").arg(l.path).arg(line);
    return {section, key, where + text};
}

// The settings file with the command line over it, and what is wrong
// with them.
Loaded load(const Args& args)
{
    Loaded l;
    l.path = args.config.isEmpty() ? UserSettingsPath() : args.config;
    l.presets = args.presets.isEmpty() ? l.path : args.presets;
    const kt90::SettingsFile file(l.path.toStdString());
    const std::string problem = file.Problem();
    if (!args.config.isEmpty() && (!QFileInfo(l.path).isReadable() || !problem.empty())) {
        l.unreadable = true;
        const QString why = !problem.empty()             ? QString::fromStdString(problem)
                            : !QFileInfo::exists(l.path) ? QStringLiteral("no such file")
                                                         : QStringLiteral("permission denied");
        l.warnings << QStringLiteral("cannot read %1: %2").arg(l.path, why);
        return l;
    }
    if (!problem.empty()) // the defaults serve, as for a missing file
        l.warnings << QStringLiteral("settings not used: %1: %2 (the defaults serve)")
                          .arg(l.path, QString::fromStdString(problem));
    const kt90::IniDocument& ini = file.Document();
    for (const auto& f : kt90::settings::Check(ini, kt90::settings::kStation)) {
        const QString text = (f.line ? QStringLiteral("%1:%2: ").arg(l.path).arg(f.line)
                                     : l.path + QStringLiteral(": ")) +
                             QString::fromStdString(f.text);
        if (f.refused)
            l.refusals.push_back(
                {QString::fromUtf8(f.key->section), QString::fromUtf8(f.key->name), text});
        else
            l.warnings << text;
    }
    l.link = TStationSettings::Read(ini);
    if (!args.tcpHost.empty()) {
        l.link.serial = false;
        l.link.host = QString::fromStdString(args.tcpHost);
        l.link.hostPort = args.tcpPort;
    } else if (!args.device.empty()) {
        l.link.serial = true;
        l.link.port = QString::fromStdString(args.device);
        l.link.baud = args.baud;
    }
    l.warnings << l.link.Problems();
    l.retry = l.link.reconnectSeconds > 0 ? l.link.reconnectSeconds : kDefaultRetrySeconds;
    l.server = TRotctlSettings::Read(ini);
    if (args.serverPort)
        l.server.port = *args.serverPort;
    if (args.bind)
        l.server.bind = *args.bind;
    if (args.allow)
        l.server.allow = *args.allow;
    for (const QString& r : l.server.Refusals())
        l.refusals.push_back(refusal(ini, l, args, r));
    l.warnings << l.server.Warnings();
    l.web = TWebSettings::Read(ini);
    for (const QString& r : l.web.Refusals())
        l.refusals.push_back(refusal(ini, l, args, r));
    l.warnings << l.web.Warnings();
    l.sky = StationSky::Read(ini, l.path, l.presets, l.warnings);
    l.mqtt = TMqttSettings::Read(ini, l.path);
    for (const QString& r : l.mqtt.Refusals())
        l.refusals.push_back(refusal(ini, l, args, r));
    l.n1mm = TUdpRotorSettings::ReadN1mm(ini);
    l.pst = TUdpRotorSettings::ReadPst(ini);
    for (const TUdpRotorSettings* u : {&l.n1mm, &l.pst}) {
        for (const QString& r : u->Refusals())
            l.refusals.push_back(refusal(ini, l, args, r));
        l.warnings << u->Warnings();
    }
    // A value that is not used cannot keep the station from starting: it is
    // said, with why it does not matter.
    const auto unused = [&](const QString& section, const QString& key, const QString& why) {
        for (auto r = l.refusals.begin(); r != l.refusals.end();)
            if (r->section == section && r->key == key) {
                l.warnings << r->text + QStringLiteral("; unused: ") + why;
                r = l.refusals.erase(r);
            } else {
                ++r;
            }
    };
    if (!args.tcpHost.empty())
        unused(QStringLiteral("Options"), QStringLiteral("HOST PORT"),
               QStringLiteral("--tcp gives the port"));
    else if (l.link.serial)
        unused(QStringLiteral("Options"), QStringLiteral("HOST PORT"),
               QStringLiteral("the link is serial"));
    if (args.serverPort)
        unused(QStringLiteral("Rotctld"), QStringLiteral("Port"),
               QStringLiteral("--port gives the port"));
    else if (!l.server.enabled)
        unused(QStringLiteral("Rotctld"), QStringLiteral("Port"),
               QStringLiteral("the server is off (Enabled=0)"));
    return l;
}

constexpr const char* kNotStarting = "; kt90rotd does not start";

// Where a server listens, as --check says it; bind: what the file asked.
std::string listenText(const QHostAddress& at, const QString& bind)
{
    return at.isNull()               ? "no address (" + bind.toStdString() + ")"
           : at == QHostAddress::Any ? std::string(":: (IPv4 and IPv6)")
                                     : at.toString().toStdString();
}

// The settings in effect, as --check prints them.
void printEffective(const Loaded& l)
{
    std::cout << "Settings in effect (" << l.path.toStdString() << " and the command line):\n";
    if (l.link.serial)
        std::cout << "  link: serial port "
                  << (l.link.port.isEmpty() ? std::string("(none)") : l.link.port.toStdString())
                  << " at " << kt90::settings::RateText(l.link.baud) << "\n";
    else
        std::cout << "  link: TCP " << l.link.host.toStdString() << ":" << l.link.hostPort << "\n";
    std::cout << "  poll every " << l.link.pooling << " ms, reply time-out " << l.link.timeout
              << " ms, a failed or lost link tried again every " << l.retry << " s\n";
    std::cout << "  sky: " << l.sky.Summary().toStdString() << "\n";
    std::cout << "  mqtt: " << l.mqtt.Text().toStdString() << "\n";
    for (const TUdpRotorSettings* u : {&l.n1mm, &l.pst})
        std::cout << "  " << u->section.toStdString() << ": "
                  << (u->enabled() ? QStringLiteral("UDP port %1 on %2, answers to port %3")
                                         .arg(u->port)
                                         .arg(u->bind)
                                         .arg(u->answerPort)
                                         .toStdString()
                                   : std::string("off (Port=0)"))
                  << "\n";
    const TRotctlSettings& r = l.server;
    if (!r.enabled) {
        std::cout << "  server: off (Enabled=0)\n";
        return;
    }
    const QHostAddress at = r.ListenAddress(TClientFilter::Parse(r.allow));
    std::cout << "  server: " << listenText(at, r.bind) << " port " << r.port
              << ", clients from loopback"
              << (r.allow.trimmed().isEmpty() ? std::string()
                                              : " and " + r.allow.trimmed().toStdString())
              << "\n  park at " << r.parkAzimuth << ", " << r.parkElevation
              << "; a move a client started "
              << (r.stopMovesOfLeavers ? "stops when the client leaves"
                                       : "runs on after the client leaves")
              << "\n";
    const TWebSettings& w = l.web;
    if (!w.enabled()) {
        std::cout << "  web console: off (Port=0)\n";
        return;
    }
    const QHostAddress webAt = w.ListenAddress(TClientFilter::Parse(w.allow));
    std::cout << "  web console: " << (w.tls() ? "https" : "http") << " on "
              << listenText(webAt, w.bind) << " port " << w.port << ", browsers from loopback"
              << (w.allow.isEmpty() ? std::string() : " and " + w.allow.toStdString())
              << (w.password.isEmpty() ? ", no login" : ", with a login") << "; presets kept in "
              << l.presets.toStdString() << "\n";
}

// Reads a password from standard input (without echo on a terminal) and
// writes its hash: into FILE's [Web] Password with --config, else to
// standard output.
int hashPassword(const Args& args)
{
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::cerr << "Password for the web console: " << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty()) {
        std::cerr << "kt90rotd: an empty password is none; nothing written\n";
        return 2;
    }
    const QString hash = HashPassword(QByteArray::fromStdString(password));
    if (args.config.isEmpty()) {
        std::cout << "[Web]\nPassword=" << hash.toStdString() << "\n";
        return 0;
    }
    try {
        kt90::SettingsFile(args.config.toStdString())
            .WriteString(kt90::settings::keys::WebPassword.section,
                         kt90::settings::keys::WebPassword.name, hash.toStdString());
    } catch (const kt90::EUnableToWrite& e) {
        std::cerr << "kt90rotd: " << e.WithReason() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "kt90rotd: " << e.what() << "\n";
        return 1;
    }
    std::cout << "The password's hash is in " << args.config.toStdString()
              << " ([Web] Password); send kt90rotd SIGHUP or start it again.\n";
    return 0;
}

void logWarnings(const Loaded& l)
{
    for (const QString& w : l.warnings)
        qCWarning(lcStation, "%s", qPrintable(w));
}

} // namespace

int main(int argc, char** argv)
{
    Args args;
    try {
        args = parse(argc, argv);
    } catch (const kt90::cli::Usage& u) {
        std::cerr << "kt90rotd: " << u.why << "\nTry kt90rotd --help.\n";
        return 2;
    }
    if (args.hashPassword)
        return hashPassword(args);
    QCoreApplication app(argc, argv);
    // The station's events, one line each, for the journal; the link's
    // frames stay off unless QT_LOGGING_RULES asks for them.
    TStation::SetLogRules(true);
    kt90::cli::SetLogPattern();

    Loaded running = load(args);
    if (args.check) {
        for (const Refusal& r : running.refusals)
            std::cout << r.text.toStdString() << kNotStarting << "\n";
        for (const QString& w : running.warnings)
            std::cout << w.toStdString() << "\n";
        if (!running.refusals.isEmpty())
            std::cout << "Nothing is in effect: kt90rotd does not start on a refused setting.\n";
        else if (!running.unreadable)
            printEffective(running);
        return running.warnings.isEmpty() && running.refusals.isEmpty() ? 0 : 2;
    }
    logWarnings(running);
    // Nothing listens, and no link opens, on settings it cannot honour.
    for (const Refusal& r : running.refusals)
        qCCritical(lcStation, "%s%s", qPrintable(r.text), kNotStarting);
    if (running.unreadable || !running.refusals.isEmpty())
        return 2;
    TStation station(running.link, running.server, running.web, running.presets, running.retry);
    if (running.sky.Configured())
        qCInfo(lcStation, "sky: %s", qPrintable(running.sky.Summary()));
    // The fetched element file, kept beside the presets; a new one is read
    // at once.
    TElementsFetch fetch;
    const auto configureFetch = [&fetch](const StationSky& sky) {
        fetch.Configure(QString::fromStdString(sky.settings.url),
                        QString::fromStdString(sky.settings.downloaded), sky.settings.refreshHours);
    };
    configureFetch(running.sky);
    // Following the sky by itself; an operator's command takes the antenna.
    TSkyTracker tracker(station.link(), [] {
        return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
    });
    // The motors' speeds, learnt from the readings and kept beside the presets.
    TMotorSpeeds speeds(station.link(),
                        QString::fromStdString(kt90::sky::FolderOf(running.presets.toStdString())) +
                            QStringLiteral("/motor-speeds"));
    const auto configureTracker = [&tracker, &station, &speeds](const Loaded& l) {
        station.SetHorizon(l.sky.settings.horizon);
        station.SetSky(l.sky.settings.follow.empty() ? std::function<QJsonObject()>()
                                                     : [&tracker] { return tracker.View(); });
        station.link().SetAntennaOffsets({l.sky.settings.azOffset, l.sky.settings.elOffset});
        tracker.Configure(l.sky.Tracking(l.server.parkAzimuth, l.server.parkElevation,
                                         speeds.Azimuth(), speeds.Elevation()));
    };
    QObject::connect(&speeds, &TMotorSpeeds::measured, &tracker, [&tracker, &speeds, &running] {
        const TrackSettings t = running.sky.Tracking(0, 0, speeds.Azimuth(), speeds.Elevation());
        tracker.SetSpeeds(t.azSpeed, t.elSpeed);
    });
    QObject::connect(&station.server(), &TRotctlServer::targetSent, &tracker,
                     [&tracker](double, double, const QString& client) {
                         tracker.OperatorTook(QStringLiteral("rotctl ") + client);
                     });
    QObject::connect(&station.server(), &TRotctlServer::moving, &tracker,
                     [&tracker](const QString& client) {
                         tracker.OperatorTook(QStringLiteral("rotctl ") + client);
                     });
    QObject::connect(&station.server(), &TRotctlServer::stopped, &tracker,
                     &TSkyTracker::OperatorStopped);
    QObject::connect(&tracker, &TSkyTracker::statusChanged, &station.web().commands(),
                     [&station, &running](const QString& status) {
                         const QString shown =
                             running.sky.settings.follow.empty() ? QString() : status;
                         station.web().commands().SetTracking(shown);
                         station.server().SetHolder(
                             shown.isEmpty() ? QString() : QStringLiteral("station: ") + shown);
                     });
    QObject::connect(
        &tracker, &TSkyTracker::sent, &station.web().commands(), [&station](double az, double el) {
            station.web().commands().OtherTarget(az, el, QStringLiteral("the station's following"));
        });
    QObject::connect(&station.web().commands(), &TWebCommands::operatorMoved, &tracker,
                     &TSkyTracker::OperatorTook);
    QObject::connect(&station.web().commands(), &TWebCommands::operatorStopped, &tracker,
                     &TSkyTracker::OperatorStopped);
    QObject::connect(&station.web().commands(), &TWebCommands::trackingAsked, &tracker,
                     [&tracker](bool on) {
                         if (on)
                             tracker.HandBack();
                         else
                             tracker.OperatorStopped();
                     });
    // The shack's MQTT broker: the state out, commands in when allowed.
    // What MQTT and the loggers' ports tell: the console's position part.
    const auto position = [&station] { return station.web().commands().Position(); };
    TMqttBridge mqtt(position);
    const auto stateChanged = [&mqtt] { mqtt.StateChanged(); };
    QObject::connect(&station.web().commands(), &TWebCommands::changed, &mqtt, stateChanged);
    // Each poll may change what the state says (a reading now current, the
    // link's state); only a change is published.
    QObject::connect(&station.link(), &TDeviceLink::pollCycleEnded, &mqtt, stateChanged);
    QObject::connect(&tracker, &TSkyTracker::statusChanged, &mqtt, stateChanged);
    QObject::connect(&mqtt, &TMqttBridge::command, &station.web().commands(),
                     [&station, &mqtt](const QJsonObject& c) {
                         QJsonObject result =
                             station.web().commands().Run(c, nullptr, QStringLiteral("MQTT"));
                         result.insert("command", c.value("cmd"));
                         mqtt.Answer(result);
                     });
    // The loggers' rotor datagrams, by the same rules.
    TUdpRotor n1mm(position);
    TUdpRotor pst(position);
    for (TUdpRotor* u : {&n1mm, &pst})
        QObject::connect(u, &TUdpRotor::command, &station.web().commands(),
                         [&station](const QJsonObject& c, const QString& by) {
                             const QJsonObject r = station.web().commands().Run(c, nullptr, by);
                             if (!r.value("ok").toBool())
                                 qCWarning(lcStation, "%s: %s", qPrintable(by),
                                           qPrintable(r.value("error").toString()));
                         });
    QObject::connect(&station.link(), &TDeviceLink::pollCycleEnded, &n1mm,
                     [&n1mm] { n1mm.StateChanged(); });
    const auto configureUdp = [&n1mm, &pst](const Loaded& l) {
        for (auto [u, s] : {std::pair(&n1mm, &l.n1mm), std::pair(&pst, &l.pst)}) {
            // A port that is off is not worth a line of the log.
            if (u->Configure(*s)) {
                if (s->enabled())
                    qCInfo(lcStation, "%s", qPrintable(u->Status()));
            } else {
                qCWarning(lcStation, "%s", qPrintable(u->Status()));
            }
        }
    };
    QObject::connect(&fetch, &TElementsFetch::fetched, &app, [&running, &configureTracker] {
        for (const QString& p : running.sky.ReadSets())
            qCWarning(lcStation, "%s", qPrintable(p));
        qCInfo(lcStation, "sky: %s", qPrintable(running.sky.Summary()));
        configureTracker(running);
    });

    bool stopping = false;
    const bool signalled = kt90::cli::OnStopSignals(
        {SIGINT, SIGTERM, SIGHUP}, &app,
        [&](int signal) {
            if (stopping)
                return;
            if (signal == SIGHUP) {
                qCInfo(lcStation, "SIGHUP: reading the settings again");
                Loaded again = load(args);
                logWarnings(again);
                if (again.unreadable) {
                    qCWarning(lcStation, "the settings in use are kept");
                    return;
                }
                // What runs of a section with a refused setting stays as it is.
                QStringList kept;
                for (const Refusal& r : again.refusals) {
                    qCWarning(lcStation, "kept %s: %s",
                              qPrintable(r.section == QLatin1String("MQTT")   ? mqtt.Status()
                                         : r.section == QLatin1String("N1MM") ? n1mm.Status()
                                         : r.section == QLatin1String("PstRotator")
                                             ? pst.Status()
                                             : station.Running(r.section)),
                              qPrintable(r.text));
                    kept << r.section;
                }
                if (kept.contains(QStringLiteral("Options"))) {
                    again.link = running.link;
                    again.retry = running.retry;
                }
                if (kept.contains(QStringLiteral("Rotctld")))
                    again.server = running.server;
                if (kept.contains(QStringLiteral("Web")))
                    again.web = running.web;
                if (kept.contains(QStringLiteral("MQTT")))
                    again.mqtt = running.mqtt;
                if (kept.contains(QStringLiteral("N1MM")))
                    again.n1mm = running.n1mm;
                if (kept.contains(QStringLiteral("PstRotator")))
                    again.pst = running.pst;
                station.reload(again.link, again.server, again.web, again.retry);
                running = again;
                if (running.sky.Configured())
                    qCInfo(lcStation, "sky: %s", qPrintable(running.sky.Summary()));
                configureFetch(running.sky);
                configureTracker(running);
                mqtt.Configure(running.mqtt);
                configureUdp(running);
                return;
            }
            stopping = true;
            qCInfo(lcStation, "stopping");
            mqtt.Stop();
            station.shutdown();
            app.exit(0);
        },
        false);
    if (!signalled) {
        std::cerr << "kt90rotd: " << std::strerror(errno) << "\n";
        return 1;
    }

    if (!station.start())
        return station.ConfigurationError() ? 2 : 1;
    configureTracker(running);
    mqtt.Configure(running.mqtt);
    configureUdp(running);
    return app.exec();
}
