// SPDX-License-Identifier: MIT
#include <QTest>

#include "bmsframe.h"

using namespace BmsFrame;

namespace {
// Checks the frame encoders and reply decoders against literal bytes, from the CRC up to whole
// frames and the structures read back from them. The CRC and build() come first because later
// cases rest on them: packWrite() is compared with a build() of the expected payload, and the work
// status replies are made with build(). Most tests take their rows from the slot of the same name
// ending in _data, which Qt Test runs first. No state passes from one test to the next, so a row
// can be added or moved freely.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
}  // namespace

// Qt Test runs each private slot as a test. A failing QCOMPARE returns from its function, so the
// later checks for that row are skipped.
class TstFrame : public QObject {
    Q_OBJECT

private slots:
    void crcKnownValues_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("crc");
        // With no bytes to process, the result is the starting value itself, so the algorithm
        // applies no final inversion.
        QTest::newRow("empty keeps the initial value") << QByteArray() << 0xFFFF;
        QTest::newRow("check string 123456789") << QByteArray("123456789") << 0x4B37;
        QTest::newRow("modbus poll") << hex("01 04 00 00 00 30") << 0x1EF0;
        // A zero byte still changes the result, so added or lost zeros are noticed.
        QTest::newRow("single zero byte") << hex("00") << 0x40BF;
    }
    void crcKnownValues() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, crc);
        QCOMPARE(crc16(bytes), quint16(crc));
        // The pointer and length overload must agree with the QByteArray one, also for the empty
        // row.
        QCOMPARE(crc16(bytes.constData(), bytes.size()), quint16(crc));
    }

    void referenceFrames_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("0x10 BLE start") << bleStartFrame() << hex("AA 55 01 10 31 B0");
        QTest::newRow("0x15 work status") << statusQuery() << hex("AA 55 01 15 F1 B3");
        // Gives the same bytes as the row above: a query is just a command with no payload, so LEN
        // is 1.
        QTest::newRow("0x15 by the rule") << build(0x15) << hex("AA 55 01 15 F1 B3");
        QTest::newRow("0x21 pack query") << packQuery() << hex("AA 55 01 21 F0 64");
        QTest::newRow("0x24 protection query") << protQuery() << hex("AA 55 01 24 30 67");
        QTest::newRow("0x25 restore") << protRestore() << hex("AA 55 01 25 F1 A7");
        QTest::newRow("0x82 heartbeat") << heartbeatQuery() << hex("AA 55 01 82 B0 1D");
        QTest::newRow("0x14 action 0x02") << controlFrame(Action::ChgOn) << hex("AA 55 03 14 02 00 55 3D");
        // Type 3, 37000 mAh, 16S1P; LEN 6 makes it 11 bytes ending in the CRC 01 D3.
        QTest::newRow("0x20 pack write")
            << packWrite(3, 37000, 16, 1) << hex("AA 55 06 20 03 01 72 10 01 01 D3");
    }
    void referenceFrames() {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, expected);
        QCOMPARE(frame.toHex(' '), expected.toHex(' '));
    }

    void buildFollowsTheFrameRule_data() {
        QTest::addColumn<int>("payloadSize");
        QTest::newRow("no payload") << 0;
        QTest::newRow("one byte") << 1;
        // LEN is 255 at most and counts the command too, which leaves 254 payload bytes and a
        // frame of 260.
        QTest::newRow("largest payload") << kMaxPayload;
    }
    void buildFollowsTheFrameRule() {
        QFETCH(int, payloadSize);
        QByteArray payload(payloadSize, '\0');
        // Steps of 7 modulo 256 do not repeat within 254 bytes, so a shifted, lost or swapped byte
        // shows up in the comparison.
        for (int i = 0; i < payloadSize; ++i) payload[i] = char(i * 7);
        const QByteArray f = build(0x42, payload);
        // The six extra bytes are AA 55, LEN, the command and two CRC bytes.
        QCOMPARE(f.size(), payloadSize + 6);
        QCOMPARE(uchar(f[0]), uchar(0xAA));
        QCOMPARE(uchar(f[1]), uchar(0x55));
        // LEN covers the command and the payload, but not the header, itself or the CRC.
        QCOMPARE(int(uchar(f[2])), payloadSize + 1);
        QCOMPARE(uchar(f[3]), uchar(0x42));
        QCOMPARE(f.mid(4, payloadSize), payload);
        // The CRC runs over everything before it, including AA 55 and LEN.
        const quint16 crc = crc16(f.left(f.size() - 2));
        QCOMPARE(uchar(f[f.size() - 2]), uchar(crc & 0xFF));  // low byte first
        QCOMPARE(uchar(f[f.size() - 1]), uchar(crc >> 8));
    }

    void buildCutsAnOversizedPayload() {
        // LEN is one byte: a longer payload could never be framed, so it is cut rather than wrapped.
        const QByteArray f = build(0x42, QByteArray(300, 'x'));
        QCOMPARE(f.size(), kMaxPayload + 6);
        // Without the cut, 300 + 1 = 301 would wrap to 45 in the LEN byte, and a receiver would
        // look for the CRC in the wrong place.
        QCOMPARE(uchar(f[2]), uchar(255));
    }

    void packWriteEncodesAndClamps_data() {
        QTest::addColumn<int>("chemistry");
        QTest::addColumn<int>("mah");
        QTest::addColumn<int>("series");
        QTest::addColumn<int>("parallel");
        QTest::addColumn<QByteArray>("payload");
        // Capacity is rounded to the nearest 100 mAh: 149 gives 1 and 150 gives 2.
        QTest::newRow("rounds 49 down") << 1 << 149 << 1 << 1 << hex("01 00 01 01 01");
        QTest::newRow("rounds 50 up") << 1 << 150 << 1 << 1 << hex("01 00 02 01 01");
        QTest::newRow("largest capacity") << 10 << 655300 << 16 << 16 << hex("0A 19 99 10 10");
        QTest::newRow("negative capacity sent as 0") << 1 << -500 << 1 << 1 << hex("01 00 00 01 01");
        // 100000000 mAh is 1000000 units and is held at 0xFFFF. The one-byte counts are held to
        // 0..255, so 300 becomes FF and -1 becomes 00.
        QTest::newRow("huge capacity clamps") << 1 << 100000000 << 300 << -1 << hex("01 FF FF FF 00");
    }
    void packWriteEncodesAndClamps() {
        QFETCH(int, chemistry);
        QFETCH(int, mah);
        QFETCH(int, series);
        QFETCH(int, parallel);
        QFETCH(QByteArray, payload);
        const QByteArray f = packWrite(chemistry, mah, series, parallel);
        QCOMPARE(f, build(Cmd::PackWrite, payload));
    }

    void protWriteLayoutAndClamping() {
        ProtParams p;
        p.ovMv = 3650;
        p.ovRecoverMv = 3550;
        p.uvMv = 2500;
        p.uvRecoverMv = 2700;
        p.chgOverTemp = 55;
        p.disOverTemp = 200;  // clamps to 127
        p.chgUnderTemp = -5;
        p.disUnderTemp = -300;  // clamps to -128
        p.balanceStartMv = 3400;
        p.chgOverCurrentA = 70000;  // clamps to 65535
        p.disOverCurrentA = -1;     // clamps to 0
        p.capDeciAh = 1000;
        const QByteArray f = protWrite(p);
        // Twenty bytes of parameters plus the six of framing; LEN is therefore 21. Voltages,
        // currents and capacity take two bytes each, the four temperatures one signed byte each.
        QCOMPARE(f.size(), 26);
        QCOMPARE(uchar(f[2]), uchar(21));
        QCOMPARE(f.mid(4, 20).toHex(' '),
                 hex("0E 42 0D DE 09 C4 0A 8C 37 7F FB 80 0D 48 FF FF 00 00 03 E8").toHex(' '));

        // Offset 4 skips AA 55, LEN and the command. The values read back are the clamped ones,
        // and FB must come back as -5, not 251.
        ProtParams back = decodeProtBlock(f, 4);
        QCOMPARE(back.ovMv, 3650);
        QCOMPARE(back.disOverTemp, 127);
        QCOMPARE(back.chgUnderTemp, -5);
        QCOMPARE(back.disUnderTemp, -128);
        QCOMPARE(back.chgOverCurrentA, 65535);
        QCOMPARE(back.disOverCurrentA, 0);
        QCOMPARE(back.capDeciAh, 1000);
    }

    void protBlockPastTheEndReadsZero() {
        // Three bytes hold one whole field, 0x0E42 = 3650, and half of the next. A half field
        // reads as 0 rather than as its single byte.
        const ProtParams p = decodeProtBlock(hex("0E 42 0D"), 0);
        QCOMPARE(p.ovMv, 3650);
        QCOMPARE(p.ovRecoverMv, 0);  // only one of its two bytes is there
        QCOMPARE(p.capDeciAh, 0);
    }

    void workStatusReply_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("cyclesValid");
        QTest::addColumn<int>("cycles");
        // These eight bytes are the shortest payload accepted; with the command they make LEN 9.
        // The cycle count is two optional bytes behind them.
        const QByteArray base = hex("04 03 00 05 00 11 01 F4");
        QTest::newRow("LEN 9, no cycle count") << build(0x15, base) << true << false << 0;
        QTest::newRow("LEN 10, still no cycle count") << build(0x15, base + hex("00")) << true << false << 0;
        QTest::newRow("LEN 11, cycle count") << build(0x15, base + hex("01 2C")) << true << true << 300;
        QTest::newRow("LEN 8 is too short") << build(0x15, base.left(7)) << false << false << 0;
        QTest::newRow("wrong command") << build(0x16, base) << false << false << 0;
        // The whole frame is 16 bytes, so this cut removes only the last CRC byte. Every field is
        // still present, yet the reply must be refused.
        QTest::newRow("truncated frame") << build(0x15, base + hex("01 2C")).left(15) << false << false << 0;
    }
    void workStatusReply() {
        QFETCH(QByteArray, frame);
        QFETCH(bool, accepted);
        QFETCH(bool, cyclesValid);
        QFETCH(int, cycles);
        WorkStatus ws;
        ws.workByte = 0x77;  // must stay untouched on refusal
        QCOMPARE(parseWorkStatus(frame, ws), accepted);
        if (!accepted) {
            QCOMPARE(ws.workByte, quint8(0x77));
            return;
        }
        QCOMPARE(ws.workByte, quint8(0x04));
        QCOMPARE(ws.mosBits, quint8(0x03));
        QCOMPARE(ws.balanceMask, quint16(0x0005));
        QCOMPARE(ws.exceptionCode, quint16(0x0011));
        QCOMPARE(ws.value, quint16(500));
        QCOMPARE(ws.cyclesValid, cyclesValid);
        QCOMPARE(int(ws.cycles), cycles);
    }

    void packReport_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QList<int>>("expected");  // configured, chemistry, mAh, series, parallel, identified
        // 0x03E8 = 1000 units of 100 mAh, thus 100000 mAh. The seventh byte, 0x10, is the
        // identified series count of 16.
        QTest::newRow("configured LFP 100.0 Ah 16S1P")
            << hex("01 03 03 E8 10 01 10 00") << QList<int>{1, 3, 100000, 16, 1, 16};
        QTest::newRow("parallel 0 means one string")
            << hex("00 02 02 08 0E 00 0D") << QList<int>{0, 2, 52000, 14, 1, 13};
        // 65535 * 100 = 6553500 no longer fits 16 bits, so the decoded capacity needs a wider
        // type.
        QTest::newRow("largest capacity")
            << hex("01 01 FF FF 01 10 00") << QList<int>{1, 1, 6553500, 1, 16, 0};
        // The absent parallel byte reads as 0 and then follows the rule for 0, which is why 1 is
        // expected here.
        QTest::newRow("short payload reads as zeros") << hex("01 05") << QList<int>{1, 5, 0, 0, 1, 0};
    }
    void packReport() {
        QFETCH(QByteArray, payload);
        QFETCH(QList<int>, expected);
        const PackReport r = decodePackReport(payload);
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas. The order must match the comment on the expected column.
        QCOMPARE((QList<int>{int(r.configured), r.chemistry, r.capacityMah, r.series, r.parallel,
                             r.identifiedSeries}),
                 expected);
    }

    void versionConstants() {
        QCOMPARE(QByteArray(kAppVersion), QByteArray("2.7.3"));
        QCOMPARE(kProtocolVersion, quint16(0x0201));
    }
};

// Runs the tests without a GUI application. Since the Q_OBJECT class lives in a .cpp file, the moc
// output has to be included after it.
QTEST_GUILESS_MAIN(TstFrame)
#include "tst_frame.moc"
