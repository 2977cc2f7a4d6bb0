// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/hadiscovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString DiscoveryNode(const QString& prefix)
{
    QString node;
    for (const QChar c : prefix)
        node += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-')
                    ? c
                    : QLatin1Char('_');
    return node;
}

std::vector<DiscoveryConfig> HomeAssistantDiscovery(const DiscoveryInput& in)
{
    const QString node = DiscoveryNode(in.prefix);
    const QString state = in.prefix + QStringLiteral("/state");
    const QJsonObject device{{"identifiers", QJsonArray{node}},
                             {"name", QStringLiteral("KT-90 ") + in.prefix},
                             {"manufacturer", "NORVAK"},
                             {"model", "KT-90 rotator controller"}};
    std::vector<DiscoveryConfig> out;
    const auto add = [&](const char* component, const char* object, QJsonObject config,
                         bool present) {
        const QString id = node + QLatin1Char('_') + QLatin1String(object);
        DiscoveryConfig c;
        c.topic = QStringLiteral("homeassistant/%1/%2/%3/config")
                      .arg(QLatin1String(component), node, QLatin1String(object));
        if (present) {
            config.insert("unique_id", id);
            config.insert("object_id", id);
            config.insert("availability_topic", in.prefix + QStringLiteral("/availability"));
            config.insert("device", device);
            c.payload = QJsonDocument(config).toJson(QJsonDocument::Compact);
        }
        out.push_back(std::move(c));
    };
    const auto angle = [&](const char* name, const char* field) {
        return QJsonObject{
            {"name", name},
            {"state_topic", state},
            {"value_template", QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(field))},
            {"unit_of_measurement", "°"},
            {"state_class", "measurement"},
            {"icon", "mdi:antenna"}};
    };
    add("sensor", "azimuth", angle("Azimuth", "az"), true);
    add("sensor", "elevation", angle("Elevation", "el"), true);
    add("binary_sensor", "link",
        {{"name", "Link"},
         {"state_topic", state},
         {"value_template", "{{ 'ON' if value_json.link == 'ready' else 'OFF' }}"},
         {"device_class", "connectivity"}},
        true);
    add("sensor", "tracking",
        {{"name", "Tracking"},
         {"state_topic", state},
         {"value_template", "{{ value_json.tracking | default('') }}"},
         {"icon", "mdi:satellite-variant"}},
        true);
    const auto number = [&](const char* name, const char* field, const char* set,
                            const std::optional<std::pair<double, double>>& limits) {
        QJsonObject n{
            {"name", name},
            {"state_topic", state},
            {"value_template",
             QStringLiteral("{{ value_json.%1 | default(0) }}").arg(QLatin1String(field))},
            {"command_topic", in.prefix + QStringLiteral("/set/") + QLatin1String(set)},
            {"unit_of_measurement", "°"},
            {"mode", "box"},
            {"step", 0.1}};
        n.insert("min", limits ? limits->first : -360.0);
        n.insert("max", limits ? limits->second : 360.0);
        return n;
    };
    add("number", "target_azimuth", number("Target azimuth", "target_az", "azimuth", in.azLimits),
        in.commands);
    add("number", "target_elevation",
        number("Target elevation", "target_el", "elevation", in.elLimits), in.commands);
    add("button", "stop",
        {{"name", "Stop"},
         {"command_topic", in.prefix + QStringLiteral("/set/stop")},
         {"payload_press", "PRESS"},
         {"icon", "mdi:stop-circle"}},
        in.commands);
    add("button", "park",
        {{"name", "Park"},
         {"command_topic", in.prefix + QStringLiteral("/set/park")},
         {"payload_press", "PRESS"},
         {"icon", "mdi:home-import-outline"}},
        in.commands);
    return out;
}
