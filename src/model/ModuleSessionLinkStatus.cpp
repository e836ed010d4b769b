// SPDX-License-Identifier: MIT
// The link coming up: its handshake and the status poll; and the texts made again in another language.
#include <QCoreApplication>

#include "ModuleSession.h"

void ModuleSession::onLinkData() {
    if (m_linkView->linkUp()) return;
    // The first data after a BLE drop ends the reconnection, and perhaps the module reset a parameter
    // write brought about.
    const bool resetPending = m_ble.takeResetPending();
    const bool wasReset = resetPending && m_link && m_link->moduleResetsAfterWrite();
    m_ble.stopReconnect();
    m_linkView->markUp();
    if (m_link) m_linkView->rememberBleDevice(m_link->moduleName());
    m_linkView->setCommStatus(QCoreApplication::translate("BmsModel", "已连接"), {}, LinkStatus::Kind::Ok);
    if (wasReset) {
        logEvent(QCoreApplication::translate("BmsModel", "设备复位后 BLE 已自动重连并重新握手"));
        // The module starts afresh under its own algorithm.
        m_run->moduleRestarted();
    }
    startLinkHandshake();
    ensureStatusPoll();
}

void ModuleSession::startLinkHandshake() {
    sendFrame(BmsFrame::heartbeatQuery());
    sendFrame(BmsFrame::packQuery());
    // Bound to this link: a port chosen again within 250 ms is handshaken on its own link-up.
    m_commands.after(kHandshakeStatusDelayMs, [this] { sendFrame(BmsFrame::statusQuery()); });
    m_commands.after(kHandshakeProtDelayMs, [this] { sendFrame(BmsFrame::protQuery()); });
}

void ModuleSession::ensureStatusPoll() {
    if (!m_statusPollTimer) {
        m_statusPollTimer = new QTimer(this);
        m_statusPollTimer->setInterval(kStatusPollMs);
        connect(m_statusPollTimer, &QTimer::timeout, this, [this] {
            if (m_linkView->linkUp()) sendFrame(BmsFrame::statusQuery());
        });
    }
    if (!m_statusPollTimer->isActive()) m_statusPollTimer->start(kStatusPollMs);
}

void ModuleSession::stopStatusPoll() {
    if (m_statusPollTimer) m_statusPollTimer->stop();
}

void ModuleSession::retranslate() {
    m_linkView->retranslate();
    m_pack->retranslate();
    m_packConfig->retranslate();
    m_writeJobs->retranslate();
}
