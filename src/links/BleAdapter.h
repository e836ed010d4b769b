// SPDX-License-Identifier: MIT
#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>

// The Bluetooth LE operations BleClient needs, and nothing else: one device search, one central-role
// connection and one open GATT service at a time. It holds no decisions (which device, which service,
// which characteristic, what bytes to write); those stay in BleClient, so they can be driven through a
// scripted adapter in tests. QtBleAdapter is the real one.
//
// Devices and characteristics are named by small integer handles that are valid for the search and the
// service that produced them. Dropping the search or the connection ends all their signals at once.
class BleAdapter : public QObject {
    Q_OBJECT

public:
    enum class State {
        Absent,      // no Bluetooth adapter in this computer
        PoweredOff,  // an adapter, switched off
        On,
    };

    enum Property : quint8 {
        Notify = 0x1,
        Indicate = 0x2,
        Write = 0x4,
        WriteNoResponse = 0x8,
    };
    Q_DECLARE_FLAGS(Properties, Property)

    struct Characteristic {
        QBluetoothUuid uuid;
        Properties properties;
        int handle = -1;
    };

    using QObject::QObject;

    [[nodiscard]] virtual State state() const = 0;

    // Starts a new device search with the platform's default methods and inquiry type, dropping any
    // earlier one; reports devices through deviceDiscovered until it ends or is stopped.
    virtual void startSearch() = 0;
    // Ends and drops the search, if any, without a further signal.
    virtual void stopSearch() = 0;

    // Connects as a central to a device of the current or last search, dropping any earlier connection.
    virtual void connectToDevice(int device) = 0;
    // Ends the connection, if any, and drops it together with its open service.
    virtual void disconnectFromDevice() = 0;
    virtual void discoverServices() = 0;

    // Makes `uuid`, one of the services reported for this connection, the open service (dropping any
    // earlier one). False when the stack cannot make a service object for it.
    [[nodiscard]] virtual bool openService(const QBluetoothUuid& uuid) = 0;
    // Asks for the open service's characteristics and descriptors; see serviceDetailsDiscovered.
    virtual void discoverServiceDetails() = 0;
    // The open service's characteristics in the order the device lists them.
    [[nodiscard]] virtual QList<Characteristic> characteristics() const = 0;
    // Writes `value` to the characteristic's Client Characteristic Configuration descriptor (0x2902);
    // false, writing nothing, when it has none. The outcome of the write is not reported.
    virtual bool writeClientConfiguration(int characteristic, const QByteArray& value) = 0;
    // Writes `value` to the characteristic in one write request with response; the outcome is not
    // reported.
    virtual void writeCharacteristic(int characteristic, const QByteArray& value) = 0;

signals:
    void deviceDiscovered(const QString& name, const QList<QBluetoothUuid>& services, int device);
    // The search ended by itself (not through stopSearch).
    void searchFinished();
    void searchError(const QString& text);

    void connected();
    void serviceDiscovered(const QBluetoothUuid& uuid);
    void serviceDiscoveryFinished();
    void controllerError(const QString& text);
    // The connection ended (not through disconnectFromDevice).
    void disconnected();

    // The open service has its characteristics; may come more than once.
    void serviceDetailsDiscovered();
    // A notification or indication of any characteristic of the open service.
    void characteristicChanged(const QByteArray& value);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(BleAdapter::Properties)
