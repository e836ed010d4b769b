// SPDX-License-Identifier: MIT
// Applying one live record: rounding, derived values, cell statistics, trends and peaks.
#include "LivePack.h"

#include <QVariantList>
#include <cmath>

#include "Clock.h"

using BmsFrame::roundTo;

LivePack::LivePack(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

void LivePack::apply(const BmsFrame::Live& lv, double capAh) {
    m_noData = false;
    m_soc = roundTo(lv.soc, 1);
    m_soh = lv.soh;

    // A count of 0 is shown only when the record says it is valid.
    if (lv.cyclesReported || lv.cycles > 0) {
        m_cycles = lv.cycles;
        m_cyclesReported = true;
    }

    m_voltage = lv.voltage;
    m_current = roundTo(lv.current, 1);
    // A record without power falls back to the product of its own unrounded values.
    m_power = lv.power > 0 ? roundTo(lv.power, 0) : roundTo(std::abs(lv.current) * lv.voltage, 0);
    m_temp = roundTo(lv.temp, 1);
    m_tempMax = roundTo(lv.tempMax, 1);

    if (lv.mode == 1)
        m_mode = QStringLiteral("chg");
    else if (lv.mode == 2)
        m_mode = QStringLiteral("dis");
    else
        m_mode = QStringLiteral("idle");

    if (lv.alarmReported) {
        m_alarm = lv.alarm;
        m_alarmText = BmsFrame::alarmText(lv.alarm);
    }

    recomputeCapacityDerived(capAh);

    m_cells.clear();
    m_cells.reserve(lv.cells.size());
    for (const double v : std::as_const(lv.cells)) m_cells.append(roundTo(v, 3));
    updateCellStatistics();

    pushHist(QStringLiteral("v"), m_voltage);
    // Signed: a discharge reads below zero on the curve as it does on the tile.
    pushHist(QStringLiteral("a"), m_current);
    pushHist(QStringLiteral("t"), m_temp);
    pushHist(QStringLiteral("p"), m_power);
    m_histTime = m_trends.push(QStringLiteral("time"), double(m_clock.nowMs()));

    updatePeaks();
}

void LivePack::recomputeCapacityDerived(double capAh) {
    m_fcc = roundTo(capAh * (m_soh > 0 ? m_soh : 100) / 100, 1);
    const double remaining = m_fcc * m_soc / 100;
    m_remAh = roundTo(remaining, 1);
    // The time to empty divides the unrounded remaining capacity by the rounded current, whatever its sign.
    m_eta = std::abs(m_current) > 1.0 ? roundTo(remaining / std::abs(m_current), 1) : 0;
}

void LivePack::applyWorkStatus(const BmsFrame::WorkStatus& ws, quint8 stableMos, bool balancing,
                               int balanceCount) {
    m_workReported = true;
    if (ws.cyclesValid) {
        m_cycles = ws.cycles;
        m_cyclesReported = true;
    }
    m_chgMos = (stableMos & 0x01) != 0;
    m_disMos = (stableMos & 0x02) != 0;
    m_gcd = (stableMos & 0x04) != 0;
    m_balancing = balancing;
    m_balanceCount = balanceCount;
    m_alarm = ws.exceptionCode;
    m_alarmText = BmsFrame::alarmText(ws.exceptionCode);
}

void LivePack::settleSimulated(double soc, double temp, double kwh) {
    m_soc = soc;
    m_temp = temp;
    m_kwh = kwh;
    m_cyclesReported = true;
    m_chgMos = true;
    m_disMos = true;
    m_gcd = false;
    m_balancing = false;
    m_workReported = true;
    m_balanceCount = 0;
    m_alarm = 0;
    m_alarmText.clear();
}

void LivePack::resetForSimulation() {
    m_cycles = 126;
    m_soc = 76.4;
    m_soh = 98.2;
    m_fcc = 78.6;
    m_temp = 28.6;
    m_tempMax = 29.4;
    m_kwh = 1.86;
    clearTrends();
    clearPeaks();
    m_noData = false;
}

void LivePack::clear(bool keepOutputs) {
    m_soc = m_soh = m_fcc = m_kwh = m_voltage = m_current = m_power = 0;
    m_temp = m_tempMax = m_remAh = m_eta = m_cMax = m_cMin = m_packSum = m_dV = m_avgV = 0;
    m_cycles = m_iMax = m_iMin = m_cellCount = 0;
    m_cyclesReported = false;
    m_cells.clear();
    clearTrends();
    clearPeaks();
    m_mode = QStringLiteral("idle");
    if (!keepOutputs) {
        m_chgMos = m_disMos = m_gcd = m_balancing = false;
        m_workReported = false;
        m_balanceCount = 0;
        m_alarm = 0;
        m_alarmText.clear();
    }
    m_noData = true;
    emit liveChanged();
}

void LivePack::pushHist(const QString& key, double value) {
    const QList<double>& series = m_trends.push(key, value);
    if (key == QLatin1String("v"))
        m_histV = series;
    else if (key == QLatin1String("a"))
        m_histA = series;
    else if (key == QLatin1String("t"))
        m_histT = series;
    else if (key == QLatin1String("p"))
        m_histP = series;
    ++m_historyVersion;
}

void LivePack::clearTrends() {
    m_trends.clear();
    m_histV.clear();
    m_histA.clear();
    m_histT.clear();
    m_histP.clear();
    m_histTime.clear();
    ++m_historyVersion;
    emit liveChanged();
}

void LivePack::spaceTrendTimes(qint64 stepMs) {
    if (m_histTime.isEmpty()) return;
    const double newest = m_histTime.back();
    const qsizetype n = m_histTime.size();
    QList<double> spaced;
    spaced.reserve(n);
    for (qsizetype i = 0; i < n; ++i) spaced.append(newest - double(stepMs) * double(n - 1 - i));
    // The values stay as they were, so historyVersion, which counts the values pushed, stays too.
    m_histTime = m_trends.replace(QStringLiteral("time"), std::move(spaced));
}

QVariantList LivePack::history(const QString& key) const {
    QVariantList out;
    const QList<double> series = m_trends.series(key);
    out.reserve(series.size());
    for (const double v : series) out.append(v);
    return out;
}

void LivePack::updateCellStatistics() {
    // Counting stops at the first entry that is not a positive number; only the first 32 entries count.
    const qsizetype limit = qMin<qsizetype>(m_cells.size(), BmsFrame::kMaxCells);
    int n = 0;
    while (n < limit && m_cells[n] > 0) ++n;  // NaN compares false and stops the count too

    m_cellCount = n;
    if (n == 0) {
        m_cMax = m_cMin = m_packSum = m_dV = m_avgV = 0;
        m_iMax = m_iMin = 0;
        return;
    }

    double max = m_cells[0];
    double min = m_cells[0];
    int iMax = 1;
    int iMin = 1;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double v = m_cells[i];
        // Strict comparisons: on ties the lowest cell number keeps the title.
        if (v > max) {
            max = v;
            iMax = i + 1;
        }
        if (v < min) {
            min = v;
            iMin = i + 1;
        }
        sum += v;
    }
    m_cMax = roundTo(max, 3);
    m_cMin = roundTo(min, 3);
    m_iMax = iMax;
    m_iMin = iMin;
    m_packSum = roundTo(sum, 2);
    m_dV = roundTo(max - min, 3);
    m_avgV = roundTo(sum / n, 3);
}

void LivePack::updatePeaks() {
    updatePeak(m_voltage, true, m_peakVmax, m_peakVmaxT);
    updatePeak(m_voltage, false, m_peakVmin, m_peakVminT);
    updatePeak(m_power, true, m_peakPmax, m_peakPmaxT);
    updatePeak(m_temp, true, m_peakTmax, m_peakTmaxT);
}

void LivePack::updatePeak(double candidate, bool higherWins, double& peak, QString& timeText) {
    // Not above zero (NaN included) means "no reading"; a peak of exactly 0 has not been set yet.
    if (!(candidate > 0)) return;
    const bool wins = higherWins ? candidate > peak : candidate < peak;
    if (peak == 0 || wins) {
        peak = candidate;
        timeText = Clock::hhmm(m_clock.nowMs());
    }
}

void LivePack::clearPeaks() {
    m_peakVmax = m_peakVmin = m_peakPmax = m_peakTmax = 0;
    m_peakVmaxT.clear();
    m_peakVminT.clear();
    m_peakPmaxT.clear();
    m_peakTmaxT.clear();
}

void LivePack::retranslate() {
    if (m_alarmText.isEmpty() && m_alarm == 0) return;
    m_alarmText = BmsFrame::alarmText(m_alarm);
    emit liveChanged();
}
