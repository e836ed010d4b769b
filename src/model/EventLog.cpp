// SPDX-License-Identifier: MIT
#include "EventLog.h"

#include <QCoreApplication>

#include "Clock.h"

namespace {

QString sourceLabel(const QString& srcMode) {
    if (srcMode == QLatin1String("ble")) return QCoreApplication::translate("BmsModel", "蓝牙 BLE 直连");
    if (srcMode == QLatin1String("mqtt")) return QCoreApplication::translate("BmsModel", "WiFi · MQTT 订阅");
    if (srcMode == QLatin1String("serial"))
        return QCoreApplication::translate("BmsModel", "USB 串口 · Modbus-RTU");
    if (srcMode == QLatin1String("replay")) return QCoreApplication::translate("BmsModel", "回放记录文件");
    return QCoreApplication::translate("BmsModel", "模拟数据（内置演示）");
}

QString levelName(EventLog::Level level) {
    switch (level) {
        case EventLog::Level::Ok:
            return QStringLiteral("ok");
        case EventLog::Level::Warn:
            return QStringLiteral("warn");
        case EventLog::Level::Info:
            break;
    }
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
        {QStringLiteral("desc"),
         QCoreApplication::translate("BmsModel", "通讯方式：") + sourceLabel(m_srcMode)},
        {QStringLiteral("time"), Clock::hhmm(m_clock.nowMs())},
    };
}

EventLog::Level EventLog::levelOf(LinkStatus::Kind kind) {
    switch (kind) {
        case LinkStatus::Kind::Ok:
            return Level::Ok;
        case LinkStatus::Kind::Warn:
        case LinkStatus::Kind::Failure:
            return Level::Warn;
        case LinkStatus::Kind::Info:
            break;
    }
    return Level::Info;
}

void EventLog::log(const QString& text, Level level) {
    prependCapped(m_events, entry(levelName(level), text));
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
