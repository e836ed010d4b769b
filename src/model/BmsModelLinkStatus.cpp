// SPDX-License-Identifier: MIT
// The communication status text and the event log.
#include <QCoreApplication>

#include "BmsModel.h"

void BmsModel::setCommStatus(const QString& text, const QString& detail, LinkStatus::Kind kind) {
    if (text != m_commStatus || detail != m_commDetail || kind != m_commKind) {
        m_commStatus = text;
        m_commDetail = detail;
        m_commKind = kind;
        emit srcChanged();
    }
    // A link repeating its status fills the log once; alternating texts are logged each time. The
    // system's own words go into the log with it, never into the pill.
    const QString line = detail.isEmpty() ? text
                                          : text + QCoreApplication::translate("BmsModel", "（") + detail +
                                                QCoreApplication::translate("BmsModel", "）");
    if (line != m_lastStatusText) {
        m_lastStatusText = line;
        m_log->log(line, kind);
    }
}

bool BmsModel::demonstrating() const {
    if (m_link) return m_link->replays();
    return m_srcMode == QLatin1String("sim");
}

bool BmsModel::keepsHistory() const {
    return m_link && !m_link->replays() && m_linkUp && !m_stale && !m_linkDown;
}

void BmsModel::noteLinkDown(const QString& kind) {
    // Since the first failure: attempts that fail again while it lasts change only the reason (a link
    // that dropped stays "dropped" while its reconnections fail).
    if (!m_linkDown) {
        m_downSince = Clock::hhmmss(nowMs());
        m_downKind = kind;
    }
    m_linkDown = true;
    m_downReason = m_commStatus;
    emit srcChanged();
}

void BmsModel::onLinkData() {
    if (m_linkUp) return;
    // The first data after a BLE drop ends the reconnection, and perhaps the module reset a parameter
    // write brought about.
    const bool resetPending = m_ble.takeResetPending();
    const bool wasReset = resetPending && m_link && m_link->moduleResetsAfterWrite();
    m_ble.stopReconnect();
    m_linkUp = true;
    if (const QString name = m_link ? m_link->moduleName() : QString();
        !name.isEmpty() && name != m_bleDevice) {
        m_bleDevice = name;
        m_saver.request();
    }
    m_linkUpAt = nowMs();
    setCommStatus(QCoreApplication::translate("BmsModel", "已连接"), {}, LinkStatus::Kind::Ok);
    if (wasReset) {
        logEvent(QCoreApplication::translate("BmsModel", "设备复位后 BLE 已自动重连并重新握手"));
        // The module starts afresh under its own algorithm.
        m_run->moduleRestarted();
    }
    startLinkHandshake();
    ensureStatusPoll();
}

void BmsModel::startLinkHandshake() {
    sendFrame(BmsFrame::heartbeatQuery());
    sendFrame(BmsFrame::packQuery());
    // Bound to this link: a port chosen again within 250 ms is handshaken on its own link-up.
    m_commands.after(kHandshakeStatusDelayMs, [this] { sendFrame(BmsFrame::statusQuery()); });
    m_commands.after(kHandshakeProtDelayMs, [this] { sendFrame(BmsFrame::protQuery()); });
}

void BmsModel::ensureStatusPoll() {
    if (!m_statusPollTimer) {
        m_statusPollTimer = new QTimer(this);
        m_statusPollTimer->setInterval(kStatusPollMs);
        connect(m_statusPollTimer, &QTimer::timeout, this, [this] {
            if (m_linkUp) sendFrame(BmsFrame::statusQuery());
        });
    }
    if (!m_statusPollTimer->isActive()) m_statusPollTimer->start(kStatusPollMs);
}

void BmsModel::stopStatusPoll() {
    if (m_statusPollTimer) m_statusPollTimer->stop();
}

void BmsModel::retranslate() {
    // A link's status is replaced by its next one; the simulation has no link to say it again.
    if (m_srcMode == QLatin1String("sim")) {
        m_commStatus = QCoreApplication::translate("BmsModel", "模拟数据");
        emit srcChanged();
    }
    m_records->retranslate();
    m_gateway->retranslate();
    m_pack->retranslate();
    m_alarms->retranslate();
}
