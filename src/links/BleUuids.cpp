// SPDX-License-Identifier: MIT
#include "BleUuids.h"

#include <QString>

namespace BleUuids {

// A function-local static avoids any dependence on initialisation order between translation units;
// concurrent first calls are serialised by the language, and the reference stays valid until
// static destruction.
const QBluetoothUuid& service() {
    static const QBluetoothUuid uuid(QStringLiteral("0000ffe0-0000-1000-8000-00805f9b34fb"));
    return uuid;
}

const QBluetoothUuid& notify() {
    static const QBluetoothUuid uuid(QStringLiteral("0000ffe1-0000-1000-8000-00805f9b34fb"));
    return uuid;
}

const QBluetoothUuid& write() {
    static const QBluetoothUuid uuid(QStringLiteral("0000ffe2-0000-1000-8000-00805f9b34fb"));
    return uuid;
}

}  // namespace BleUuids
