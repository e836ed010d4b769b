// SPDX-License-Identifier: MIT
#include "MqttPayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <QLatin1String>

namespace {

double number(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : 0.0;
}

}  // namespace

BmsFrame::Live mqttPayloadToLive(const QByteArray& json, bool* ok) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    const bool isObject = error.error == QJsonParseError::NoError && document.isObject();
    if (ok) *ok = isObject;
    const QJsonObject object = isObject ? document.object() : QJsonObject();

    BmsFrame::Live live;
    live.soc = number(object, QLatin1String("soc"));
    live.soh = number(object, QLatin1String("soh"));
    live.current = number(object, QLatin1String("current"));
    live.voltage = number(object, QLatin1String("voltage"));
    live.temp = number(object, QLatin1String("temp"));
    live.tempMax = number(object, QLatin1String("tempMax"));

    const QJsonValue mode = object.value(QLatin1String("mode"));
    if (mode.isString()) {
        const QString text = mode.toString();
        if (text == QLatin1String("chg")) live.mode = 1;
        if (text == QLatin1String("dis")) live.mode = 2;
    }

    if (object.contains(QLatin1String("cycles"))) {
        // toInt() yields the fallback for a fraction, a non-number or a value outside int.
        live.cycles = object.value(QLatin1String("cycles")).toInt(0);
        live.cyclesReported = true;
    }

    if (object.contains(QLatin1String("capAh"))) {
        live.capAh = number(object, QLatin1String("capAh"));
    } else if (object.contains(QLatin1String("capMah"))) {
        live.capAh = number(object, QLatin1String("capMah")) / 1000.0;
    }

    if (object.contains(QLatin1String("alarm"))) {
        // A 64-bit read first, so that a gateway sending a wider word still gives its low 16 bits.
        live.alarm = quint16(quint64(object.value(QLatin1String("alarm")).toInteger(0)) & 0xFFFFu);
        live.alarmReported = true;
    }

    const QJsonValue cells = object.value(QLatin1String("cells"));
    if (cells.isArray()) {
        const QJsonArray array = cells.toArray();
        const qsizetype count = qMin<qsizetype>(array.size(), BmsFrame::kMaxCells);
        live.cells.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const QJsonValue cell = array.at(i);
            live.cells.append(cell.isDouble() ? cell.toDouble() : 0.0);
        }
    }
    return live;
}
