// SPDX-License-Identifier: MIT
// The alarm rules (the two of the pack and the plausibility of the voltages) and the alarm lists'
// changes; every accepted entry of the pack's own asks for a save.
#include "AlarmCenter.h"

#include <QCoreApplication>
#include <QSettings>
#include <cmath>

#include "Clock.h"
#include "EventLog.h"
#include "LivePack.h"
#include "SaveScheduler.h"

namespace {
const QString kAlarmsJson = QStringLiteral("alarms/json");
}  // namespace

AlarmCenter::AlarmCenter(const Clock& clock, SaveScheduler& saver, EventLog& log,
                         std::function<bool()> demonstrating, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_saver(saver),
      m_log(log),
      m_demonstrating(std::move(demonstrating)) {}

void AlarmCenter::setAlarms(const QVariantList& alarms) {
    if (alarms == shown().items()) return;
    shown().setItems(alarms);
    emit alarmsChanged();
}

void AlarmCenter::check(const LivePack& pack, bool checkPlausibility) {
    if (pack.dV() > 0.03) {
        add(QStringLiteral("warn"), QStringLiteral("E01"),
            QCoreApplication::translate("BmsModel", "单体压差偏大"),
            QCoreApplication::translate("BmsModel", "#%1 与 #%2 压差 %3 V，超过预警阈值 0.030 V，已启动均衡")
                .arg(pack.iMax())
                .arg(pack.iMin())
                .arg(pack.dV(), 0, 'f', 3));
    }
    const QList<double> cells = pack.cells();
    if (checkPlausibility && !cells.isEmpty() && pack.voltage() > 0) {
        double sum = 0;
        for (const double v : cells)
            if (std::isfinite(v)) sum += v;
        const double gap = std::abs(sum - pack.voltage());
        if (gap > kPlausibilityLimitV) {
            add(QStringLiteral("warn"), QStringLiteral("E03"),
                QCoreApplication::translate("BmsModel", "电压校验异常"),
                QCoreApplication::translate(
                    "BmsModel",
                    "%1 节单体电压之和 %2 V 与总压 %3 V 相差 %4 V，超过 %5 V：请检查采样线与串数设置")
                    .arg(cells.size())
                    .arg(sum, 0, 'f', 2)
                    .arg(pack.voltage(), 0, 'f', 2)
                    .arg(gap, 0, 'f', 2)
                    .arg(kPlausibilityLimitV, 0, 'f', 1));
        }
    }
    if (pack.temp() > 45) {
        add(QStringLiteral("warn"), QStringLiteral("E02"),
            QCoreApplication::translate("BmsModel", "温度偏高"),
            QCoreApplication::translate("BmsModel", "当前 %1 °C，超过 45 °C 预警线，请检查散热与放电倍率")
                .arg(pack.temp(), 0, 'f', 1));
    }
}

void AlarmCenter::add(const QString& level, const QString& code, const QString& title, const QString& desc) {
    const qint64 now = m_clock.nowMs();
    // A demonstration's or a recording's alarms are shown in a list of their own and never stored.
    const bool kept = !m_demonstrating();
    AlarmList& list = kept ? m_kept : m_demo;
    if (!list.add(level, code, title, desc, now, Clock::hhmm(now))) return;
    if (kept) m_saver.request();
    emit alarmsChanged();
    emit alarmRaised(level, code, title, desc, !kept);
}

void AlarmCenter::clearAlarms() {
    const bool kept = !m_demonstrating();
    shown().clear();
    if (kept) m_saver.request();
    emit alarmsChanged();
    m_log.clear();
}

void AlarmCenter::clearAll() {
    m_kept.clear();
    m_demo.clear();
    m_saver.request();
}

void AlarmCenter::seedDemonstration() {
    m_demo.clear();
    m_demo.setItems(AlarmList::demonstrationEntries());
}

void AlarmCenter::clearDemonstration() { m_demo.clear(); }

bool AlarmCenter::load(const QSettings& store, int* dropped, int* examplesRemoved) {
    // The stored list holds the pack's own alarms only; the example entries belong to the simulation.
    QVariantList alarms = AlarmList::fromJson(store.value(kAlarmsJson).toByteArray(), dropped);
    const bool firstStart = alarms.isEmpty();
    *examplesRemoved = AlarmList::removeDemonstrationEntries(&alarms);
    m_kept.setItems(alarms);
    return firstStart;
}

void AlarmCenter::save(QSettings& store) const { store.setValue(kAlarmsJson, m_kept.toJson()); }

void AlarmCenter::retranslate() {
    QVariantList items = m_demo.items();
    if (AlarmList::retranslateDemonstrationEntries(&items) == 0) return;
    m_demo.setItems(items);
    if (m_demonstrating()) emit alarmsChanged();
}
