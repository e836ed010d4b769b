// SPDX-License-Identifier: MIT
#include "QtBleAdapter.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>

namespace {

// Drives Bluetooth LE through Qt's classes and reports results through the BleAdapter signals. A
// search fills a device list, and a position in that list is the number connectToDevice() takes.
// From there the order is: connect, discover services, open one, discover its details, then use
// its characteristics, which are also addressed by position. At most one agent, one controller and
// one service are current; each is released by clearing the member, cutting its signals and
// deferring its deletion, so a replaced object cannot report into the next session.
BleAdapter::Properties propertiesOf(const QLowEnergyCharacteristic& characteristic) {
    const QLowEnergyCharacteristic::PropertyTypes qt = characteristic.properties();
    BleAdapter::Properties properties;
    properties.setFlag(BleAdapter::Notify, qt.testFlag(QLowEnergyCharacteristic::Notify));
    properties.setFlag(BleAdapter::Indicate, qt.testFlag(QLowEnergyCharacteristic::Indicate));
    properties.setFlag(BleAdapter::Write, qt.testFlag(QLowEnergyCharacteristic::Write));
    properties.setFlag(BleAdapter::WriteNoResponse, qt.testFlag(QLowEnergyCharacteristic::WriteNoResponse));
    return properties;
}

}  // namespace

Q_LOGGING_CATEGORY(lcBleAdapter, "bms.link.ble.adapter", QtWarningMsg)

QString QtBleAdapter::searchErrorText(QBluetoothDeviceDiscoveryAgent::Error error) {
    switch (error) {
        case QBluetoothDeviceDiscoveryAgent::PoweredOffError:
            return QCoreApplication::translate("QtBleAdapter", "蓝牙未开启");
        case QBluetoothDeviceDiscoveryAgent::InvalidBluetoothAdapterError:
            return QCoreApplication::translate("QtBleAdapter", "蓝牙适配器无效");
        case QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError:
        case QBluetoothDeviceDiscoveryAgent::UnsupportedDiscoveryMethod:
            return QCoreApplication::translate("QtBleAdapter", "本机不支持 BLE 搜索");
        case QBluetoothDeviceDiscoveryAgent::LocationServiceTurnedOffError:
            return QCoreApplication::translate("QtBleAdapter", "定位服务未开启");
        case QBluetoothDeviceDiscoveryAgent::MissingPermissionsError:
            return QCoreApplication::translate("QtBleAdapter", "缺少蓝牙权限");
        case QBluetoothDeviceDiscoveryAgent::InputOutputError:
            return QCoreApplication::translate("QtBleAdapter", "蓝牙服务不可用");
        case QBluetoothDeviceDiscoveryAgent::NoError:
        case QBluetoothDeviceDiscoveryAgent::UnknownError:
            break;
    }
    return QCoreApplication::translate("QtBleAdapter", "未知错误");
}

QString QtBleAdapter::controllerErrorText(QLowEnergyController::Error error) {
    switch (error) {
        case QLowEnergyController::UnknownRemoteDeviceError:
            return QCoreApplication::translate("QtBleAdapter", "远端设备不可达");
        case QLowEnergyController::NetworkError:
            return QCoreApplication::translate("QtBleAdapter", "通讯出错");
        case QLowEnergyController::InvalidBluetoothAdapterError:
            return QCoreApplication::translate("QtBleAdapter", "蓝牙适配器无效");
        case QLowEnergyController::ConnectionError:
            return QCoreApplication::translate("QtBleAdapter", "连接失败");
        case QLowEnergyController::RemoteHostClosedError:
            return QCoreApplication::translate("QtBleAdapter", "设备断开了连接");
        case QLowEnergyController::AuthorizationError:
            return QCoreApplication::translate("QtBleAdapter", "设备拒绝授权");
        case QLowEnergyController::MissingPermissionsError:
            return QCoreApplication::translate("QtBleAdapter", "缺少蓝牙权限");
        case QLowEnergyController::AdvertisingError:
        case QLowEnergyController::NoError:
        case QLowEnergyController::UnknownError:
            break;
    }
    return QCoreApplication::translate("QtBleAdapter", "未知错误");
}

QtBleAdapter::QtBleAdapter(QObject* parent) : BleAdapter(parent) {}

QtBleAdapter::~QtBleAdapter() {
    // The children go with the adapter; none may call back into it while they do.
    stopSearch();
    disconnectFromDevice();
}

// Asks the system anew on each call. An empty adapter list and an invalid default adapter both
// read as Absent; a host mode other than HostPoweredOff, whether connectable or discoverable,
// reads as On.
BleAdapter::State QtBleAdapter::state() const {
    if (QBluetoothLocalDevice::allDevices().isEmpty()) return State::Absent;
    const QBluetoothLocalDevice local;
    if (!local.isValid()) return State::Absent;
    return local.hostMode() == QBluetoothLocalDevice::HostPoweredOff ? State::PoweredOff : State::On;
}

// Clearing the list makes device numbers from an earlier search meaningless: number 2 may now be
// another device or none.
void QtBleAdapter::startSearch() {
    stopSearch();
    m_devices.clear();
    auto* agent = new QBluetoothDeviceDiscoveryAgent(this);
    m_agent = agent;
    connect(agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            [this](const QBluetoothDeviceInfo& info) {
                // Appended before the signal goes out, so a slot may connect with the number at
                // once. The first report gets 0, and a device reported again gets a further
                // number.
                m_devices.append(info);
                emit deviceDiscovered(info.name(), info.serviceUuids(),
                                      static_cast<int>(m_devices.size() - 1));
            });
    connect(agent, &QBluetoothDeviceDiscoveryAgent::finished, this, &BleAdapter::searchFinished);
    connect(agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, [this, agent] {
        qCDebug(lcBleAdapter) << "search error:" << agent->errorString();
        emit searchError(searchErrorText(agent->error()));
    });
    agent->start();
}

void QtBleAdapter::stopSearch() {
    if (!m_agent) return;
    QBluetoothDeviceDiscoveryAgent* agent = m_agent;
    m_agent = nullptr;
    // Cut before stop(), so a search ended here emits neither searchFinished() nor searchError().
    agent->disconnect(this);
    agent->stop();
    // Deferred because a slot on one of the agent's own signals may have led here, with the agent
    // still on the call stack.
    agent->deleteLater();
}

// The current connection is dropped even when the number is out of range; in that case nothing is
// opened and no signal follows. After three reports the valid numbers are 0 to 2.
void QtBleAdapter::connectToDevice(int device) {
    disconnectFromDevice();
    if (device < 0 || device >= m_devices.size()) return;
    QLowEnergyController* controller = QLowEnergyController::createCentral(m_devices.at(device), this);
    m_controller = controller;
    connect(controller, &QLowEnergyController::connected, this, &BleAdapter::connected);
    connect(controller, &QLowEnergyController::serviceDiscovered, this, &BleAdapter::serviceDiscovered);
    connect(controller, &QLowEnergyController::discoveryFinished, this,
            &BleAdapter::serviceDiscoveryFinished);
    connect(controller, &QLowEnergyController::errorOccurred, this, [this, controller] {
        qCDebug(lcBleAdapter) << "controller error:" << controller->errorString();
        emit controllerError(controllerErrorText(controller->error()));
    });
    connect(controller, &QLowEnergyController::disconnected, this, &BleAdapter::disconnected);
    // Comes after the signal connections, so that an early failure is still reported.
    controller->connectToDevice();
}

// Drops the service before the controller it was created from. With the signals cut first, a
// disconnect requested here emits no disconnected(); that signal tells of a link that ended
// otherwise.
void QtBleAdapter::disconnectFromDevice() {
    dropService();
    if (!m_controller) return;
    QLowEnergyController* controller = m_controller;
    m_controller = nullptr;
    controller->disconnect(this);
    controller->disconnectFromDevice();
    controller->deleteLater();
}

// Does nothing without a controller. Results arrive as serviceDiscovered() signals, closed by
// serviceDiscoveryFinished().
void QtBleAdapter::discoverServices() {
    if (m_controller) m_controller->discoverServices();
}

// The previous service goes first, so a false result leaves none open. Qt creates a service object
// only for a UUID the controller has already discovered. True means the object exists; its
// characteristics are known only after discoverServiceDetails() has completed.
bool QtBleAdapter::openService(const QBluetoothUuid& uuid) {
    dropService();
    if (!m_controller) return false;
    QLowEnergyService* service = m_controller->createServiceObject(uuid, this);
    if (service == nullptr) return false;
    m_service = service;
    connect(service, &QLowEnergyService::stateChanged, this, [this](QLowEnergyService::ServiceState state) {
        // Other states are not passed on; this is the one in which the characteristics can be
        // read.
        if (state == QLowEnergyService::RemoteServiceDiscovered) emit serviceDetailsDiscovered();
    });
    connect(service, &QLowEnergyService::characteristicChanged, this,
            [this](const QLowEnergyCharacteristic& /*unused*/, const QByteArray& value) {
                emit characteristicChanged(value);
            });
    return true;
}

void QtBleAdapter::discoverServiceDetails() {
    if (m_service) m_service->discoverDetails();
}

QList<BleAdapter::Characteristic> QtBleAdapter::characteristics() const {
    QList<Characteristic> out;
    if (!m_service) return out;
    const QList<QLowEnergyCharacteristic> all = m_service->characteristics();
    // The index i becomes the handle that characteristicAt() resolves against the same service's
    // list, so it holds only while this service is open.
    for (int i = 0; i < all.size(); ++i) out.append({all.at(i).uuid(), propertiesOf(all.at(i)), i});
    return out;
}

bool QtBleAdapter::writeClientConfiguration(int characteristic, const QByteArray& value) {
    // Without an open service or with a bad handle, characteristicAt() gives an invalid
    // characteristic, whose descriptor is invalid too, so the check below catches both cases.
    const QLowEnergyDescriptor descriptor =
        characteristicAt(characteristic)
            .descriptor(QBluetoothUuid(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration));
    if (!m_service || !descriptor.isValid()) return false;
    m_service->writeDescriptor(descriptor, value);
    // True means the write was handed to Qt, not that the device has accepted it.
    return true;
}

// A bad handle or a closed service makes this a silent no-op, as nothing is returned to the
// caller.
void QtBleAdapter::writeCharacteristic(int characteristic, const QByteArray& value) {
    const QLowEnergyCharacteristic target = characteristicAt(characteristic);
    if (m_service && target.isValid())
        m_service->writeCharacteristic(target, value, QLowEnergyService::WriteWithResponse);
}

void QtBleAdapter::dropService() {
    if (!m_service) return;
    QLowEnergyService* service = m_service;
    m_service = nullptr;
    service->disconnect(this);
    service->deleteLater();
}

// Returns an invalid characteristic instead of indexing out of range; callers test it with
// isValid().
QLowEnergyCharacteristic QtBleAdapter::characteristicAt(int handle) const {
    if (!m_service) return {};
    const QList<QLowEnergyCharacteristic> all = m_service->characteristics();
    return handle >= 0 && handle < all.size() ? all.at(handle) : QLowEnergyCharacteristic();
}
