// SPDX-License-Identifier: MIT
#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

#include "BleAdapter.h"

class FakeBleAdapter;

// A scripted Bluetooth LE module and the radio around it, for tests of BleClient and of the model on
// top of it. The test keeps one device and hands out adapters made from it (one per client, also
// across reconnections and new clients); everything the clients do lands in the device's logs, and
// every script step reaches each adapter in the matching state (searching, connecting, connected …):
//
//     auto device = std::make_shared<FakeBleDevice>();
//     device->setAutoModule("Kestrelon-BMS-01");
//     BleClient client("Kestrelon-BMS", device->makeAdapter(), nullptr);
//     client.open();
//     QTRY_VERIFY(device->streaming());
//     device->notify(frame);
//
// Script steps are delivered synchronously. An adapter that its client stopped hears nothing more.
class FakeBleDevice : public std::enable_shared_from_this<FakeBleDevice> {
public:
    struct Characteristic {
        QBluetoothUuid uuid;
        BleAdapter::Properties properties;
        bool hasCccd = true;  // a Client Characteristic Configuration descriptor
    };

    enum class Target { Descriptor, Characteristic };
    // One write of a client: to a characteristic's configuration descriptor or to the characteristic.
    struct Write {
        Target target = Target::Characteristic;
        QBluetoothUuid characteristic;
        QByteArray bytes;
    };

    [[nodiscard]] std::unique_ptr<BleAdapter> makeAdapter();

    // ---- The radio ---------------------------------------------------------------------------------------

    // On unless set otherwise.
    void setAdapterState(BleAdapter::State state) { m_adapterState = state; }
    // Makes every search find `name` (advertising FFE0) on the next event-loop turn and lets the
    // connection, the services 0x1800 and FFE0, FFE1 (notify, with CCCD) and FFE2 (write) and the
    // details complete one turn after each request, so a client started on it is soon streaming.
    void setAutoModule(const QString& name);
    // As a controller that is told to disconnect still reports disconnected() (a harsher adapter than
    // QtBleAdapter, which cuts its signals first).
    void setReportsOwnDisconnect(bool on) { m_reportsOwnDisconnect = on; }

    // ---- Script
    // --------------------------------------------------------------------------------------------

    // A device with this advertisement is seen by every running search.
    void advertise(const QString& name, const QList<QBluetoothUuid>& services = {});
    void finishSearch();
    void failSearch(const QString& text);
    void acceptConnection();
    // Reports the services of a connection whose client asked for service discovery.
    void reportServices(const QList<QBluetoothUuid>& services);
    void finishServiceDiscovery();
    void setServiceCharacteristics(const QBluetoothUuid& service,
                                   const QList<Characteristic>& characteristics);
    // The stack makes no service object for `service`.
    void refuseServiceObject(const QBluetoothUuid& service);
    // The open service has its details (each call reports them again, as a service may).
    void finishDetails();
    // A notification on the open service of every connection that has its details.
    void notify(const QByteArray& bytes);
    // The module goes away: every established connection ends.
    void dropConnection();
    // The controller of every connection or connection attempt reports an error.
    void controllerError(const QString& text);

    // ---- Observations
    // --------------------------------------------------------------------------------------

    [[nodiscard]] QList<Write> writes() const { return m_writes; }
    // The bytes of every write to a characteristic, in order: the frames the clients sent.
    [[nodiscard]] QList<QByteArray> commands() const;
    [[nodiscard]] int searchesStarted() const { return m_searchesStarted; }
    [[nodiscard]] bool searchRunning() const;
    // Advertised names of the devices clients asked to connect to, in order.
    [[nodiscard]] QStringList connectTargets() const { return m_connectTargets; }
    [[nodiscard]] int connectRequests() const { return static_cast<int>(m_connectTargets.size()); }
    [[nodiscard]] int disconnectRequests() const { return m_disconnectRequests; }
    // Services clients opened successfully, in order.
    [[nodiscard]] QList<QBluetoothUuid> openedServices() const { return m_openedServices; }
    [[nodiscard]] int detailRequests() const { return m_detailRequests; }
    // Some connection exists (established, not only requested).
    [[nodiscard]] bool connected() const;
    // Some connection has subscribed to notifications (01 00 written to a configuration descriptor).
    [[nodiscard]] bool streaming() const;

private:
    friend class FakeBleAdapter;

    [[nodiscard]] QList<QPointer<FakeBleAdapter>> liveAdapters() const;

    BleAdapter::State m_adapterState = BleAdapter::State::On;
    QString m_autoModule;
    bool m_reportsOwnDisconnect = false;
    QList<QPointer<FakeBleAdapter>> m_adapters;
    QStringList m_advertisedNames;  // a device handle is the index of its advertisement
    QHash<QBluetoothUuid, QList<Characteristic>> m_characteristics;
    QList<QBluetoothUuid> m_refusedServices;

    QList<Write> m_writes;
    QStringList m_connectTargets;
    QList<QBluetoothUuid> m_openedServices;
    int m_searchesStarted = 0;
    int m_disconnectRequests = 0;
    int m_detailRequests = 0;
};
