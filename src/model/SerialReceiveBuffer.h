// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <functional>

// The serial link's receive path without the port: one byte stream carrying the module's frames and
// Modbus-RTU replies to the register poll. Frames are cut first; whatever they leave at the front is
// checked once per read as a Modbus reply. The buffer is bounded.
class SerialReceiveBuffer final {
public:
    static constexpr qsizetype kCeiling = 8192;  // above this only the newest kKeepAfterCeiling remain
    static constexpr qsizetype kKeepAfterCeiling = 1024;

    struct Sink {
        std::function<void(const QByteArray& frame)> frame;
        std::function<void(const QList<quint16>& registers)> registers;
    };

    // Appends one read's bytes and hands on everything that is complete.
    void receive(const QByteArray& bytes, const Sink& sink);

    [[nodiscard]] const QByteArray& pending() const { return m_buffer; }
    void clear() { m_buffer.clear(); }

    // The fixed poll: slave 1, read 48 input registers from 0.
    [[nodiscard]] static QByteArray modbusPoll();

private:
    void checkModbus(const Sink& sink);

    QByteArray m_buffer;
};
