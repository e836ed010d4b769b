// SPDX-License-Identifier: MIT
#include "SerialReceiveBuffer.h"

#include "bmsframe.h"

QByteArray SerialReceiveBuffer::modbusPoll() { return QByteArray::fromHex("010400000030f01e"); }

void SerialReceiveBuffer::receive(const QByteArray& bytes, const Sink& sink) {
    m_buffer.append(bytes);
    if (m_buffer.size() > kCeiling) m_buffer = m_buffer.right(kKeepAfterCeiling);
    BmsFrame::extract(m_buffer, [&](const QByteArray& frame) {
        if (sink.frame) sink.frame(frame);
    });
    checkModbus(sink);
}

void SerialReceiveBuffer::checkModbus(const Sink& sink) {
    if (m_buffer.size() <= 2) return;
    const auto byteAt = [this](qsizetype i) { return static_cast<uchar>(m_buffer[i]); };
    const uchar function = byteAt(1);
    qsizetype expected = 0;
    if (function == 0x04) {
        expected = byteAt(2) + 5;
    } else if (function >= 0x80) {
        expected = 5;
    } else {
        return;  // not a reply: left for a later frame search or the ceiling
    }
    if (m_buffer.size() < expected) return;

    const quint16 crc = BmsFrame::crc16(m_buffer.constData(), expected - 2);
    const quint16 received = static_cast<quint16>(byteAt(expected - 2) | (byteAt(expected - 1) << 8));
    if (crc == received && function >= 0x80) {
        m_buffer.remove(0, expected);  // exception reply: consumed, no sample
        return;
    }
    QList<quint16> registers;
    if (crc == received) {
        const int count = byteAt(2) / 2;
        registers.reserve(count);
        for (int i = 0; i < count; ++i) {
            registers.append(static_cast<quint16>((byteAt(3 + 2 * i) << 8) | byteAt(4 + 2 * i)));
        }
    }
    if (registers.isEmpty()) {
        m_buffer.remove(0, 1);  // damaged reply, or one without registers: costs one byte
        return;
    }
    // Consume before handing on, so a handler that clears the link finds a consistent buffer.
    m_buffer.remove(0, expected);
    if (sink.registers) sink.registers(registers);
}
