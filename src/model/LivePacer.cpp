// SPDX-License-Identifier: MIT
#include "LivePacer.h"

#include <utility>

LivePacer::LivePacer(std::function<void()> notify, QObject* parent)
    : QObject(parent), m_notify(std::move(notify)) {
    m_window.setParent(this);
    m_window.setSingleShot(true);
    // Precise: a coarse timer may close a 100 ms window up to 5 ms late or early, which would show
    // as an uneven rhythm of the digits.
    m_window.setTimerType(Qt::PreciseTimer);
    connect(&m_window, &QTimer::timeout, this, &LivePacer::onWindowClosed);
}

void LivePacer::setWindowMs(int ms) {
    m_windowMs = ms > 0 ? ms : 0;
    m_window.setInterval(m_windowMs);
    // Without a window nothing may wait.
    if (m_windowMs == 0 && m_window.isActive()) {
        m_window.stop();
        onWindowClosed();
    }
}

void LivePacer::request() {
    if (m_window.isActive()) {
        m_pending = true;
        return;
    }
    // A timer stopped from outside (a test or benchmark stopping the model's timers) leaves nothing
    // waiting forever: the next change is passed on at once and carries the one held back.
    m_pending = false;
    m_notify();
    if (m_windowMs > 0) m_window.start();
}

void LivePacer::flush() {
    if (!m_pending) return;
    m_pending = false;
    m_notify();
}

void LivePacer::onWindowClosed() {
    if (!m_pending) return;
    m_pending = false;
    m_notify();
    if (m_windowMs > 0) m_window.start();
}
