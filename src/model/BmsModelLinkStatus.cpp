// SPDX-License-Identifier: MIT
// The communication status text and the event log.
#include "BmsModel.h"

namespace {

QString sourceLabel(const QString& srcMode) {
    if (srcMode == QLatin1String("ble")) return QStringLiteral("蓝牙 BLE 直连");
    if (srcMode == QLatin1String("mqtt")) return QStringLiteral("WiFi · MQTT 订阅");
    if (srcMode == QLatin1String("serial")) return QStringLiteral("USB 串口 · Modbus-RTU");
    return QStringLiteral("模拟数据（内置演示）");
}

QString eventLevel(const QString& text) {
    if (text.startsWith(QStringLiteral("已连接"))) return QStringLiteral("ok");
    if (text.startsWith(QStringLiteral("未连接")) || text.contains(QStringLiteral("断开")) ||
        text.contains(QStringLiteral("关闭")))
        return QStringLiteral("warn");
    return QStringLiteral("info");
}

}  // namespace

void BmsModel::setCommStatus(const QString& text) {
    if (text != m_commStatus) {
        m_commStatus = text;
        emit srcChanged();
    }
    // A link repeating its status fills the log once; alternating texts are logged each time.
    if (text != m_lastStatusText) {
        m_lastStatusText = text;
        logEvent(text);
    }
}

void BmsModel::logEvent(const QString& text) {
    const QVariantMap event{
        {QStringLiteral("level"), eventLevel(text)},
        {QStringLiteral("title"), text},
        {QStringLiteral("desc"), QStringLiteral("通讯方式：") + sourceLabel(m_srcMode)},
        {QStringLiteral("time"), nowText()},
    };
    m_events.prepend(event);
    while (m_events.size() > kEventCapacity) m_events.removeLast();
    emit eventsChanged();
}
