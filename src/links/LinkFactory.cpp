// SPDX-License-Identifier: MIT
#include "LinkFactory.h"

#include <QSerialPortInfo>
#include <memory>

#include "BleClient.h"
#include "MqttLink.h"
#include "QtBleAdapter.h"
#include "ReplayLink.h"
#include "SerialLink.h"

// Fills each member with a lambda that builds the concrete link and passes the caller's parent on
// to it. The lambdas capture nothing, so the returned factory can be copied and kept freely.
LinkFactory LinkFactory::standard() {
    LinkFactory f;
    f.serial = [](const QString& portName, QObject* parent) -> Link* {
        return new SerialLink(portName, parent);
    };
    f.mqtt = [](const MqttSettings& settings, const QList<QSslCertificate>& extraCa,
                QObject* parent) -> Link* { return new MqttLink(settings, extraCa, parent); };
    f.ble = [](const QString& namePrefix, QObject* parent) -> Link* {
        // Each client gets an adapter of its own and takes ownership of it through the unique_ptr,
        // so no two clients share one.
        return new BleClient(namePrefix, std::make_unique<QtBleAdapter>(), parent);
    };
    f.replay = [](const QString& capturePath, int speed, QObject* parent) -> Link* {
        return new ReplayLink(capturePath, speed, parent);
    };
    return f;
}

QStringList LinkFactory::serialPorts() { return SerialLink::availablePorts(); }

QString LinkFactory::serialNumberOf(const QString& portPath) {
    return QSerialPortInfo(portPath).serialNumber();
}
