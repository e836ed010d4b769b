// SPDX-License-Identifier: MIT
#pragma once

#include <QSerialPort>
#include <QStringList>
#include <QTimer>

#include "Link.h"
#include "SerialReceiveBuffer.h"

// The USB serial link: one port at 115200 8N1 without flow control, carrying the module's frames and,
// for modules that answer only Modbus-RTU, replies to a register poll sent every 2 s. Both kinds are read
// from the front of one bounded buffer (SerialReceiveBuffer).
//
// The port object outlives a failure: after a failed open or a lost adapter it stays, closed, until the
// owner makes a new link (choosing the port again).
class SerialLink final : public Link {
    Q_OBJECT

public:
    static constexpr int kPollMs = 2000;

    SerialLink(QString portName, QObject* parent = nullptr);
    ~SerialLink() override;

    // Opens the port and reports "串口已打开（等待数据…）" and opened(), or "串口打开失败：…" and
    // unreachable().
    void open() override;
    void close() override;
    // Written as it is: no queue and no retry, replies come back as ordinary frames.
    void send(const QByteArray& frame) override;
    [[nodiscard]] bool carriesCommands() const override { return !m_closing && m_port.isOpen(); }
    [[nodiscard]] bool fullLiveLayout() const override { return true; }

    // The register poll, so that a test checks its phase and fires it instead of waiting.
    [[nodiscard]] QTimer* pollTimer() { return &m_pollTimer; }

    // Names of the ports present now.
    [[nodiscard]] static QStringList availablePorts();
    // A port error in the window's words; the system's own text goes along as the status detail.
    [[nodiscard]] static QString errorText(QSerialPort::SerialPortError error);

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void onPoll();

    QSerialPort m_port;
    SerialReceiveBuffer m_rx;
    QTimer m_pollTimer;
    bool m_closing = false;
};
