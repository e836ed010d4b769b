// SPDX-License-Identifier: MIT
#include "BleClient.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <utility>

#include "BleUuids.h"
#include "bmsframe.h"

Q_LOGGING_CATEGORY(lcBle, "bms.link.ble", QtWarningMsg)

namespace {

// Client Characteristic Configuration value that turns notifications on.
const QByteArray& subscribeValue() {
    static const QByteArray value("\x01\x00", 2);
    return value;
}

bool isStandardService(const QBluetoothUuid& uuid) {
    return uuid == QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::GenericAccess) ||
           uuid == QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::GenericAttribute) ||
           uuid == QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::DeviceInformation);
}

}  // namespace

BleClient::BleClient(QString namePrefix, std::unique_ptr<BleAdapter> adapter, QObject* parent)
    : Link(parent), m_adapter(std::move(adapter)), m_namePrefix(std::move(namePrefix)) {
    Q_ASSERT(m_adapter);
    BleAdapter* a = m_adapter.get();
    connect(a, &BleAdapter::deviceDiscovered, this, &BleClient::onDeviceDiscovered);
    connect(a, &BleAdapter::searchFinished, this, [this] { onSearchEnded(notFoundText()); });
    connect(a, &BleAdapter::searchError, this,
            [this](const QString& error) { onSearchEnded(searchFailedText(error)); });
    connect(a, &BleAdapter::connected, this, &BleClient::onConnected);
    connect(a, &BleAdapter::serviceDiscovered, this, &BleClient::onServiceDiscovered);
    connect(a, &BleAdapter::serviceDiscoveryFinished, this, &BleClient::onServiceDiscoveryFinished);
    connect(a, &BleAdapter::controllerError, this, &BleClient::onControllerError);
    connect(a, &BleAdapter::disconnected, this, &BleClient::onDisconnected);
    connect(a, &BleAdapter::serviceDetailsDiscovered, this, &BleClient::onServiceDetailsDiscovered);
    connect(a, &BleAdapter::characteristicChanged, this, &BleClient::onCharacteristicChanged);
}

BleClient::~BleClient() {
    // The adapter outlives this object's own part by a moment; nothing it says then may reach us.
    m_adapter->disconnect(this);
}

void BleClient::open() { start(m_namePrefix); }

void BleClient::close() { stop(); }

void BleClient::start(const QString& namePrefix) {
    if (namePrefix != m_namePrefix) m_boundName.clear();
    m_namePrefix = namePrefix;
    stop();
    m_closing = false;
    m_serviceUuids.clear();
    m_detailsDone = false;

    switch (m_adapter->state()) {
        case BleAdapter::State::Absent:
            giveUp(noAdapterText());
            return;
        case BleAdapter::State::PoweredOff:
            giveUp(adapterOffText());
            return;
        case BleAdapter::State::On:
            break;
    }
    m_state = State::Searching;
    ++m_steps;
    if (!report(searchingText())) return;
    qCDebug(lcBle) << "search started, prefix" << m_namePrefix;
    m_adapter->startSearch();
}

void BleClient::stop() {
    m_closing = true;
    ++m_session;
    m_state = State::Idle;
    m_adapter->stopSearch();
    m_adapter->disconnectFromDevice();
    m_serviceOpen = false;
    // Handles of a dropped service mean nothing on the next one, and bytes of a dropped connection are
    // no prefix of the next connection's stream.
    m_notifyHandle = -1;
    m_writeHandle = -1;
    m_rx.clear();
}

void BleClient::send(const QByteArray& frame) {
    if (frame.isEmpty() || !m_serviceOpen || m_writeHandle < 0) return;
    m_adapter->writeCharacteristic(m_writeHandle, frame);
}

// ---- Search and connection -----------------------------------------------------------------------------

void BleClient::onDeviceDiscovered(const QString& name, const QList<QBluetoothUuid>& services, int device) {
    if (m_closing || m_state != State::Searching) return;
    if (!acceptsDevice(name, services, m_namePrefix)) return;
    // Once a module has been reached, reconnections go back to that one: another module in range with
    // the same prefix is not the one the user chose, and must not take its commands or answer its writes.
    if (!m_boundName.isEmpty() && name.compare(m_boundName, Qt::CaseInsensitive) != 0) return;
    m_candidateName = name;
    // The first match wins: a second module in range is never looked at.
    m_adapter->stopSearch();
    m_state = State::Connecting;
    ++m_steps;
    if (!report(connectingText(name))) return;
    m_adapter->connectToDevice(device);
}

void BleClient::onSearchEnded(const QString& text) {
    if (m_closing || m_state != State::Searching) return;
    m_adapter->stopSearch();
    giveUp(text);
}

void BleClient::onConnected() {
    if (m_closing || m_state != State::Connecting) return;
    m_state = State::Connected;
    ++m_steps;
    if (!report(discoveringServicesText())) return;
    m_adapter->discoverServices();
}

void BleClient::onControllerError(const QString& error) {
    if (m_closing || m_state == State::Idle || m_state == State::Searching) return;
    if (m_state == State::Connecting) {
        // The device was never reached; the attempt ends here rather than waiting for a connection
        // that the stack has already given up.
        m_adapter->disconnectFromDevice();
        giveUp(errorText(error));
        return;
    }
    // An error on an established connection changes nothing by itself; a loss that follows it is
    // reported as such.
    (void)report(errorText(error), LinkStatus::Kind::Failure);
}

void BleClient::onDisconnected() {
    if (m_closing || m_state == State::Idle || m_state == State::Searching) return;
    m_adapter->disconnectFromDevice();
    m_state = State::Idle;
    m_serviceOpen = false;
    m_notifyHandle = -1;
    m_writeHandle = -1;
    m_serviceUuids.clear();
    m_detailsDone = false;
    m_rx.clear();
    if (!report(connectionLostText(), LinkStatus::Kind::Failure)) return;
    emit down();
}

// ---- Service and characteristics -----------------------------------------------------------------------

void BleClient::onServiceDiscovered(const QBluetoothUuid& uuid) {
    if (m_closing || m_state != State::Connected) return;
    m_serviceUuids.append(uuid);
    // FFE0 is opened as soon as it is seen: discovery of the remaining services can take seconds.
    if (uuid == BleUuids::service() && !m_serviceOpen) openService(uuid);
}

void BleClient::onServiceDiscoveryFinished() {
    if (m_closing || m_state != State::Connected || m_serviceOpen) return;
    if (m_serviceUuids.isEmpty()) {
        (void)report(noServicesText(), LinkStatus::Kind::Failure);
        return;
    }
    const QBluetoothUuid chosen = chooseService(m_serviceUuids);
    // A module with a renamed service is still tried; the status says it is not the expected one.
    if (chosen != BleUuids::service() && !report(noMainServiceText(), LinkStatus::Kind::Failure)) return;
    openService(chosen);
}

void BleClient::openService(const QBluetoothUuid& uuid) {
    if (!m_adapter->openService(uuid)) {
        (void)report(serviceObjectFailedText(), LinkStatus::Kind::Failure);
        return;
    }
    qCDebug(lcBle) << "service opened" << uuid;
    m_serviceOpen = true;
    ++m_steps;
    m_adapter->discoverServiceDetails();
}

void BleClient::onServiceDetailsDiscovered() {
    if (m_closing || m_state != State::Connected || !m_serviceOpen || m_detailsDone) return;
    m_detailsDone = true;
    ++m_steps;
    if (m_boundName.isEmpty()) m_boundName = m_candidateName;
    const Roles roles = chooseCharacteristics(m_adapter->characteristics());
    m_notifyHandle = roles.notify;
    m_writeHandle = roles.write;
    if (m_notifyHandle < 0) {
        (void)report(noNotifyCharacteristicText(), LinkStatus::Kind::Failure);
        return;
    }
    // Some modules notify without being asked and have no configuration descriptor; they still work.
    if (!m_adapter->writeClientConfiguration(m_notifyHandle, subscribeValue()))
        qCDebug(lcBle) << "notify characteristic without configuration descriptor";
    if (!report(waitingForDataText())) return;
    // The module streams live frames only after this command.
    if (m_writeHandle >= 0) send(BmsFrame::bleStartFrame());
}

void BleClient::onCharacteristicChanged(const QByteArray& value) {
    if (m_closing || m_state != State::Connected || !m_serviceOpen) return;
    m_counters.bytesReceived += static_cast<quint64>(value.size());
    emit received(value);
    // A handler that stops the client empties the buffer, which ends the pass; the session check keeps
    // a frame already cut from being delivered after that.
    const quint32 session = m_session;
    m_rx.receive(
        value,
        [this, session](const QByteArray& frame) {
            if (session == m_session) emit frameReceived(frame);
        },
        m_counters);
}

// ---- Reporting -------------------------------------------------------------------------------------------

bool BleClient::report(const QString& text, LinkStatus::Kind kind) {
    const quint32 session = m_session;
    emit status(text, QString(), kind);
    return session == m_session;
}

void BleClient::giveUp(const QString& text) {
    m_state = State::Idle;
    if (!report(text, LinkStatus::Kind::Failure)) return;
    emit unreachable();
}

// ---- Decisions
// ---------------------------------------------------------------------------------------------

bool BleClient::acceptsDevice(const QString& name, const QList<QBluetoothUuid>& services,
                              const QString& namePrefix) {
    return name.startsWith(namePrefix, Qt::CaseInsensitive) || services.contains(BleUuids::service());
}

QBluetoothUuid BleClient::chooseService(const QList<QBluetoothUuid>& reported) {
    for (const QBluetoothUuid& uuid : reported) {
        if (!isStandardService(uuid)) return uuid;
    }
    return reported.isEmpty() ? QBluetoothUuid() : reported.first();
}

BleClient::Roles BleClient::chooseCharacteristics(const QList<BleAdapter::Characteristic>& characteristics) {
    Roles roles;
    for (const BleAdapter::Characteristic& c : characteristics) {
        if (roles.notify < 0 && c.uuid == BleUuids::notify()) roles.notify = c.handle;
        if (roles.write < 0 && c.uuid == BleUuids::write()) roles.write = c.handle;
        if (roles.notify >= 0 && roles.write >= 0) return roles;
    }
    for (const BleAdapter::Characteristic& c : characteristics) {
        if (roles.notify < 0 && (c.properties & (BleAdapter::Notify | BleAdapter::Indicate)))
            roles.notify = c.handle;
        if (roles.write < 0 && (c.properties & (BleAdapter::Write | BleAdapter::WriteNoResponse)))
            roles.write = c.handle;
    }
    return roles;
}

// ---- Texts
// -------------------------------------------------------------------------------------------------

QString BleClient::searchingText() { return QCoreApplication::translate("BleClient", "搜索 BLE 设备…"); }

QString BleClient::connectingText(const QString& deviceName) {
    const QString shown =
        deviceName.isEmpty() ? QCoreApplication::translate("BleClient", "BMS 设备") : deviceName;
    return QCoreApplication::translate("BleClient", "连接 ") + shown + QStringLiteral(" …");
}

QString BleClient::discoveringServicesText() { return QCoreApplication::translate("BleClient", "发现服务…"); }

QString BleClient::waitingForDataText() {
    return QCoreApplication::translate("BleClient", "BLE 连接中（等待数据…）");
}

QString BleClient::noServicesText() {
    return QCoreApplication::translate("BleClient", "未连接（设备未暴露任何服务）");
}

QString BleClient::noMainServiceText() {
    return QCoreApplication::translate("BleClient", "未连接（未找到服务 FFE0）");
}

QString BleClient::serviceObjectFailedText() {
    return QCoreApplication::translate("BleClient", "未连接（服务对象创建失败）");
}

QString BleClient::noNotifyCharacteristicText() {
    return QCoreApplication::translate("BleClient", "未连接（未找到特征 FFE1）");
}

QString BleClient::connectionLostText() {
    return QCoreApplication::translate("BleClient", "BLE 连接断开（设备复位中）");
}

QString BleClient::searchFailedText(const QString& error) {
    return QCoreApplication::translate("BleClient", "BLE 搜索失败：") + error;
}

QString BleClient::errorText(const QString& error) {
    return QCoreApplication::translate("BleClient", "BLE 错误：") + error;
}

QString BleClient::notFoundText() {
    return QCoreApplication::translate("BleClient", "未连接（未找到 BLE 设备）");
}

QString BleClient::noAdapterText() {
    return QCoreApplication::translate("BleClient", "未连接（未找到蓝牙适配器）");
}

QString BleClient::adapterOffText() {
    return QCoreApplication::translate("BleClient", "未连接（蓝牙未开启）");
}
