// SPDX-License-Identifier: MIT
// The window's gateway: what it is told of the model (the broker of the MQTT source form with its
// password, the module's port or device, the source and link state, the work-status evidence) and when.
#include "BmsModel.h"
#include "GatewayControl.h"

void BmsModel::setUpGateway() {
    GatewayControl::Hooks hooks;
    hooks.broker = [this] { return m_linkView->brokerWithPassword(); };
    hooks.certificates = [this] { return m_linkView->trustedCertificates(); };
    hooks.portId = [this] {
        const QString port = m_linkView->serialPort();
        if (m_linkView->srcMode() == QLatin1String("ble"))
            return QStringLiteral("ble-") + QString::fromLatin1(kBleNamePrefix);
        // A USB adapter's serial number follows the pack from port to port; the port's name otherwise.
        const QString usb = LinkFactory::serialNumberOf(port);
        if (!usb.isEmpty()) return QStringLiteral("usb-") + usb;
        return port.startsWith(QLatin1String("/dev/")) ? port.mid(5) : port;
    };
    hooks.moduleSource = [this] {
        const QString mode = m_linkView->srcMode();
        return mode == QLatin1String("serial") || mode == QLatin1String("ble");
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
    connect(m_linkView, &ModuleLink::srcChanged, m_gateway, &GatewayControl::onLinkState);
}
