// SPDX-License-Identifier: MIT
#include <QTest>

#include "bmsframe.h"

using namespace BmsFrame;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Cells are big-endian millivolts, two bytes each: 3300 becomes 0C E4. Each cell is 1 mV above the
// one before, so a decoder that skips or shifts a cell gives a visibly different value.
QByteArray cellBytes(int count, int firstMv = 3300) {
    QByteArray b;
    for (int i = 0; i < count; ++i) {
        const int mv = firstMv + i;
        b += char(mv >> 8);
        b += char(mv & 0xFF);
    }
    return b;
}

// QCOMPARE on doubles is fuzzy; decoded values must be the exact doubles of their decimal text.
#define COMPARE_EXACT(actual, expected)                                                             \
    QVERIFY2(double(actual) == double(expected), qPrintable(QStringLiteral("%1 is %2, expected %3") \
                                                                .arg(QLatin1String(#actual))        \
                                                                .arg(double(actual), 0, 'g', 17)    \
                                                                .arg(double(expected), 0, 'g', 17)))

// SOC 76.4 %, SOH 100.0 %, -20.0 A, 53.00 V, highest 30.0 °C, 25.0 °C, discharging.
const QByteArray kFullHead = hex("02 FC 03 E8 FF 38 14 B4 01 2C 00 FA 02");
// SOC 99.5 %, SOH 98 %, -1.5 A, 51.20 V, highest -10.0 °C, 24.6 °C.
const QByteArray kCompactHead = hex("C7 62 FF F1 14 00 FF 9C 00 F6");

// The first eight registers hold voltage, current, SOC, SOH, highest temperature, temperature,
// cycles and cell count; 8 to 15 stay 0. From 16 on, a register holds 3300 plus its own index, so
// a cell value reveals which register it was read from. A count below 8 gives a shortened head.
QList<quint16> registers(int count) {
    QList<quint16> r(count, 0);
    const quint16 head[] = {5120, 0xFFF6, 764, 990, 312, 0xFF9C, 123, 16};
    for (int i = 0; i < qMin(count, 8); ++i) r[i] = head[i];
    for (int i = 16; i < count; ++i) r[i] = quint16(3300 + i);
    return r;
}

}  // namespace

// Three decoders fill the same Live record: two take a frame made by build, the third takes bare
// register words. They treat unusable input differently. A refused frame leaves the default record
// with SOH 100, whereas a compact payload or register block that is too short gives zeros, SOH
// included. The tests pin that difference.
class TstDecoders : public QObject {
    Q_OBJECT

private slots:
    void rounding_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("expected");
        // The nearest double to 55.55 lies slightly below it, so rounding its exact binary value
        // would give 55.5. The expected 55.6 follows the decimal text, as scaling by 10 to 555.5
        // before rounding does.
        QTest::newRow("55.55 to one decimal") << 55.55 << 1 << 55.6;
        // -2.25 is an exact double and therefore a true tie; rounding half to even would give -2.2
        // here, and 2 for the 2.5 row below.
        QTest::newRow("-2.25 away from zero") << -2.25 << 1 << -2.3;
        QTest::newRow("half up") << 2.5 << 0 << 3.0;
        QTest::newRow("negative half") << -2.5 << 0 << -3.0;
        QTest::newRow("514.048 to watts") << 514.048 << 0 << 514.0;
        // Rounding must happen in one go: passing through four decimals first would make 3.3015
        // and then 3.302.
        QTest::newRow("three decimals") << 3.3014999 << 3 << 3.301;
        QTest::newRow("zero") << 0.0 << 2 << 0.0;
    }
    void rounding() {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, expected);
        COMPARE_EXACT(roundTo(value, decimals), expected);
    }

    void fullLayoutValues() {
        // The 13-byte head is followed by the cell count 04 and the two alarm bytes 00 11, so
        // cells start at payload byte 16. Values are big-endian with one decimal, voltage with
        // two: 02 FC is 764, read as 76.4, and FF 38 is -200 in two's complement, read as -20.0.
        const Live lv = parseLive(build(0x01, kFullHead + hex("04 00 11") + cellBytes(4, 3301)));
        COMPARE_EXACT(lv.soc, 76.4);
        COMPARE_EXACT(lv.soh, 100.0);
        COMPARE_EXACT(lv.current, -20.0);
        COMPARE_EXACT(lv.voltage, 53.0);
        COMPARE_EXACT(lv.tempMax, 30.0);
        COMPARE_EXACT(lv.temp, 25.0);
        QCOMPARE(lv.mode, 2);
        QCOMPARE(lv.alarm, quint16(0x0011));
        QVERIFY(lv.alarmReported);
        QCOMPARE(lv.cells.size(), 4);
        COMPARE_EXACT(lv.cells[0], 3.301);
        COMPARE_EXACT(lv.cells[3], 3.304);
        // What the layout does not carry keeps its default.
        QVERIFY(!lv.cyclesReported);
        COMPARE_EXACT(lv.power, 0.0);
        COMPARE_EXACT(lv.capAh, 0.0);
    }

    void fullLayoutCellCount_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("cells");
        QTest::addColumn<bool>("alarmReported");
        // 13 head bytes, the count and two alarm bytes make 16, the shortest payload accepted. The
        // alarm is reported although the announced four cells are absent.
        QTest::newRow("16-byte payload, n 4: no room for cells")
            << build(0x01, kFullHead + hex("04 00 00")) << 0 << true;
        // 28 hex is 40, and all 40 cells are present, so only the upper limit of 32 can shorten
        // the list.
        QTest::newRow("n 40 with 80 bytes of cells reads 32")
            << build(0x01, kFullHead + hex("28 00 00") + cellBytes(40)) << 32 << true;
        QTest::newRow("n 2 with room for 4 reads 2")
            << build(0x01, kFullHead + hex("02 00 00") + cellBytes(4)) << 2 << true;
        // The count says 8 but 7 bytes follow: three whole cells, and a lone high byte that is
        // dropped.
        QTest::newRow("odd byte left over is not a cell")
            << build(0x01, kFullHead + hex("08 00 00") + cellBytes(3) + hex("0C")) << 3 << true;
        // One byte short, the alarm field is incomplete and nothing is decoded, not even the SOC
        // that did arrive.
        QTest::newRow("payload of 15 bytes gives the default record")
            << build(0x01, kFullHead + hex("04 00")) << 0 << false;
        QTest::newRow("wrong command")
            << build(0x02, kFullHead + hex("04 00 00") + cellBytes(4)) << 0 << false;
        QTest::newRow("4-byte frame") << hex("AA 55 01 01") << 0 << false;
        // A frame cut short before its CRC must never be read past its end.
        QTest::newRow("truncated frame")
            << build(0x01, kFullHead + hex("08 00 00") + cellBytes(8)).left(30) << 4 << true;
    }
    void fullLayoutCellCount() {
        QFETCH(QByteArray, frame);
        QFETCH(int, cells);
        QFETCH(bool, alarmReported);
        const Live lv = parseLive(frame);
        QCOMPARE(lv.cells.size(), cells);
        QCOMPARE(lv.alarmReported, alarmReported);
        // A false alarmReported marks the refused rows in this table, and SOH 100 with SOC 0
        // confirms that no field was filled before the refusal.
        if (!alarmReported) {
            COMPARE_EXACT(lv.soh, 100.0);  // the untouched default record
            COMPARE_EXACT(lv.soc, 0.0);
        }
    }

    void compactLayoutValues() {
        // SOC and SOH take one byte each here, SOC in half percents: C7 is 199, read as 99.5, and
        // 62 is 98. The other head fields are two bytes as in the full layout, FF F1 being -15 and
        // so -1.5 A. Mode and cell count follow the ten head bytes, with no alarm field before the
        // cells.
        const Live lv = parseLiveCompact(build(0x01, kCompactHead + hex("01 03") + cellBytes(3, 3299)));
        COMPARE_EXACT(lv.soc, 99.5);
        COMPARE_EXACT(lv.soh, 98.0);
        COMPARE_EXACT(lv.current, -1.5);
        COMPARE_EXACT(lv.voltage, 51.2);
        COMPARE_EXACT(lv.tempMax, -10.0);
        COMPARE_EXACT(lv.temp, 24.6);
        QCOMPARE(lv.mode, 1);
        QCOMPARE(lv.cells.size(), 3);
        COMPARE_EXACT(lv.cells[2], 3.301);
        QVERIFY(!lv.alarmReported);
    }

    void compactLayoutShortPayloads_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<double>("soc");
        QTest::addColumn<double>("soh");
        QTest::addColumn<double>("voltage");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("cells");
        // Unlike the full layout, a short payload is not refused. Fields that did not arrive read
        // as 0, so SOH is 0 here and not the default 100.
        QTest::newRow("no payload") << QByteArray() << 0.0 << 0.0 << 0.0 << 0 << 0;
        QTest::newRow("SOC only") << hex("64") << 50.0 << 0.0 << 0.0 << 0 << 0;
        // Five bytes end after the high voltage byte 14. A half-received field must count as
        // missing and not be read as a value.
        QTest::newRow("voltage cut in half reads 0") << kCompactHead.left(5) << 99.5 << 98.0 << 0.0 << 0 << 0;
        QTest::newRow("10 bytes: no mode, no cells") << kCompactHead << 99.5 << 98.0 << 51.2 << 0 << 0;
        QTest::newRow("11 bytes: mode, no cells")
            << kCompactHead + hex("02") << 99.5 << 98.0 << 51.2 << 2 << 0;
        QTest::newRow("n 3 without cell bytes")
            << kCompactHead + hex("02 03") << 99.5 << 98.0 << 51.2 << 2 << 0;
        // The bytes 0C E4 form one cell and the trailing 0C is half of a second, so one of the
        // three announced cells is returned.
        QTest::newRow("n 3, room for 1")
            << kCompactHead + hex("02 03 0C E4 0C") << 99.5 << 98.0 << 51.2 << 2 << 1;
        QTest::newRow("n 40 capped at 32")
            << kCompactHead + hex("02 28") + cellBytes(40) << 99.5 << 98.0 << 51.2 << 2 << 32;
    }
    void compactLayoutShortPayloads() {
        QFETCH(QByteArray, payload);
        QFETCH(double, soc);
        QFETCH(double, soh);
        QFETCH(double, voltage);
        QFETCH(int, mode);
        QFETCH(int, cells);
        const Live lv = parseLiveCompact(build(0x01, payload));
        COMPARE_EXACT(lv.soc, soc);
        COMPARE_EXACT(lv.soh, soh);
        COMPARE_EXACT(lv.voltage, voltage);
        QCOMPARE(lv.mode, mode);
        QCOMPARE(lv.cells.size(), cells);
    }

    void compactLayoutRefusesOtherCommands() {
        // The payload is long enough to decode, so the command byte 15 alone causes the refusal,
        // and SOH keeps its default.
        const Live lv = parseLiveCompact(build(0x15, kCompactHead));
        COMPARE_EXACT(lv.soh, 100.0);
        COMPARE_EXACT(lv.soc, 0.0);
    }

    void registerBlockValues() {
        const Live lv = parseRegisters(registers(48));
        COMPARE_EXACT(lv.voltage, 51.2);
        COMPARE_EXACT(lv.current, -1.0);
        COMPARE_EXACT(lv.soc, 76.4);
        COMPARE_EXACT(lv.soh, 99.0);
        COMPARE_EXACT(lv.tempMax, 31.2);
        COMPARE_EXACT(lv.temp, -10.0);
        QCOMPARE(lv.cycles, 123);
        QVERIFY(lv.cyclesReported);
        QCOMPARE(lv.cells.size(), 16);  // register 7 says 16: registers 16..31
        COMPARE_EXACT(lv.cells[0], 3.316);
        COMPARE_EXACT(lv.cells[15], 3.331);
        // No register carries a mode; it follows from the sign of the current, here -1.0 A and
        // therefore discharging.
        QCOMPARE(lv.mode, 2);
        COMPARE_EXACT(lv.power, -51.2);  // negative while discharging; the model takes the magnitude
        QVERIFY(!lv.alarmReported);
    }

    void registerBlockEdges_data() {
        QTest::addColumn<QList<quint16>>("regs");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("power");
        QTest::addColumn<double>("soh");
        QList<quint16> idle = registers(48);
        idle[1] = 0;
        QList<quint16> charging = registers(48);
        // Power is rounded to one decimal: 51.2 V × 0.1 A is 5.12, expected as 5.1.
        charging[1] = 1;  // 0.1 A is above the 0.05 A dead band
        QList<quint16> many = registers(48);
        many[7] = 40;
        QList<quint16> twenty = registers(20);
        twenty[7] = 16;
        QTest::newRow("current 0: idle, no power") << idle << 16 << 0 << 0.0 << 99.0;
        QTest::newRow("0.1 A: charging") << charging << 16 << 1 << 5.1 << 99.0;
        QTest::newRow("n 40 capped at 32") << many << 32 << 2 << -51.2 << 99.0;
        // Twenty registers reach only from 0 to 19, leaving 16 to 19 for cells whatever the count
        // in register 7 says.
        QTest::newRow("only 4 cell registers arrived") << twenty << 4 << 2 << -51.2 << 99.0;
        QTest::newRow("16 registers: no cells") << registers(16) << 0 << 2 << -51.2 << 99.0;
        // Eight registers cover every scalar field, so the values decode in full and only the
        // cells are absent. With five, even the fields that arrived, such as the voltage, are not
        // used.
        QTest::newRow("8 registers still decode") << registers(8) << 0 << 2 << -51.2 << 99.0;
        QTest::newRow("5 registers: all zero, SOH too") << registers(5) << 0 << 0 << 0.0 << 0.0;
        QTest::newRow("none") << QList<quint16>() << 0 << 0 << 0.0 << 0.0;
    }
    void registerBlockEdges() {
        QFETCH(QList<quint16>, regs);
        QFETCH(int, cells);
        QFETCH(int, mode);
        QFETCH(double, power);
        QFETCH(double, soh);
        const Live lv = parseRegisters(regs);
        QCOMPARE(lv.cells.size(), cells);
        QCOMPARE(lv.mode, mode);
        COMPARE_EXACT(lv.power, power);
        COMPARE_EXACT(lv.soh, soh);
    }

    // SOH is the only number that does not start at zero, which is what lets the tests above tell
    // an untouched record from one decoded out of missing bytes.
    void defaultRecord() {
        const Live lv;
        COMPARE_EXACT(lv.soh, 100.0);
        COMPARE_EXACT(lv.soc + lv.current + lv.voltage + lv.power + lv.temp + lv.tempMax + lv.capAh, 0.0);
        QCOMPARE(lv.mode + lv.cycles + lv.alarm, 0);
        QVERIFY(!lv.cyclesReported && !lv.alarmReported);
        QVERIFY(lv.cells.isEmpty());
    }
};

// The guiless variant runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstDecoders)
#include "tst_decoders.moc"
