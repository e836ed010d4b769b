// SPDX-License-Identifier: MIT
#include "FakeBleDevice.h"

#include "BleUuids.h"
#include "FakeBleAdapter.h"

// Passes each script step on to the adapters handed out so far and answers questions about them by
// asking each in turn. A client owns its adapter, while the device keeps a guarded pointer that
// turns null once the adapter is gone. The adapter in turn shares ownership of the device, so the
// device must already be held by a shared_ptr when an adapter is made. Deliveries run on a
// snapshot of the list; the plain queries read the list itself.
std::unique_ptr<BleAdapter> FakeBleDevice::makeAdapter() {
    auto adapter = std::make_unique<FakeBleAdapter>(shared_from_this());
    m_adapters.append(adapter.get());
    return adapter;
}

void FakeBleDevice::setAutoModule(const QString& name) {
    m_autoModule = name;
    // Inserting replaces what was set for this service before, so a test that wants other
    // characteristics on an auto module sets them after this call.
    setServiceCharacteristics(BleUuids::service(), {{BleUuids::notify(), BleAdapter::Notify, true},
                                                    {BleUuids::write(), BleAdapter::Write, false}});
}

QList<QPointer<FakeBleAdapter>> FakeBleDevice::liveAdapters() const {
    // A copy: a client may make, stop or drop adapters while it handles a delivery.
    QList<QPointer<FakeBleAdapter>> live;
    for (const QPointer<FakeBleAdapter>& adapter : m_adapters) {
        // Destroyed adapters stay in m_adapters as null pointers and are skipped here.
        if (adapter) live.append(adapter);
    }
    return live;
}

void FakeBleDevice::advertise(const QString& name, const QList<QBluetoothUuid>& services) {
    m_advertisedNames.append(name);
    // The name is appended first, so the handle is its index: the first advertisement gets 0, the
    // second 1. Repeating a name makes a new handle.
    const int handle = static_cast<int>(m_advertisedNames.size() - 1);
    for (const QPointer<FakeBleAdapter>& adapter : liveAdapters()) {
        // Checked again although the snapshot held live adapters: an earlier delivery in this loop
        // may have destroyed this one.
        if (adapter) adapter->deliverAdvert(name, services, handle);
    }
}

void FakeBleDevice::finishSearch() {
    for (const QPointer<FakeBleAdapter>& adapter : liveAdapters()) {
        // The empty text is what marks a normal end, so failSearch() needs a text that is not
        // empty.
        if (adapter) adapter->deliverSearchEnd({});
    }
}

void FakeBleDevice::failSearch(const QString& text) {
    for (const QPointer<FakeBleAdapter>& adapter : liveAdapters()) {
        if (adapter) adapter->deliverSearchEnd(text);
    }
}

void FakeBleDevice::acceptConnection() {
    for (const QPointer<FakeBleAdapter>& adapter : liveAdapters()) {
        if (adapter) adapter->deliverConnection();
    }
}

void FakeBleDevice::reportServices(const QList<QBluetoothUuid>& services) {
    for (const QPointer<FakeBleAdapter>& adapter : liveAdapters()) {
        if (adapter) adapter->deliverServices(services);
    }
}

void FakeBleDevice::finishServiceDiscovery() {
    for (const QPointer<FakeBleAdapter>& adapter : liveAdapters()) {
        if (adapter) adapter->deliverServiceDiscoveryEnd();
    }
}

void FakeBleDevice::setServiceCharacteristics(const QBluetoothUuid& service,
                                              const QList<Characteristic>& characteristics) {
    m_characteristics.insert(service, characteristics);
}

void FakeBleDevice::refuseServiceObject(const QBluetoothUuid& service) { m_refusedServices.append(service); }

void FakeBleDevice::finishDetails() {
    for (const QPointer<FakeBleAdapter>& adapter : liveAdapters()) {
        if (adapter) adapter->deliverDetails();
    }
}

void FakeBleDevice::notify(const QByteArray& bytes) {
    for (const QPointer<FakeBleAdapter>& adapter : liveAdapters()) {
        if (adapter) adapter->deliverNotification(bytes);
    }
}

void FakeBleDevice::dropConnection() {
    for (const QPointer<FakeBleAdapter>& adapter : liveAdapters()) {
        if (adapter) adapter->deliverDrop();
    }
}

void FakeBleDevice::controllerError(const QString& text) {
    for (const QPointer<FakeBleAdapter>& adapter : liveAdapters()) {
        if (adapter) adapter->deliverControllerError(text);
    }
}

QList<QByteArray> FakeBleDevice::commands() const {
    QList<QByteArray> out;
    for (const Write& write : m_writes) {
        // Subscribing writes to a descriptor and is left out: a subscription followed by two
        // frames gives two entries here, but three in writes().
        if (write.target == Target::Characteristic) out.append(write.bytes);
    }
    return out;
}

bool FakeBleDevice::searchRunning() const {
    for (const QPointer<FakeBleAdapter>& adapter : m_adapters) {
        // Reading a flag runs no client code, so the list cannot change under this loop and needs
        // no copy.
        if (adapter && adapter->isSearching()) return true;
    }
    return false;
}

bool FakeBleDevice::connected() const {
    for (const QPointer<FakeBleAdapter>& adapter : m_adapters) {
        if (adapter && adapter->isConnected()) return true;
    }
    return false;
}

bool FakeBleDevice::streaming() const {
    for (const QPointer<FakeBleAdapter>& adapter : m_adapters) {
        if (adapter && adapter->isSubscribed()) return true;
    }
    return false;
}
