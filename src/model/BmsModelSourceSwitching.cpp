// SPDX-License-Identifier: MIT
// Data-source switching and the serial port choice. Only the simulation exists so far: switching to a
// link source is not possible yet and leaves the model where it is.
#include "BmsModel.h"

void BmsModel::setSrcMode(const QString& m) {
    if (m == m_srcMode) return;
    // Switching sources (link teardown, live-state reset, simulation restart) arrives with the links.
}

QStringList BmsModel::serialPorts() const {
    // Port enumeration arrives with the serial link.
    return {};
}

void BmsModel::setSerialPort(const QString& name) {
    // Remembered for the serial link; reopening while in "serial" arrives with it.
    m_serialPortName = name;
}
