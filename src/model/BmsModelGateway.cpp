// SPDX-License-Identifier: MIT
// The window's gateway: what it is told of the model (the broker of the MQTT source form with its
// password, the module's port or device, the source and link state, the work-status evidence) and when.
#include "BmsModel.h"
#include "GatewayControl.h"
#include "SecretStore.h"

void BmsModel::setUpGateway() {
    GatewayControl::Hooks hooks;
    hooks.broker = [this] {
        MqttSettings s = m_mqttSettings;
        s.password = m_secrets ? m_secrets->password() : QString();
        return s;
    };
    hooks.certificates = [this] { return m_mqttCertificates; };
    hooks.portId = [this] {
        if (m_srcMode == QLatin1String("ble"))
            return QStringLiteral("ble-") + QString::fromLatin1(kBleNamePrefix);
        // A USB adapter's serial number follows the pack from port to port; the port's name otherwise.
        const QString usb = LinkFactory::serialNumberOf(m_serialPortName);
        if (!usb.isEmpty()) return QStringLiteral("usb-") + usb;
        return m_serialPortName.startsWith(QLatin1String("/dev/")) ? m_serialPortName.mid(5)
                                                                   : m_serialPortName;
    };
    hooks.moduleSource = [this] {
        return m_srcMode == QLatin1String("serial") || m_srcMode == QLatin1String("ble");
    };
    hooks.delivering = [this] { return keepsHistory(); };
    hooks.workStatus = [this]() -> std::optional<BmsFrame::WorkStatus> {
        // Only what a work-status reply has shown; before one, the MOSFET states are unknown.
        if (m_run->lastWorkReplyAt() <= 0) return std::nullopt;
        BmsFrame::WorkStatus ws;
        ws.mosBits = quint8((m_pack->chgMos() ? 0x01 : 0) | (m_pack->disMos() ? 0x02 : 0));
        ws.balanceMask = m_pack->balancing() ? 1 : 0;
        return ws;
    };
    m_gateway = new GatewayControl(std::move(hooks), this);
    connect(this, &BmsModel::moduleRecordApplied, m_gateway, &GatewayControl::onRecord);
    connect(this, &BmsModel::srcChanged, m_gateway, &GatewayControl::onLinkState);
}
