// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

// One desktop notification as the freedesktop notification service takes it.
struct DesktopNotification {
    QString summary;
    QString body;
    // 0 low, 1 normal, 2 critical: the service's own urgency levels.
    int urgency = 1;
};

// Where notifications go. The notifier's rules are tested against the real session bus; this seam
// keeps the one call out of them.
class NotificationPort {
public:
    virtual ~NotificationPort() = default;
    // Hands the notification on; `failed` is called, possibly later, with the reason when it did not
    // reach a notification service.
    virtual void notify(const DesktopNotification& notification,
                        std::function<void(const QString& reason)> failed) = 0;
};

// org.freedesktop.Notifications.Notify on the session bus, without waiting for the answer.
class DbusNotifications final : public QObject, public NotificationPort {
    Q_OBJECT
public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";
    static constexpr char kInterface[] = "org.freedesktop.Notifications";

    // `service` is the bus name asked; tests name one nobody owns.
    explicit DbusNotifications(QDBusConnection connection = QDBusConnection::sessionBus(),
                               QString service = QString::fromLatin1(kService), QObject* parent = nullptr);

    void notify(const DesktopNotification& notification,
                std::function<void(const QString& reason)> failed) override;

private:
    QDBusConnection m_connection;
    QString m_service;
};
