// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Home Assistant's MQTT discovery for one pack: which entities a gateway announces, under which topics,
// and with which configuration. Plain functions on data, so every config can be checked without a
// broker; MqttGateway publishes them.
namespace HaDiscovery {

// Where Home Assistant announces itself ("online" after a start): the configs are published again then.
inline constexpr char kBirthTopic[] = "homeassistant/status";
inline constexpr char kBirthOnline[] = "online";
inline constexpr char kDiscoveryPrefix[] = "homeassistant";

// What the `device` block of every config says.
struct Device {
    QString id;    // topic-safe stable id (topicSafeId), also the device identifier
    QString name;  // shown as the device's name
    QString model;
    QString swVersion;  // empty: left out
};

struct Message {
    QString topic;
    QByteArray payload;  // empty: removes a retained config
};

// One announced value: component ("sensor", "binary_sensor"), object id, name, device class and unit
// (empty: none) and the key of the gateway's JSON it is read from.
struct Entity {
    const char* component;
    const char* object;
    const char* name;
    const char* deviceClass;
    const char* unit;
    const char* key;
};
[[nodiscard]] const QList<Entity>& entities();

// `raw` with every character other than ASCII letters, digits, '-' and '_' replaced by '-', runs of
// '-' folded and '-' trimmed from both ends; "unknown" when nothing is left. Safe in a topic level, in a
// discovery node id and in a unique id.
[[nodiscard]] QString topicSafeId(const QString& raw);

// homeassistant/<component>/kestrelon_<id>/<object>/config
[[nodiscard]] QString configTopic(const Entity& entity, const QString& id);

// The retained config of every entity, reading `stateTopic` and available while `statusTopic` says
// "online".
[[nodiscard]] QList<Message> configs(const Device& device, const QString& stateTopic,
                                     const QString& statusTopic);
// The same topics with empty payloads: a retained empty message deletes the entity.
[[nodiscard]] QList<Message> removals(const QString& id);

}  // namespace HaDiscovery
