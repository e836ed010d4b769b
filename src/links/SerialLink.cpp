// SPDX-License-Identifier: MIT
#include "SerialLink.h"

#include <QCoreApplication>
#include <QSerialPortInfo>
#include <utility>

SerialLink::SerialLink(QString portName, QObject* parent) : Link(parent), m_port(this), m_pollTimer(this) {
    m_port.setPortName(std::move(portName));
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError);
    connect(&m_pollTimer, &QTimer::timeout, this, &SerialLink::onPoll);
}

SerialLink::~SerialLink() { close(); }

QStringList SerialLink::availablePorts() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names.append(info.portName());
    return names;
}

void SerialLink::open() {
    close();
    m_closing = false;
    m_port.setBaudRate(QSerialPort::Baud115200);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        emit status(QCoreApplication::translate("SerialLink", "串口打开失败：") + errorText(m_port.error()),
                    m_port.errorString(), LinkStatus::Kind::Failure);
        emit unreachable();
        return;
    }
    emit status(QCoreApplication::translate("SerialLink", "串口已打开（等待数据…）"));
    // The register poll and the owner's 0x15 status query share the 2 s period. Started together they
    // would leave back to back, 14 bytes without the 3.5-character silence a Modbus device needs between
    // requests, so it would read them as one bad request. The owner starts its query on opened(); the
    // register poll runs half a period later: a first interval of 1000 ms, 2000 ms from then on.
    emit opened();
    m_pollTimer.start(kPollMs / 2);
}

void SerialLink::close() {
    m_closing = true;
    m_pollTimer.stop();
    if (m_port.isOpen()) m_port.close();
    m_rx.clear();
}

void SerialLink::send(const QByteArray& frame) {
    if (m_port.isOpen() && !frame.isEmpty()) m_port.write(frame);
}

void SerialLink::onReadyRead() {
    if (m_closing) return;
    const SerialReceiveBuffer::Sink sink{
        [this](const QByteArray& frame) { emit frameReceived(frame); },
        [this](const QList<quint16>& registers) { emit registersReceived(registers); },
    };
    const QByteArray bytes = m_port.readAll();
    m_counters.bytesReceived += static_cast<quint64>(bytes.size());
    emit received(bytes);
    m_rx.receive(bytes, sink);
    m_rx.counts().copyTo(m_counters);
}

void SerialLink::onError(QSerialPort::SerialPortError error) {
    // An unplugged adapter surfaces as a resource or read error (a hung-up line repeats the read error
    // endlessly), after which the port only fails; close it so the event loop does not spin on it, say
    // so, and let choosing the port again reopen it.
    if (m_closing || (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)) return;
    const QString detail = m_port.errorString();
    m_pollTimer.stop();
    m_port.close();
    m_rx.clear();
    emit status(QCoreApplication::translate("SerialLink", "串口连接断开：") + errorText(error), detail,
                LinkStatus::Kind::Failure);
    emit down();
}

QString SerialLink::errorText(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return QCoreApplication::translate("SerialLink", "串口不存在");
        case QSerialPort::PermissionError:
            return QCoreApplication::translate("SerialLink", "无权访问（串口被占用或权限不足）");
        case QSerialPort::OpenError:
            return QCoreApplication::translate("SerialLink", "串口已被打开");
        case QSerialPort::ResourceError:
            return QCoreApplication::translate("SerialLink", "设备已拔出或不可用");
        case QSerialPort::ReadError:
            return QCoreApplication::translate("SerialLink", "读取失败（设备已断开）");
        case QSerialPort::WriteError:
            return QCoreApplication::translate("SerialLink", "写入失败");
        case QSerialPort::UnsupportedOperationError:
            return QCoreApplication::translate("SerialLink", "串口不支持所需设置");
        case QSerialPort::TimeoutError:
            return QCoreApplication::translate("SerialLink", "超时");
        case QSerialPort::NotOpenError:
            return QCoreApplication::translate("SerialLink", "串口未打开");
        case QSerialPort::NoError:
        case QSerialPort::UnknownError:
            break;
    }
    return QCoreApplication::translate("SerialLink", "未知错误");
}

void SerialLink::onPoll() {
    if (m_pollTimer.interval() != kPollMs) m_pollTimer.setInterval(kPollMs);
    if (m_port.isOpen()) m_port.write(SerialReceiveBuffer::modbusPoll());
}
