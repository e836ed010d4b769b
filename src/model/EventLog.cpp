// SPDX-License-Identifier: MIT
#include "EventLog.h"

#include "Clock.h"

namespace {

QString sourceLabel(const QString& srcMode) {
    if (srcMode == QLatin1String("ble")) return QStringLiteral("蓝牙 BLE 直连");
    if (srcMode == QLatin1String("mqtt")) return QStringLiteral("WiFi · MQTT 订阅");
    if (srcMode == QLatin1String("serial")) return QStringLiteral("USB 串口 · Modbus-RTU");
    if (srcMode == QLatin1String("replay")) return QStringLiteral("回放记录文件");
    return QStringLiteral("模拟数据（内置演示）");
}

QString eventLevel(const QString& text) {
    if (text.startsWith(QStringLiteral("已连接"))) return QStringLiteral("ok");
    // "停滞" marks the stale-data line, which the user must not miss either.
    if (text.startsWith(QStringLiteral("未连接")) || text.contains(QStringLiteral("断开")) ||
        text.contains(QStringLiteral("关闭")) || text.contains(QStringLiteral("停滞")))
        return QStringLiteral("warn");
    return QStringLiteral("info");
}

void prependCapped(QVariantList& list, QVariantMap entry) {
    list.prepend(std::move(entry));
    while (list.size() > EventLog::kCapacity) list.removeLast();
}

}  // namespace

EventLog::EventLog(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

QVariantMap EventLog::entry(const QString& level, const QString& text) const {
    return {
        {QStringLiteral("level"), level},
        {QStringLiteral("title"), text},
        {QStringLiteral("desc"), QStringLiteral("通讯方式：") + sourceLabel(m_srcMode)},
        {QStringLiteral("time"), Clock::hhmm(m_clock.nowMs())},
    };
}

void EventLog::log(const QString& text) {
    prependCapped(m_events, entry(eventLevel(text), text));
    emit eventsChanged();
}

void EventLog::diagnostic(const QString& text) {
    prependCapped(m_diagnostics, entry(QStringLiteral("info"), text));
    emit eventsChanged();
}

void EventLog::clear() {
    m_events.clear();
    m_diagnostics.clear();
    emit eventsChanged();
}
