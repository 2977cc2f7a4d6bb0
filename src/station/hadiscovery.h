// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Home Assistant's MQTT discovery for one station: retained config topics
// under homeassistant/, all of one device: the position as sensors, the
// link as a connectivity sensor, what the station follows, and, when the
// broker may command, the target as numbers within the motors' limits and
// STOP and Park as buttons (else their configs are emptied, which removes
// them).

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

struct DiscoveryConfig {
    QString topic;      // homeassistant/COMPONENT/NODE/OBJECT/config
    QByteArray payload; // JSON; empty: remove the entity
};

struct DiscoveryInput {
    QString prefix;                                              // the station's topics
    std::optional<std::pair<double, double>> azLimits, elLimits; // the antenna's
    bool commands = false;
};

// The node: the prefix with every character Home Assistant does not take
// in an id as "_" ("kt90/shack/kt90rotd" gives "kt90_shack_kt90rotd").
QString DiscoveryNode(const QString& prefix);
std::vector<DiscoveryConfig> HomeAssistantDiscovery(const DiscoveryInput& in);
