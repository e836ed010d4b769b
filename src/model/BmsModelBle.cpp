// SPDX-License-Identifier: MIT
// The Bluetooth LE source: making the client, the drop and its reconnection schedule, and the module
// reset that a parameter write over BLE brings about.
#include "BmsModel.h"

void BmsModel::setUpBleRecovery() {
    m_ble.setParent(this);
    connect(&m_ble, &BleRecovery::attemptDue, this, [this] {
        if (m_srcMode != QLatin1String("ble") || !m_link) {
            m_ble.stopReconnect();
            return;
        }
        const qint64 still = nowMs() - m_bleProgressAt;
        if (m_link->attemptInProgress()) {
            if (still < BleRecovery::kStalledAttemptMs) return;
            logEvent(QStringLiteral("BLE 连接尝试 %1 秒无进展，已放弃并重新搜索").arg(still / 1000));
        }
        const int attempt = m_ble.beginAttempt();
        ++m_bleReconnects;
        if (BleRecovery::logsAttempt(attempt))
            logEvent(QStringLiteral("BLE 自动重连（第 %1 次）").arg(attempt));
        m_bleProgressAt = nowMs();
        // The client drops whatever is left of an earlier attempt and searches anew.
        m_link->open();
    });
    connect(&m_ble, &BleRecovery::resetExpired, this, [this](int generation) {
        // No reset within six seconds: a later drop is an ordinary one.
        if (m_srcMode == QLatin1String("ble") && generation == m_linkGeneration && m_linkUp)
            (void)m_ble.takeResetPending();
    });
}

void BmsModel::createBleClient() {
    adoptLink(m_linkFactory.ble(QString::fromLatin1(kBleNamePrefix), this));
    ensureStatusPoll();
}

void BmsModel::onBleDisconnected() {
    // Live values go; the outputs, run control and alarm word stay until the link is back.
    clearLiveData(true);
    const bool wasReset = m_ble.resetPending();  // consumed by the reconnection's first data
    m_ble.restartCount();
    logEvent(wasReset ? QStringLiteral("设备复位中，BLE 自动重连已启动")
                      : QStringLiteral("BLE 连接断开，自动重连已启动"));
    m_ble.startReconnect();
}

void BmsModel::expectBleDeviceReset() {
    if (m_srcMode != QLatin1String("ble")) return;
    m_ble.expectReset(m_linkGeneration);
    logEvent(QStringLiteral("已下发参数，等待设备复位并自动重连 BLE"));
}
