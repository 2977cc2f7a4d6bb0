// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// kt90rotd on the shack's MQTT broker (libmosquitto on its own thread; its
// callbacks come to the event thread queued). Under the station's prefix:
//
//   PREFIX/availability   "online", "offline" (retained; the broker's last
//                         will says offline for a station that was killed)
//   PREFIX/state          the position, the target and who set it, the
//                         link, the following (retained JSON; on change, at
//                         most five times a second)
//   PREFIX/set/azimuth    with [MQTT] Commands=1: a go-to (degrees), with
//   PREFIX/set/elevation  the other axis's target or reading; STOP, park
//   PREFIX/set/stop, park (any payload), and PREFIX/command as JSON
//                         ({"cmd": "goto", "az": .., "el": ..}, "stop",
//                         "park"), each answered on PREFIX/result
//
// and Home Assistant's discovery (station/hadiscovery.h), published again
// when homeassistant/status says online. A broker that goes away is tried
// again after 1, 2, 4 ... up to 60 s; the log says so once a minute at most.

#include "core/logthrottle.h"
#include "station/mqttsettings.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

struct mosquitto;

class TMqttBridge : public QObject {
    Q_OBJECT
public:
    // The station's state as the console has it (TWebCommands::State).
    using StateSource = std::function<QJsonObject()>;
    static constexpr int kStateMs = 200; // at most five states a second
    static constexpr int kLargestCommand = 1024;

    explicit TMqttBridge(StateSource state, QObject* parent = nullptr);
    ~TMqttBridge() override;
    // Connects anew when they changed; none without a host. Refusals are
    // the caller's to check first.
    void Configure(const TMqttSettings& s);
    // The state may have changed: published (within kStateMs) if it did.
    void StateChanged();
    // What a command did, on PREFIX/result.
    void Answer(const QJsonObject& result);
    // "the broker at host:port (connected)", for --check and the log.
    QString Status() const;
    // Says offline and closes (the program ends).
    void Stop();

signals:
    // A command from the broker: {"cmd": "goto", "az", "el"}, "stop", "park".
    void command(const QJsonObject& c);

private:
    void start();
    // A call from the library's thread, queued to the event thread.
    template <typename Call> static void post(void* context, Call call);
    void connected(int rc);
    void disconnected(int rc);
    void message(const QString& topic, const QByteArray& payload);
    void publish(const QString& topic, const QByteArray& payload, bool retain);
    void publishState(bool force);
    void publishDiscovery();
    // What the state topic says of the console's Position().
    static QJsonObject flatState(const QJsonObject& position);
    void refuse(const QString& topic, const QString& why);

    struct Context {
        TMqttBridge* bridge;
        int generation;
    };

    StateSource fState;
    std::unique_ptr<Context> fContext;
    int fGeneration = 0;
    QTimer fRetry;
    int fRetrySeconds = 2; // the pause before a client not connected is made anew
    TMqttSettings fSettings;
    mosquitto* fMosq = nullptr;
    bool fConnected = false;
    QTimer fStateTimer;
    bool fStatePending = false;
    QByteArray fLastState;
    QJsonObject fLastLimits; // those the discovery configs were sent with
    kt90::LogThrottle fLog;
    QElapsedTimer fClock;
};
