// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// Decides when the settings set is written, so that saving never runs on every record. One whole save
// costs tens of milliseconds (the store writes a temporary file, syncs it and renames it), and an alarm
// storm or a fast link asks for one many times a second.
//
// - A lone change is written at once (leading edge) and opens a quiet window of kCoalesceMs.
// - Changes inside the window are folded into one write when it closes, which opens the next window,
//   so a steady stream of changes is written once per window.
// - An archive append is written at the latest kArchiveDelayMs after it happened (earlier when another
//   write comes first), which bounds what a crash can lose.
// - flush() writes whatever is pending at once; the model calls it at quit and on destruction.
class SaveScheduler final : public QObject {
    Q_OBJECT

public:
    static constexpr int kCoalesceMs = 2000;
    static constexpr int kArchiveDelayMs = 60000;

    explicit SaveScheduler(std::function<void()> write, QObject* parent = nullptr);

    // A setting or the alarm list changed.
    void request();
    // The sample archive grew.
    void requestArchive();
    // Writes what is pending now and closes the window.
    void flush();

    [[nodiscard]] bool pending() const { return m_pending || m_archiveTimer.isActive(); }
    // The two timers, so a test can check their settings and fire them instead of waiting.
    [[nodiscard]] QTimer* windowTimer() { return &m_window; }
    [[nodiscard]] QTimer* archiveTimer() { return &m_archiveTimer; }
    // Writes done since construction.
    [[nodiscard]] int writes() const { return m_writes; }

private:
    void writeNow();
    void onWindowClosed();

    std::function<void()> m_write;
    QTimer m_window;
    QTimer m_archiveTimer;
    bool m_pending = false;
    int m_writes = 0;
};
