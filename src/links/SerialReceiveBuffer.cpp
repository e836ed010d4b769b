// SPDX-License-Identifier: MIT
#include "SerialReceiveBuffer.h"

#include "bmsframe.h"

namespace {

constexpr quint8 kPolledSlave = 0x01;
constexpr quint8 kReadInputRegisters = 0x04;
constexpr quint8 kExceptionBit = 0x80;
constexpr qsizetype kReplyOverhead = 5;    // address, function, byte count, CRC low, CRC high
constexpr qsizetype kExceptionLength = 5;  // address, function | 0x80, exception code, CRC low, CRC high

enum class Kind { Frame, Reply, Exception };

}  // namespace

QByteArray SerialReceiveBuffer::modbusPoll() { return QByteArray::fromHex("010400000030f01e"); }

void SerialReceiveBuffer::clear() {
    m_buffer.clear();
    ++m_clears;
}

void SerialReceiveBuffer::receive(const QByteArray& bytes, const Sink& sink) {
    m_buffer.append(bytes);
    if (m_buffer.size() > kCeiling) {
        m_counts.discardedBytes += static_cast<quint64>(m_buffer.size() - kKeepAfterCeiling);
        m_buffer = m_buffer.right(kKeepAfterCeiling);
    }
    scan(sink);
}

void SerialReceiveBuffer::finish(const Sink& sink) {
    const quint32 clears = m_clears;
    while (!m_buffer.isEmpty()) {
        m_buffer.remove(0, 1);
        ++m_counts.discardedBytes;
        scan(sink);
        if (clears != m_clears) return;  // a sink dropped the stream
    }
}

void SerialReceiveBuffer::scan(const Sink& sink) {
    // The old way (frames searched anywhere first, then one reply check at the front) left the front
    // stuck for good after one damaged reply on a Modbus-only line, and took a reply's CRC bytes AA 55
    // for a frame header, throwing the reply away. Reading strictly from the front, one candidate at a
    // time, has neither fault; a false start costs one byte, and only once its CRC has been checked.
    const quint32 clears = m_clears;
    qsizetype pos = 0;  // bytes in front of pos are ruled out; they go in one removal
    for (;;) {
        const qsizetype available = m_buffer.size() - pos;
        // One byte alone may still begin anything: a header's AA or a reply's slave address.
        if (available < 2) break;
        const auto* p = reinterpret_cast<const uchar*>(m_buffer.constData()) + pos;
        Kind kind = Kind::Frame;
        qsizetype length = 0;
        if (p[0] == BmsFrame::kHeader1 && p[1] == BmsFrame::kHeader2) {
            if (available < 3) break;
            length = p[2] + BmsFrame::kFrameOverhead;
        } else if (p[1] == kReadInputRegisters) {
            if (available < 3) break;
            kind = Kind::Reply;
            length = p[2] + kReplyOverhead;
        } else if ((p[1] & kExceptionBit) != 0) {
            // Also when AA 55 follows: 01 AA 55 9E 9F is a whole exception reply, and a header one byte
            // in must not outrank a unit that starts here. A frame behind a stray byte loses nothing by
            // it, as its CRC almost surely fails as a reply and costs that one byte.
            kind = Kind::Exception;
            length = kExceptionLength;
        } else {
            ++pos;  // begins neither a frame nor a reply
            continue;
        }
        // The rest may still be on its way: a unit split across reads is never cut.
        if (available < length) break;

        const quint16 crc = BmsFrame::crc16(reinterpret_cast<const char*>(p), length - 2);
        const auto received = static_cast<quint16>(p[length - 2] | (p[length - 1] << 8));
        const int registerCount = kind == Kind::Reply ? p[2] / 2 : 0;
        if (crc != received || (kind == Kind::Reply && registerCount == 0)) {
            // Only a header or our slave's address makes a failure worth counting: any byte followed by
            // 04 could otherwise pass for a damaged reply.
            if (kind == Kind::Frame) ++m_counts.crcFailures;
            if (kind != Kind::Frame && p[0] == kPolledSlave) ++m_counts.rejectedReplies;
            ++pos;  // a false start or a damaged unit: whatever follows its first byte gets its turn
            continue;
        }

        QByteArray frame;
        QList<quint16> registers;
        if (kind == Kind::Frame) frame = QByteArray(reinterpret_cast<const char*>(p), length);
        if (kind == Kind::Reply) {
            registers.reserve(registerCount);
            for (int i = 0; i < registerCount; ++i)
                registers.append(static_cast<quint16>((p[3 + 2 * i] << 8) | p[4 + 2 * i]));
        }
        if (kind == Kind::Frame) ++m_counts.frames;
        if (kind == Kind::Reply) ++m_counts.replies;
        if (kind == Kind::Exception) ++m_counts.rejectedReplies;  // the module refused the request
        m_counts.discardedBytes += static_cast<quint64>(pos);
        // Consumed before handing on, so a sink that clears the link finds a consistent buffer.
        m_buffer.remove(0, pos + length);
        pos = 0;
        if (kind == Kind::Frame && sink.frame) sink.frame(frame);
        if (kind == Kind::Reply && sink.registers) sink.registers(registers);
        if (clears != m_clears) return;
    }
    if (pos > 0) {
        m_counts.discardedBytes += static_cast<quint64>(pos);
        m_buffer.remove(0, pos);
    }
}
