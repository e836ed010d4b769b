// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

#include "Clock.h"

class BmsModel;
class NotificationPort;
class QWindow;

// Shows the pack's alarms on the desktop while nobody is looking at the window: an alarm of warning
// level or above, with notifications switched on, the window not the active one and outside the quiet
// hours (when those are switched on), at most once per alarm code in the alarm list's repeat window.
// The simulation's and a replay's alarms are examples, never the pack's, and never notified.
class AlarmNotifier final : public QObject {
    Q_OBJECT
public:
    // The quiet hours: from 23:00 up to 07:00 local time.
    static constexpr int kQuietFromHour = 23;
    static constexpr int kQuietUntilHour = 7;

    // `log` takes the one event line saying notifications are unavailable.
    AlarmNotifier(const Clock& clock, NotificationPort& port, std::function<void(const QString&)> log,
                  QObject* parent = nullptr);

    void setEnabled(bool on) { m_enabled = on; }
    void setQuietHours(bool on) { m_quietHours = on; }
    void setPackAlias(const QString& alias) { m_alias = alias; }
    void setWindowActive(bool active) { m_windowActive = active; }

    // Follows the model's switches, alias and raised alarms, and the window's being active.
    void follow(const BmsModel& model, const QWindow* window);

    // One raised alarm; true when it was handed to the notification service.
    bool offer(const QString& level, const QString& code, const QString& title, const QString& desc,
               bool demonstration);

    [[nodiscard]] static bool inQuietHours(qint64 ms);
    // "warn" and everything graver; "info" and "ok" are not worth interrupting anyone for.
    [[nodiscard]] static bool worthNotifying(const QString& level);

private:
    void unavailable(const QString& reason);

    const Clock& m_clock;
    NotificationPort& m_port;
    std::function<void(const QString&)> m_log;
    bool m_enabled = true;
    bool m_quietHours = false;
    bool m_windowActive = false;
    bool m_unavailableSaid = false;
    QString m_alias;
    // When each code was last notified.
    QHash<QString, qint64> m_notifiedAt;
};
