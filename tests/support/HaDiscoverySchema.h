// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

// What Home Assistant's MQTT discovery accepts for a sensor and a binary sensor, written from its
// documentation: the topic layout, the keys each component knows (an unknown key makes Home Assistant
// refuse the whole config), the required keys, the device classes and the units each class allows, the
// state classes, and a device block that carries identifiers. validate() returns what is wrong, or an
// empty text.
namespace HaDiscoverySchema {

// Checks one discovery message in a fixed order and returns the text of the first fault it meets,
// so a config with several faults shows them one at a time. The topic comes first because its
// component part decides which keys, classes and further fields apply. After that come the JSON
// form, the top-level keys, the fields both components need, the rules of the one component, and
// last availability and the device block. It keeps no state between calls apart from constant
// tables built on first use.
inline QString validate(const QString& topic, const QByteArray& payload) {
    static const QRegularExpression topicPattern(
        QStringLiteral("^homeassistant/(sensor|binary_sensor)/([a-zA-Z0-9_-]+)/([a-zA-Z0-9_-]+)/config$"));
    const QRegularExpressionMatch m = topicPattern.match(topic);
    // Two parts must stand between component and config: homeassistant/sensor/bms/voltage/config
    // passes, homeassistant/sensor/voltage/config does not.
    if (!m.hasMatch()) return QStringLiteral("topic %1 is no discovery topic").arg(topic);
    const bool binary = m.captured(1) == QLatin1String("binary_sensor");

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    // An array at the top level parses without error, hence the second test.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject c = doc.object();

    static const QSet<QString> common = {"name",
                                         "unique_id",
                                         "object_id",
                                         "state_topic",
                                         "value_template",
                                         "device_class",
                                         "availability",
                                         "availability_topic",
                                         "availability_mode",
                                         "payload_available",
                                         "payload_not_available",
                                         "device",
                                         "entity_category",
                                         "expire_after",
                                         "force_update",
                                         "icon",
                                         "qos",
                                         "enabled_by_default",
                                         "encoding",
                                         "json_attributes_topic",
                                         "json_attributes_template",
                                         "origin",
                                         "platform"};
    static const QSet<QString> sensorOnly = {"unit_of_measurement", "state_class",
                                             "suggested_display_precision", "last_reset_value_template",
                                             "options"};
    static const QSet<QString> binaryOnly = {"payload_on", "payload_off", "off_delay"};
    for (auto it = c.begin(); it != c.end(); ++it) {
        const QString& key = it.key();
        // A key must be common or belong to this component: payload_on passes for a binary sensor
        // and is refused for a sensor, and unit_of_measurement the other way round.
        if (!common.contains(key) && !(binary ? binaryOnly : sensorOnly).contains(key))
            return QStringLiteral("key %1 is unknown to a %2").arg(key, m.captured(1));
    }

    // A missing key and a value that is no string both read as empty text, so one test covers
    // them. The same holds for the other toString() checks below.
    const QString stateTopic = c.value("state_topic").toString();
    // + and # are MQTT wildcards, valid in a subscription but not in a topic that a state is
    // published to.
    if (stateTopic.isEmpty() || stateTopic.contains('+') || stateTopic.contains('#'))
        return QStringLiteral("state_topic missing or a filter");
    if (c.value("unique_id").toString().isEmpty()) return QStringLiteral("unique_id missing");
    if (!c.value("value_template").toString().contains(QLatin1String("value_json")))
        return QStringLiteral("value_template does not read the JSON state");
    // Tests the type and not the text, so a JSON null is refused like a missing name.
    if (!c.value("name").isString()) return QStringLiteral("name missing");

    // Units are compared exactly, including case, since mW and MW are both power units but differ
    // by a factor of a thousand million.
    static const QMap<QString, QStringList> sensorUnits = {{"battery", {"%"}},
                                                           {"voltage", {"V", "mV", "kV", "µV", "MV"}},
                                                           {"current", {"A", "mA"}},
                                                           {"power", {"W", "kW", "mW", "MW", "GW", "TW"}},
                                                           {"temperature", {"°C", "°F", "K"}},
                                                           {"energy", {"Wh", "kWh", "MWh"}}};
    // Kept apart from the sensor classes because the same word takes different rules: battery on a
    // sensor needs the unit %, on a binary sensor it has no unit.
    static const QSet<QString> binaryClasses = {"battery", "battery_charging", "connectivity", "plug",
                                                "power",   "problem",          "running",      "safety"};
    const QString deviceClass = c.value("device_class").toString();
    if (binary) {
        // The class is optional; only one that is given has to be known.
        if (!deviceClass.isEmpty() && !binaryClasses.contains(deviceClass))
            return QStringLiteral("binary sensor class %1 unknown").arg(deviceClass);
        if (c.value("payload_on").toString().isEmpty() || c.value("payload_off").toString().isEmpty())
            return QStringLiteral("payload_on/payload_off missing");
    } else {
        const QString unit = c.value("unit_of_measurement").toString();
        // Without a class any unit passes, even none, which leaves room for plain counters and
        // texts with a state class.
        if (!deviceClass.isEmpty()) {
            if (!sensorUnits.contains(deviceClass))
                return QStringLiteral("sensor class %1 unknown").arg(deviceClass);
            // A missing unit reads as empty text, which is in none of the lists, so naming a class
            // makes the unit required: voltage with mV passes, voltage alone or with A does not.
            if (!sensorUnits.value(deviceClass).contains(unit))
                return QStringLiteral("unit %1 does not go with class %2").arg(unit, deviceClass);
        }
        const QString stateClass = c.value("state_class").toString();
        // Required of every sensor, with or without a device class, because a missing value is not
        // in the list either.
        if (!QStringList{"measurement", "total", "total_increasing"}.contains(stateClass))
            return QStringLiteral("state_class %1 unknown").arg(stateClass);
    }

    const QJsonValue availability = c.value("availability");
    // Leaving availability out is fine. An explicit null is not undefined, so it goes on to the
    // list test and fails there.
    if (!availability.isUndefined()) {
        if (!availability.isArray() || availability.toArray().isEmpty())
            return QStringLiteral("availability is no list");
        for (const QJsonValue& a : availability.toArray())
            if (a.toObject().value("topic").toString().isEmpty())
                return QStringLiteral("availability without topic");
    }
    const QJsonObject device = c.value("device").toObject();
    const QJsonArray identifiers = device.value("identifiers").toArray();
    // A missing device block, or identifiers given as a single string, ends up as an empty array
    // and is refused here. Of several identifiers the first is looked at.
    if (identifiers.isEmpty() || !identifiers.first().isString())
        return QStringLiteral("device without identifiers");
    for (auto it = device.begin(); it != device.end(); ++it) {
        static const QSet<QString> deviceKeys = {
            "identifiers",      "connections", "name",          "manufacturer",   "model",
            "sw_version",       "hw_version",  "serial_number", "suggested_area", "via_device",
            "configuration_url"};
        // The device block has its own key list: model is accepted here but would be unknown at
        // the top level.
        if (!deviceKeys.contains(it.key())) return QStringLiteral("device key %1 unknown").arg(it.key());
    }
    // The empty text means that no check failed.
    return {};
}

}  // namespace HaDiscoverySchema
