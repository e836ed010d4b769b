// SPDX-License-Identifier: MIT
// The alarm rules (the two of the pack and the plausibility of the voltages) and the alarm list's
// changes; every accepted entry asks for a save.
#include <cmath>

#include "BmsModel.h"

void BmsModel::checkAlarms() {
    const LivePack& pack = *m_pack;
    if (pack.dV() > 0.03) {
        addAlarm(QStringLiteral("warn"), QStringLiteral("E01"), QStringLiteral("单体压差偏大"),
                 QStringLiteral("#%1 与 #%2 压差 %3 V，超过预警阈值 0.030 V，已启动均衡")
                     .arg(pack.iMax())
                     .arg(pack.iMin())
                     .arg(pack.dV(), 0, 'f', 3));
    }
    // Not in the simulation, whose pack voltage is the sum of its cells by construction.
    const QList<double> cells = pack.cells();
    if (m_srcMode != QLatin1String("sim") && !cells.isEmpty() && pack.voltage() > 0) {
        double sum = 0;
        for (const double v : cells)
            if (std::isfinite(v)) sum += v;
        const double gap = std::abs(sum - pack.voltage());
        if (gap > kPlausibilityLimitV) {
            addAlarm(QStringLiteral("warn"), QStringLiteral("E03"), QStringLiteral("电压校验异常"),
                     QStringLiteral(
                         "%1 节单体电压之和 %2 V 与总压 %3 V 相差 %4 V，超过 %5 V：请检查采样线与串数设置")
                         .arg(cells.size())
                         .arg(sum, 0, 'f', 2)
                         .arg(pack.voltage(), 0, 'f', 2)
                         .arg(gap, 0, 'f', 2)
                         .arg(kPlausibilityLimitV, 0, 'f', 1));
        }
    }
    if (pack.temp() > 45) {
        addAlarm(QStringLiteral("warn"), QStringLiteral("E02"), QStringLiteral("温度偏高"),
                 QStringLiteral("当前 %1 °C，超过 45 °C 预警线，请检查散热与放电倍率")
                     .arg(pack.temp(), 0, 'f', 1));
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
}

void BmsModel::clearAlarms() {
    const bool kept = !demonstrating();
    shownAlarms().clear();
    if (kept) m_saver.request();
    emit alarmsChanged();
    m_log->clear();
}
