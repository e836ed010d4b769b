// SPDX-License-Identifier: MIT
#pragma once

#include <QSerialPort>
#include <QTimer>

#include "BmsModel.h"
#include "MqttLink.h"
#include "SerialLink.h"

// The transport objects behind the model's current link, for suites that watch the real port, poll or
// broker client. Null when the current source has no such link.
inline SerialLink* serialLinkOf(const BmsModel& model) {
    return qobject_cast<SerialLink*>(model.session()->currentLink());
}

inline QSerialPort* serialPortOf(const BmsModel& model) {
    SerialLink* link = serialLinkOf(model);
    return link ? link->port() : nullptr;
}

inline QTimer* modbusPollTimerOf(const BmsModel& model) {
    SerialLink* link = serialLinkOf(model);
    return link ? link->pollTimer() : nullptr;
}

inline MqttClient* mqttClientOf(const BmsModel& model) {
    auto* link = qobject_cast<MqttLink*>(model.session()->currentLink());
    return link ? link->client() : nullptr;
}
