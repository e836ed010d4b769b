// SPDX-License-Identifier: MIT
#pragma once

#include <QBluetoothUuid>
#include <QList>
#include <memory>

#include "BleAdapter.h"
#include "FakeBleDevice.h"

// One client's view of a FakeBleDevice: the search, connection and open service of that client. The
// device drives it through the deliver… calls; what the client asks lands in the device's logs.
class FakeBleAdapter final : public BleAdapter {
    Q_OBJECT

public:
    explicit FakeBleAdapter(std::shared_ptr<FakeBleDevice> device);

    [[nodiscard]] State state() const override { return m_device->m_adapterState; }
    void startSearch() override;
    void stopSearch() override { m_searching = false; }
    void connectToDevice(int device) override;
    void disconnectFromDevice() override;
    void discoverServices() override;
    [[nodiscard]] bool openService(const QBluetoothUuid& uuid) override;
    void discoverServiceDetails() override;
    [[nodiscard]] QList<Characteristic> characteristics() const override;
    bool writeClientConfiguration(int characteristic, const QByteArray& value) override;
    void writeCharacteristic(int characteristic, const QByteArray& value) override;

    void deliverAdvert(const QString& name, const QList<QBluetoothUuid>& services, int device);
    void deliverSearchEnd(const QString& error);  // an empty error text: finished
    void deliverConnection();
    void deliverServices(const QList<QBluetoothUuid>& services);
    void deliverServiceDiscoveryEnd();
    void deliverDetails();
    void deliverNotification(const QByteArray& bytes);
    void deliverDrop();
    void deliverControllerError(const QString& text);

    [[nodiscard]] bool isSearching() const { return m_searching; }
    [[nodiscard]] bool isConnected() const { return m_connected; }
    [[nodiscard]] bool isSubscribed() const { return m_subscribed; }

private:
    void resetConnection();
    [[nodiscard]] QList<FakeBleDevice::Characteristic> serviceCharacteristics() const;

    std::shared_ptr<FakeBleDevice> m_device;
    bool m_searching = false;
    bool m_connectPending = false;
    bool m_connected = false;
    bool m_discoveringServices = false;
    QList<QBluetoothUuid> m_services;  // reported on this connection
    QBluetoothUuid m_openService;      // null: none
    bool m_detailsRequested = false;
    bool m_detailsKnown = false;
    bool m_subscribed = false;
};
