// SPDX-License-Identifier: MIT
#include "GatewayControl.h"

#include <QCoreApplication>
#include <QSettings>

#include "HaDiscovery.h"
#include "SettingsStore.h"

namespace {

// Decides when the MQTT gateway runs and with which settings. The switch and options go to the
// settings store as they change, while the broker, certificates and module state are asked of the
// hooks at the moment of use. Starts go through startIfWanted, which onRecord calls for each
// record it accepts, so a gateway that could not start earlier gets another try with the next one.
const QString kEnabledKey = QStringLiteral("gateway/enabled");
const QString kPrefixKey = QStringLiteral("gateway/prefix");
const QString kDiscoveryKey = QStringLiteral("gateway/discovery");
const QString kIdKey = QStringLiteral("gateway/id");

}  // namespace

GatewayControl::GatewayControl(Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_gateway(this) {
    const std::unique_ptr<QSettings> opened = SettingsStore::open();
    m_enabled = opened->value(kEnabledKey, false).toBool();
    m_prefix = opened->value(kPrefixKey, m_prefix).toString();
    m_discovery = opened->value(kDiscoveryKey, m_discovery).toBool();
    m_deviceId = opened->value(kIdKey).toString();
    connect(&m_gateway, &MqttGateway::stateChanged, this, &GatewayControl::changed);
    connect(&m_gateway, &MqttGateway::retired, this, [this](bool removed) {
        m_removal = removed ? UiText(QT_TRANSLATE_NOOP("BmsModel", "已从 Home Assistant 移除"))
                            : UiText(QT_TRANSLATE_NOOP("BmsModel", "移除未获服务器确认（%1）"))
                                  .arg(m_gateway.brokerText());
        emit changed();
    });
}

QString GatewayControl::moduleId() const {
    // An id of blanks counts as none and falls back to the port's own id.
    return HaDiscovery::topicSafeId(m_deviceId.trimmed().isEmpty() ? m_hooks.portId() : m_deviceId);
}

QString GatewayControl::dataTopic() const {
    // setOptions never leaves the prefix empty, but one read from the store can be.
    return (m_prefix.isEmpty() ? QStringLiteral("kestrelon/bms") : m_prefix) + QLatin1Char('/') + moduleId() +
           QStringLiteral("/data");
}

QString GatewayControl::stateText() const {
    if (!m_removal.isEmpty() && m_gateway.state() == MqttGateway::State::Off) return m_removal.text();
    if (!m_enabled) return QCoreApplication::translate("BmsModel", "网关已关闭");
    if (!available()) return QCoreApplication::translate("BmsModel", "网关等待串口或蓝牙数据源");
    return m_gateway.stateText();
}

MqttGateway::Config GatewayControl::config() const {
    MqttGateway::Config c;
    c.broker = m_hooks.broker();
    c.extraCa = m_hooks.certificates();
    c.prefix = m_prefix;
    c.id = moduleId();
    c.discovery = m_discovery;
    c.swVersion = QStringLiteral("kestrelon-bms ") + QString::fromLatin1(BmsFrame::kAppVersion);
    return c;
}

void GatewayControl::store() const {
    const std::unique_ptr<QSettings> opened = SettingsStore::open();
    opened->setValue(kEnabledKey, m_enabled);
    opened->setValue(kPrefixKey, m_prefix);
    opened->setValue(kDiscoveryKey, m_discovery);
    opened->setValue(kIdKey, m_deviceId);
    opened->sync();
}

void GatewayControl::setEnabled(bool on) {
    if (on == m_enabled) return;
    m_enabled = on;
    m_removal = UiText();
    store();
    if (on) {
        startIfWanted();
    } else {
        m_gateway.stop();
    }
    emit changed();
}

void GatewayControl::setOptions(const QString& prefix, bool discovery, const QString& deviceId) {
    QString p = prefix.trimmed();
    while (p.endsWith(QLatin1Char('/'))) p.chop(1);
    // A wildcard in a topic name would make the broker drop the connection.
    if (p.contains(QLatin1Char('+')) || p.contains(QLatin1Char('#'))) p.clear();
    m_prefix = p.isEmpty() ? QStringLiteral("kestrelon/bms") : p;
    m_discovery = discovery;
    m_deviceId = deviceId.trimmed();
    m_removal = UiText();
    store();
    if (running()) {
        m_gateway.stop();
        startIfWanted();
    }
    emit changed();
}

void GatewayControl::removeDiscovery() {
    m_enabled = false;
    store();
    if (m_gateway.state() == MqttGateway::State::Online) {
        m_gateway.retire();
    } else {
        // Not connected: nothing can be removed now, which the card says.
        m_gateway.stop();
        m_removal = UiText(QT_TRANSLATE_NOOP("BmsModel", "未连接 MQTT，无法移除 Home Assistant 设备"));
    }
    emit changed();
}

void GatewayControl::startIfWanted() {
    // running() is also true while retiring, so a start asked for then is skipped and left to a
    // later record.
    if (!m_enabled || !available() || running()) return;
    m_gateway.start(config());
}

void GatewayControl::onRecord(const BmsFrame::Live& record) {
    if (!m_enabled || !available()) return;
    startIfWanted();
    // Handed over before the record, so the gateway holds the current work status when it
    // publishes; without one, the gateway is not told anything new.
    if (const std::optional<BmsFrame::WorkStatus> work = m_hooks.workStatus()) m_gateway.setWorkStatus(*work);
    m_gateway.publishLive(record);
}

void GatewayControl::onLinkState() {
    // Another source (the simulation, a replay, the broker) is never published, and a module that is
    // down or silent is said to be offline; the next record brings the status back.
    if (!available()) {
        // A retiring gateway is left to finish, since its outcome arrives through the retired
        // signal.
        if (running() && m_gateway.state() != MqttGateway::State::Retiring) m_gateway.stop();
    } else if (!m_hooks.delivering()) {
        m_gateway.setModuleUp(false);
    }
    emit changed();
}

void GatewayControl::retranslate() { emit changed(); }
