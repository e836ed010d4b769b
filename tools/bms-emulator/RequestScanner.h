// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// Cuts what the monitor sends into requests: module frames (AA 55 ..., valid CRC) and 8-byte Modbus-RTU
// requests for slave 1 (valid CRC). Both arrive on the same line in any order, so a poll in front of a
// frame must survive; a plain frame extractor would throw it away as bytes before a header.
class RequestScanner final {
public:
    struct Request {
        enum class Kind { Frame, Modbus };
        Kind kind = Kind::Frame;
        QByteArray bytes;
    };

    void feed(QByteArrayView bytes);
    // The next complete request, in stream order; nothing while the front of the buffer may still become
    // one (a stray 0x01 or a damaged header therefore holds what follows until enough bytes arrive to
    // rule it out: at most 7 or 259 bytes).
    [[nodiscard]] std::optional<Request> next();
    void clear();

    // Bytes dropped because they started neither a valid frame nor a valid Modbus request.
    [[nodiscard]] qint64 junkBytes() const { return m_junk; }
    [[nodiscard]] qsizetype pending() const { return m_buffer.size() - m_pos; }

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_junk = 0;
};
