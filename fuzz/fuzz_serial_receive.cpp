// SPDX-License-Identifier: MIT
// The serial link's receive path: module frames and Modbus-RTU replies in one bounded buffer, fed the
// same bytes in differently sized reads. Every read is checked against what one read may do: the
// ceiling, then the frame search, then at most one Modbus reply taken from the front, and only a reply
// whose CRC holds ever yields registers. Over a whole run, everything delivered (frames and the replies
// behind register blocks) must occur in the input, in delivery order, without overlapping: nothing is
// delivered twice or made up.
//
// Reads of different sizes give the same frames only while the Modbus check takes nothing and the
// ceiling never cuts: the check runs once per read (two replies in one read leave the second for the
// next read), a reply followed by a header in the same read is discarded by the frame search, a complete
// reply can end in the 0xAA of a header whose 0x55 has not arrived yet, and the ceiling keeps the
// newest bytes of whatever one read brought. Runs that avoid all of these must agree exactly.
//
// Input: one byte n, then n + 1 read sizes (a byte below 0x80 is 1 + its value, above it a multiple of
// 128 up to 16384), then the stream.
#include <QByteArray>
#include <QList>
#include <cstdint>

#include "FuzzCheck.h"
#include "SerialReceiveBuffer.h"
#include "bmsframe.h"

namespace {

using Fuzz::check;

bool crcHolds(const QByteArray& bytes) {
    if (bytes.size() < 3) return false;
    const quint16 crc = BmsFrame::crc16(bytes.constData(), bytes.size() - 2);
    return uchar(bytes[bytes.size() - 2]) == (crc & 0xFF) && uchar(bytes[bytes.size() - 1]) == (crc >> 8);
}

// Length of the Modbus reply starting at the front of `bytes`, or 0 when its second byte names no reply.
qsizetype replyLength(const QByteArray& bytes) {
    const uchar function = uchar(bytes[1]);
    if (function == 0x04) return uchar(bytes[2]) + 5;
    if (function >= 0x80) return 5;
    return 0;
}

struct Run {
    QList<QByteArray> frames;
    QList<QByteArray> delivered;  // frames and the replies behind register blocks, in delivery order
    bool modbusTook = false;      // some read's Modbus check consumed bytes
    bool cut = false;             // some read passed the ceiling
    QByteArray rest;
};

void checkFrame(const QByteArray& f) {
    check(f.size() >= BmsFrame::kFrameOverhead, "a frame holds header, LEN and CRC");
    check(uchar(f[0]) == 0xAA && uchar(f[1]) == 0x55, "a frame starts with its header");
    check(f.size() == uchar(f[2]) + BmsFrame::kFrameOverhead, "a frame is as long as its LEN says");
    check(crcHolds(f), "a delivered frame passes its CRC");
}

// What the Modbus check did to `left` (the frame search's remainder), judged from what it left behind.
void checkModbusStep(const QByteArray& left, const QByteArray& after, const QList<QList<quint16>>& blocks,
                     Run& run) {
    check(left.endsWith(after), "the Modbus check removes bytes from the front only");
    const qsizetype taken = left.size() - after.size();
    const qsizetype expected = left.size() > 2 ? replyLength(left) : 0;
    if (taken == 0) {
        check(blocks.isEmpty(), "registers come from consumed bytes");
        check(expected == 0 || left.size() < expected, "a complete reply at the front is dealt with");
        return;
    }
    run.modbusTook = true;
    check(expected > 0 && left.size() >= expected, "only a complete reply is judged");
    const QByteArray reply = left.left(expected);
    const uchar function = uchar(reply[1]);
    if (!blocks.isEmpty()) {
        check(blocks.size() == 1, "one reply per read");
        check(function == 0x04 && taken == expected, "registers consume their whole reply");
        check(crcHolds(reply), "registers come only from a reply that passes its CRC");
        QList<quint16> registers;
        for (qsizetype i = 0; i + 1 < uchar(reply[2]); i += 2)
            registers.append(quint16((uchar(reply[3 + i]) << 8) | uchar(reply[4 + i])));
        check(!registers.isEmpty() && blocks.first() == registers, "registers are the reply's data");
        run.delivered.append(reply);
        return;
    }
    if (taken == 1) {
        check(!crcHolds(reply) || (function == 0x04 && uchar(reply[2]) < 2),
              "a reply that passes its CRC is not skipped");
        return;
    }
    check(taken == 5 && function >= 0x80 && crcHolds(reply), "only an exception reply is consumed silently");
}

Run feed(const QList<QByteArray>& reads) {
    Run run;
    SerialReceiveBuffer rx;
    for (const QByteArray& read : reads) {
        // One read as its rules describe it, on a copy: ceiling, then the frame search.
        QByteArray left = rx.pending() + read;
        if (left.size() > SerialReceiveBuffer::kCeiling) {
            left = left.right(SerialReceiveBuffer::kKeepAfterCeiling);
            run.cut = true;
        }
        QList<QByteArray> expectedFrames;
        BmsFrame::extract(left, [&](const QByteArray& f) { expectedFrames.append(f); });

        QList<QByteArray> frames;
        QList<QList<quint16>> blocks;
        rx.receive(read, {[&](const QByteArray& f) { frames.append(f); },
                          [&](const QList<quint16>& r) { blocks.append(r); }});

        check(rx.pending().size() <= SerialReceiveBuffer::kCeiling, "the buffer stays under its ceiling");
        check(frames == expectedFrames, "frames are those the frame search cuts, in order");
        for (const QByteArray& f : frames) checkFrame(f);
        run.frames += frames;
        run.delivered += frames;
        checkModbusStep(left, rx.pending(), blocks, run);
    }
    run.rest = rx.pending();
    return run;
}

// Every delivered item occurs in the stream after the one delivered before it, without overlap. The
// earliest match is always the best choice, so a failure here means no such placement exists.
void checkPlacement(const QByteArray& stream, const Run& run) {
    qsizetype from = 0;
    for (const QByteArray& item : run.delivered) {
        const qsizetype at = stream.indexOf(item, from);
        check(at >= 0, "everything delivered occurs in the input, once per delivery, in order");
        from = at + item.size();
    }
    check(stream.endsWith(run.rest), "what stays buffered is the newest input");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 40000) return 0;
    Fuzz::Input in(data, size);
    QList<qsizetype> sizes;
    for (int n = 1 + in.byte() % 4; n > 0; --n) {
        const uint8_t b = in.byte();
        sizes.append(b < 0x80 ? 1 + b : qsizetype((b & 0x7F) + 1) * 128);
    }
    const QByteArray stream = in.rest();

    QList<Run> runs{feed(Fuzz::chunks(stream, sizes)), feed({stream})};
    if (stream.size() <= 512) runs.append(feed(Fuzz::chunks(stream, {1})));

    for (const Run& run : runs) checkPlacement(stream, run);
    // Fewer than kDiscardBudget possible false headers, so the budget cannot make reads differ either.
    if (stream.size() < 2 * qsizetype(BmsFrame::kDiscardBudget)) {
        for (const Run& run : runs.mid(1)) {
            if (run.modbusTook || run.cut || runs.first().modbusTook || runs.first().cut) continue;
            check(run.frames == runs.first().frames, "reads of any size deliver the same frames");
            check(run.rest == runs.first().rest, "reads of any size leave the same bytes");
        }
    }
    return 0;
}
