// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "CliOptions.h"
#include "LinkFactory.h"

class SignalWatcher;

// gateway: the module on a serial port or BLE published to a broker until Ctrl-C / SIGTERM. A module
// that cannot be opened, goes silent for --timeout or drops is reopened after 1.5 s and then every 3 s,
// the schedule of the window's BLE reconnection; the broker connection is kept the same way by
// MqttGateway. One line on standard error per state change. With --remove-discovery: removes the
// announced pack and exits. Returns the exit code.
[[nodiscard]] int runGateway(const CliOptions& options, const LinkFactory& factory, SignalWatcher& watcher);

// The module's id in topics: --id, else "usb-<serial number>" of a USB adapter, else the port's name
// below /dev ("ttyUSB0", "pts-3"), else "ble-<NAME>" ("ble-any" without a name); always topic-safe.
[[nodiscard]] QString gatewayModuleId(const CliOptions& options);
