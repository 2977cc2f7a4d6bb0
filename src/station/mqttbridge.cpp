// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/mqttbridge.h"

#include "station/hadiscovery.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <mosquitto.h>

#include <algorithm>
#include <cmath>
#include <cstring>

Q_LOGGING_CATEGORY(lcMqtt, "kt90.mqtt", QtInfoMsg)

namespace {

constexpr int kKeepAlive = 30; // seconds
const char* const kHomeAssistantStatus = "homeassistant/status";

// mosquitto_lib_init once, for every bridge of the program.
void initLibrary()
{
    static const bool done = [] {
        mosquitto_lib_init();
        return true;
    }();
    (void)done;
}

QString mosquittoText(int rc)
{
    return rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno))
                                : QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

TMqttBridge::TMqttBridge(StateSource state, QObject* parent)
    : QObject(parent), fState(std::move(state))
{
    initLibrary();
    fClock.start();
    fStateTimer.setSingleShot(true);
    fStateTimer.setInterval(kStateMs);
    connect(&fStateTimer, &QTimer::timeout, this, [this] {
        if (fStatePending)
            publishState(false);
    });
    // The library tries again by itself once it has been connected; a
    // first connection that fails ends its thread, so a client that is not
    // connected when this fires is made anew, after 2, 4, 8 ... 60 s.
    fRetry.setSingleShot(true);
    connect(&fRetry, &QTimer::timeout, this, [this] {
        if (fConnected || !fMosq)
            return;
        fRetrySeconds = std::min(fRetrySeconds * 2, 60);
        const int next = fRetrySeconds;
        Stop();
        fRetrySeconds = next;
        start();
    });
}

TMqttBridge::~TMqttBridge() { Stop(); }

void TMqttBridge::Configure(const TMqttSettings& s)
{
    if (s == fSettings && (fMosq || !s.enabled()))
        return;
    Stop();
    fSettings = s;
    if (fSettings.enabled())
        start();
}

QString TMqttBridge::Status() const
{
    if (!fSettings.enabled())
        return fSettings.Text();
    return fSettings.Text() +
           (fConnected ? QStringLiteral(" (connected)") : QStringLiteral(" (connecting)"));
}

template <typename Call> void TMqttBridge::post(void* context, Call call)
{
    const Context c = *static_cast<const Context*>(context);
    QMetaObject::invokeMethod(
        c.bridge,
        [c, call] {
            if (c.generation == c.bridge->fGeneration)
                call(c.bridge);
        },
        Qt::QueuedConnection);
}

void TMqttBridge::start()
{
    const QByteArray id =
        (QStringLiteral("kt90rotd-") + DiscoveryNode(fSettings.topic)).left(100).toUtf8();
    // What the library's thread hands back: this bridge and which of its
    // clients, so that a call queued by a client made away with is dropped.
    fContext = std::make_unique<Context>(Context{this, ++fGeneration});
    fMosq = mosquitto_new(id.constData(), true, fContext.get());
    if (!fMosq) {
        qCWarning(lcMqtt, "no MQTT client: %s", std::strerror(errno));
        return;
    }
    mosquitto_int_option(fMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    const QByteArray availability = (fSettings.topic + QStringLiteral("/availability")).toUtf8();
    mosquitto_will_set(fMosq, availability.constData(), 7, "offline", 1, true);
    if (!fSettings.user.isEmpty())
        mosquitto_username_pw_set(
            fMosq, fSettings.user.toUtf8().constData(),
            fSettings.password.isEmpty() ? nullptr : fSettings.password.toUtf8().constData());
    if (!fSettings.caFile.isEmpty()) {
        const int rc = mosquitto_tls_set(
            fMosq, QFile::encodeName(fSettings.caFile).constData(), nullptr,
            fSettings.certificate.isEmpty() ? nullptr
                                            : QFile::encodeName(fSettings.certificate).constData(),
            fSettings.key.isEmpty() ? nullptr : QFile::encodeName(fSettings.key).constData(),
            nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            qCWarning(lcMqtt, "MQTT over TLS: %s", qPrintable(mosquittoText(rc)));
            mosquitto_destroy(fMosq);
            fMosq = nullptr;
            return;
        }
    }
    // A broker that goes away is tried again after 1, 2, 4 ... 60 s.
    mosquitto_reconnect_delay_set(fMosq, 1, 60, true);
    // The callbacks run on the library's thread: each goes to the event
    // thread as a queued call, dropped if this bridge, or this client of
    // it, is gone by then.
    mosquitto_connect_callback_set(fMosq, [](mosquitto*, void* context, int rc) {
        post(context, [rc](TMqttBridge* b) { b->connected(rc); });
    });
    mosquitto_disconnect_callback_set(fMosq, [](mosquitto*, void* context, int rc) {
        post(context, [rc](TMqttBridge* b) { b->disconnected(rc); });
    });
    mosquitto_message_callback_set(
        fMosq, [](mosquitto*, void* context, const mosquitto_message* m) {
            const QString topic = QString::fromUtf8(m->topic);
            // A payload beyond the bound is cut to one byte more than it,
            // which the event thread then refuses.
            const QByteArray payload(static_cast<const char*>(m->payload),
                                     std::min(m->payloadlen, kLargestCommand + 1));
            post(context, [topic, payload](TMqttBridge* b) { b->message(topic, payload); });
        });
    qCInfo(lcMqtt, "connecting to %s", qPrintable(Status()));
    // The connection itself (the name looked up too) is made on the
    // library's thread: the event thread never waits for a broker.
    const int rc = mosquitto_connect_async(fMosq, fSettings.host.toUtf8().constData(),
                                           fSettings.port, kKeepAlive);
    if (rc != MOSQ_ERR_SUCCESS)
        disconnected(rc);
    mosquitto_loop_start(fMosq);
    fRetry.start(fRetrySeconds * 1000);
}

void TMqttBridge::Stop()
{
    if (!fMosq)
        return;
    if (fConnected) {
        publish(fSettings.topic + QStringLiteral("/availability"), "offline", true);
        mosquitto_disconnect(fMosq);
    }
    mosquitto_loop_stop(fMosq, !fConnected);
    mosquitto_destroy(fMosq);
    fMosq = nullptr;
    fContext.reset();
    fRetry.stop();
    fRetrySeconds = 2;
    fConnected = false;
    fLastState.clear();
    fLastLimits = {};
}

void TMqttBridge::connected(int rc)
{
    if (!fMosq)
        return;
    if (rc != 0) {
        disconnected(rc);
        return;
    }
    fConnected = true;
    fRetrySeconds = 2;
    fRetry.stop();
    fLog = kt90::LogThrottle();
    qCInfo(lcMqtt, "connected to %s", qPrintable(Status()));
    mosquitto_subscribe(fMosq, nullptr, kHomeAssistantStatus, 1);
    if (fSettings.commands) {
        mosquitto_subscribe(fMosq, nullptr,
                            (fSettings.topic + QStringLiteral("/set/+")).toUtf8().constData(), 1);
        mosquitto_subscribe(fMosq, nullptr,
                            (fSettings.topic + QStringLiteral("/command")).toUtf8().constData(), 1);
    }
    publish(fSettings.topic + QStringLiteral("/availability"), "online", true);
    publishState(true);
}

void TMqttBridge::disconnected(int rc)
{
    if (!fMosq)
        return;
    if (fConnected)
        fRetry.start(fRetrySeconds * 1000);
    fConnected = false;
    // A broker away for hours: said once a minute, with how often since.
    const QString why = rc == 0 ? QStringLiteral("closed") : mosquittoText(rc);
    long unsaid = 0;
    if (fLog.Take(why.toStdString(), fClock.elapsed(), unsaid))
        qCWarning(lcMqtt, "no MQTT broker at %s:%d: %s; trying again%s", qPrintable(fSettings.host),
                  fSettings.port, qPrintable(why),
                  unsaid ? qPrintable(QStringLiteral(" (%1 more tries failed so in the minute "
                                                     "before)")
                                          .arg(unsaid))
                         : "");
}

void TMqttBridge::publish(const QString& topic, const QByteArray& payload, bool retain)
{
    if (!fMosq)
        return;
    mosquitto_publish(fMosq, nullptr, topic.toUtf8().constData(), static_cast<int>(payload.size()),
                      payload.constData(), 1, retain);
}

void TMqttBridge::StateChanged()
{
    if (!fConnected)
        return;
    if (fStateTimer.isActive()) {
        fStatePending = true;
        return;
    }
    publishState(false);
}

QJsonObject TMqttBridge::flatState(const QJsonObject& s)
{
    QJsonObject flat{{"az", s.value("az")},
                     {"el", s.value("el")},
                     {"current", s.value("current")},
                     {"link", s.value("link")}};
    if (!s.contains("az"))
        flat.insert("az", QJsonValue::Null);
    if (!s.contains("el"))
        flat.insert("el", QJsonValue::Null);
    const QJsonObject target = s.value("target").toObject();
    if (!target.isEmpty()) {
        flat.insert("target_az", target.value("az"));
        flat.insert("target_el", target.value("el"));
        flat.insert("target_by", target.value("by"));
    }
    if (s.contains("tracking"))
        flat.insert("tracking", s.value("tracking"));
    return flat;
}

void TMqttBridge::publishState(bool force)
{
    fStatePending = false;
    if (!fConnected)
        return;
    const QJsonObject s = fState ? fState() : QJsonObject{};
    const QByteArray state = QJsonDocument(flatState(s)).toJson(QJsonDocument::Compact);
    if (force || state != fLastState) {
        fLastState = state;
        publish(fSettings.topic + QStringLiteral("/state"), state, true);
        fStateTimer.start();
    }
    // The numbers' bounds are the motors' limits, known once the block is
    // read: the configs again when they change.
    const QJsonObject limits = s.value("limits").toObject();
    if (force || limits != fLastLimits) {
        fLastLimits = limits;
        publishDiscovery();
    }
}

void TMqttBridge::publishDiscovery()
{
    DiscoveryInput in;
    in.prefix = fSettings.topic;
    in.commands = fSettings.commands;
    const QJsonObject& limits = fLastLimits;
    const auto range = [&limits](const char* axis) -> std::optional<std::pair<double, double>> {
        const QJsonArray a = limits.value(QLatin1String(axis)).toArray();
        if (a.size() != 2)
            return std::nullopt;
        return std::pair(a[0].toDouble(), a[1].toDouble());
    };
    in.azLimits = range("az");
    in.elLimits = range("el");
    for (const DiscoveryConfig& c : HomeAssistantDiscovery(in))
        publish(c.topic, c.payload, true);
}

void TMqttBridge::refuse(const QString& topic, const QString& why)
{
    qCWarning(lcMqtt, "%s: %s", qPrintable(topic.left(200)), qPrintable(why));
    Answer({{"ok", false}, {"error", why}});
}

void TMqttBridge::message(const QString& topic, const QByteArray& payload)
{
    if (!fConnected)
        return;
    if (topic == QLatin1String(kHomeAssistantStatus)) {
        if (payload.trimmed() == "online")
            publishState(true);
        return;
    }
    if (!fSettings.commands)
        return;
    if (payload.size() > kLargestCommand) {
        refuse(topic,
               QStringLiteral("a command longer than %1 bytes is not taken").arg(kLargestCommand));
        return;
    }
    const QString set = fSettings.topic + QStringLiteral("/set/");
    QJsonObject c;
    if (topic == fSettings.topic + QStringLiteral("/command")) {
        QJsonParseError error;
        const QJsonDocument d = QJsonDocument::fromJson(payload, &error);
        if (!d.isObject()) {
            refuse(topic, QStringLiteral("a command is a JSON object such as "
                                         "{\"cmd\": \"goto\", \"az\": 120, \"el\": 10}"));
            return;
        }
        c = d.object();
        const QString cmd = c.value("cmd").toString();
        if (cmd != QLatin1String("goto") && cmd != QLatin1String("stop") &&
            cmd != QLatin1String("park")) {
            refuse(topic, QStringLiteral("no such command over MQTT: \"%1\" (goto, stop, park)")
                              .arg(cmd.left(40)));
            return;
        }
    } else if (topic.startsWith(set)) {
        const QString what = topic.mid(set.size());
        if (what == QLatin1String("stop") || what == QLatin1String("park")) {
            c = {{"cmd", what}};
        } else if (what == QLatin1String("azimuth") || what == QLatin1String("elevation")) {
            bool ok = false;
            const double v = QString::fromUtf8(payload).trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(v)) {
                refuse(topic, QStringLiteral("an angle in degrees, such as 123.4"));
                return;
            }
            // The other axis stays where it was sent, else where it is.
            const QJsonObject s = flatState(fState ? fState() : QJsonObject{});
            const auto other = [&s](const char* target, const char* reading) {
                return s.contains(QLatin1String(target)) ? s.value(QLatin1String(target))
                                                         : s.value(QLatin1String(reading));
            };
            const bool az = what == QLatin1String("azimuth");
            const QJsonValue keep = az ? other("target_el", "el") : other("target_az", "az");
            if (!keep.isDouble()) {
                refuse(topic, QStringLiteral("No reply from KT90: the position was not sent"));
                return;
            }
            c = {{"cmd", "goto"},
                 {"az", az ? v : keep.toDouble()},
                 {"el", az ? keep.toDouble() : v}};
        } else {
            refuse(topic, QStringLiteral("no such command topic"));
            return;
        }
    } else {
        return;
    }
    emit command(c);
}

void TMqttBridge::Answer(const QJsonObject& result)
{
    publish(fSettings.topic + QStringLiteral("/result"),
            QJsonDocument(result).toJson(QJsonDocument::Compact), false);
}
