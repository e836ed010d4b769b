// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes through stream extraction and every decoder. Besides memory errors (caught by
// the sanitizers) it checks what extraction promises: every delivered frame is whole and carries a
// valid CRC, and cutting the same stream into different chunks changes nothing.
#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>

#include "bmsframe.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

struct Run {
    QList<QByteArray> frames;
    QByteArray rest;
};

Run extractInChunks(const QByteArray& stream, int chunk) {
    Run run;
    QByteArray buffer;
    for (qsizetype pos = 0; pos < stream.size(); pos += chunk) {
        buffer.append(stream.mid(pos, chunk));
        BmsFrame::extract(buffer, [&](const QByteArray& f) { run.frames.append(f); });
    }
    run.rest = buffer;
    return run;
}

void decodeFrame(const QByteArray& frame) {
    const BmsFrame::Live full = BmsFrame::parseLive(frame);
    check(full.cells.size() <= BmsFrame::kMaxCells);
    const BmsFrame::Live compact = BmsFrame::parseLiveCompact(frame);
    check(compact.cells.size() <= BmsFrame::kMaxCells);
    BmsFrame::WorkStatus ws;
    (void)BmsFrame::parseWorkStatus(frame, ws);
    (void)BmsFrame::decodeProtBlock(frame, 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 16384) return 0;
    // First byte picks the chunk size for the second extraction; the rest is the stream.
    const int chunk = 1 + data[0] % 64;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const Run whole = extractInChunks(stream, qMax<int>(1, int(stream.size())));
    for (const QByteArray& f : whole.frames) {
        // LEN 0 (no command byte) is a whole frame to extraction; dropping it is the dispatcher's job.
        check(f.size() >= BmsFrame::kFrameOverhead);
        check(uchar(f[0]) == 0xAA && uchar(f[1]) == 0x55);
        check(f.size() == uchar(f[2]) + 5);
        const quint16 crc = BmsFrame::crc16(f.constData(), f.size() - 2);
        check(uchar(f[f.size() - 2]) == (crc & 0xFF) && uchar(f[f.size() - 1]) == (crc >> 8));
        decodeFrame(f);
    }
    // Fewer than 4096 possible false headers: the discard budget cannot run out, so any split
    // must give the same frames and the same rest.
    if (stream.size() < 8000) {
        const Run split = extractInChunks(stream, chunk);
        check(split.frames == whole.frames);
        check(split.rest == whole.rest);
    }

    // The raw bytes as a frame and as a Modbus register block.
    decodeFrame(stream);
    QList<quint16> regs;
    for (qsizetype i = 0; i + 1 < stream.size() && regs.size() < 64; i += 2) {
        regs.append(quint16((uchar(stream[i]) << 8) | uchar(stream[i + 1])));
    }
    const BmsFrame::Live fromRegs = BmsFrame::parseRegisters(regs);
    check(fromRegs.cells.size() <= BmsFrame::kMaxCells);
    return 0;
}
