// SPDX-License-Identifier: MIT
#include "AlarmNotifier.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QWindow>
#include <utility>

#include "AlarmList.h"
#include "BmsModel.h"
#include "DbusNotifications.h"

AlarmNotifier::AlarmNotifier(const Clock& clock, NotificationPort& port,
                             std::function<void(const QString&)> log, QObject* parent)
    : QObject(parent), m_clock(clock), m_port(port), m_log(std::move(log)) {}

void AlarmNotifier::follow(const BmsModel& model, const QWindow* window) {
    const auto takeMeta = [this, &model] {
        setEnabled(model.device()->pushEnabled());
        setQuietHours(model.device()->silentEnabled());
        setPackAlias(model.device()->deviceAlias());
    };
    takeMeta();
    connect(model.device(), &DevicePrefs::metaChanged, this, takeMeta);
    connect(model.alarmCenter(), &AlarmCenter::alarmRaised, this, &AlarmNotifier::offer);
    if (window) {
        setWindowActive(window->isActive());
        connect(window, &QWindow::activeChanged, this,
                [this, window] { setWindowActive(window->isActive()); });
    }
}

bool AlarmNotifier::inQuietHours(qint64 ms) {
    const int hour = QDateTime::fromMSecsSinceEpoch(ms).time().hour();
    return hour >= kQuietFromHour || hour < kQuietUntilHour;
}

bool AlarmNotifier::worthNotifying(const QString& level) {
    return !level.isEmpty() && level != QLatin1String("info") && level != QLatin1String("ok");
}

bool AlarmNotifier::offer(const QString& level, const QString& code, const QString& title,
                          const QString& desc, bool demonstration) {
    if (!m_enabled || demonstration || m_windowActive || !worthNotifying(level)) return false;
    const qint64 now = m_clock.nowMs();
    if (m_quietHours && inQuietHours(now)) return false;
    const QString key = code.isEmpty() ? title : code;
    const auto last = m_notifiedAt.constFind(key);
    if (last != m_notifiedAt.cend() && now - *last < AlarmList::kRepeatWindowMs) return false;
    m_notifiedAt.insert(key, now);

    DesktopNotification n;
    n.summary = title;
    n.body = m_alias.isEmpty() ? desc : m_alias + QStringLiteral("：") + desc;
    n.urgency = level == QLatin1String("warn") ? 1 : 2;
    QPointer<AlarmNotifier> self(this);
    m_port.notify(n, [self](const QString& reason) {
        if (self) self->unavailable(reason);
    });
    return true;
}

void AlarmNotifier::unavailable(const QString& reason) {
    if (m_unavailableSaid) return;
    m_unavailableSaid = true;
    if (m_log)
        m_log(QCoreApplication::translate("AlarmNotifier", "桌面通知不可用（%1），告警只在窗口内显示")
                  .arg(reason));
}
