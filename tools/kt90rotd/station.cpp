// SPDX-License-Identifier: GPL-3.0-or-later
#include "station.h"

#include "core/errors.h"

Q_LOGGING_CATEGORY(lcStation, "kt90rotd", QtInfoMsg)

TStation::TStation(const TStationSettings& link, const TRotctlSettings& server,
                   const TWebSettings& web, const QString& presetsPath, int retrySeconds,
                   QObject* parent)
    : QObject(parent), fSettings(link), fLink(fSerial, fTcp, fCurrent), fServer(fLink, server),
      fWebSettings(web), fPresetsPath(presetsPath)
{
    webOptions(server);
    // The page lists the rotator server's clients.
    connect(&fServer, &TRotctlServer::statusChanged, &fWeb.commands(), &TWebCommands::changed);
    // The page draws every target, whoever set it.
    connect(&fServer, &TRotctlServer::targetSent, &fWeb.commands(),
            [this](double az, double el, const QString& client) {
                fWeb.commands().OtherTarget(az, el, QStringLiteral("rotctl ") + client);
            });
    connect(&fServer, &TRotctlServer::stopped, &fWeb.commands(), &TWebCommands::OtherStop);
    fClock.start();
    fLinkOptions.serial = link.serial;
    fLinkOptions.pooling = link.pooling;
    fLinkOptions.timeout = link.timeout;
    fLink.setOptions(&fLinkOptions);
    fRetry.setSingleShot(true);
    fRetry.setInterval(retrySeconds * 1000);
    connect(&fRetry, &QTimer::timeout, this, &TStation::connectLink);
    connect(&fLink, &TDeviceLink::controllerSilent, this,
            [this] { lost(QStringLiteral("no reply to three polls")); });
    connect(&fLink, &TDeviceLink::controllerAnswers, this,
            [] { qCInfo(lcStation, "the controller answers again"); });
    // A transport that went away shows at the end of a poll cycle.
    connect(&fLink, &TDeviceLink::pollCycleEnded, this, [this] {
        if (fUp && !fLink.IsOpen())
            lost(QStringLiteral("the connection closed"));
    });
    fLink.setConnectionRoutine([this] { lost(QStringLiteral("the link failed")); });
}

void TStation::SetLogRules(bool linkEvents)
{
    // QT_LOGGING_RULES, read after these, still has the last word.
    QLoggingCategory::setFilterRules(
        linkEvents
            ? QStringLiteral("kt90.rotctld.info=true\nkt90.web.info=true\nkt90.link.info=true")
            : QStringLiteral("kt90.rotctld.info=true\nkt90.web.info=true"));
}

QString TStation::Sentence(const QString& text)
{
    const QString t = text.trimmed();
    return t.endsWith(QLatin1Char('.')) || t.endsWith(QLatin1Char('!')) ? t : t + QLatin1Char('.');
}

QString TStation::target() const
{
    if (fSettings.serial && fSettings.port.isEmpty())
        return QStringLiteral("the serial port (none selected)");
    return fSettings.serial ? QStringLiteral("%1 at %2 Bd").arg(fSettings.port).arg(fSettings.baud)
                            : QStringLiteral("%1:%2").arg(fSettings.host).arg(fSettings.hostPort);
}

void TStation::webOptions(const TRotctlSettings& server)
{
    TWebCommands::Options o;
    o.parkAz = server.parkAzimuth;
    o.parkEl = server.parkElevation;
    o.useOverlap = server.useOverlap;
    o.presetsPath = fPresetsPath;
    o.otherClients = [this] { return fServer.peers(); };
    o.sky = fSky;
    fServerSettings = server;
    fWeb.commands().setOptions(std::move(o));
}

bool TStation::start()
{
    const bool listening = fServer.start();
    qCInfo(lcStation, "%s", qPrintable(fServer.status()));
    // A station without the rotator server (the web console, MQTT, the
    // loggers' ports serve) runs on.
    if (!listening && fServer.Enabled())
        return false;
    // The console is a help beside the server: a port it cannot have is
    // said, and the station serves on without it.
    if (!fWeb.start(fWebSettings) && fWeb.ConfigurationError()) {
        qCWarning(lcStation, "%s", qPrintable(fWeb.status()));
        return false;
    }
    if (fWebSettings.enabled() && !fWeb.port())
        qCWarning(lcStation, "%s", qPrintable(fWeb.status()));
    else
        qCInfo(lcStation, "%s", qPrintable(fWeb.status()));
    QTimer::singleShot(0, this, &TStation::connectLink);
    return true;
}

void TStation::connectLink()
{
    // A controller away for hours is tried every few seconds: the tries
    // that fail for the same reason are said once a minute.
    if (!fFailing)
        qCInfo(lcStation, "connecting to %s", qPrintable(target()));
    bool opened = false;
    try {
        if (fSettings.serial) {
            if (fSettings.port.isEmpty())
                throw kt90::Error("Set [Options] Selected port, or give --serial DEVICE.");
            fLink.OpenSerial(fSettings.port, fSettings.baud);
        } else {
            fLink.OpenTcp(fSettings.host, fSettings.hostPort);
        }
        opened = true;
        // The motors' kinds and limits, which the server answers by.
        fLink.ROTn_GetVars(true);
    } catch (const std::exception& e) {
        fLink.CloseTransports();
        fFailing = true;
        QString why = Sentence(QString::fromUtf8(e.what()));
        // A port that opens and a controller that says nothing sensible is
        // most often a rate that is not the controller's.
        if (opened && fSettings.serial)
            why += QStringLiteral(" Nothing usable came back at %1 Bd: is that the controller's "
                                  "rate ([Options] Baudrate, or --baud), and is the cable in?")
                       .arg(fSettings.baud);
        // The link's own lines of each try would repeat what is said here.
        SetLogRules(false);
        long unsaid = 0;
        if (fRetryLog.Take(why.toStdString(), fClock.elapsed(), unsaid))
            qCWarning(lcStation, "no link to %s: %s Trying again every %d s%s.",
                      qPrintable(target()), qPrintable(why), fRetry.interval() / 1000,
                      unsaid ? qPrintable(QStringLiteral(" (%1 more tries failed so in the minute "
                                                         "before)")
                                              .arg(unsaid))
                             : "");
        fRetry.start();
        return;
    }
    fFailing = false;
    SetLogRules(true);
    fUp = true;
    qCInfo(lcStation, "connected to %s, configuration read", qPrintable(target()));
    fLink.StartPoll(fLinkOptions.pooling);
}

void TStation::lost(const QString& why)
{
    if (!fUp)
        return;
    fUp = false;
    fLink.StopPoll();
    fLink.CloseTransports();
    qCWarning(lcStation, "lost the controller at %s: %s Trying again in %d s.",
              qPrintable(target()), qPrintable(Sentence(why)), fRetry.interval() / 1000);
    fRetry.start();
}

void TStation::reload(const TStationSettings& link, const TRotctlSettings& server,
                      const TWebSettings& web, int retrySeconds)
{
    if (!fServer.reconfigure(server))
        qCWarning(lcStation, "the server keeps its settings: %s", qPrintable(fServer.status()));
    qCInfo(lcStation, "%s", qPrintable(fServer.status()));
    webOptions(server);
    if (!fWeb.reconfigure(web)) {
        qCWarning(lcStation, "%s", qPrintable(fWeb.status()));
    } else {
        qCInfo(lcStation, "%s", qPrintable(fWeb.status()));
        fWebSettings = web;
    }
    fRetry.setInterval(retrySeconds * 1000);
    fLinkOptions.pooling = link.pooling;
    fLinkOptions.timeout = link.timeout;
    const bool moved =
        link.serial != fSettings.serial ||
        (link.serial ? link.port != fSettings.port || link.baud != fSettings.baud
                     : link.host != fSettings.host || link.hostPort != fSettings.hostPort);
    fSettings = link;
    fLinkOptions.serial = link.serial;
    if (!moved) {
        if (fUp)
            fLink.StartPoll(fLinkOptions.pooling);
        return;
    }
    qCInfo(lcStation, "the link settings changed: connecting to %s", qPrintable(target()));
    fUp = false;
    fFailing = false;
    fRetryLog = kt90::LogThrottle();
    SetLogRules(true);
    fRetry.stop();
    fLink.StopPoll();
    // A move a client runs is ended on the new link first.
    fLink.CloseTransports();
    QTimer::singleShot(0, this, &TStation::connectLink);
}

QString TStation::Running(const QString& section) const
{
    const auto on = [](const QHostAddress& a, quint16 port) {
        return QStringLiteral("%1 port %2").arg(a.toString()).arg(port);
    };
    if (section == QLatin1String("Web"))
        return fWeb.port()
                   ? QStringLiteral("the running web console on ") + on(fWeb.address(), fWeb.port())
                   : QStringLiteral("the web console's running settings (it is not "
                                    "listening)");
    if (section == QLatin1String("Rotctld"))
        return fServer.listening()
                   ? QStringLiteral("the running server on ") +
                         on(fServer.address(), fServer.port())
                   : QStringLiteral("the server's running settings (it is not listening)");
    return QStringLiteral("the running link to ") + target();
}

void TStation::shutdown()
{
    fRetry.stop();
    fServer.StopClientMove();
    fWeb.commands().StopJog();
    fLink.StopPoll();
    fLink.CloseTransports();
    fUp = false;
}
