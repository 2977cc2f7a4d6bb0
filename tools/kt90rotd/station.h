// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The headless station: the controller's link, its poll cycle and the
// rotator server, kept up without anyone at a screen: a failed connection
// or a lost controller is tried again after a while, for as long as it runs.

#include "core/kt90.h"
#include "core/logthrottle.h"
#include "link/devicelink.h"
#include "link/stationsettings.h"
#include "rotctld/rotctlserver.h"
#include "web/webconsole.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcStation)

class TStation : public QObject {
    Q_OBJECT
public:
    // presetsPath: the file whose [Presets] the web console edits.
    TStation(const TStationSettings& link, const TRotctlSettings& server, const TWebSettings& web,
             const QString& presetsPath, int retrySeconds, QObject* parent = nullptr);

    // Starts the server and the first connection; false when the server
    // cannot listen (the reason is logged; ConfigurationError() tells a
    // setting that makes no sense).
    bool start();
    bool ConfigurationError() const
    {
        return fServer.ConfigurationError() || fWeb.ConfigurationError();
    }
    // New settings, the clients kept: the link opens anew only when its
    // transport or target changed.
    void reload(const TStationSettings& link, const TRotctlSettings& server,
                const TWebSettings& web, int retrySeconds);
    // What runs of a section of the settings ("Options", "Rotctld" or
    // "Web"), as the log says it is kept: "the running server on
    // 127.0.0.1 port 4533".
    QString Running(const QString& section) const;
    // Stops a move a client started and closes the link.
    void shutdown();

    TDeviceLink& link() { return fLink; }
    TRotctlServer& server() { return fServer; }
    // The horizon no client's or browser's target may point below.
    void SetHorizon(const std::optional<kt90::HorizonMask>& h)
    {
        fServer.SetHorizon(h);
        fWeb.commands().SetHorizon(h);
    }
    TWebConsole& web() { return fWeb; }
    // What the console's sky plot shows; none: the station follows nothing.
    void SetSky(std::function<QJsonObject()> sky)
    {
        fSky = std::move(sky);
        webOptions(fServerSettings);
    }
    // The station's events and, unless a failing link is being tried
    // again, the link's (connections, time-outs, what is owed).
    static void SetLogRules(bool linkEvents);
    // A reason as a sentence of the log: its own full stop, or one added.
    static QString Sentence(const QString& text);

private:
    void connectLink();
    void webOptions(const TRotctlSettings& server);
    void lost(const QString& why);
    QString target() const;

    TStationSettings fSettings;
    TFixedLinkSettings fLinkOptions;
    kt90::TktFRAMParams fCurrent;
    TQtSerialPort fSerial;
    TQtTcpClient fTcp;
    TDeviceLink fLink;
    TRotctlServer fServer;
    TWebConsole fWeb{fLink};
    TWebSettings fWebSettings;
    QString fPresetsPath;
    TRotctlSettings fServerSettings;
    std::function<QJsonObject()> fSky;
    QTimer fRetry;
    bool fUp = false;
    bool fFailing = false; // the last try failed
    kt90::LogThrottle fRetryLog;
    QElapsedTimer fClock;
};
