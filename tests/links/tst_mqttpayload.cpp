// SPDX-License-Identifier: MIT
// The gateway's JSON telemetry turned into live records: every field rule as one table row.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "MqttPayload.h"

// Checks the conversion between JSON telemetry and BmsFrame::Live in both directions. A table
// feeds single payloads to mqttPayloadToLive and compares the whole record, so a field that should
// have stayed at its default is noticed too. Records then go through liveToMqttPayload and back,
// and the values that the reader does not take over are checked on the JSON object itself. Wrong
// field types do not fail a payload; ok turns false when the payload is no JSON object.
class TestMqttPayload : public QObject {
    Q_OBJECT

private slots:
    // Values are streamed in the order of the columns, and numbers in the order that fieldRules
    // indexes them. Mode is 0 for idle or unknown, 1 for "chg" and 2 for "dis". The two reported
    // flags tell a field that was sent from one that was absent, since both can read 0.
    void fieldRules_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        // soc, soh, current, voltage, temp, tempMax, capAh
        QTest::addColumn<QList<double>>("numbers");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("cycles");
        QTest::addColumn<bool>("cyclesReported");
        QTest::addColumn<int>("alarm");
        QTest::addColumn<bool>("alarmReported");
        QTest::addColumn<QList<double>>("cells");

        using N = QList<double>;
        // capMah is converted to ampere-hours, 4500 to 4.5. No alarm key was sent, so alarm is 0
        // and not reported.
        QTest::newRow("gateway example")
            << QByteArray(R"({"soc":87.5,"soh":98,"current":-12.3,"voltage":52.1,"temp":28,"tempMax":31,)"
                          R"("mode":"dis","cycles":120,"capMah":4500,"cells":[3.26,3.27]})")
            << true << N{87.5, 98, -12.3, 52.1, 28, 31, 4.5} << 2 << 120 << true << 0 << false
            << N{3.26, 3.27};
        QTest::newRow("capAh wins over capMah")
            << QByteArray(R"({"capAh":80,"capMah":4500})") << true << N{0, 0, 0, 0, 0, 0, 80} << 0 << 0
            << false << 0 << false << N{};
        // The presence of capAh decides, not its type: the string reads as 0, and capMah is not
        // used as a fallback, which would have given 4.5.
        QTest::newRow("capAh present but not a number")
            << QByteArray(R"({"capAh":"80","capMah":4500})") << true << N{0, 0, 0, 0, 0, 0, 0} << 0 << 0
            << false << 0 << false << N{};
        QTest::newRow("mode chg") << QByteArray(R"({"mode":"chg"})") << true << N{0, 0, 0, 0, 0, 0, 0} << 1
                                  << 0 << false << 0 << false << N{};
        QTest::newRow("mode CHG is case-sensitive")
            << QByteArray(R"({"mode":"CHG"})") << true << N{0, 0, 0, 0, 0, 0, 0} << 0 << 0 << false << 0
            << false << N{};
        QTest::newRow("mode idle") << QByteArray(R"({"mode":"idle"})") << true << N{0, 0, 0, 0, 0, 0, 0} << 0
                                   << 0 << false << 0 << false << N{};
        QTest::newRow("mode as a number") << QByteArray(R"({"mode":1})") << true << N{0, 0, 0, 0, 0, 0, 0}
                                          << 0 << 0 << false << 0 << false << N{};
        // A count that is no whole number reads 0 and is not rounded, yet it still counts as
        // reported because the key is there.
        QTest::newRow("cycles with a fraction")
            << QByteArray(R"({"cycles":12.5})") << true << N{0, 0, 0, 0, 0, 0, 0} << 0 << 0 << true << 0
            << false << N{};
        // What matters is the value and not the spelling, so 12.0 is accepted as the whole number
        // 12.
        QTest::newRow("cycles written as 12.0")
            << QByteArray(R"({"cycles":12.0})") << true << N{0, 0, 0, 0, 0, 0, 0} << 0 << 12 << true << 0
            << false << N{};
        QTest::newRow("cycles as a string") << QByteArray(R"({"cycles":"120"})") << true
                                            << N{0, 0, 0, 0, 0, 0, 0} << 0 << 0 << true << 0 << false << N{};
        // 65537 is 0x10001, so the low 16 bits leave 1.
        QTest::newRow("alarm keeps its low 16 bits")
            << QByteArray(R"({"alarm":65537})") << true << N{0, 0, 0, 0, 0, 0, 0} << 0 << 0 << false << 1
            << true << N{};
        QTest::newRow("alarm with a fraction")
            << QByteArray(R"({"alarm":1.5})") << true << N{0, 0, 0, 0, 0, 0, 0} << 0 << 0 << false << 0
            << true << N{};
        // The top bit of the 16 must survive as a plain bit: 32769 stays 0x8001 and does not
        // become negative.
        QTest::newRow("alarm 0x8001") << QByteArray(R"({"alarm":32769})") << true << N{0, 0, 0, 0, 0, 0, 0}
                                      << 0 << 0 << false << 0x8001 << true << N{};
        QTest::newRow("number as a string reads 0")
            << QByteArray(R"({"soc":"87","voltage":"52.1"})") << true << N{0, 0, 0, 0, 0, 0, 0} << 0 << 0
            << false << 0 << false << N{};
        QTest::newRow("no soh reads 0") << QByteArray(R"({"soc":50})") << true << N{50, 0, 0, 0, 0, 0, 0} << 0
                                        << 0 << false << 0 << false << N{};
        QTest::newRow("not JSON") << QByteArray("soc=87") << false << N{0, 0, 0, 0, 0, 0, 0} << 0 << 0
                                  << false << 0 << false << N{};
        QTest::newRow("empty payload")
            << QByteArray() << false << N{0, 0, 0, 0, 0, 0, 0} << 0 << 0 << false << 0 << false << N{};
        QTest::newRow("top level is an array")
            << QByteArray(R"([{"soc":50}])") << false << N{0, 0, 0, 0, 0, 0, 0} << 0 << 0 << false << 0
            << false << N{};
        // Entries that are no numbers become 0 and keep their place; dropping them would move 3.4
        // from the fifth cell to the second.
        QTest::newRow("cells with non-numbers")
            << QByteArray(R"({"cells":[3.3,"3.31",null,true,3.4]})") << true << N{0, 0, 0, 0, 0, 0, 0} << 0
            << 0 << false << 0 << false << N{3.3, 0, 0, 0, 3.4};
        QTest::newRow("cells not an array") << QByteArray(R"({"cells":3.3})") << true
                                            << N{0, 0, 0, 0, 0, 0, 0} << 0 << 0 << false << 0 << false << N{};
        QByteArray forty = "{\"cells\":[";
        N firstThirtyTwo;
        for (int i = 0; i < 40; ++i) {
            // The comma goes in front of every element but the first, which keeps the array valid
            // JSON.
            forty += (i ? "," : "") + QByteArray::number(3.0 + i / 1000.0);
            if (i < 32) firstThirtyTwo.append(3.0 + i / 1000.0);
        }
        forty += "]}";
        // Of 40 cells, 3.000 to 3.039, the first 32 are kept, ending at 3.031. The surplus does
        // not make the payload invalid.
        QTest::newRow("more than 32 cells")
            << forty << true << N{0, 0, 0, 0, 0, 0, 0} << 0 << 0 << false << 0 << false << firstThirtyTwo;
        // The record's power stays 0: neither the 500 that was sent nor the product 2 * 50 is put
        // there.
        QTest::newRow("power is never read")
            << QByteArray(R"({"power":500,"current":2,"voltage":50})") << true << N{0, 0, 2, 50, 0, 0, 0} << 0
            << 0 << false << 0 << false << N{};
    }
    void fieldRules() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QList<double>, numbers);
        QFETCH(int, mode);
        QFETCH(int, cycles);
        QFETCH(bool, cyclesReported);
        QFETCH(int, alarm);
        QFETCH(bool, alarmReported);
        QFETCH(QList<double>, cells);

        // Starts with the opposite of the expected value, so the test fails if the function leaves
        // the flag unwritten.
        bool parsed = !ok;
        const BmsFrame::Live live = mqttPayloadToLive(json, &parsed);
        QCOMPARE(parsed, ok);
        QCOMPARE(live.soc, numbers[0]);
        QCOMPARE(live.soh, numbers[1]);
        QCOMPARE(live.current, numbers[2]);
        QCOMPARE(live.voltage, numbers[3]);
        QCOMPARE(live.temp, numbers[4]);
        QCOMPARE(live.tempMax, numbers[5]);
        QCOMPARE(live.capAh, numbers[6]);
        // Holds for each row, which is why power has no column of its own.
        QCOMPARE(live.power, 0.0);
        QCOMPARE(live.mode, mode);
        QCOMPARE(live.cycles, cycles);
        QCOMPARE(live.cyclesReported, cyclesReported);
        QCOMPARE(int(live.alarm), alarm);
        QCOMPARE(live.alarmReported, alarmReported);
        QCOMPARE(live.cells, cells);
    }

    // What the gateway publishes reads back to the record it was made from, so a monitor on the broker
    // shows what the gateway's own monitor shows.
    void gatewayPayloadRoundTrip_data() {
        QTest::addColumn<int>("variant");
        QTest::newRow("full serial record") << 0;
        QTest::newRow("nothing optional reported") << 1;
        QTest::newRow("discharging, odd numbers, unused channels") << 2;
    }
    // The base record charges in mode 1 with a negative current, so the mode has to travel as its
    // own field and cannot be worked out from the sign of the current. Variant 1 leaves the
    // optional fields at their defaults, and these must come back as not reported. Power is not
    // compared, because the reader does not take it over.
    void gatewayPayloadRoundTrip() {
        QFETCH(int, variant);
        BmsFrame::Live in;
        in.soc = 76.5;
        in.soh = 98;
        in.current = -12.34;
        in.voltage = 53.21;
        in.temp = 24.7;
        in.tempMax = 27.1;
        in.mode = 1;
        in.cells = {3.312, 3.325, 3.301, 3.318};
        if (variant == 0) {
            in.cycles = 321;
            in.cyclesReported = true;
            in.alarm = 0x8421;
            in.alarmReported = true;
            in.capAh = 280.5;
        }
        if (variant == 2) {
            in.mode = 2;
            in.current = 0.1 + 0.2;  // no short decimal form
            // The 0.0 stands for an unused channel and must stay in the list, or 3.4 would come
            // back as the second cell.
            in.cells = {3.3, 0.0, 3.4};
            // A health of 0 must come back as 0; an absent soh reads the same.
            in.soh = 0;
        }
        const QByteArray json = liveToMqttPayload(in);
        bool ok = false;
        const BmsFrame::Live out = mqttPayloadToLive(json, &ok);
        QVERIFY(ok);
        QCOMPARE(out.soc, in.soc);
        QCOMPARE(out.soh, in.soh);
        QCOMPARE(out.current, in.current);
        QCOMPARE(out.voltage, in.voltage);
        QCOMPARE(out.temp, in.temp);
        QCOMPARE(out.tempMax, in.tempMax);
        QCOMPARE(out.mode, in.mode);
        QCOMPARE(out.cycles, in.cycles);
        QCOMPARE(out.cyclesReported, in.cyclesReported);
        QCOMPARE(out.alarm, in.alarm);
        QCOMPARE(out.alarmReported, in.alarmReported);
        QCOMPARE(out.capAh, in.capAh);
        QCOMPARE(out.cells, in.cells);
    }

    // Covers values worked out for the payload that a round trip cannot show. Cell figures stop at
    // the first zero voltage, so 3.9 behind it is not the maximum and 0.0 is not the minimum.
    void gatewayPayloadExtras() {
        BmsFrame::Live in;
        in.voltage = 50;
        in.current = -2;
        in.cells = {3.30, 3.35, 3.28, 0.0, 3.9};  // the cell after the unused channel is no cell
        BmsFrame::WorkStatus work;
        // Bit 1 alone gives disMos true and chgMos false.
        work.mosBits = 0x02;
        work.balanceMask = 0;
        // With the balance mask at 0, this bit by itself must be enough to report balancing.
        work.workByte = 0x04;
        const QJsonObject o = QJsonDocument::fromJson(liveToMqttPayload(in, work)).object();
        // Voltage times current with its sign: 50 * -2.
        QCOMPARE(o.value("power").toDouble(), -100.0);
        QCOMPARE(o.value("cellMax").toDouble(), 3.35);
        QCOMPARE(o.value("cellMin").toDouble(), 3.28);
        // 3.35 - 3.28 is not exactly 0.07 in binary; QCOMPARE allows doubles a small relative
        // difference.
        QCOMPARE(o.value("cellDiff").toDouble(), 0.07);
        // The mode was left at its default, so a current of -2 does not turn it into "dis".
        QCOMPARE(o.value("mode").toString(), QStringLiteral("idle"));
        // The default passed to toBool is the opposite of the expected value here and below, so an
        // absent key fails the check.
        QCOMPARE(o.value("chgMos").toBool(true), false);
        QCOMPARE(o.value("disMos").toBool(false), true);
        QCOMPARE(o.value("balancing").toBool(false), true);
        // Fields that were not reported are left out instead of being sent as 0, which a reader
        // would take for a real value.
        QVERIFY(!o.contains("cycles") && !o.contains("alarm") && !o.contains("capAh"));
        // Without a work-status reply no MOSFET state is claimed, and without cells no cell figures.
        in.cells.clear();
        const QJsonObject bare = QJsonDocument::fromJson(liveToMqttPayload(in)).object();
        QVERIFY(!bare.contains("chgMos") && !bare.contains("balancing") && !bare.contains("cellMax"));
    }

    // Calls the reader with the payload alone, as a caller does that has no use for the parse
    // result.
    void okIsOptional() {
        // Without `ok` the same record comes back.
        const BmsFrame::Live live = mqttPayloadToLive(R"({"soc":12})");
        QCOMPARE(live.soc, 12.0);
    }
};

// The conversion needs no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestMqttPayload)
#include "tst_mqttpayload.moc"
