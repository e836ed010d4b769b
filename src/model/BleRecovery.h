// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>

// What the Bluetooth LE source does when its link drops: a tick 1.5 s after the drop and every 3 s from
// then on, without limit, until data flows again or the source changes. On a tick the owner begins a new
// attempt unless one is still under way and moving (a module may need longer than 3 s from search to
// first frame; restarting would never let it finish); an attempt that has stood still for
// kStalledAttemptMs is given up and begun anew. Only attempts begun are counted. Also the module reset
// that a parameter write over BLE brings about, expected for six seconds.
//
// The timers are the model's to observe: a test checks their intervals and fires them.
class BleRecovery final : public QObject {
    Q_OBJECT

public:
    static constexpr int kFirstRetryMs = 1500;
    static constexpr int kRetryMs = 3000;
    static constexpr int kResetExpiryMs = 6000;
    static constexpr int kStalledAttemptMs = 20000;

    explicit BleRecovery(QObject* parent = nullptr);

    // Starts the schedule unless it runs already; the attempt count starts from zero.
    void startReconnect();
    void stopReconnect();
    // A new drop counts its attempts afresh; a schedule already running keeps its pace.
    void restartCount() { m_attempts = 0; }
    // The owner began attempt n (returned) on this tick.
    int beginAttempt() { return ++m_attempts; }
    [[nodiscard]] bool reconnecting() const { return m_retry.isActive(); }
    [[nodiscard]] int attempts() const { return m_attempts; }
    [[nodiscard]] QTimer* reconnectTimer() { return &m_retry; }
    // Attempts 1, 5, 10, 15, … are worth an event line; the others would flood the log.
    [[nodiscard]] static bool logsAttempt(int attempt) { return attempt == 1 || attempt % 5 == 0; }

    // A parameter write went out on the link of `generation`: a drop within the expiry is the reset.
    void expectReset(int generation);
    [[nodiscard]] bool resetPending() const { return m_resetPending; }
    // Reads and clears the flag: the reconnection that ends a reset consumes it.
    [[nodiscard]] bool takeResetPending();
    // Forgets an expected reset (a source switch).
    void clearReset();
    [[nodiscard]] QTimer* resetExpiryTimer() { return &m_resetExpiry; }

signals:
    // A reconnect tick: the owner begins an attempt (beginAttempt) or lets the running one go on.
    void attemptDue();
    // Six seconds after expectReset(generation): the owner clears the flag if that link is still up.
    void resetExpired(int generation);

private:
    QTimer m_retry;
    QTimer m_resetExpiry;
    int m_attempts = 0;
    int m_ticks = 0;
    bool m_resetPending = false;
    int m_resetGeneration = 0;
};
