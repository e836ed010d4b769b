// SPDX-License-Identifier: MIT
#pragma once

#include <QBluetoothUuid>

// The module's serial-over-GATT service and its two characteristics. Built once, on first use.
namespace BleUuids {

// Service FFE0.
[[nodiscard]] const QBluetoothUuid& service();
// FFE1: the module's byte stream arrives as notifications.
[[nodiscard]] const QBluetoothUuid& notify();
// FFE2: takes command frames.
[[nodiscard]] const QBluetoothUuid& write();

}  // namespace BleUuids
