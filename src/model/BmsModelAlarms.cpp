// SPDX-License-Identifier: MIT
// The alarm rules (the two of the pack and the plausibility of the voltages) and the alarm list's
// changes; every accepted entry asks for a save.
#include <cmath>

#include "BmsModel.h"

void BmsModel::checkAlarms() {
    if (m_dV > 0.03) {
        addAlarm(QStringLiteral("warn"), QStringLiteral("E01"), QStringLiteral("单体压差偏大"),
                 QStringLiteral("#%1 与 #%2 压差 %3 V，超过预警阈值 0.030 V，已启动均衡")
                     .arg(m_iMax)
                     .arg(m_iMin)
                     .arg(m_dV, 0, 'f', 3));
    }
    // Not in the simulation, whose pack voltage is the sum of its cells by construction.
    if (m_srcMode != QLatin1String("sim") && !m_cells.isEmpty() && m_voltage > 0) {
        double sum = 0;
        for (const double v : std::as_const(m_cells))
            if (std::isfinite(v)) sum += v;
        const double gap = std::abs(sum - m_voltage);
        if (gap > kPlausibilityLimitV) {
            addAlarm(QStringLiteral("warn"), QStringLiteral("E03"), QStringLiteral("电压校验异常"),
                     QStringLiteral(
                         "%1 节单体电压之和 %2 V 与总压 %3 V 相差 %4 V，超过 %5 V：请检查采样线与串数设置")
                         .arg(m_cells.size())
                         .arg(sum, 0, 'f', 2)
                         .arg(m_voltage, 0, 'f', 2)
                         .arg(gap, 0, 'f', 2)
                         .arg(kPlausibilityLimitV, 0, 'f', 1));
        }
    }
    if (m_temp > 45) {
        addAlarm(
            QStringLiteral("warn"), QStringLiteral("E02"), QStringLiteral("温度偏高"),
            QStringLiteral("当前 %1 °C，超过 45 °C 预警线，请检查散热与放电倍率").arg(m_temp, 0, 'f', 1));
    }
}

void BmsModel::addAlarm(const QString& level, const QString& code, const QString& title,
                        const QString& desc) {
    const qint64 now = nowMs();
    // A demonstration's or a recording's alarms are shown in a list of their own and never stored.
    const bool kept = !demonstrating();
    AlarmList& list = kept ? m_alarmList : m_demoAlarms;
    if (!list.add(level, code, title, desc, now, Clock::hhmm(now))) return;
    if (kept) m_saver.request();
    emit alarmsChanged();
    emit alarmRaised(level, code, title, desc, !kept);
}

void BmsModel::clearAlarms() {
    const bool kept = !demonstrating();
    shownAlarms().clear();
    m_events.clear();
    m_diagnostics.clear();
    if (kept) m_saver.request();
    emit alarmsChanged();
    emit eventsChanged();
}
