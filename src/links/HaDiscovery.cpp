// SPDX-License-Identifier: MIT
#include "HaDiscovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace HaDiscovery {

namespace {

// Turns one table of entities into the MQTT messages that make Home Assistant create or delete a
// pack's entities. configs() and removals() both walk entities() and take each topic from
// configTopic(), so a removal lands on exactly the topic its config was announced on. That holds
// only if both get the same id. Neither cleans it: the caller passes it through topicSafeId()
// first.
QString nodeId(const QString& id) { return QStringLiteral("kestrelon_") + id; }

// A key the record may lack (no cells, no work-status reply yet, cycles not reported) renders as None,
// which Home Assistant shows as "unknown" instead of logging a template error or showing 0.
QString sensorTemplate(const char* key) {
    // One arg() call fills all three places: key "soc" gives "{{ value_json.soc if value_json.soc
    // is defined else None }}".
    return QStringLiteral("{{ value_json.%1 if value_json.%1 is defined else None }}")
        .arg(QLatin1String(key));
}

// The "is defined" test governs the whole parenthesised choice, so a missing flag stays unknown
// instead of reading as OFF. The two words must match payload_on and payload_off in configs().
QString binaryTemplate(const char* key) {
    return QStringLiteral("{{ ('ON' if value_json.%1 else 'OFF') if value_json.%1 is defined else None }}")
        .arg(QLatin1String(key));
}

}  // namespace

// The object id goes into both the topic and the unique id. After a change to one, removals() no
// longer reaches a config retained under the old topic.
const QList<Entity>& entities() {
    // Units are those Home Assistant accepts for each device class. SOH and cycles have no class of
    // their own there; a binary sensor takes neither unit nor state class.
    static const QList<Entity> list = {
        {"sensor", "soc", "SOC", "battery", "%", "soc"},
        {"sensor", "voltage", "总电压", "voltage", "V", "voltage"},
        {"sensor", "current", "电流", "current", "A", "current"},
        {"sensor", "power", "功率", "power", "W", "power"},
        {"sensor", "cell_max", "最高单体电压", "voltage", "V", "cellMax"},
        {"sensor", "cell_min", "最低单体电压", "voltage", "V", "cellMin"},
        {"sensor", "cell_diff", "单体压差", "voltage", "V", "cellDiff"},
        {"sensor", "temperature", "温度", "temperature", "°C", "temp"},
        {"sensor", "soh", "SOH", "", "%", "soh"},
        {"sensor", "cycles", "循环次数", "", "", "cycles"},
        {"binary_sensor", "charge_mos", "充电 MOS", "power", "", "chgMos"},
        {"binary_sensor", "discharge_mos", "放电 MOS", "power", "", "disMos"},
        {"binary_sensor", "balancing", "均衡", "running", "", "balancing"},
    };
    return list;
}

QString topicSafeId(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (const QChar c : raw) {
        const char16_t u = c.unicode();
        // Plain ASCII ranges, because QChar::isLetter() would also let Chinese characters through.
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                          u == '_' || u == '-';
        const QChar next = keep ? c : QLatin1Char('-');
        // Tests the character after replacement, so a '-' already in the input folds too: "(a) b/"
        // becomes "-a-b-" here and "a-b" once trimmed.
        if (next == QLatin1Char('-') && out.endsWith(QLatin1Char('-'))) continue;
        out.append(next);
    }
    while (out.startsWith(QLatin1Char('-'))) out.remove(0, 1);
    while (out.endsWith(QLatin1Char('-'))) out.chop(1);
    // A name such as "电池" shrinks to a single '-', which the trimming removes; the fallback keeps
    // the topic level from being empty.
    return out.isEmpty() ? QStringLiteral("unknown") : out;
}

QString configTopic(const Entity& entity, const QString& id) {
    return QStringLiteral("%1/%2/%3/%4/config")
        .arg(QLatin1String(kDiscoveryPrefix), QLatin1String(entity.component), nodeId(id),
             QLatin1String(entity.object));
}

QList<Message> configs(const Device& device, const QString& stateTopic, const QString& statusTopic) {
    QJsonObject deviceBlock;
    // Every config repeats this block with the same identifier, which is how Home Assistant groups
    // the entities under one device.
    deviceBlock.insert(QLatin1String("identifiers"), QJsonArray{nodeId(device.id)});
    deviceBlock.insert(QLatin1String("name"), device.name);
    deviceBlock.insert(QLatin1String("manufacturer"), QStringLiteral("Kestrelon"));
    if (!device.model.isEmpty()) deviceBlock.insert(QLatin1String("model"), device.model);
    if (!device.swVersion.isEmpty()) deviceBlock.insert(QLatin1String("sw_version"), device.swVersion);

    const QJsonArray availability{
        QJsonObject{{QLatin1String("topic"), statusTopic},
                    {QLatin1String("payload_available"), QStringLiteral("online")},
                    {QLatin1String("payload_not_available"), QStringLiteral("offline")}}};
    QList<Message> out;
    for (const Entity& e : entities()) {
        const bool binary = QLatin1String(e.component) == QLatin1String("binary_sensor");
        QJsonObject config;
        config.insert(QLatin1String("name"), QString::fromUtf8(e.name));
        // For id "pack1" and object "soc" this is "kestrelon_pack1_soc"; Home Assistant recognises
        // the entity by it even when the display name changes.
        config.insert(QLatin1String("unique_id"),
                      nodeId(device.id) + QLatin1Char('_') + QLatin1String(e.object));
        config.insert(QLatin1String("state_topic"), stateTopic);
        config.insert(QLatin1String("value_template"),
                      binary ? binaryTemplate(e.key) : sensorTemplate(e.key));
        // Looks at the first character, so an empty literal leaves the field out; the table must
        // hold "" and not a null pointer.
        if (*e.deviceClass) config.insert(QLatin1String("device_class"), QLatin1String(e.deviceClass));
        if (binary) {
            config.insert(QLatin1String("payload_on"), QStringLiteral("ON"));
            config.insert(QLatin1String("payload_off"), QStringLiteral("OFF"));
        } else {
            if (*e.unit) config.insert(QLatin1String("unit_of_measurement"), QString::fromUtf8(e.unit));
            // Lets Home Assistant keep long-term statistics for the value.
            config.insert(QLatin1String("state_class"), QStringLiteral("measurement"));
        }
        config.insert(QLatin1String("availability"), availability);
        config.insert(QLatin1String("device"), deviceBlock);
        out.append({configTopic(e, device.id), QJsonDocument(config).toJson(QJsonDocument::Compact)});
    }
    return out;
}

QList<Message> removals(const QString& id) {
    QList<Message> out;
    // Topics depend only on the table and the id, so a pack can be removed without its name or
    // model.
    for (const Entity& e : entities()) out.append({configTopic(e, id), QByteArray()});
    return out;
}

}  // namespace HaDiscovery
