// SPDX-License-Identifier: MIT
#include "FakeBleAdapter.h"

#include <QTimer>
#include <utility>

#include "BleUuids.h"

namespace {

// Plays the client side of a BLE link without a radio. Requests change this adapter's state and
// are logged in the shared device; answers come back through the deliver functions, which emit a
// signal only if the adapter is in a state that expects it. The usual order is search, connect,
// discover services, open one, discover its details, then write and receive notifications. With an
// automatic module set, the device answers searches, connections and discoveries by itself;
// otherwise those answers must be triggered on the device.
const QByteArray& subscribeValue() {
    // The length is explicit because the second byte is 0, where a plain C string would end.
    static const QByteArray value("\x01\x00", 2);
    return value;
}

}  // namespace

FakeBleAdapter::FakeBleAdapter(std::shared_ptr<FakeBleDevice> device) : m_device(std::move(device)) {}

// Each request of a client to an automatic module is answered one event-loop turn later, through the
// device, so every adapter in the matching state hears it as from a real module.
void FakeBleAdapter::startSearch() {
    m_searching = true;
    ++m_device->m_searchesStarted;
    if (m_device->m_autoModule.isEmpty()) return;
    // The lambda holds its own reference to the device, and using this as context cancels the
    // answer if the adapter is destroyed first.
    QTimer::singleShot(
        0, this, [device = m_device] { device->advertise(device->m_autoModule, {BleUuids::service()}); });
}

void FakeBleAdapter::connectToDevice(int device) {
    // Drops any earlier link or attempt first, which counts as a disconnect request and may emit
    // disconnected() before the new attempt starts.
    disconnectFromDevice();
    m_device->m_connectTargets.append(m_device->m_advertisedNames.value(device));
    m_connectPending = true;
    if (m_device->m_autoModule.isEmpty()) return;
    QTimer::singleShot(0, this, [device = m_device] { device->acceptConnection(); });
}

void FakeBleAdapter::disconnectFromDevice() {
    // Read before the reset clears it. A pending attempt counts as a request too, but only an
    // established link can report its end.
    const bool wasConnected = m_connected;
    if (m_connectPending || m_connected) ++m_device->m_disconnectRequests;
    // Resetting before the signal lets a slot reconnect at once without its new state being wiped
    // afterwards.
    resetConnection();
    if (wasConnected && m_device->m_reportsOwnDisconnect) emit disconnected();
}

void FakeBleAdapter::discoverServices() {
    if (!m_connected) return;
    m_discoveringServices = true;
    if (m_device->m_autoModule.isEmpty()) return;
    QTimer::singleShot(0, this, [device = m_device] {
        // An unrelated service comes first, so a client that simply takes the first one is caught.
        device->reportServices(
            {QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::GenericAccess), BleUuids::service()});
        device->finishServiceDiscovery();
    });
}

bool FakeBleAdapter::openService(const QBluetoothUuid& uuid) {
    // Cleared before the checks, so a refused open also leaves the previous service closed.
    m_openService = QBluetoothUuid();
    m_detailsRequested = false;
    m_detailsKnown = false;
    m_subscribed = false;
    if (!m_connected || !m_services.contains(uuid) || m_device->m_refusedServices.contains(uuid))
        return false;
    m_openService = uuid;
    m_device->m_openedServices.append(uuid);
    return true;
}

void FakeBleAdapter::discoverServiceDetails() {
    if (m_openService.isNull()) return;
    m_detailsRequested = true;
    ++m_device->m_detailRequests;
    if (m_device->m_autoModule.isEmpty()) return;
    QTimer::singleShot(0, this, [device = m_device] { device->finishDetails(); });
}

QList<FakeBleDevice::Characteristic> FakeBleAdapter::serviceCharacteristics() const {
    // Until the details are delivered the list is empty, which also makes both write functions
    // reject every index.
    if (!m_detailsKnown) return {};
    return m_device->m_characteristics.value(m_openService);
}

QList<BleAdapter::Characteristic> FakeBleAdapter::characteristics() const {
    const QList<FakeBleDevice::Characteristic> script = serviceCharacteristics();
    QList<Characteristic> out;
    // The position in the list is the handle that the write functions take back.
    for (int i = 0; i < script.size(); ++i) out.append({script.at(i).uuid, script.at(i).properties, i});
    return out;
}

bool FakeBleAdapter::writeClientConfiguration(int characteristic, const QByteArray& value) {
    const QList<FakeBleDevice::Characteristic> script = serviceCharacteristics();
    // A refused write is not logged; the caller learns of it only from the result.
    if (characteristic < 0 || characteristic >= script.size() || !script.at(characteristic).hasCccd)
        return false;
    m_device->m_writes.append({FakeBleDevice::Target::Descriptor, script.at(characteristic).uuid, value});
    // Only the two bytes 01 00, which switch notifications on, set the flag.
    if (value == subscribeValue()) m_subscribed = true;
    return true;
}

void FakeBleAdapter::writeCharacteristic(int characteristic, const QByteArray& value) {
    const QList<FakeBleDevice::Characteristic> script = serviceCharacteristics();
    if (characteristic < 0 || characteristic >= script.size()) return;
    m_device->m_writes.append({FakeBleDevice::Target::Characteristic, script.at(characteristic).uuid, value});
}

void FakeBleAdapter::deliverAdvert(const QString& name, const QList<QBluetoothUuid>& services, int device) {
    if (m_searching) emit deviceDiscovered(name, services, device);
}

void FakeBleAdapter::deliverSearchEnd(const QString& error) {
    if (!m_searching) return;
    // Cleared before the signals, so a slot may start a new search and keep it. A second end is
    // ignored.
    m_searching = false;
    if (error.isEmpty())
        emit searchFinished();
    else
        emit searchError(error);
}

void FakeBleAdapter::deliverConnection() {
    // An answer already scheduled when the client gave up arrives here and is dropped.
    if (!m_connectPending) return;
    m_connectPending = false;
    m_connected = true;
    emit connected();
}

void FakeBleAdapter::deliverServices(const QList<QBluetoothUuid>& services) {
    if (!m_discoveringServices) return;
    for (const QBluetoothUuid& uuid : services) {
        // Added before the signal, so a slot can open the service straight away.
        m_services.append(uuid);
        emit serviceDiscovered(uuid);
        if (!m_discoveringServices) return;  // the client dropped the connection meanwhile
    }
}

void FakeBleAdapter::deliverServiceDiscoveryEnd() {
    if (!m_discoveringServices) return;
    m_discoveringServices = false;
    emit serviceDiscoveryFinished();
}

void FakeBleAdapter::deliverDetails() {
    if (!m_detailsRequested) return;
    // Set before the signal, so a slot can already read the characteristics.
    m_detailsKnown = true;
    emit serviceDetailsDiscovered();
}

void FakeBleAdapter::deliverNotification(const QByteArray& bytes) {
    if (m_detailsKnown) emit characteristicChanged(bytes);
}

void FakeBleAdapter::deliverDrop() {
    // A drop from the far side is not counted as a disconnect request and is reported whatever
    // m_reportsOwnDisconnect says.
    if (!m_connected) return;
    resetConnection();
    emit disconnected();
}

void FakeBleAdapter::deliverControllerError(const QString& text) {
    // Reports the error only; the connection state stays as it was.
    if (m_connectPending || m_connected) emit controllerError(text);
}

// Leaves m_searching alone, so a running search survives a disconnect.
void FakeBleAdapter::resetConnection() {
    m_connectPending = false;
    m_connected = false;
    m_discoveringServices = false;
    m_services.clear();
    m_openService = QBluetoothUuid();
    m_detailsRequested = false;
    m_detailsKnown = false;
    m_subscribed = false;
}
