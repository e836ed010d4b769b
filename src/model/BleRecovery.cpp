// SPDX-License-Identifier: MIT
#include "BleRecovery.h"

// Drives two independent timers: a repeating one that emits attemptDue until stopReconnect, and a
// single-shot one that emits resetExpired with the latest expected generation.
BleRecovery::BleRecovery(QObject* parent) : QObject(parent) {
    connect(&m_retry, &QTimer::timeout, this, [this] {
        // Ticks at 1.5 s and 3 s after the drop, then every 3 s.
        if (++m_ticks > 1) m_retry.setInterval(kRetryMs);
        emit attemptDue();
    });
    m_resetExpiry.setSingleShot(true);
    m_resetExpiry.setInterval(kResetExpiryMs);
    connect(&m_resetExpiry, &QTimer::timeout, this, [this] { emit resetExpired(m_resetGeneration); });
}

void BleRecovery::startReconnect() {
    // Without this return, a repeated call would postpone the next tick and zero the attempt
    // count.
    if (m_retry.isActive()) return;
    m_attempts = 0;
    m_ticks = 0;
    m_retry.setInterval(kFirstRetryMs);
    m_retry.start();
}

void BleRecovery::stopReconnect() {
    m_retry.stop();
    m_attempts = 0;
}

void BleRecovery::expectReset(int generation) {
    m_resetPending = true;
    m_resetGeneration = generation;
    // Restarts a running countdown, so a second write within six seconds yields one expiry, not
    // two.
    m_resetExpiry.start();
}

bool BleRecovery::takeResetPending() {
    const bool pending = m_resetPending;
    // The expiry timer keeps running, so resetExpired can still fire after the flag is taken.
    m_resetPending = false;
    return pending;
}

void BleRecovery::clearReset() {
    m_resetPending = false;
    m_resetExpiry.stop();
}
