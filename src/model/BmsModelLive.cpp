// SPDX-License-Identifier: MIT
// Applying one live record: rounding, derived values, cell statistics, peaks, then trends, archive and
// alarms, ending with exactly one liveChanged (which the live pacer folds into the next one while a
// window asks it to).
#include <cmath>

#include "BmsModel.h"

using BmsFrame::roundTo;

void BmsModel::applyLive(BmsFrame::Live lv) {
    // The module's own records only: the simulation, a replay and the broker are never passed on.
    if (m_link && !m_link->replays() && !m_link->readOnly()) emit moduleRecordApplied(lv);
    ++m_liveRecordsApplied;
    noteLiveSample();
    m_noData = false;
    m_soc = roundTo(lv.soc, 1);
    m_soh = lv.soh;

    // The raw record value is compared with the stored, rounded one.
    if (lv.capAh > 0 && lv.capAh != m_capAh) {
        m_capAh = roundTo(lv.capAh, 1);
        m_devCapAh = m_capAh;
        // Kept only when it is the pack's own: a demonstration or a recording never changes the store.
        if (keepsHistory()) m_keptCapAh = m_devCapAh;
        emit metaChanged();
    }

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

    recomputeCapacityDerived();

    m_cells.clear();
    m_cells.reserve(lv.cells.size());
    for (const double v : std::as_const(lv.cells)) m_cells.append(roundTo(v, 3));
    updateCellStatistics();

    pushHist(QStringLiteral("v"), m_voltage);
    // Signed: a discharge reads below zero on the curve as it does on the tile.
    pushHist(QStringLiteral("a"), m_current);
    pushHist(QStringLiteral("t"), m_temp);
    pushHist(QStringLiteral("p"), m_power);
    m_histTime = m_trends.push(QStringLiteral("time"), double(nowMs()));

    updatePeaks();

    if (m_warmingUp) {
        m_livePacer.request();
        return;
    }

    // The first kept record is archived, then every fifteenth: only the pack's own samples, never a
    // demonstration's, a recording's or those of a link that is down or stale.
    if (keepsHistory() && m_archiveCadence.next()) {
        archiveSample(m_voltage, std::abs(m_current), m_temp, m_power);
        emit statsChanged();
    }

    checkAlarms();
    m_livePacer.request();
}

void BmsModel::recomputeCapacityDerived() {
    m_fcc = roundTo(m_capAh * (m_soh > 0 ? m_soh : 100) / 100, 1);
    const double remaining = m_fcc * m_soc / 100;
    m_remAh = roundTo(remaining, 1);
    // The time to empty divides the unrounded remaining capacity by the rounded current, whatever its sign.
    m_eta = std::abs(m_current) > 1.0 ? roundTo(remaining / std::abs(m_current), 1) : 0;
}

void BmsModel::updateCellStatistics() {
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

void BmsModel::updatePeaks() {
    updatePeak(m_voltage, true, m_peakVmax, m_peakVmaxT);
    updatePeak(m_voltage, false, m_peakVmin, m_peakVminT);
    updatePeak(m_power, true, m_peakPmax, m_peakPmaxT);
    updatePeak(m_temp, true, m_peakTmax, m_peakTmaxT);
}

void BmsModel::updatePeak(double candidate, bool higherWins, double& peak, QString& timeText) {
    // Not above zero (NaN included) means "no reading"; a peak of exactly 0 has not been set yet.
    if (!(candidate > 0)) return;
    const bool wins = higherWins ? candidate > peak : candidate < peak;
    if (peak == 0 || wins) {
        peak = candidate;
        timeText = nowText();
    }
}
