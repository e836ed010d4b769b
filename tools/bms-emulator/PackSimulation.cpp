// SPDX-License-Identifier: MIT
#include "PackSimulation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Cell voltage at empty and full charge per chemistry code 1..10, mV. Rough but plausible values, so a
// monitor shows voltages that fit the chemistry it was told about.
struct CellCurve {
    int emptyMv;
    int fullMv;
};
constexpr CellCurve kCurves[] = {
    {3300, 4150},  // 1 lithium cobalt oxide
    {3200, 4100},  // 2 ternary lithium
    {2950, 3400},  // 3 lithium iron phosphate
    {3400, 4350},  // 4 high-voltage lithium
    {1900, 2650},  // 5 lithium titanate
    {1000, 2600},  // 6 supercapacitor
    {3100, 3600},  // 7 lithium thionyl chloride
    {2300, 3600},  // 8 sodium-ion
    {1900, 2250},  // 9 lead-acid
    {1050, 1380},  // 10 nickel-metal hydride
};

// A fixed offset per cell, -15..+15 mV: a spread of 20 mV or more from about five cells up, which is
// what balancing needs to start.
int cellOffsetMv(int index) { return (index * 13) % 31 - 15; }

constexpr double kCellResistanceMilliOhm = 2.0;

}  // namespace

PackSimulation::PackSimulation() {
    m_reading.sohDeci = 987;
    m_reading.cycles = 37;
    recompute();
}

bool PackSimulation::setCellCount(int cells) {
    if (cells < 1 || cells > kMaxCells || cells < m_senseFault) return false;
    m_cells = cells;
    recompute();
    return true;
}

bool PackSimulation::setSenseFault(int cell) {
    if (cell < 0 || cell > m_cells) return false;
    m_senseFault = cell;
    recompute();
    return true;
}

void PackSimulation::setChemistry(int code) {
    if (code < 1 || code > int(std::size(kCurves))) return;
    m_chemistry = code;
    recompute();
}

void PackSimulation::setCapacityDeciAh(int capacity) { m_capacityDeciAh = std::max(0, capacity); }

void PackSimulation::setCurrent(double amps) {
    m_currentAuto = false;
    m_heldCurrent = std::clamp(amps, -3276.8, 3276.7);  // what a signed 16-bit field in 0.1 A holds
    recompute();
}

void PackSimulation::setCurrentAuto() {
    m_currentAuto = true;
    recompute();
}

bool PackSimulation::setSoc(double percent) {
    if (!(percent >= 0 && percent <= 100)) return false;
    m_soc = percent;
    recompute();
    return true;
}

void PackSimulation::setAlarm(quint16 mask) { m_reading.alarm = mask; }

void PackSimulation::setCycles(int cycles) { m_reading.cycles = std::clamp(cycles, 0, 0xFFFF); }

void PackSimulation::setMosfets(bool chargeOn, bool dischargeOn) {
    m_chargeOn = chargeOn;
    m_dischargeOn = dischargeOn;
    recompute();
}

void PackSimulation::advanceTo(qint64 ms) {
    if (m_lastMs < 0) {
        m_lastMs = ms;
        return;
    }
    const qint64 dtMs = ms - m_lastMs;
    if (dtMs <= 0) return;
    m_lastMs = ms;
    m_seconds += double(dtMs) / 1000.0;

    // Count charge with the current of the last reading; a long gap (a stalled process) counts as at
    // most ten seconds, so the state of charge never jumps.
    const double hours = double(std::min<qint64>(dtMs, 10000)) / 3600000.0;
    const double capacityAh = m_capacityDeciAh > 0 ? m_capacityDeciAh / 10.0 : 100.0;
    m_soc = std::clamp(m_soc + (m_reading.currentDeci / 10.0) * hours / capacityAh * 100.0, 0.0, 100.0);
    recompute();
}

int PackSimulation::cellSpreadMv() const {
    if (m_reading.cellsMv.isEmpty()) return 0;
    const auto [lo, hi] = std::minmax_element(m_reading.cellsMv.cbegin(), m_reading.cellsMv.cend());
    return *hi - *lo;
}

double PackSimulation::profileCurrent() const {
    // Two slow waves: about two minutes between full charge and full discharge, with a faster wobble.
    const double t = m_seconds + 25.0;
    return 18.0 * std::sin(2 * kPi * t / 120.0) + 4.0 * std::sin(2 * kPi * t / 17.0);
}

double PackSimulation::throughMosfets(double amps) const {
    if (amps > 0 && !m_chargeOn) return 0;
    if (amps < 0 && !m_dischargeOn) return 0;
    return amps;
}

void PackSimulation::recompute() {
    PackReading& r = m_reading;
    const double amps = throughMosfets(m_currentAuto ? profileCurrent() : m_heldCurrent);
    r.currentDeci = int(std::lround(amps * 10.0));
    r.mode = r.currentDeci > 0 ? 1 : (r.currentDeci < 0 ? 2 : 0);
    r.socDeci = int(std::lround(m_soc * 10.0));

    const CellCurve curve = kCurves[m_chemistry - 1];
    const double restMv = curve.emptyMv + (curve.fullMv - curve.emptyMv) * (0.05 + 0.9 * m_soc / 100.0);
    const double dropMv = (r.currentDeci / 10.0) * kCellResistanceMilliOhm;
    r.cellsMv.resize(m_cells);
    long sumMv = 0;
    for (int i = 0; i < m_cells; ++i) {
        const double ripple = 2.0 * std::sin(m_seconds / 5.0 + i);
        const int mv = int(std::lround(restMv + cellOffsetMv(i) + ripple + dropMv));
        r.cellsMv[i] = std::clamp(mv, 0, 0xFFFF);
        sumMv += r.cellsMv[i];
    }
    r.voltageCenti = int(std::min<long>((sumMv + 5) / 10, 0xFFFF));
    // Only the cell's own measurement is lost; the pack voltage has a divider of its own, which is why
    // the sum of the cells and the pack voltage disagree.
    if (m_senseFault > 0) r.cellsMv[m_senseFault - 1] = 0;

    const double absAmps = std::abs(r.currentDeci / 10.0);
    const double temp = 25.0 + 0.15 * absAmps + std::sin(2 * kPi * m_seconds / 600.0);
    r.tempDeci = int(std::lround(temp * 10.0));
    r.tempMaxDeci = int(std::lround((temp + 1.2 + 0.05 * absAmps) * 10.0));
}
