// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <functional>

#include "Link.h"
#include "MqttSettings.h"

// How the model makes its links. The standard factory makes the real ones; a test replaces a member to
// hand the model a link of its own (a Bluetooth LE client on a scripted device, for instance). Every
// link is made with the model as its parent.
struct LinkFactory {
    std::function<Link*(const QString& portName, QObject* parent)> serial;
    std::function<Link*(const MqttSettings& settings, const QList<QSslCertificate>& extraCa, QObject* parent)>
        mqtt;
    std::function<Link*(const QString& namePrefix, QObject* parent)> ble;
    // Plays a capture file at `speed` times its recorded pace (0: as fast as possible).
    std::function<Link*(const QString& capturePath, int speed, QObject* parent)> replay;

    [[nodiscard]] static LinkFactory standard();
    // Names of the serial ports present now.
    [[nodiscard]] static QStringList serialPorts();
    // The USB serial number of the adapter behind `portPath`, or empty (no adapter, no number, a pty).
    [[nodiscard]] static QString serialNumberOf(const QString& portPath);
};
