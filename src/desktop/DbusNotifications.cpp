// SPDX-License-Identifier: MIT
#include "DbusNotifications.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QStringList>
#include <QVariantMap>
#include <utility>

Q_LOGGING_CATEGORY(lcNotify, "bms.desktop.notify", QtWarningMsg)

namespace {

// The installed menu entry's and icon's name: the service shows our icon and groups by it.
const QString kAppId = QStringLiteral("kestrelon-bms");
// The service's own default for how long a notification stays.
constexpr int kDefaultExpiry = -1;

}  // namespace

DbusNotifications::DbusNotifications(QDBusConnection connection, QString service, QObject* parent)
    : QObject(parent), m_connection(std::move(connection)), m_service(std::move(service)) {}

void DbusNotifications::notify(const DesktopNotification& notification,
                               std::function<void(const QString& reason)> failed) {
    if (!m_connection.isConnected()) {
        const QString why = m_connection.lastError().message();
        failed(why.isEmpty() ? QCoreApplication::translate("DbusNotifications", "没有会话总线") : why);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_service, QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kAppId},
                            {QStringLiteral("category"), QStringLiteral("device.error")},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(notification.urgency))}};
    call << QStringLiteral("Kestrelon BMS") << uint(0) << kAppId << notification.summary << notification.body
         << QStringList() << hints << kDefaultExpiry;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [failed = std::move(failed)](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    qCDebug(lcNotify) << "Notify failed:" << reply.error().name() << reply.error().message();
                    failed(reply.error().message());
                }
                w->deleteLater();
            });
}
