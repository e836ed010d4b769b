// SPDX-License-Identifier: MIT
#include "SaveScheduler.h"

#include <utility>

// Funnels saves into one write callback through two single-shot timers. A request outside the
// window writes at once; one inside it sets a flag that the window's timeout turns into a single
// write. The archive timer ends in request(), so it obeys the window too.
SaveScheduler::SaveScheduler(std::function<void()> write, QObject* parent)
    : QObject(parent), m_write(std::move(write)) {
    m_window.setParent(this);
    m_window.setSingleShot(true);
    m_window.setInterval(kCoalesceMs);
    connect(&m_window, &QTimer::timeout, this, &SaveScheduler::onWindowClosed);
    m_archiveTimer.setParent(this);
    m_archiveTimer.setSingleShot(true);
    m_archiveTimer.setInterval(kArchiveDelayMs);
    connect(&m_archiveTimer, &QTimer::timeout, this, &SaveScheduler::request);
}

void SaveScheduler::request() {
    if (m_window.isActive()) {
        m_pending = true;
        return;
    }
    writeNow();
    m_window.start();
}

void SaveScheduler::requestArchive() {
    // A write already waiting for the window to close carries the archive along.
    if (m_pending || m_archiveTimer.isActive()) return;
    m_archiveTimer.start();
}

void SaveScheduler::flush() {
    if (pending()) writeNow();
    m_window.stop();
}

void SaveScheduler::onWindowClosed() {
    // A window that closes with nothing pending is not reopened, so the next request writes at
    // once.
    if (!m_pending) return;
    writeNow();
    m_window.start();
}

void SaveScheduler::writeNow() {
    // Every write holds the whole set, archive included.
    m_pending = false;
    // A countdown left running would repeat this write later.
    m_archiveTimer.stop();
    ++m_writes;
    m_write();
}
