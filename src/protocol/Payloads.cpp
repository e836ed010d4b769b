// SPDX-License-Identifier: MIT
#include "bmsframe.h"

namespace BmsFrame {
namespace {

// Out-of-range values are clamped instead of wrapping: 70000 goes out as FF FF and -5 as 00 00.
// The high byte comes first, unlike the frame's CRC.
void putU16(QByteArray& out, int value) {
    const int v = qBound(0, value, 0xFFFF);
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

void putS8(QByteArray& out, int value) { out.append(char(static_cast<qint8>(qBound(-128, value, 127)))); }

void putU8(QByteArray& out, int value) { out.append(char(qBound(0, value, 0xFF))); }

int readU16(QByteArrayView b, qsizetype at) {
    // Both bytes must be present: reading at 4 in a 5-byte view gives 0, not a value built from
    // one byte.
    if (at < 0 || at + 2 > b.size()) return 0;
    return (static_cast<uchar>(b[at]) << 8) | static_cast<uchar>(b[at + 1]);
}

int readS8(QByteArrayView b, qsizetype at) {
    if (at < 0 || at >= b.size()) return 0;
    // The signed cast keeps temperatures below zero: byte 0xF6 reads as -10.
    return static_cast<qint8>(b[at]);
}

}  // namespace

// Compares the values as held, not as encoded: an ovMv of 70000 differs from 65535 although
// encodeProtBlock writes the same bytes for both.
bool operator==(const ProtParams& a, const ProtParams& b) {
    return a.ovMv == b.ovMv && a.ovRecoverMv == b.ovRecoverMv && a.uvMv == b.uvMv &&
           a.uvRecoverMv == b.uvRecoverMv && a.chgOverTemp == b.chgOverTemp &&
           a.disOverTemp == b.disOverTemp && a.chgUnderTemp == b.chgUnderTemp &&
           a.disUnderTemp == b.disUnderTemp && a.balanceStartMv == b.balanceStartMv &&
           a.chgOverCurrentA == b.chgOverCurrentA && a.disOverCurrentA == b.disOverCurrentA &&
           a.capDeciAh == b.capDeciAh;
}

bool parseWorkStatus(const QByteArray& frame, WorkStatus& out) {
    // 14 bytes is LEN 9 plus the overhead of 5. Checking the size first also makes the reads of
    // bytes 2 and 3 valid.
    if (frame.size() < 14 || static_cast<uchar>(frame[3]) != Cmd::WorkStatus) return false;
    const int len = static_cast<uchar>(frame[2]);
    if (len < 9 || frame.size() < len + kFrameOverhead) return false;
    // A view into the frame without the command byte, so the offsets below count from the first
    // payload byte.
    const QByteArrayView payload(frame.constData() + 4, len - 1);
    WorkStatus ws;
    ws.workByte = static_cast<quint8>(payload[0]);
    ws.mosBits = static_cast<quint8>(payload[1]);
    ws.balanceMask = static_cast<quint16>(readU16(payload, 2));
    ws.exceptionCode = static_cast<quint16>(readU16(payload, 4));
    ws.value = static_cast<quint16>(readU16(payload, 6));
    // LEN 11 means ten payload bytes, so the count at offsets 8 and 9 is there. A shorter reply is
    // still accepted, and cyclesValid stays false so its 0 is not taken for a reading.
    if (len >= 11) {
        ws.cycles = static_cast<quint16>(readU16(payload, 8));
        ws.cyclesValid = true;
    }
    out = ws;
    return true;
}

PackReport decodePackReport(QByteArrayView payload) {
    const auto byteAt = [&payload](qsizetype i) {
        return i < payload.size() ? static_cast<uchar>(payload[i]) : 0;
    };
    PackReport r;
    r.configured = byteAt(0) != 0;
    r.chemistry = byteAt(1);
    // Steps of 100 mAh: bytes 03 E8 are 1000 and give 100000 mAh.
    r.capacityMah = ((byteAt(2) << 8) | byteAt(3)) * 100;
    r.series = byteAt(4);
    // A byte missing from a short payload also reads as 0 and so becomes 1.
    r.parallel = byteAt(5) == 0 ? 1 : byteAt(5);
    r.identifiedSeries = byteAt(6);
    return r;
}

// Field order and widths must stay in step with the offsets in decodeProtBlock: four 16-bit
// values, four signed bytes, then four 16-bit values make 20 bytes.
QByteArray encodeProtBlock(const ProtParams& p) {
    QByteArray b;
    b.reserve(kProtBlockSize);
    putU16(b, p.ovMv);
    putU16(b, p.ovRecoverMv);
    putU16(b, p.uvMv);
    putU16(b, p.uvRecoverMv);
    putS8(b, p.chgOverTemp);
    putS8(b, p.disOverTemp);
    putS8(b, p.chgUnderTemp);
    putS8(b, p.disUnderTemp);
    putU16(b, p.balanceStartMv);
    putU16(b, p.chgOverCurrentA);
    putU16(b, p.disOverCurrentA);
    putU16(b, p.capDeciAh);
    return b;
}

// The offset lets the block be read from inside a longer report. Each field checks its own bounds,
// so a truncated block keeps its leading values and the rest become 0.
ProtParams decodeProtBlock(QByteArrayView bytes, qsizetype offset) {
    ProtParams p;
    p.ovMv = readU16(bytes, offset + 0);
    p.ovRecoverMv = readU16(bytes, offset + 2);
    p.uvMv = readU16(bytes, offset + 4);
    p.uvRecoverMv = readU16(bytes, offset + 6);
    p.chgOverTemp = readS8(bytes, offset + 8);
    p.disOverTemp = readS8(bytes, offset + 9);
    p.chgUnderTemp = readS8(bytes, offset + 10);
    p.disUnderTemp = readS8(bytes, offset + 11);
    p.balanceStartMv = readU16(bytes, offset + 12);
    p.chgOverCurrentA = readU16(bytes, offset + 14);
    p.disOverCurrentA = readU16(bytes, offset + 16);
    p.capDeciAh = readU16(bytes, offset + 18);
    return p;
}

QByteArray controlFrame(quint8 action) {
    // The action is always followed by a zero byte, so LEN is 3 and the whole frame 8 bytes.
    const char payload[2] = {char(action), 0};
    return build(Cmd::Control, QByteArrayView(payload, 2));
}

// These requests carry no payload: LEN is 1 and each frame is 6 bytes long.
QByteArray statusQuery() { return build(Cmd::WorkStatus); }
QByteArray packQuery() { return build(Cmd::PackQuery); }
QByteArray protQuery() { return build(Cmd::ProtQuery); }
QByteArray protRestore() { return build(Cmd::ProtRestore); }
QByteArray heartbeatQuery() { return build(Cmd::Heartbeat); }
QByteArray bleStartFrame() { return build(Cmd::BleStart); }

// The payload is five bytes in the order chemistry, capacity, series, parallel. A capacity of
// 100050 mAh becomes 100100 / 100 = 1001, while 100049 becomes 1000.
QByteArray packWrite(int chemistry, int capacityMah, int series, int parallel) {
    QByteArray payload;
    payload.reserve(5);
    putU8(payload, chemistry);
    // Integer division after +50 rounds to the nearest 0.1 Ah; a negative capacity is sent as 0.
    putU16(payload, (qMax(0, capacityMah) + 50) / 100);
    putU8(payload, series);
    putU8(payload, parallel);
    return build(Cmd::PackWrite, payload);
}

QByteArray protWrite(const ProtParams& p) { return build(Cmd::ProtWrite, encodeProtBlock(p)); }

}  // namespace BmsFrame
