// SPDX-License-Identifier: MIT
#include <cstring>

#include "bmsframe.h"

namespace BmsFrame {

QByteArray build(quint8 cmd, QByteArrayView payload) {
    const qsizetype n = qMin<qsizetype>(payload.size(), kMaxPayload);
    QByteArray frame;
    frame.reserve(n + 6);
    frame.append(char(kHeader1));
    frame.append(char(kHeader2));
    frame.append(char(n + 1));
    frame.append(char(cmd));
    frame.append(payload.data(), n);
    const quint16 crc = crc16(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

namespace {

// First AA 55 at or after `from`, or -1.
qsizetype findHeader(const char* data, qsizetype size, qsizetype from) {
    while (from + 1 < size) {
        const void* hit = std::memchr(data + from, kHeader1, static_cast<std::size_t>(size - from - 1));
        if (!hit) return -1;
        const qsizetype at = static_cast<const char*>(hit) - data;
        if (static_cast<uchar>(data[at + 1]) == kHeader2) return at;
        from = at + 1;
    }
    return -1;
}

}  // namespace

void extract(QByteArray& buffer, const FrameSink& deliver, ExtractCounts* counts) {
    // Work with a read position and drop the consumed prefix once per accepted frame (and once at the
    // end), so a buffer full of false headers costs one CRC per header, never a shuffle per byte.
    ExtractCounts local;
    ExtractCounts& c = counts ? *counts : local;
    qsizetype pos = 0;
    int budget = kDiscardBudget;
    for (;;) {
        const char* data = buffer.constData();
        const qsizetype size = buffer.size();
        const qsizetype at = findHeader(data, size, pos);
        if (at < 0) break;
        pos = at;
        if (size - pos <= 2) break;
        const int len = static_cast<uchar>(data[pos + 2]);
        if (size - pos < len + kFrameOverhead) break;
        const quint16 expected = crc16(data + pos, len + 3);
        const quint16 received = static_cast<quint16>(static_cast<uchar>(data[pos + len + 3]) |
                                                      (static_cast<uchar>(data[pos + len + 4]) << 8));
        if (expected == received) {
            QByteArray frame(data + pos, len + kFrameOverhead);
            c.discardedBytes += static_cast<quint64>(pos);
            buffer.remove(0, pos + len + kFrameOverhead);
            pos = 0;
            budget = kDiscardBudget;
            if (deliver) deliver(frame);
            continue;
        }
        ++c.crcFailures;
        ++pos;  // step past the false 0xAA so the next search moves on
        if (--budget <= 0) break;
    }
    if (pos > 0) {
        const qsizetype dropped = qMin(pos, buffer.size());
        c.discardedBytes += static_cast<quint64>(dropped);
        buffer.remove(0, dropped);
    }
}

}  // namespace BmsFrame
