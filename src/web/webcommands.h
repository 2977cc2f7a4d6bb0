// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a browser may ask of the station and what it is shown: the commands
// of the web console (go to, stop, park, jog, outputs, presets) on the
// device link, and the state the page draws. Transport-free: the console
// hands each command in with the connection it came on, so that a jog
// belongs to the page that holds it.

#include "core/pointingplanner.h"
#include "core/settingsfile.h"
#include "link/devicelink.h"
#include "link/pointing.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcWeb)

class TWebCommands : public QObject {
    Q_OBJECT
public:
    // A jog from the page runs while the page keeps saying it holds it:
    // this long after the last word it stops.
    static constexpr int kHoldMs = 1000;

    struct Options {
        double parkAz = 0, parkEl = 0;
        bool useOverlap = true;
        // The settings file whose [Presets] the page edits; empty: none.
        QString presetsPath;
        // The rotator server's clients, address:port each.
        std::function<QStringList()> otherClients;
        // What the station's own following shows (GET /api/sky); none: it
        // follows nothing.
        std::function<QJsonObject()> sky;
    };

    explicit TWebCommands(TDeviceLink& link, QObject* parent = nullptr);
    void setOptions(Options options);

    // One command: {"cmd": "goto", "az": .., "el": ..} and the others of
    // docs/web.md. `who` is the connection it came on (for a jog; null for
    // one that cannot hold it). The answer: {"ok": true} or {"ok": false,
    // "error": why}, saying whether it reached the wire.
    // `by`: who sends it, when not a browser ("MQTT"): the target's "set by"
    // and the log say so.
    QJsonObject Run(const QJsonObject& command, const void* who, const QString& by = QString());
    // The page that holds the jog still does.
    void Hold(const void* who);
    // A connection closed, or its page let go: a jog it holds ends.
    void Release(const void* who, const char* why);
    // Ends a jog from the page, if one runs (the program ends).
    void StopJog();

    // Another's set position reached the wire (`by`: "rotctl ADDRESS:PORT"),
    // or another's stop went out: the target the page shows.
    void OtherTarget(double az, double el, const QString& by);
    void OtherStop();

    // The horizon no browser's target may point below ([Station] Horizon).
    void SetHorizon(const std::optional<kt90::HorizonMask>& h) { fPointing.SetHorizon(h); }

    // What the station's own following does ("following KT-A (90001) until
    // ..."), for the page; empty when it follows nothing.
    void SetTracking(const QString& status);

    // The station's following as the page's sky plot draws it.
    QJsonObject Sky() const;
    // Where the antenna is and heads, who set that, the link and the limits:
    // the part of the state other servers (MQTT, the loggers' UDP) tell.
    QJsonObject Position() const;
    // What the page shows; `browsers` are the pages watching.
    QJsonObject State(const QStringList& browsers) const;
    // The presets as the state lists them.
    QJsonArray Presets() const;

signals:
    // Something the state shows may have changed.
    void changed();
    // A browser's go-to, park or jog reached the wire: the antenna is an
    // operator's; a browser's stop went out.
    void operatorMoved(const QString& who);
    void operatorStopped();
    // A browser hands the antenna back to the station's following (Track),
    // or ends the following and leaves the antenna where it is.
    void trackingAsked(bool on);

private:
    QJsonObject result(int report, const char* what) const;
    QJsonObject gotoPosition(double az, double el, bool planned, const QString& by);
    QJsonObject stop();
    QJsonObject jog(const QString& dir, const void* who);
    QJsonObject outputs(const QJsonObject& c);
    QJsonObject presets(const QJsonObject& c);
    void endJog(const char* why);

    TDeviceLink& fLink;
    TPointing fPointing{fLink};
    QString fTracking;
    Options fOptions;
    std::unique_ptr<kt90::SettingsFile> fPresets;
    kt90::AzimuthPlanner fPlanner;
    QElapsedTimer fClock;
    std::optional<std::pair<double, double>> fTarget; // az, el last sent
    QString fTargetBy;                                // who sent it
    const void* fJogOwner = nullptr;
    std::uint32_t fJogMask = 0;
    QTimer fHold;
};
