// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/mqttsettings.h"

#include "core/settingskeys.h"

#include <QFile>
#include <QFileInfo>
#include <QHostInfo>

TMqttSettings TMqttSettings::Read(const kt90::IniDocument& ini, const QString& settingsPath)
{
    namespace settings = kt90::settings;
    namespace k = settings::keys;
    const auto text = [&ini](const settings::Key& key) {
        return QString::fromStdString(settings::Text(ini, key)).trimmed();
    };
    TMqttSettings s;
    s.host = text(k::MqttHost);
    s.port = static_cast<int>(settings::Integer(ini, k::MqttPort));
    // Files relative to the settings file, as its element files are.
    const QString folder = QFileInfo(settingsPath).absolutePath();
    const auto file = [&](const settings::Key& key) {
        const QString f = text(key);
        return f.isEmpty() || QFileInfo(f).isAbsolute() ? f : folder + QLatin1Char('/') + f;
    };
    s.caFile = file(k::MqttCaFile);
    s.certificate = file(k::MqttCertificate);
    s.key = file(k::MqttKey);
    s.user = text(k::MqttUser);
    s.password = QString::fromStdString(settings::Text(ini, k::MqttPassword));
    s.topic = text(k::MqttTopic);
    while (s.topic.endsWith(QLatin1Char('/')))
        s.topic.chop(1);
    if (s.topic.isEmpty())
        s.topic = QStringLiteral("kt90/%1/%2")
                      .arg(QHostInfo::localHostName().section(QLatin1Char('.'), 0, 0),
                           QFileInfo(settingsPath).completeBaseName());
    s.commands = settings::Boolean(ini, k::MqttCommands);
    return s;
}

QStringList TMqttSettings::Refusals() const
{
    QStringList why;
    if (!enabled())
        return why;
    const auto readable = [&why](const char* key, const QString& path) {
        if (path.isEmpty())
            return;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            why << QStringLiteral("[MQTT] %1: %2: %3")
                       .arg(QLatin1String(key), path, f.errorString());
    };
    readable("CA file", caFile);
    readable("Certificate", certificate);
    readable("Key", key);
    if (certificate.isEmpty() != key.isEmpty())
        why << QStringLiteral("[MQTT] Certificate and Key: one without the other");
    else if (!certificate.isEmpty() && caFile.isEmpty())
        why << QStringLiteral("[MQTT] Certificate: a client certificate needs the CA file (TLS)");
    if (topic.contains(QLatin1Char('#')) || topic.contains(QLatin1Char('+')) ||
        topic.startsWith(QLatin1Char('/')) || topic.contains(QLatin1Char('\0')))
        why << QStringLiteral("[MQTT] Topic: \"%1\" holds a wildcard (# or +) or begins with /")
                   .arg(topic);
    return why;
}

bool TMqttSettings::operator==(const TMqttSettings& o) const
{
    return host == o.host && port == o.port && caFile == o.caFile && certificate == o.certificate &&
           key == o.key && user == o.user && password == o.password && topic == o.topic &&
           commands == o.commands;
}

QString TMqttSettings::Text() const
{
    if (!enabled())
        return QStringLiteral("no MQTT broker ([MQTT] Host)");
    return QStringLiteral("the MQTT broker at %1:%2%3, topics %4/..., %5")
        .arg(host)
        .arg(port)
        .arg(caFile.isEmpty() ? QString() : QStringLiteral(" over TLS"))
        .arg(topic, commands ? QStringLiteral("commands taken") : QStringLiteral("state only"));
}
