// SPDX-License-Identifier: MIT
// The serial link: port choice, opening with the fixed line settings, the receive path (frames and
// Modbus-RTU replies read from the front of one buffer) and the 2 s register poll.
#include <QSerialPort>
#include <QSerialPortInfo>

#include "BmsModel.h"

QStringList BmsModel::serialPorts() const {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names.append(info.portName());
    return names;
}

void BmsModel::setSerialPort(const QString& name) {
    m_serialPortName = name;
    if (m_srcMode == QLatin1String("serial")) openSerial();
}

void BmsModel::closeSerial() {
    if (m_serial) {
        m_serial->disconnect(this);
        m_serial->close();
        m_serial->deleteLater();
        m_serial = nullptr;
    }
    m_serialRx.clear();
}

void BmsModel::openSerial() {
    if (m_serialPortName.isEmpty()) {
        setCommStatus(QStringLiteral("请先选择串口"));
        return;
    }
    closeSerial();
    m_linkUp = false;  // a reopened port must be handshaken again

    m_serial = new QSerialPort(this);
    m_serial->setPortName(m_serialPortName);
    m_serial->setBaudRate(QSerialPort::Baud115200);
    m_serial->setDataBits(QSerialPort::Data8);
    m_serial->setParity(QSerialPort::NoParity);
    m_serial->setStopBits(QSerialPort::OneStop);
    m_serial->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_serial->open(QIODevice::ReadWrite)) {
        // The closed port stays the model's port: nothing is written to it until the user reopens.
        setCommStatus(QStringLiteral("串口打开失败：") + m_serial->errorString());
        return;
    }

    setCommStatus(QStringLiteral("串口已打开（等待数据…）"));
    connect(m_serial, &QSerialPort::readyRead, this, &BmsModel::onSerialReadyRead);
    connect(m_serial, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onSerialError(int(error)); });
    // The register poll and the 0x15 status query share the 2 s period. Started together they would
    // leave back to back, 14 bytes without the 3.5-character silence a Modbus device needs between
    // requests, so it would read them as one bad request. Both are started here, from the same moment,
    // and the register poll runs half a period after the status query: a first interval of 1000 ms,
    // 2000 ms from then on.
    if (!m_modbusPollTimer) {
        m_modbusPollTimer = new QTimer(this);
        connect(m_modbusPollTimer, &QTimer::timeout, this, [this] {
            if (m_modbusPollTimer->interval() != kModbusPollMs) m_modbusPollTimer->start(kModbusPollMs);
            onModbusPoll();
        });
    }
    stopStatusPoll();
    ensureStatusPoll();
    m_modbusPollTimer->start(kModbusPollMs / 2);
    emit srcChanged();
}

void BmsModel::onSerialReadyRead() {
    auto* port = qobject_cast<QSerialPort*>(sender());
    if (!port || port != m_serial) return;
    const SerialReceiveBuffer::Sink sink{
        [this](const QByteArray& frame) {
            onLinkData();
            dispatchFrame(frame, true);
        },
        [this](const QList<quint16>& registers) {
            onLinkData();
            applyLive(BmsFrame::parseRegisters(registers, 16));
        },
    };
    m_serialRx.receive(port->readAll(), sink);
}

void BmsModel::onSerialError(int error) {
    // An unplugged adapter surfaces as a resource or read error (a hung-up line repeats the read error
    // endlessly), after which the port only fails; close it so
    // the event loop does not spin on it, say so, and let choosing the port again reopen it.
    if ((error != QSerialPort::ResourceError && error != QSerialPort::ReadError) || !m_serial) return;
    const QString reason = m_serial->errorString();
    m_serial->disconnect(this);
    m_serial->close();
    m_serialRx.clear();
    m_linkUp = false;
    stopStatusPoll();
    setCommStatus(QStringLiteral("串口连接断开：") + reason);
}

void BmsModel::onModbusPoll() {
    if (m_serial && m_serial->isOpen()) m_serial->write(SerialReceiveBuffer::modbusPoll());
}
