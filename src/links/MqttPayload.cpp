// SPDX-License-Identifier: MIT
#include "MqttPayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <QLatin1String>

namespace {

// Translates between a gateway's JSON text and a live record, one function for each direction.
// Reading parses the text once, then takes each key on its own, so one bad value does not spoil
// the others; number() supplies the fallback for plain numeric fields. Writing inserts the
// record's fields, derives power and the cell extremes, and adds the switch states when a work
// status is given. Nothing is kept between calls.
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
    // An empty object stands in for a failed parse, so the lookups below run unchanged and find
    // nothing.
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
        // The comparison is case-sensitive: "CHG" or "idle" matches neither test and leaves the
        // mode as the record was created.
        if (text == QLatin1String("chg")) live.mode = 1;
        if (text == QLatin1String("dis")) live.mode = 2;
    }

    if (object.contains(QLatin1String("cycles"))) {
        // toInt() yields the fallback for a fraction, a non-number or a value outside int.
        live.cycles = object.value(QLatin1String("cycles")).toInt(0);
        live.cyclesReported = true;
    }

    // Presence decides, not validity: a "capAh" holding text gives 0 even beside a usable
    // "capMah". With "capMah" alone, 5000 becomes 5.0.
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
        // The cap comes before reserve(), so the sender's array length cannot set how much memory
        // is taken.
        const qsizetype count = qMin<qsizetype>(array.size(), BmsFrame::kMaxCells);
        live.cells.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const QJsonValue cell = array.at(i);
            // A non-number still fills its slot, which keeps later cells at their own index: [3.3,
            // null, 3.2] gives 3.3, 0, 3.2.
            live.cells.append(cell.isDouble() ? cell.toDouble() : 0.0);
        }
    }
    return live;
}

QByteArray liveToMqttPayload(const BmsFrame::Live& live, const std::optional<BmsFrame::WorkStatus>& work) {
    QJsonObject o;
    o.insert(QLatin1String("soc"), live.soc);
    o.insert(QLatin1String("soh"), live.soh);
    o.insert(QLatin1String("current"), live.current);
    o.insert(QLatin1String("voltage"), live.voltage);
    // A power of zero or below counts as not supplied. The product keeps the sign of the current:
    // 50 V at -10 A gives -500 W.
    o.insert(QLatin1String("power"), live.power > 0 ? live.power : live.voltage * live.current);
    o.insert(QLatin1String("temp"), live.temp);
    o.insert(QLatin1String("tempMax"), live.tempMax);
    o.insert(QLatin1String("mode"), live.mode == 1   ? QLatin1String("chg")
                                    : live.mode == 2 ? QLatin1String("dis")
                                                     : QLatin1String("idle"));
    if (live.cyclesReported) o.insert(QLatin1String("cycles"), live.cycles);
    if (live.alarmReported) o.insert(QLatin1String("alarm"), int(live.alarm));
    if (live.capAh > 0) o.insert(QLatin1String("capAh"), live.capAh);

    QJsonArray cells;
    double lo = 0;
    double hi = 0;
    int counted = 0;
    for (const double v : live.cells) {
        // Appended before the test, so cells.size() - 1 is this cell's index, and counted equals
        // it only while no earlier cell was skipped. With 3.31, 3.28, 0, 3.40 all four are sent,
        // but counted stops at 2, giving a maximum of 3.31 and a minimum of 3.28.
        cells.append(v);
        // The window counts cells up to the first that reads 0 V: an unused channel is no cell.
        if (counted == cells.size() - 1 && v > 0) {
            lo = counted == 0 ? v : qMin(lo, v);
            hi = counted == 0 ? v : qMax(hi, v);
            ++counted;
        }
    }
    o.insert(QLatin1String("cells"), cells);
    // Without a counted cell the three keys are left out, since lo and hi then hold only their
    // starting zeros.
    if (counted > 0) {
        o.insert(QLatin1String("cellMax"), hi);
        o.insert(QLatin1String("cellMin"), lo);
        o.insert(QLatin1String("cellDiff"), BmsFrame::roundTo(hi - lo, 3));
    }
    if (work) {
        // Bit 0 is the charge switch and bit 1 the discharge switch: 0x01 gives chgMos true and
        // disMos false.
        o.insert(QLatin1String("chgMos"), (work->mosBits & 0x01) != 0);
        o.insert(QLatin1String("disMos"), (work->mosBits & 0x02) != 0);
        // Either a cell being bled or the work byte's balancing bit, as the window reads it.
        o.insert(QLatin1String("balancing"), work->balanceMask != 0 || (work->workByte & 0x04) != 0);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
