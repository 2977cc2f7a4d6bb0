// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where kt90rotd meets the shack's MQTT broker: section [MQTT].

#include "core/inifile.h"

#include <QString>
#include <QStringList>

struct TMqttSettings {
    QString host; // empty: no broker
    int port = 1883;
    QString caFile, certificate, key; // a CA file makes the connection TLS
    QString user, password;
    QString topic; // the prefix of every topic of this station
    bool commands = false;

    // `settingsPath` names the station for the default prefix.
    static TMqttSettings Read(const kt90::IniDocument& ini, const QString& settingsPath);
    // What keeps the connection from being made ("[MQTT] CA file: ..."):
    // a file that cannot be read, a certificate without its key or CA, a
    // prefix with MQTT's wildcards.
    QStringList Refusals() const;
    bool enabled() const { return !host.isEmpty(); }
    // "the MQTT broker at HOST:PORT over TLS, topics PREFIX/..., state only".
    QString Text() const;
    bool operator==(const TMqttSettings& o) const;
    bool operator!=(const TMqttSettings& o) const { return !(*this == o); }
};
