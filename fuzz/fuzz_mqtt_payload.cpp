// SPDX-License-Identifier: MIT
// The MQTT telemetry payload reader on arbitrary bytes. Besides memory errors it checks the record
// against the payload read independently (each field by its JSON type, "capAh" before "capMah", at most
// 32 cells, the reported flags exactly when their keys are present, a non-object giving an all-zero
// record), and that the record written back as a payload, and as the gateway's payload, reads back to
// itself.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <cstdint>

#include <QLatin1String>

#include "FuzzCheck.h"
#include "MqttPayload.h"
#include "bmsframe.h"

namespace {

using Fuzz::check;

bool sameRecord(const BmsFrame::Live& a, const BmsFrame::Live& b) {
    return a.soc == b.soc && a.soh == b.soh && a.current == b.current && a.voltage == b.voltage &&
           a.power == b.power && a.temp == b.temp && a.tempMax == b.tempMax && a.mode == b.mode &&
           a.cycles == b.cycles && a.cyclesReported == b.cyclesReported && a.capAh == b.capAh &&
           a.alarm == b.alarm && a.alarmReported == b.alarmReported && a.cells == b.cells;
}

double numberOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : 0.0;
}

// The whole number a JSON value holds, when it holds one within [lo, hi] that a double shows exactly.
bool wholeIn(const QJsonValue& v, double lo, double hi, double* out) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    if (std::trunc(d) != d || d < lo || d > hi) return false;
    *out = d;
    return true;
}

// `alarmJudged` is false when the alarm's whole number lies beyond what a double shows exactly.
BmsFrame::Live expectedFrom(const QByteArray& payload, bool* isObject, bool* alarmJudged) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    *isObject = error.error == QJsonParseError::NoError && doc.isObject();
    const QJsonObject o = *isObject ? doc.object() : QJsonObject();
    BmsFrame::Live lv;
    lv.soc = numberOf(o, "soc");
    lv.soh = numberOf(o, "soh");
    lv.current = numberOf(o, "current");
    lv.voltage = numberOf(o, "voltage");
    lv.temp = numberOf(o, "temp");
    lv.tempMax = numberOf(o, "tempMax");
    const QJsonValue mode = o.value(QLatin1String("mode"));
    if (mode == QJsonValue(QLatin1String("chg"))) lv.mode = 1;
    if (mode == QJsonValue(QLatin1String("dis"))) lv.mode = 2;
    lv.cyclesReported = o.contains(QLatin1String("cycles"));
    double whole = 0;
    if (wholeIn(o.value(QLatin1String("cycles")), -2147483648.0, 2147483647.0, &whole))
        lv.cycles = int(whole);
    if (o.contains(QLatin1String("capAh")))
        lv.capAh = numberOf(o, "capAh");
    else if (o.contains(QLatin1String("capMah")))
        lv.capAh = numberOf(o, "capMah") / 1000.0;
    lv.alarmReported = o.contains(QLatin1String("alarm"));
    const QJsonValue alarm = o.value(QLatin1String("alarm"));
    constexpr double kExact = 9007199254740991.0;  // 2^53 - 1
    if (wholeIn(alarm, -kExact, kExact, &whole)) lv.alarm = quint16(quint64(qint64(whole)) & 0xFFFFu);
    *alarmJudged = !alarm.isDouble() || std::fabs(alarm.toDouble()) <= kExact;
    const QJsonArray cells = o.value(QLatin1String("cells")).toArray();
    for (qsizetype i = 0; i < cells.size() && i < BmsFrame::kMaxCells; ++i)
        lv.cells.append(cells.at(i).isDouble() ? cells.at(i).toDouble() : 0.0);
    return lv;
}

QByteArray payloadOf(const BmsFrame::Live& lv) {
    QJsonObject o{{QLatin1String("soc"), lv.soc},         {QLatin1String("soh"), lv.soh},
                  {QLatin1String("current"), lv.current}, {QLatin1String("voltage"), lv.voltage},
                  {QLatin1String("temp"), lv.temp},       {QLatin1String("tempMax"), lv.tempMax},
                  {QLatin1String("capAh"), lv.capAh}};
    o.insert(QLatin1String("mode"), lv.mode == 1   ? QLatin1String("chg")
                                    : lv.mode == 2 ? QLatin1String("dis")
                                                   : QLatin1String("idle"));
    if (lv.cyclesReported) o.insert(QLatin1String("cycles"), lv.cycles);
    if (lv.alarmReported) o.insert(QLatin1String("alarm"), int(lv.alarm));
    QJsonArray cells;
    for (const double c : lv.cells) cells.append(c);
    o.insert(QLatin1String("cells"), cells);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const QByteArray payload(reinterpret_cast<const char*>(data), qsizetype(size));
    bool ok = false;
    const BmsFrame::Live lv = mqttPayloadToLive(payload, &ok);

    check(lv.cells.size() <= BmsFrame::kMaxCells, "at most 32 cells");
    check(lv.mode >= 0 && lv.mode <= 2, "mode is idle, charging or discharging");
    check(lv.power == 0, "power is never read from the payload");
    bool isObject = false;
    bool alarmJudged = true;
    BmsFrame::Live expected = expectedFrom(payload, &isObject, &alarmJudged);
    if (!alarmJudged) expected.alarm = lv.alarm;
    check(ok == isObject, "ok tells whether the payload was a JSON object");
    if (!ok) check(lv.soh == 0 && !lv.cyclesReported && lv.cells.isEmpty(), "a non-object reads as all zero");
    check(sameRecord(lv, expected), "each field as its JSON value says");

    BmsFrame::Live again = mqttPayloadToLive(payloadOf(lv), &ok);
    check(ok, "a written record is a JSON object");
    check(sameRecord(again, lv), "a record written as a payload reads back to itself");

    // The gateway's own payload of the record reads back to it too, with or without a work status.
    BmsFrame::WorkStatus work;
    work.mosBits = quint8(size);
    BmsFrame::Live viaGateway =
        mqttPayloadToLive(liveToMqttPayload(lv, size % 2 ? std::optional(work) : std::nullopt), &ok);
    check(ok, "the gateway's payload is a JSON object");
    // Power is the gateway's figure for dashboards, never read back; NaN and infinities do not survive
    // JSON, so only finite records are compared.
    viaGateway.power = lv.power;
    bool finite = std::isfinite(lv.soc) && std::isfinite(lv.soh) && std::isfinite(lv.current) &&
                  std::isfinite(lv.voltage) && std::isfinite(lv.temp) && std::isfinite(lv.tempMax) &&
                  std::isfinite(lv.capAh);
    for (const double c : lv.cells) finite = finite && std::isfinite(c);
    // A capacity of 0 or below means "not supplied" and is left out.
    BmsFrame::Live expectedBack = lv;
    if (expectedBack.capAh <= 0) expectedBack.capAh = 0;
    if (finite) check(sameRecord(viaGateway, expectedBack), "the gateway's payload reads back to the record");
    return 0;
}
