// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// Decides when the window hears that the live values changed. A serial line delivers up to 134 records
// a second, far more than anyone can read, and every notification re-evaluates each live binding on
// every page that exists and redraws what they show. Records are still applied to the model, its
// trends, archive and alarms one by one; only the notification is paced.
//
// - With a window of 0 (the default) every change is passed on at once: the model's own users and its
//   tests see one notification per record.
// - Otherwise a lone change is passed on at once (leading edge) and opens a window of windowMs();
//   changes inside it fold into one notification when it closes, which opens the next window. A slow
//   stream (a record every second) is shown without delay; a fast one at most once per window, and the
//   last record of a burst is always shown.
class LivePacer final : public QObject {
    Q_OBJECT

public:
    // What the window is given: ten updates a second, faster than a reader follows digits.
    static constexpr int kWindowMs = 100;

    explicit LivePacer(std::function<void()> notify, QObject* parent = nullptr);

    void setWindowMs(int ms);
    [[nodiscard]] int windowMs() const { return m_windowMs; }

    // The live values changed.
    void request();
    // Passes on at once what waits for the window's end (before a picture of the window is taken); the
    // window goes on, so a stream stays paced.
    void flush();

    // A change waits for the window to close.
    [[nodiscard]] bool pending() const { return m_pending; }
    // The window's timer, so a test can check its settings and fire it instead of waiting.
    [[nodiscard]] QTimer* windowTimer() { return &m_window; }

private:
    void onWindowClosed();

    std::function<void()> m_notify;
    QTimer m_window;
    int m_windowMs = 0;
    bool m_pending = false;
};
