// SPDX-License-Identifier: MIT
#include <QTest>
#include <cmath>

#include "ModuleState.h"
#include "bmsframe.h"

using namespace BmsFrame;

namespace {

// Spaces only group the bytes for the reader, so "02 01 00" gives three bytes. fromHex skips
// characters that are not hex digits instead of reporting them, so a typo shortens the result
// without an error.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// The length byte at index 2 counts the command byte at index 3 as well, hence the payload starts
// at index 4 and is one byte shorter than the length says. The cast keeps lengths above 127 from
// turning negative where char is signed. The frame must not be empty, so a request that gets no
// reply cannot be passed through here.
QByteArray payloadOf(const QByteArray& frame) { return frame.mid(4, static_cast<uchar>(frame[2]) - 1); }

// Builds the acknowledgement the tests expect after a write or a control action: the command being
// answered, then its status. In the rows below 0 is accepted, 1 an unsupported action or nothing
// to restore, 3 a refused value, length or condition, and 4 a refusal because current flows.
QByteArray statusFrame(int cmd, int status) {
    const char p[2] = {char(cmd), char(status)};
    // The length is given explicitly because the array has no terminator and a status of 0 is a
    // real byte that must not end the payload.
    return build(Cmd::Status, QByteArrayView(p, 2));
}

// An 8-byte Modbus request with its CRC appended low byte first.
QByteArray modbusRequest(const char* sixBytes) {
    // The CRC has to be taken over the six bytes before anything is appended, since it covers the
    // request without itself.
    QByteArray r = hex(sixBytes);
    const quint16 crc = crc16(r);
    // For "01 04 00 00 00 30" the CRC is 0x1EF0, so F0 goes out first and 1E second, the same
    // eight bytes the poll tests spell out by hand.
    r.append(char(crc & 0xFF));
    r.append(char(crc >> 8));
    return r;
}

// A complete set that the module accepts for an over-voltage such as 3650 or 3680, so a test can
// break one rule at a time. The other values are fixed, which means ov has to leave room above the
// under-voltage pair: with 2000 the set is out of order until the caller lowers uvMv and
// uvRecoverMv too.
ProtParams sampleParams(int ov) {
    ProtParams p;
    p.ovMv = ov;
    p.ovRecoverMv = ov - 100;
    p.uvMv = 2600;
    p.uvRecoverMv = 2900;
    p.chgOverTemp = 45;
    p.disOverTemp = 60;
    p.chgUnderTemp = -5;
    p.disUnderTemp = -25;
    p.balanceStartMv = 3450;
    p.chgOverCurrentA = 80;
    p.disOverCurrentA = 150;
    p.capDeciAh = 1200;
    return p;
}

// The payload is 22 bytes. Byte 0 is the source of the set, 0 for the library and 1 for the user,
// byte 1 tells whether a backup exists, and the 20-byte parameter block starts at offset 2.
QByteArray reportPayload(ModuleState& s) { return payloadOf(s.respondToFrame(protQuery())); }

}  // namespace

// Drives the simulated module the way a monitor would: a test sets up the pack, passes a complete
// request frame or Modbus request, and compares the reply with bytes built independently or
// decoded by the monitor-side parsers. Each test function makes its own ModuleState, so no test
// depends on the order or the leftovers of another. A function ending in _data supplies the rows
// for the one with the same name without the suffix, which Qt Test runs once per row. State is
// read back through a second request or an accessor, so an acknowledgement alone does not count as
// proof that a write landed.
class TstModuleState : public QObject {
    Q_OBJECT

private slots:
    void heartbeatReply_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QByteArray>("payload");
        // The version goes out high byte first, so 0x0201 becomes 02 01, and the third byte holds
        // the flags.
        QTest::newRow("version 2.1, configured") << 0x0201 << true << hex("02 01 00");
        QTest::newRow("version 2.0 for the mismatch line") << 0x0200 << true << hex("02 00 00");
        QTest::newRow("not configured sets bit 0") << 0x0201 << false << hex("02 01 01");
    }
    void heartbeatReply() {
        QFETCH(int, version);
        QFETCH(bool, configured);
        QFETCH(QByteArray, payload);
        ModuleState s;
        s.setProtocolVersion(quint16(version));
        s.setPackConfigured(configured);
        // The whole frame is compared, header and trailer included, and as spaced hex so that a
        // failure prints readable bytes.
        QCOMPARE(s.respondToFrame(heartbeatQuery()).toHex(' '), build(Cmd::Heartbeat, payload).toHex(' '));
    }

    // No version is set here, so the expected 02 01 also pins the default of a fresh module. The
    // flag has to be seen set before the write, or its absence afterwards would prove nothing.
    void heartbeatFlagFollowsPackWrite() {
        ModuleState s;
        s.setPackConfigured(false);
        QCOMPARE(payloadOf(s.respondToFrame(heartbeatQuery())), hex("02 01 01"));
        QCOMPARE(s.respondToFrame(packWrite(3, 37000, 16, 1)), statusFrame(0x20, 0));
        QCOMPARE(payloadOf(s.respondToFrame(heartbeatQuery())), hex("02 01 00"));
    }

    void packReportLayout_data() {
        QTest::addColumn<int>("cells");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QByteArray>("payload");
        // configured, type 3, 100.0 Ah, 16S, 1P, cells the module sees, spare byte
        QTest::newRow("default") << 16 << true << hex("01 03 03 E8 10 01 10 00");
        // Bytes 4 and 6 are independent: the configured series count stays 0x10 while the count of
        // cells the module sees becomes 5. Feeding one from the other would break this row and the
        // next.
        QTest::newRow("identifies 5 cells") << 5 << true << hex("01 03 03 E8 10 01 05 00");
        QTest::newRow("identifies 32 cells") << 32 << true << hex("01 03 03 E8 10 01 20 00");
        QTest::newRow("not configured") << 16 << false << hex("00 03 03 E8 10 01 10 00");
    }
    void packReportLayout() {
        QFETCH(int, cells);
        QFETCH(bool, configured);
        QFETCH(QByteArray, payload);
        ModuleState s;
        QVERIFY(s.pack().setCellCount(cells));
        s.setPackConfigured(configured);
        QCOMPARE(s.respondToFrame(packQuery()).toHex(' '), build(Cmd::PackReport, payload).toHex(' '));
    }

    // Rows sit at both ends of each range and one step outside: chemistry 1 to 10, series 1 to 32,
    // parallel 1 to 16. Capacity is given in mAh but travels in steps of 100 mAh, so 37000 is sent
    // as 370, or 0x0172, and 100 mAh is the smallest value that is not zero on the wire.
    void packWriteStatus_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("type 3, 37000 mAh, 16S1P") << packWrite(3, 37000, 16, 1) << 0;
        QTest::newRow("type 10, 100 mAh, 32S16P") << packWrite(10, 100, 32, 16) << 0;
        QTest::newRow("type 1, 655300 mAh, 1S1P") << packWrite(1, 655300, 1, 1) << 0;
        QTest::newRow("chemistry 0") << packWrite(0, 37000, 16, 1) << 3;
        QTest::newRow("chemistry 11") << packWrite(11, 37000, 16, 1) << 3;
        QTest::newRow("capacity 0") << packWrite(3, 0, 16, 1) << 3;
        QTest::newRow("series 0") << packWrite(3, 37000, 0, 1) << 3;
        QTest::newRow("series 33") << packWrite(3, 37000, 33, 1) << 3;
        QTest::newRow("parallel 0") << packWrite(3, 37000, 16, 0) << 3;
        QTest::newRow("parallel 17") << packWrite(3, 37000, 16, 17) << 3;
        // Built by hand because packWrite makes a full payload. The four bytes are valid values
        // (type 3, 370, 16 in series) with the parallel count left off, so the length is the sole
        // ground for refusal.
        QTest::newRow("payload of 4 bytes") << build(Cmd::PackWrite, hex("03 01 72 10")) << 3;
    }
    void packWriteStatus() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        ModuleState s;
        // Starting unconfigured makes the flag useful in both outcomes: an accepted write has to
        // set it and a refused one has to leave it clear.
        s.setPackConfigured(false);
        const QByteArray before = payloadOf(s.respondToFrame(packQuery()));
        QCOMPARE(s.respondToFrame(request), statusFrame(0x20, status));
        const QByteArray after = payloadOf(s.respondToFrame(packQuery()));
        if (status == 0) {
            // Stored as sent, and configured from now on; the cells it sees are still the 16 it has.
            QCOMPARE(after.mid(1, 5).toHex(' '), payloadOf(request).toHex(' '));
            // The report wraps the five written bytes: the configured flag comes before them at
            // index 0 and the number of cells seen follows at index 6. A 32S write therefore still
            // reports 16 there.
            QCOMPARE(int(after[0]), 1);
            QCOMPARE(int(after[6]), 16);
            QVERIFY(s.packConfig().configured);
        } else {
            // Comparing the full report catches a write that stores some fields before it finds a
            // bad one.
            QCOMPARE(after.toHex(' '), before.toHex(' '));
            QVERIFY(!s.packConfig().configured);
        }
    }

    // The expected numbers are the library's own values per chemistry. They need not pass the
    // checks made on a written set: the -55 degrees of chemistry 7 lies below the -40 limit that
    // protWrite enforces, so library sets must not be run through that check.
    void packWritePicksTheLibraryThresholds_data() {
        QTest::addColumn<int>("chemistry");
        QTest::addColumn<int>("ov");
        QTest::addColumn<int>("uvRec");
        QTest::addColumn<int>("disUnderTemp");
        QTest::addColumn<int>("balance");
        QTest::newRow("1 lithium cobalt oxide") << 1 << 4250 << 3200 << -20 << 4150;
        QTest::newRow("6 supercapacitor") << 6 << 2850 << 800 << -40 << 2600;
        QTest::newRow("7 lithium thionyl chloride") << 7 << 3700 << 3200 << -55 << 0;
        QTest::newRow("10 nickel-metal hydride") << 10 << 1500 << 1050 << -20 << 1350;
    }
    void packWritePicksTheLibraryThresholds() {
        QFETCH(int, chemistry);
        QFETCH(int, ov);
        QFETCH(int, uvRec);
        QFETCH(int, disUnderTemp);
        QFETCH(int, balance);
        ModuleState s;
        QCOMPARE(s.respondToFrame(packWrite(chemistry, 37000, 16, 1)), statusFrame(0x20, 0));
        const QByteArray report = reportPayload(s);
        QCOMPARE(int(report[0]), 0);  // still the library's
        // Offset 2 skips the source and backup bytes that precede the block.
        const ProtParams p = decodeProtBlock(report, 2);
        QCOMPARE(p.ovMv, ov);
        QCOMPARE(p.uvRecoverMv, uvRec);
        QCOMPARE(p.disUnderTemp, disUnderTemp);
        QCOMPARE(p.balanceStartMv, balance);
        // The current limits are the same for the four chemistries tested, while the capacity
        // follows the pack write: 37000 mAh is 370 tenths of an Ah.
        QCOMPARE(p.chgOverCurrentA, 100);
        QCOMPARE(p.disOverCurrentA, 200);
        QCOMPARE(p.capDeciAh, 370);

        // A set the user wrote stays whatever chemistry comes next.
        s.pack().setCurrent(0);
        // The current is brought to zero first because a protection write is refused from 1 A
        // upwards.
        QCOMPARE(s.respondToFrame(protWrite(sampleParams(3650))), statusFrame(0x23, 0));
        // Row 1 switches to chemistry 2 and the others to 1, so the chemistry really changes in
        // each row. The capacity changes as well, to 500 tenths of an Ah, yet the user's set must
        // keep its 1200.
        QCOMPARE(s.respondToFrame(packWrite(chemistry == 1 ? 2 : 1, 50000, 16, 1)), statusFrame(0x20, 0));
        QVERIFY(s.prot().params == sampleParams(3650));
        QCOMPARE(int(s.prot().source), 1);
    }

    // The limit applies to the magnitude of the current and 1.0 A itself is already too much: 0.9
    // A passes and 1.0 A gets status 4, whether charging or discharging.
    void protWriteRefusedUnderCurrent_data() {
        QTest::addColumn<double>("amps");
        QTest::addColumn<int>("status");
        QTest::newRow("at rest") << 0.0 << 0;
        QTest::newRow("0.9 A charging") << 0.9 << 0;
        QTest::newRow("0.9 A discharging") << -0.9 << 0;
        QTest::newRow("1.0 A charging") << 1.0 << 4;
        QTest::newRow("1.0 A discharging") << -1.0 << 4;
        QTest::newRow("12.5 A charging") << 12.5 << 4;
        QTest::newRow("12.5 A discharging") << -12.5 << 4;
    }
    void protWriteRefusedUnderCurrent() {
        QFETCH(double, amps);
        QFETCH(int, status);
        ModuleState s;
        // Taken before the write, as the reference for the rows where nothing may change.
        const ProtSet defaults = s.prot();
        s.pack().setCurrent(amps);
        const ProtParams wanted = sampleParams(3650);
        QCOMPARE(s.respondToFrame(protWrite(wanted)), statusFrame(0x23, status));
        if (status == 0) {
            QVERIFY(s.prot().params == wanted);
            QCOMPARE(int(s.prot().source), 1);
            // The first accepted write already creates a backup, holding the library set it
            // replaced.
            QVERIFY(s.hasBackup());
        } else {
            // A refused write changes nothing, not even the backup.
            QVERIFY(s.prot().params == defaults.params);
            QCOMPARE(int(s.prot().source), 0);
            QVERIFY(!s.hasBackup());
        }
    }

    void protWriteChecksThePayload_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // A valid block is 20 bytes. Cutting or adding one byte leaves the values as they were, so
        // the next two refusals can come only from the length.
        const QByteArray block = encodeProtBlock(sampleParams(3650));
        QTest::newRow("valid") << build(Cmd::ProtWrite, block) << 0;
        QTest::newRow("19 bytes") << build(Cmd::ProtWrite, block.left(19)) << 3;
        QTest::newRow("21 bytes") << build(Cmd::ProtWrite, block + '\0') << 3;
        ProtParams p;
        // Each call starts from a fresh valid set and changes one field through a member pointer,
        // so a refusal can be traced to that field and no row inherits a change from an earlier
        // one.
        const auto row = [](const char* name, int ProtParams::*field, int value, int status) {
            ProtParams p = sampleParams(3650);
            p.*field = value;
            QTest::newRow(name) << protWrite(p) << status;
        };
        // OV 2000 needs the whole set below it.
        p = sampleParams(2000);
        // With an over-voltage of 2000 its recovery is 1900, so the under-voltage pair has to fit
        // beneath: 1500 < 1800 < 1900 < 2000.
        p.uvMv = 1500;
        p.uvRecoverMv = 1800;
        QTest::newRow("OV 2000") << protWrite(p) << 0;
        // Carries on with the lowered set from the row above. Recovery at 1900 is still below
        // 1999, so the order holds and the lower limit of 2000 is what refuses it.
        p.ovMv = 1999;
        QTest::newRow("OV 1999") << protWrite(p) << 3;
        row("OV 4500", &ProtParams::ovMv, 4500, 0);
        row("OV 4501", &ProtParams::ovMv, 4501, 3);
        // Recovery has to lie strictly inside its threshold. Equality is refused here and for
        // under-voltage below, where a gap of 1 mV, 2601 over 2600, is enough.
        row("OV recovery equal to OV", &ProtParams::ovRecoverMv, 3650, 3);
        row("UV 1500", &ProtParams::uvMv, 1500, 0);
        row("UV 1499", &ProtParams::uvMv, 1499, 3);
        row("UV recovery equal to UV", &ProtParams::uvRecoverMv, 2600, 3);
        row("UV recovery 2601", &ProtParams::uvRecoverMv, 2601, 0);
        // Each pair is in order by itself and the voltages are in range: 2900 below 3000, and 3100
        // below 3300. What fails is the relation between the pairs.
        p = sampleParams(3000);
        p.uvMv = 3100;
        p.uvRecoverMv = 3300;
        QTest::newRow("UV above OV") << protWrite(p) << 3;
        // Accepted although the charge under-temperature stays at -5, above this value.
        // Temperatures are checked against -40 to 120 one at a time, not against each other; the
        // 120 row for discharge under-temperature shows the same.
        row("charge over-temperature -40", &ProtParams::chgOverTemp, -40, 0);
        row("charge over-temperature 121", &ProtParams::chgOverTemp, 121, 3);
        row("discharge under-temperature -41", &ProtParams::disUnderTemp, -41, 3);
        row("discharge under-temperature 120", &ProtParams::disUnderTemp, 120, 0);
        row("balancing start 1499", &ProtParams::balanceStartMv, 1499, 3);
        row("balancing start 4501", &ProtParams::balanceStartMv, 4501, 3);
        row("charge over-current 0", &ProtParams::chgOverCurrentA, 0, 3);
        // Charge and discharge have separate ceilings, 300 A here and 400 A below, so one shared
        // limit would fail one of the two groups.
        row("charge over-current 300", &ProtParams::chgOverCurrentA, 300, 0);
        row("charge over-current 301", &ProtParams::chgOverCurrentA, 301, 3);
        row("discharge over-current 400", &ProtParams::disOverCurrentA, 400, 0);
        row("discharge over-current 401", &ProtParams::disOverCurrentA, 401, 3);
        row("capacity 0", &ProtParams::capDeciAh, 0, 3);
        // The field counts tenths of an Ah, so 6553 is 655.3 Ah and the next step up is refused.
        row("capacity 655300 mAh", &ProtParams::capDeciAh, 6553, 0);
        row("capacity 655400 mAh", &ProtParams::capDeciAh, 6554, 3);
    }
    void protWriteChecksThePayload() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        ModuleState s;
        s.pack().setCurrent(0);
        const ProtSet before = s.prot();
        QCOMPARE(s.respondToFrame(request), statusFrame(0x23, status));
        // A refused request must not create a backup either, or a later restore would have
        // something to bring back although nothing was replaced.
        QCOMPARE(s.hasBackup(), status == 0);
        // Stored exactly as sent, or not at all.
        QVERIFY(s.prot().params == (status == 0 ? decodeProtBlock(payloadOf(request)) : before.params));
        QCOMPARE(int(s.prot().source), status == 0 ? 1 : 0);
    }

    // The refusal depends on the current that flows, not on the one the pack was asked for. The
    // pack is still asked for 5 A when the second write arrives, but action 0x01 has switched the
    // charge MOSFET off, so nothing flows and the same frame is accepted.
    void protWriteAllowedOnceAMosfetStopsTheCurrent() {
        ModuleState s;
        s.pack().setCurrent(5);
        QCOMPARE(s.respondToFrame(protWrite(sampleParams(3650))), statusFrame(0x23, 4));
        QCOMPARE(s.respondToFrame(controlFrame(0x01)), statusFrame(0x14, 0));
        QCOMPARE(s.respondToFrame(protWrite(sampleParams(3650))), statusFrame(0x23, 0));
    }

    // A store that fails silently acknowledges what it would take and keeps the old values; what it would
    // refuse it still refuses, and once it works again writes land as before.
    void losesWritesAcknowledgesAndKeepsTheOldValues() {
        ModuleState s;
        s.pack().setCurrent(0);
        s.setLosesWrites(true);
        // Both reports are kept from before the writes, because the acknowledgements below look
        // the same as those of a working store.
        const QByteArray pack = payloadOf(s.respondToFrame(packQuery()));
        const QByteArray prot = reportPayload(s);
        QCOMPARE(s.respondToFrame(packWrite(2, 52000, 14, 2)), statusFrame(0x20, 0));
        QCOMPARE(s.respondToFrame(protWrite(sampleParams(3650))), statusFrame(0x23, 0));
        QCOMPARE(payloadOf(s.respondToFrame(packQuery())).toHex(' '), pack.toHex(' '));
        QCOMPARE(reportPayload(s).toHex(' '), prot.toHex(' '));
        // The lost write leaves no backup, so a restore would not pretend there was an earlier
        // set.
        QVERIFY(!s.hasBackup());
        QCOMPARE(s.respondToFrame(packWrite(0, 52000, 14, 2)), statusFrame(0x20, 3));
        // 5000 mV is above the 4500 mV ceiling. Validation therefore has to come before the step
        // that drops the write, or this would be acknowledged with 0.
        QCOMPARE(s.respondToFrame(protWrite(sampleParams(5000))), statusFrame(0x23, 3));

        s.setLosesWrites(false);
        QCOMPARE(s.respondToFrame(protWrite(sampleParams(3650))), statusFrame(0x23, 0));
        QVERIFY(s.prot().params == sampleParams(3650));
    }

    void protReportAndRestore() {
        ModuleState s;
        s.pack().setCurrent(0);
        const ProtParams defaults = s.prot().params;
        QCOMPARE(reportPayload(s).toHex(' '), (hex("00 00") + encodeProtBlock(defaults)).toHex(' '));
        // 22 payload bytes, one command byte, and five bytes of framing that the length byte does
        // not count.
        QCOMPARE(s.respondToFrame(protQuery()).size(), 28);

        QCOMPARE(s.respondToFrame(protRestore()), statusFrame(0x25, 1));  // nothing to restore yet

        const ProtParams a = sampleParams(3650);
        const ProtParams b = sampleParams(3680);
        QCOMPARE(s.respondToFrame(protWrite(a)), statusFrame(0x23, 0));
        // Reads as a user-written set with a backup available. After the second write the two
        // leading bytes are the same and only the block differs.
        QCOMPARE(reportPayload(s).toHex(' '), (hex("01 01") + encodeProtBlock(a)).toHex(' '));
        QCOMPARE(s.respondToFrame(protWrite(b)), statusFrame(0x23, 0));
        QCOMPARE(reportPayload(s).toHex(' '), (hex("01 01") + encodeProtBlock(b)).toHex(' '));

        // The backup is the set before the last accepted write, and restoring needs the pack at rest.
        s.pack().setCurrent(-5);
        // Discharging blocks a restore just as charging blocks a write, and the backup has to
        // survive the refusal because the restore further down still uses it.
        QCOMPARE(s.respondToFrame(protRestore()), statusFrame(0x25, 4));
        QVERIFY(s.prot().params == b);
        s.pack().setCurrent(0);
        QCOMPARE(s.respondToFrame(protRestore()), statusFrame(0x25, 0));
        // The source returns with the set: a was written by the user, so byte 0 stays 1. Byte 1
        // drops to 0 because restoring uses the backup up. There is one level and no way to redo,
        // which is why the second restore gets status 1.
        QCOMPARE(reportPayload(s).toHex(' '), (hex("01 00") + encodeProtBlock(a)).toHex(' '));
        QCOMPARE(s.respondToFrame(protRestore()), statusFrame(0x25, 1));
    }

    void restoreBringsBackLibraryDefaults() {
        ModuleState s;
        s.pack().setCurrent(0);
        const ProtParams defaults = s.prot().params;
        QCOMPARE(s.respondToFrame(protWrite(sampleParams(3650))), statusFrame(0x23, 0));
        QCOMPARE(s.respondToFrame(protRestore()), statusFrame(0x25, 0));
        // The backup keeps the source along with the values. Had only the values been restored,
        // byte 0 would still say 1 and the defaults would count as the user's own set.
        QCOMPARE(reportPayload(s).toHex(' '), (hex("00 00") + encodeProtBlock(defaults)).toHex(' '));
    }

    // In mosBits, bit 0 is the charge MOSFET, bit 1 the discharge MOSFET and bit 2 the GCD output,
    // so 0x03 is the normal state. The current is in tenths of an ampere. A status of -1 marks the
    // row that sends nothing and so has no reply to check.
    void controlActions_data() {
        QTest::addColumn<QByteArray>("actions");
        QTest::addColumn<int>("status");  // of the last action
        QTest::addColumn<int>("mosBits");
        QTest::addColumn<bool>("balancing");
        QTest::addColumn<int>("currentDeci");
        // The pack is asked to charge at 5 A with 16 cells, so automatic balancing is active unless told
        // otherwise, or unless no current flows.
        QTest::newRow("nothing sent") << QByteArray() << -1 << 0x03 << true << 50;
        // One action has three effects: bit 0 clears, the charging current stops, and automatic
        // balancing ends because it needs that current. Switching discharge off, two rows down,
        // changes only its own bit, since the pack is charging.
        QTest::newRow("charge off") << hex("01") << 0 << 0x02 << false << 0;
        QTest::newRow("charge off, on") << hex("01 02") << 0 << 0x03 << true << 50;
        QTest::newRow("discharge off") << hex("03") << 0 << 0x01 << true << 50;
        QTest::newRow("discharge off, on") << hex("03 04") << 0 << 0x03 << true << 50;
        QTest::newRow("GCD on") << hex("06") << 0 << 0x07 << true << 50;
        QTest::newRow("GCD on, off") << hex("06 07") << 0 << 0x03 << true << 50;
        QTest::newRow("balancing manual on") << hex("0B") << 0 << 0x03 << true << 50;
        QTest::newRow("balancing manual off") << hex("0C") << 0 << 0x03 << false << 50;
        QTest::newRow("balancing off, back to auto") << hex("0C 0D") << 0 << 0x03 << true << 50;
        QTest::newRow("code 05 is not supported") << hex("05") << 1 << 0x03 << true << 50;
        // The first action is accepted and stays in force although the one after it is refused, so
        // the expected state is that of charge off alone.
        QTest::newRow("code 0E is not supported") << hex("01 0E") << 1 << 0x02 << false << 0;
    }
    void controlActions() {
        QFETCH(QByteArray, actions);
        QFETCH(int, status);
        QFETCH(int, mosBits);
        QFETCH(bool, balancing);
        QFETCH(int, currentDeci);
        ModuleState s;
        s.pack().setCurrent(5);
        QByteArray reply;
        // Each action gets a reply but only the last is kept, matching the meaning of the status
        // column.
        for (char action : actions) reply = s.respondToFrame(controlFrame(quint8(action)));
        if (status >= 0) QCOMPARE(reply, statusFrame(0x14, status));

        WorkStatus ws;
        QVERIFY(parseWorkStatus(s.respondToFrame(statusQuery()), ws));
        QCOMPARE(int(ws.mosBits), mosBits);
        // Bit 0x04 of the work byte says that balancing is running now, not merely that it is
        // permitted, so it has to agree with the mask being non-zero.
        QCOMPARE(bool(ws.workByte & 0x04), balancing);
        QCOMPARE(ws.balanceMask != 0, balancing);
        QCOMPARE(s.pack().reading().currentDeci, currentDeci);
    }

    // A MOSFET blocks only its own direction of current. The last two rows switch off the opposite
    // one and expect the full 5 A to keep flowing while the status bit still shows it off.
    void mosfetOffStopsItsCurrent_data() {
        QTest::addColumn<double>("amps");
        QTest::addColumn<int>("off");
        QTest::addColumn<int>("on");
        QTest::addColumn<double>("flowing");  // A while the MOSFET is off
        QTest::addColumn<int>("mosBits");     // while the MOSFET is off
        QTest::newRow("charging, charge MOSFET off") << 5.0 << 0x01 << 0x02 << 0.0 << 0x02;
        QTest::newRow("discharging, discharge MOSFET off") << -5.0 << 0x03 << 0x04 << 0.0 << 0x01;
        QTest::newRow("discharging, charge MOSFET off") << -5.0 << 0x01 << 0x02 << -5.0 << 0x02;
        QTest::newRow("charging, discharge MOSFET off") << 5.0 << 0x03 << 0x04 << 5.0 << 0x01;
    }
    void mosfetOffStopsItsCurrent() {
        QFETCH(double, amps);
        QFETCH(int, off);
        QFETCH(int, on);
        QFETCH(double, flowing);
        QFETCH(int, mosBits);
        ModuleState s;
        s.pack().setCurrent(amps);
        // The live frame, the registers and the work status all tell the same story.
        const auto check = [&s](double wantAmps, int wantMos) {
            QCOMPARE(parseLive(s.liveFrame()).current, wantAmps);
            // Register 1 holds signed tenths of an ampere in an unsigned word: -5 A is -50, stored
            // as 65486, and the cast to qint16 recovers the sign.
            QCOMPARE(int(qint16(s.registers()[1])), int(std::lround(wantAmps * 10)));
            // Mode is 1 for charging, 2 for discharging and 0 for no current. It has to follow the
            // flowing current, so a blocked charge reports 0.
            QCOMPARE(parseRegisters(s.registers(), 16).mode, wantAmps > 0 ? 1 : (wantAmps < 0 ? 2 : 0));
            WorkStatus ws;
            QVERIFY(parseWorkStatus(s.respondToFrame(statusQuery()), ws));
            QCOMPARE(int(ws.mosBits), wantMos);
        };
        QCOMPARE(s.respondToFrame(controlFrame(quint8(off))), statusFrame(0x14, 0));
        check(flowing, mosBits);
        QCOMPARE(s.respondToFrame(controlFrame(quint8(on))), statusFrame(0x14, 0));
        // setCurrent is not called again. The requested current has to be remembered while it is
        // blocked, so that it comes back with the MOSFET.
        check(amps, 0x03);
    }

    void handBackReturnsControlToTheModule() {
        ModuleState s;
        s.pack().setCurrent(5);
        // Charge off, discharge off, GCD on, balancing off. That leaves just the GCD bit, 0x04, in
        // the MOSFET byte.
        for (quint8 action : {0x01, 0x03, 0x06, 0x0C})
            QCOMPARE(s.respondToFrame(controlFrame(action)), statusFrame(0x14, 0));
        QCOMPARE(int(s.mosBits()), 0x04);
        QCOMPARE(s.pack().reading().currentDeci, 0);
        QCOMPARE(int(s.workByte()), 0x08);  // nothing flows, something is under manual control

        // The monitor's hand-back: balancing first, then the two MOSFET inhibits.
        for (quint8 action : {0x0D, 0x02, 0x04})
            QCOMPARE(s.respondToFrame(controlFrame(action)), statusFrame(0x14, 0));
        QVERIFY(s.balancing() == ModuleState::Balancing::Auto);
        QCOMPARE(int(s.mosBits()), 0x07);  // GCD has no hand-back and keeps its state
        QCOMPARE(s.pack().reading().currentDeci, 50);
        // 0x01 for charging plus 0x04 for active balancing. The manual bit 0x08 has to clear even
        // though GCD was switched by command and is still on.
        QCOMPARE(int(s.workByte()), 0x05);  // charging, balancing by itself, nothing manual
        QVERIFY(s.balanceMask() != 0);
    }

    void controlRefusals_data() {
        QTest::addColumn<int>("cells");
        QTest::addColumn<double>("amps");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // Status 3 means the action is known but the pack's state forbids it, while status 1, in
        // the last two rows, means the request itself is malformed.
        QTest::newRow("balancing while discharging") << 16 << -5.0 << controlFrame(0x0B) << 3;
        // The cell count is what sets this row up: with two cells the spread stays too small,
        // while with 16 cells the same action is accepted in the tests above.
        QTest::newRow("balancing with a spread below 20 mV") << 2 << 5.0 << controlFrame(0x0B) << 3;
        QTest::newRow("second byte not zero") << 16 << 0.0 << build(Cmd::Control, hex("01 01")) << 1;
        // The payload has to be exactly the action and a zero byte. Action 01 would be accepted
        // with a proper second byte, so a length check that is too lax would switch the MOSFET off
        // and fail the test.
        QTest::newRow("action byte only") << 16 << 0.0 << build(Cmd::Control, hex("01")) << 1;
    }
    void controlRefusals() {
        QFETCH(int, cells);
        QFETCH(double, amps);
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        ModuleState s;
        QVERIFY(s.pack().setCellCount(cells));
        s.pack().setCurrent(amps);
        // Recorded after the current is set, because the expected byte differs between rows: it
        // carries the charging or discharging bit.
        const quint8 workBefore = s.workByte();
        QCOMPARE(s.respondToFrame(request), statusFrame(0x14, status));
        QCOMPARE(int(s.mosBits()), 0x03);  // refused actions change nothing
        QCOMPARE(s.workByte(), workBefore);
        QVERIFY(s.balancing() == ModuleState::Balancing::Auto);
    }

    void manualBalancingPausesWhileDischarging() {
        ModuleState s;
        s.pack().setCurrent(5);
        // Has to be sent while charging, since the same action is refused during discharge.
        QCOMPARE(s.respondToFrame(controlFrame(0x0B)), statusFrame(0x14, 0));
        QVERIFY(s.balancingActive());
        // Discharging suspends manual balancing without cancelling it, so no further command is
        // needed for it to resume at rest.
        s.pack().setCurrent(-5);
        QVERIFY(!s.balancingActive());
        QCOMPARE(s.balanceMask(), quint16(0));
        s.pack().setCurrent(0);
        QVERIFY(s.balancingActive());  // manual on also balances at rest, unlike the automatic mode
    }

    // The cycle count takes two bytes, the difference between lengths 11 and 9. Both forms have to
    // be readable by the same parser, which tells them apart without being told which to expect.
    void workStatusReply_data() {
        QTest::addColumn<bool>("withCycles");
        QTest::addColumn<int>("len");
        QTest::newRow("with cycle count") << true << 11;
        QTest::newRow("without cycle count") << false << 9;
    }
    void workStatusReply() {
        QFETCH(bool, withCycles);
        QFETCH(int, len);
        ModuleState s;
        s.setCyclesInWorkStatus(withCycles);
        s.pack().setCycles(321);
        s.pack().setAlarm(0x0105);
        s.pack().setCurrent(-3);
        const QByteArray reply = s.respondToFrame(statusQuery());
        QCOMPARE(int(uchar(reply[2])), len);
        QCOMPARE(reply.size(), len + 5);
        WorkStatus ws;
        QVERIFY(parseWorkStatus(reply, ws));
        QCOMPARE(ws.cyclesValid, withCycles);
        // Without the field the parser has to report 0 and mark it invalid, not leave a stale or
        // misread number.
        QCOMPARE(int(ws.cycles), withCycles ? 321 : 0);
        QCOMPARE(int(ws.exceptionCode), 0x0105);
        QCOMPARE(int(ws.workByte), 0x02);  // discharging, no balancing, nothing manual
        // The reading is in units of 10 mV and the reply in units of 100 mV, rounded to nearest:
        // 5324 gives 532 and 5325 gives 533.
        QCOMPARE(int(ws.value), (s.pack().reading().voltageCenti + 5) / 10);
    }

    // The bounds surround the expected count with room for chance: 5 % of 2000 is 100, give or
    // take 30, and 30 % is 600, give or take 80. Fractions 0 and 1 allow no deviation at all.
    void flakyMosFalsifiesOneBit_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QByteArray>("actions");
        QTest::addColumn<int>("lo");  // falsified replies out of 2000, fixed seed
        QTest::addColumn<int>("hi");
        QTest::newRow("off") << 0.0 << QByteArray() << 0 << 0;
        QTest::newRow("5 %") << 0.05 << QByteArray() << 70 << 130;
        QTest::newRow("30 %, GCD on too") << 0.3 << hex("06") << 520 << 680;
        QTest::newRow("30 %, every output off") << 0.3 << hex("01 03") << 520 << 680;
        QTest::newRow("every reply") << 1.0 << QByteArray() << 2000 << 2000;
    }
    void flakyMosFalsifiesOneBit() {
        QFETCH(double, fraction);
        QFETCH(QByteArray, actions);
        QFETCH(int, lo);
        QFETCH(int, hi);
        ModuleState s;
        // A fixed seed makes the counts repeatable, so a row cannot pass in one run and fail in
        // the next.
        s.seedFlakyMos(7);
        QVERIFY(s.setFlakyMos(fraction));
        for (char action : actions)
            QCOMPARE(s.respondToFrame(controlFrame(quint8(action))), statusFrame(0x14, 0));
        // Taken after the actions from the accessor, which gives the true state; the falsification
        // affects the reply alone.
        const int truth = s.mosBits();
        int falsified = 0;
        QList<int> wrongBits(3, 0);
        for (int i = 0; i < 2000; ++i) {
            WorkStatus ws;
            QVERIFY(parseWorkStatus(s.respondToFrame(statusQuery()), ws));
            QCOMPARE(ws.workByte, s.workByte());  // only the MOSFET byte is ever wrong
            // The exclusive or leaves just the bits that differ. With a true 0x03 and a reported
            // 0x02 it gives 0x01, meaning the charge output was dropped.
            const int wrong = ws.mosBits ^ truth;
            if (wrong == 0) continue;
            ++falsified;
            QCOMPARE(qPopulationCount(quint8(wrong)), 1);
            // A conducting output drops out; only with none on does an off output read on.
            if (truth != 0) QCOMPARE(ws.mosBits & ~truth, 0);
            // Counts how often each output was the wrong one, for the check after the loop that
            // the choice does not stick to a single bit.
            for (int bit = 0; bit < 3; ++bit) wrongBits[bit] += (wrong >> bit) & 1;
        }
        QVERIFY2(falsified >= lo && falsified <= hi, qPrintable(QString::number(falsified)));
        // The module's own counters have to match what was seen from outside, including the
        // replies that were left correct.
        QCOMPARE(s.workReplies(), qint64(2000));
        QCOMPARE(s.workRepliesFalsified(), qint64(falsified));
        // Every candidate bit gets its turn.
        for (int bit = 0; bit < 3; ++bit) {
            // With truth 0x03, bits 0 and 1 can be falsified and bit 2 must never be; with truth 0
            // all three can. Where nothing was falsified the comparison below expects zero for
            // each bit.
            const bool candidate = truth == 0 || (truth >> bit) & 1;
            QCOMPARE(wrongBits[bit] > 0, candidate && falsified > 0);
        }
    }

    void flakyMosRepeatsWithItsSeed() {
        // Each run uses a new module, so the sequence depends on the seed alone and not on random
        // numbers consumed earlier.
        const auto run = [](quint32 seed) {
            ModuleState s;
            s.seedFlakyMos(seed);
            s.setFlakyMos(0.5);
            QByteArray bits;
            // The payload starts at index 4, so index 5 is its second byte, the MOSFET byte and
            // the one part of the reply that varies between calls.
            for (int i = 0; i < 200; ++i) bits.append(s.respondToFrame(statusQuery()).at(5));
            return bits;
        };
        QCOMPARE(run(3), run(3));
        QVERIFY(run(3) != run(4));
    }

    void flakyMosRefusesFractionsOutsideZeroToOne() {
        ModuleState s;
        QVERIFY(s.setFlakyMos(0.25));
        QVERIFY(!s.setFlakyMos(-0.01));
        QVERIFY(!s.setFlakyMos(1.01));
        // NaN needs its own row because comparisons with it are false, so a test written as "below
        // 0 or above 1" would let it through.
        QVERIFY(!s.setFlakyMos(std::nan("")));
        // The earlier valid value has to outlive the three refusals instead of being clamped or
        // reset.
        QCOMPARE(s.flakyMos(), 0.25);
    }

    void modbusPollReply_data() {
        QTest::addColumn<int>("cells");
        QTest::newRow("1 cell") << 1;
        QTest::newRow("16 cells") << 16;
        QTest::newRow("32 cells") << 32;
    }
    void modbusPollReply() {
        QFETCH(int, cells);
        ModuleState s;
        QVERIFY(s.pack().setCellCount(cells));
        s.pack().setCurrent(-12.3);
        s.pack().setCycles(4321);
        s.pack().advanceTo(0);
        s.pack().advanceTo(12345);
        const PackReading& r = s.pack().reading();

        // Slave 1, function 4, 0x30 = 48 registers from register 0, which is the whole register
        // map.
        const QByteArray reply = s.respondToModbus(hex("01 04 00 00 00 30 F0 1E"));
        // Three header bytes, 96 data bytes for 48 registers, and two for the CRC. The byte count
        // 0x60 in the header is the 96.
        QCOMPARE(reply.size(), 101);
        QCOMPARE(reply.left(3), hex("01 04 60"));
        const quint16 crc = crc16(reply.left(99));
        QCOMPARE(uchar(reply[99]), uchar(crc & 0xFF));  // low byte first
        QCOMPARE(uchar(reply[100]), uchar(crc >> 8));

        QList<quint16> regs;
        for (int i = 0; i < 48; ++i)
            regs.append(quint16((uchar(reply[3 + 2 * i]) << 8) | uchar(reply[4 + 2 * i])));
        QCOMPARE(regs, s.registers());
        // Register 7 holds the cell count, 8 to 15 read zero, and cell voltages start at 16. With
        // one cell, registers 17 to 47 have to be zero rather than missing, since the reply size
        // is fixed.
        QCOMPARE(int(regs[7]), cells);
        for (int i = 8; i < 16; ++i) QCOMPARE(int(regs[i]), 0);
        for (int i = 16 + cells; i < 48; ++i) QCOMPARE(int(regs[i]), 0);

        const Live lv = parseRegisters(regs, 16);
        QCOMPARE(lv.voltage, r.voltageCenti / 100.0);
        QCOMPARE(lv.current, -12.3);
        QCOMPARE(lv.soc, r.socDeci / 10.0);
        QCOMPARE(lv.soh, r.sohDeci / 10.0);
        QCOMPARE(lv.tempMax, r.tempMaxDeci / 10.0);
        QCOMPARE(lv.temp, r.tempDeci / 10.0);
        QCOMPARE(lv.cycles, 4321);
        QCOMPARE(lv.mode, 2);
        // The number of decoded cells has to follow the module's own count, although the second
        // argument to parseRegisters is 16 in each row.
        QCOMPARE(lv.cells.size(), qsizetype(cells));
        for (int i = 0; i < cells; ++i) QCOMPARE(lv.cells[i], r.cellsMv[i] / 1000.0);
    }

    void otherModbusRequests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("head");  // the reply without its data and CRC; empty: no reply
        QTest::addColumn<int>("size");
        // Starts at 0x28 = 40 and ends exactly on register 47, the last one. Asking for nine in
        // the row after next reaches 48 and is refused as a whole, not shortened.
        QTest::newRow("8 registers from 40") << modbusRequest("01 04 00 28 00 08") << hex("01 04 10") << 21;
        QTest::newRow("register 0 alone") << modbusRequest("01 04 00 00 00 01") << hex("01 04 02") << 7;
        // A Modbus exception repeats the function code with its top bit set, 0x04 becoming 0x84,
        // followed by one code byte: 2 for a bad address, 3 for a bad count, 1 for an unsupported
        // function.
        QTest::newRow("past register 47") << modbusRequest("01 04 00 28 00 09") << hex("01 84 02") << 5;
        QTest::newRow("zero registers") << modbusRequest("01 04 00 00 00 00") << hex("01 84 03") << 5;
        QTest::newRow("function 03") << modbusRequest("01 03 00 00 00 30") << hex("01 83 01") << 5;
        // Requests for another slave, broadcasts and damaged requests have to stay unanswered. An
        // exception reply there could collide with the device that was really addressed.
        QTest::newRow("another slave") << modbusRequest("02 04 00 00 00 30") << QByteArray() << 0;
        QTest::newRow("broadcast") << modbusRequest("00 04 00 00 00 30") << QByteArray() << 0;
        QTest::newRow("wrong CRC") << hex("01 04 00 00 00 30 F0 1F") << QByteArray() << 0;
    }
    void otherModbusRequests() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, head);
        QFETCH(int, size);
        ModuleState s;
        const QByteArray reply = s.respondToModbus(request);
        QCOMPARE(reply.size(), size);
        // With no reply expected there are no bytes to index, so the checks below must not run.
        if (size == 0) return;
        QCOMPARE(reply.left(3).toHex(' '), head.toHex(' '));
        QCOMPARE(crc16(reply.left(size - 2)),
                 quint16(uchar(reply[size - 2]) | (uchar(reply[size - 1]) << 8)));
        // Only a normal reply carries register data; an exception has a code in that place.
        if (head[1] == 0x04) {
            const int start = (uchar(request[2]) << 8) | uchar(request[3]);
            const QList<quint16> regs = s.registers();
            // Removing three header and two CRC bytes and halving gives the register count: a size
            // of 21 means 8 registers, compared from the requested start onwards.
            for (int i = 0; i < (size - 5) / 2; ++i) {
                QCOMPARE(int((uchar(reply[3 + 2 * i]) << 8) | uchar(reply[4 + 2 * i])), int(regs[start + i]));
            }
        }
    }

    void liveFrameLayout_data() {
        QTest::addColumn<int>("cells");
        QTest::addColumn<double>("amps");
        QTest::addColumn<int>("mode");
        QTest::newRow("1 cell at rest") << 1 << 0.0 << 0;
        QTest::newRow("16 cells discharging") << 16 << -20.0 << 2;
        QTest::newRow("32 cells charging") << 32 << 7.5 << 1;
    }
    void liveFrameLayout() {
        QFETCH(int, cells);
        QFETCH(double, amps);
        QFETCH(int, mode);
        ModuleState s;
        QVERIFY(s.pack().setCellCount(cells));
        s.pack().setCurrent(amps);
        s.pack().setAlarm(0x0102);
        s.pack().advanceTo(0);
        s.pack().advanceTo(4321);
        const PackReading& r = s.pack().reading();

        const QByteArray frame = s.liveFrame();
        // 16 fixed payload bytes, two for each cell, and six for framing and command: 54 bytes
        // with 16 cells. The length byte leaves out five of them, giving 49.
        QCOMPARE(frame.size(), 16 + 2 * cells + 6);
        QCOMPARE(int(uchar(frame[2])), 17 + 2 * cells);
        QCOMPARE(int(uchar(frame[3])), 0x01);
        QCOMPARE(int(uchar(frame[4 + 13])), cells);
        const Live lv = parseLive(frame);
        QCOMPARE(lv.soc, r.socDeci / 10.0);
        QCOMPARE(lv.soh, r.sohDeci / 10.0);
        QCOMPARE(lv.current, amps);
        QCOMPARE(lv.voltage, r.voltageCenti / 100.0);
        QCOMPARE(lv.tempMax, r.tempMaxDeci / 10.0);
        QCOMPARE(lv.temp, r.tempDeci / 10.0);
        QCOMPARE(lv.mode, mode);
        QVERIFY(lv.alarmReported);
        QCOMPARE(int(lv.alarm), 0x0102);
        QCOMPARE(lv.cells.size(), qsizetype(cells));
        // The pack field is rounded to 10 mV and so may differ from the sum by up to 5 mV. The
        // extra 0.1 mV in the limit below absorbs floating-point error.
        double sum = 0;
        for (int i = 0; i < cells; ++i) {
            QCOMPARE(lv.cells[i], r.cellsMv[i] / 1000.0);
            sum += lv.cells[i];
        }
        // The pack voltage is the sum of the cells, to the 10 mV the field can hold.
        QVERIFY2(qAbs(lv.voltage - sum) <= 0.0051, qPrintable(QString::number(lv.voltage - sum)));
    }

    void liveFrameBytes() {
        // Field order and byte order checked on the wire, not only through the decoder.
        ModuleState s;
        QVERIFY(s.pack().setCellCount(1));
        s.pack().setCurrent(-20.0);
        s.pack().setAlarm(0xA001);
        const QByteArray p = payloadOf(s.liveFrame());
        const PackReading& r = s.pack().reading();
        // -20.0 A is -200 tenths, which is 0xFF38 in two's complement, sent high byte first.
        QCOMPARE(p.mid(4, 2), hex("FF 38"));
        QCOMPARE(int((uchar(p[6]) << 8) | uchar(p[7])), r.voltageCenti);
        QCOMPARE(int((uchar(p[8]) << 8) | uchar(p[9])), r.tempMaxDeci);
        QCOMPARE(int((uchar(p[10]) << 8) | uchar(p[11])), r.tempDeci);
        // Mode 2 for discharging, one cell, then the alarm word 0xA001 high byte first. These
        // bytes differ, so swapping two fields would show.
        QCOMPARE(p.mid(12, 4), hex("02 01 A0 01"));
        QCOMPARE(int((uchar(p[16]) << 8) | uchar(p[17])), r.cellsMv[0]);
    }

    // Bit n-1 of the 16-bit mask stands for cell n. A broken cell 1 clears bit 0 and gives 0xFFFE,
    // and cell 9 clears bit 8 and gives 0xFEFF. Cell 20 has no bit, so the mask is full, and a
    // single cell has no neighbour to be compared with, so nothing is marked.
    void senseFaultInFramesAndRegisters_data() {
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("mask");  // balancing mask while charging with the wire broken
        // The module balances on what it measures: a 0 V cell makes the spread a whole cell voltage,
        // so every other cell it can mark is above the threshold.
        QTest::newRow("first of 16") << 16 << 1 << 0xFFFE;
        QTest::newRow("last of 16") << 16 << 16 << 0x7FFF;
        QTest::newRow("cell 9 of 32") << 32 << 9 << 0xFEFF;
        QTest::newRow("cell 20 of 32, outside the mask") << 32 << 20 << 0xFFFF;
        QTest::newRow("the only cell") << 1 << 1 << 0x0000;
    }
    void senseFaultInFramesAndRegisters() {
        QFETCH(int, cells);
        QFETCH(int, cell);
        QFETCH(int, mask);
        ModuleState faulty;
        ModuleState truth;
        // Both modules go through identical steps, so any later difference comes from the fault. A
        // change to this setup has to be applied to both.
        for (ModuleState* s : {&faulty, &truth}) {
            QVERIFY(s->pack().setCellCount(cells));
            s->pack().setCurrent(5);
            s->pack().advanceTo(0);
            s->pack().advanceTo(4321);
        }
        const QByteArray trueFrame = truth.liveFrame();
        const QList<quint16> trueRegs = truth.registers();
        const Live tv = parseLive(trueFrame);
        const int truePackDeciV = (truth.pack().reading().voltageCenti + 5) / 10;
        // Cells are numbered from 1 here. The fault is set after time has advanced and no time
        // passes afterwards, so the underlying cell voltages remain those of the twin.
        QVERIFY(faulty.pack().setSenseFault(cell));

        const Live lv = parseLive(faulty.liveFrame());
        QCOMPARE(lv.cells.size(), qsizetype(cells));
        double sum = 0;
        for (int i = 0; i < cells; ++i) {
            QCOMPARE(lv.cells[i], i == cell - 1 ? 0.0 : tv.cells[i]);
            sum += lv.cells[i];
        }
        // The pack voltage does not come from the faulty cell reading, so it has to stay at its
        // true value while the cell reads 0.
        QCOMPARE(lv.voltage, tv.voltage);
        // Makes sure the hidden cell voltage is substantial; if it were near zero, the checks on
        // the gap would pass without showing anything.
        QVERIFY(tv.cells[cell - 1] > 2.5);
        // What a plausibility check sees: the pack voltage above the cells by the one that reads 0.
        QVERIFY2(qAbs(lv.voltage - sum - tv.cells[cell - 1]) <= 0.0051,
                 qPrintable(QString::number(lv.voltage - sum)));

        const QList<quint16> regs = faulty.registers();
        // Exactly one register may differ: cell 9 sits in register 24, and the cell count in
        // register 7 still includes the broken cell.
        for (int i = 0; i < ModuleState::kRegisterCount; ++i)
            QCOMPARE(int(regs[i]), i == 16 + cell - 1 ? 0 : int(trueRegs[i]));
        const QByteArray poll = faulty.respondToModbus(hex("01 04 00 00 00 30 F0 1E"));
        // Register n starts at byte 3 + 2n of the reply, so for cell 9 this reads bytes 51 and 52.
        QCOMPARE(poll.mid(3 + 2 * (16 + cell - 1), 2), hex("00 00"));
        QCOMPARE(poll.mid(3, 2), truth.respondToModbus(hex("01 04 00 00 00 30 F0 1E")).mid(3, 2));

        WorkStatus ws;
        QVERIFY(parseWorkStatus(faulty.respondToFrame(statusQuery()), ws));
        QCOMPARE(int(ws.value), truePackDeciV);
        QCOMPARE(int(ws.balanceMask), mask);

        // Mended, every report is the twin's again, byte for byte.
        QVERIFY(faulty.pack().setSenseFault(0));
        QCOMPARE(faulty.liveFrame().toHex(' '), trueFrame.toHex(' '));
        QCOMPARE(faulty.registers(), trueRegs);
        QCOMPARE(faulty.respondToFrame(statusQuery()).toHex(' '),
                 truth.respondToFrame(statusQuery()).toHex(' '));
    }

    // Muting silences all three paths and overrides the other switches. Modbus only stops frame
    // replies and live frames, while switching Modbus off or streaming off affects just its own
    // path.
    void modes_data() {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("modbusOnly");
        QTest::addColumn<bool>("modbusEnabled");
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<bool>("answersFrames");
        QTest::addColumn<bool>("answersModbus");
        QTest::addColumn<bool>("live");
        QTest::newRow("normal") << false << false << true << true << true << true << true;
        QTest::newRow("muted") << true << false << true << true << false << false << false;
        QTest::newRow("Modbus only") << false << true << true << true << false << true << false;
        QTest::newRow("Modbus off") << false << false << false << true << true << false << true;
        QTest::newRow("not streaming") << false << false << true << false << true << true << false;
        QTest::newRow("muted beats Modbus only") << true << true << true << true << false << false << false;
    }
    void modes() {
        QFETCH(bool, muted);
        QFETCH(bool, modbusOnly);
        QFETCH(bool, modbusEnabled);
        QFETCH(bool, streaming);
        QFETCH(bool, answersFrames);
        QFETCH(bool, answersModbus);
        QFETCH(bool, live);
        ModuleState s;
        s.setMuted(muted);
        s.setModbusOnly(modbusOnly);
        s.setModbusEnabled(modbusEnabled);
        s.setStreaming(streaming);
        // Only whether a reply comes matters here; its content is covered by the tests above. Two
        // different frame queries are sent so that a mode honoured by one handler alone would
        // show.
        QCOMPARE(!s.respondToFrame(heartbeatQuery()).isEmpty(), answersFrames);
        QCOMPARE(!s.respondToFrame(statusQuery()).isEmpty(), answersFrames);
        QCOMPARE(!s.respondToModbus(hex("01 04 00 00 00 30 F0 1E")).isEmpty(), answersModbus);
        QCOMPARE(s.sendsLiveFrames(), live);
    }

    // The module stays silent here, without even an error status, unlike an unknown action inside
    // a control frame, which is answered with status 1.
    void requestsWithoutAnAnswer_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("0x10 BLE start") << bleStartFrame();
        QTest::newRow("0x01 live frame") << build(0x01, QByteArray(16, '\0'));
        QTest::newRow("0x22 report") << build(0x22, QByteArray(8, '\0'));
        QTest::newRow("0x80 status") << build(0x80, hex("14 00"));
        QTest::newRow("unknown 0x99") << build(0x99);
    }
    void requestsWithoutAnAnswer() {
        QFETCH(QByteArray, request);
        ModuleState s;
        QVERIFY(s.respondToFrame(request).isEmpty());
        QVERIFY(!s.respondToFrame(heartbeatQuery()).isEmpty());  // it is not simply dead
    }
};

// Supplies a main function with an event loop but no GUI, so the tests run without a display. The
// include after it is needed because a class with Q_OBJECT is defined in this source file and its
// generated code has to be compiled along with it.
QTEST_GUILESS_MAIN(TstModuleState)
#include "tst_modulestate.moc"
