// SPDX-License-Identifier: MIT
// The serial link's receive path: module frames and Modbus-RTU replies in one bounded buffer, fed the
// same bytes in differently sized reads. Checks, for every way of reading:
// - the buffer never passes its 8192-byte ceiling, and a read that pushed it over leaves at most the
//   1024 bytes the cut keeps;
// - what stays buffered is always the newest input;
// - every delivered frame is whole and passes its CRC;
// - every register block comes from a reply in the input that passes its CRC, one register per two
//   data bytes;
// - everything delivered (frames and the replies behind register blocks) occurs in the input in
//   delivery order without overlapping, so nothing is delivered twice or made up;
// - below the ceiling, where no cut can happen, what is delivered and what is left agree exactly with a
//   plain reading of the rule over the whole stream: strictly from the front, a frame, reply or
//   exception reply that can begin at the first byte is judged (or waited for) before anything further
//   in, and a false start costs one byte. However the stream was cut into reads, the result is the same.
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

struct Delivery {
    QByteArray frame;          // empty for a register block
    QList<quint16> registers;  // empty for a frame

    bool operator==(const Delivery& o) const { return frame == o.frame && registers == o.registers; }
};

struct Run {
    QList<Delivery> delivered;  // in delivery order
    QByteArray rest;
};

// The rule read plainly over the whole stream, one position at a time, written apart from the buffer's
// own scan so that the two can disagree.
Run readFromTheFront(const QByteArray& s) {
    Run run;
    qsizetype i = 0;
    const auto at = [&](qsizetype k) { return uchar(s[i + k]); };
    while (s.size() - i >= 2) {
        const bool header = at(0) == 0xAA && at(1) == 0x55;
        const bool reply = !header && at(1) == 0x04;
        const bool exception = !header && !reply && (at(1) & 0x80) != 0;
        if (!header && !reply && !exception) {
            ++i;
            continue;
        }
        if (!exception && s.size() - i < 3) break;
        const qsizetype length = exception ? 5 : at(2) + 5;
        if (s.size() - i < length) break;  // the unit here may still be arriving
        const QByteArray unit = s.mid(i, length);
        if (!crcHolds(unit) || (reply && at(2) < 2)) {
            ++i;
            continue;
        }
        if (header) run.delivered.append({unit, {}});
        if (reply) {
            QList<quint16> registers;
            for (int r = 0; r < at(2) / 2; ++r)
                registers.append(quint16((at(3 + 2 * r) << 8) | at(4 + 2 * r)));
            run.delivered.append({{}, registers});
        }
        i += length;
    }
    run.rest = s.mid(i);
    return run;
}

void checkFrame(const QByteArray& f) {
    check(f.size() >= BmsFrame::kFrameOverhead, "a frame holds header, LEN and CRC");
    check(uchar(f[0]) == 0xAA && uchar(f[1]) == 0x55, "a frame starts with its header");
    check(f.size() == uchar(f[2]) + BmsFrame::kFrameOverhead, "a frame is as long as its LEN says");
    check(crcHolds(f), "a delivered frame passes its CRC");
}

Run feed(const QByteArray& stream, const QList<QByteArray>& reads) {
    Run run;
    SerialReceiveBuffer rx;
    qsizetype appended = 0;
    for (const QByteArray& read : reads) {
        const bool cut = rx.pending().size() + read.size() > SerialReceiveBuffer::kCeiling;
        QList<QByteArray> frames;
        rx.receive(read, {[&](const QByteArray& f) {
                              frames.append(f);
                              run.delivered.append({f, {}});
                          },
                          [&](const QList<quint16>& r) {
                              check(!r.isEmpty(), "a register block holds registers");
                              run.delivered.append({{}, r});
                          }});
        appended += read.size();

        const QByteArray& after = rx.pending();
        check(after.size() <= SerialReceiveBuffer::kCeiling, "the buffer stays under its ceiling");
        if (cut) check(after.size() <= SerialReceiveBuffer::kKeepAfterCeiling, "the cut keeps 1024 bytes");
        check(QByteArrayView(stream).first(appended).endsWith(after),
              "what stays buffered is the newest input");
        for (const QByteArray& f : frames) checkFrame(f);
    }
    run.rest = rx.pending();
    return run;
}

// Where a register block's reply ends, searching from `from`: address, 0x04, byte count B (2n or 2n + 1
// for n registers), the registers high byte first, any odd byte, CRC. -1 when no such reply passes its
// CRC there.
qsizetype placeReply(const QByteArray& stream, const QList<quint16>& registers, qsizetype from) {
    qsizetype best = -1;
    for (const qsizetype count : {2 * registers.size(), 2 * registers.size() + 1}) {
        if (count > 255) continue;
        QByteArray needle;
        needle.append(char(0x04)).append(char(count));
        for (const quint16 r : registers) needle.append(char(r >> 8)).append(char(r & 0xFF));
        for (qsizetype at = stream.indexOf(needle, from + 1); at > 0; at = stream.indexOf(needle, at + 1)) {
            const qsizetype end = at - 1 + count + 5;
            if (end > stream.size()) break;
            if (!crcHolds(stream.mid(at - 1, count + 5))) continue;
            if (best < 0 || end < best) best = end;
            break;
        }
    }
    return best;
}

// Every delivered item occurs in the stream after the one delivered before it, without overlap. The
// earliest-ending match is always the best choice, so a failure means no such placement exists.
void checkPlacement(const QByteArray& stream, const Run& run) {
    qsizetype from = 0;
    for (const Delivery& d : run.delivered) {
        if (d.registers.isEmpty()) {
            const qsizetype at = stream.indexOf(d.frame, from);
            check(at >= 0, "every frame occurs in the input, once per delivery, in order");
            from = at + d.frame.size();
        } else {
            const qsizetype end = placeReply(stream, d.registers, from);
            check(end >= 0,
                  "every register block comes from a reply in the input that passes its CRC, in order");
            from = end;
        }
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

    QList<Run> runs{feed(stream, Fuzz::chunks(stream, sizes)), feed(stream, {stream})};
    if (stream.size() <= 512) runs.append(feed(stream, Fuzz::chunks(stream, {1})));

    for (const Run& run : runs) checkPlacement(stream, run);
    // Below the ceiling nothing is ever cut, so every way of reading must agree with the plain rule.
    if (stream.size() <= SerialReceiveBuffer::kCeiling) {
        const Run reference = readFromTheFront(stream);
        for (const Run& run : runs) {
            check(run.delivered == reference.delivered, "reads of any size deliver what the rule reads");
            check(run.rest == reference.rest, "reads of any size leave what the rule leaves");
        }
    }
    return 0;
}
