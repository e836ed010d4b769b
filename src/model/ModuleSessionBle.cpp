// SPDX-License-Identifier: MIT
// The Bluetooth LE source: making the client, the drop and its reconnection schedule, and the module
// reset that a parameter write over BLE brings about.
#include <QCoreApplication>

#include "ModuleSession.h"

void ModuleSession::setUpBleRecovery() {
    m_ble.setParent(this);
    connect(&m_ble, &BleRecovery::attemptDue, this, [this](int elapsedMs) {
        if (!m_link || !m_link->reconnects()) {
            m_ble.stopReconnect();
            return;
        }
        if (m_link->attemptInProgress()) {
            // An attempt that moved on since the last tick is left alone: a module may need longer than
            // one interval from search to first frame. One that has stood still too long is given up.
            if (m_link->attemptSteps() != m_bleSteps) {
                m_bleSteps = m_link->attemptSteps();
                m_bleStillMs = 0;
                return;
            }
            m_bleStillMs += elapsedMs;
            if (m_bleStillMs < BleRecovery::kStalledAttemptMs) return;
            logEvent(QCoreApplication::translate("BmsModel", "BLE 连接尝试 %1 秒无进展，已放弃并重新搜索")
                         .arg(m_bleStillMs / 1000));
        }
        const int attempt = m_ble.beginAttempt();
        m_linkView->countBleReconnect();
        if (BleRecovery::logsAttempt(attempt))
            logEvent(QCoreApplication::translate("BmsModel", "BLE 自动重连（第 %1 次）").arg(attempt));
        // The client drops whatever is left of an earlier attempt and searches anew.
        m_link->open();
        m_bleSteps = m_link->attemptSteps();
        m_bleStillMs = 0;
    });
    connect(&m_ble, &BleRecovery::resetExpired, this, [this](int generation) {
        // No reset within six seconds: a later drop is an ordinary one.
        if (m_link && m_link->moduleResetsAfterWrite() && generation == m_linkGeneration &&
            m_linkView->linkUp())
            (void)m_ble.takeResetPending();
    });
}

void ModuleSession::createBleClient() {
    Link* link = m_linkFactory.ble(QString::fromLatin1(kBleNamePrefix), this);
    if (m_bleBindAtStart && !m_linkView->bleDevice().isEmpty()) link->bindToModule(m_linkView->bleDevice());
    adoptLink(link);
    ensureStatusPoll();
}

void ModuleSession::onBleDisconnected() {
    // Live values go; the outputs, run control and alarm word stay until the link is back.
    clearLiveData(true);
    const bool wasReset = m_ble.resetPending();  // consumed by the reconnection's first data
    m_ble.restartCount();
    logEvent(wasReset ? QCoreApplication::translate("BmsModel", "设备复位中，BLE 自动重连已启动")
                      : QCoreApplication::translate("BmsModel", "BLE 连接断开，自动重连已启动"),
             wasReset ? EventLog::Level::Info : EventLog::Level::Warn);
    m_ble.startReconnect();
}

void ModuleSession::expectBleDeviceReset() {
    if (!m_link || !m_link->moduleResetsAfterWrite()) return;
    m_ble.expectReset(m_linkGeneration);
    logEvent(QCoreApplication::translate("BmsModel", "已下发参数，等待设备复位并自动重连 BLE"));
}
