// SPDX-License-Identifier: MIT
#pragma once

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QList>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyController>
#include <QPointer>

#include "BleAdapter.h"

class QBluetoothDeviceDiscoveryAgent;
class QLowEnergyController;
class QLowEnergyService;

// BleAdapter over Qt Bluetooth: a discovery agent, a central-role controller and one service object,
// all children of the adapter. A dropped object is cut off from the adapter's signals first and then
// deleted deferred, so a handler of its own still on the stack finishes and nothing late comes through.
class QtBleAdapter final : public BleAdapter {
    Q_OBJECT

public:
    explicit QtBleAdapter(QObject* parent = nullptr);
    ~QtBleAdapter() override;

    [[nodiscard]] State state() const override;
    void startSearch() override;
    void stopSearch() override;
    void connectToDevice(int device) override;
    void disconnectFromDevice() override;
    void discoverServices() override;
    [[nodiscard]] bool openService(const QBluetoothUuid& uuid) override;
    void discoverServiceDetails() override;
    [[nodiscard]] QList<Characteristic> characteristics() const override;
    bool writeClientConfiguration(int characteristic, const QByteArray& value) override;
    void writeCharacteristic(int characteristic, const QByteArray& value) override;

    // The stack's errors in the window's words; its own English text only reaches the debug log.
    [[nodiscard]] static QString searchErrorText(QBluetoothDeviceDiscoveryAgent::Error error);
    [[nodiscard]] static QString controllerErrorText(QLowEnergyController::Error error);

private:
    void dropService();
    [[nodiscard]] QLowEnergyCharacteristic characteristicAt(int handle) const;

    QPointer<QBluetoothDeviceDiscoveryAgent> m_agent;
    QPointer<QLowEnergyController> m_controller;
    QPointer<QLowEnergyService> m_service;
    QList<QBluetoothDeviceInfo> m_devices;  // of the current or last search; a device's handle is its index
};
