// SPDX-License-Identifier: MIT
#include "Simulator.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

Simulator::Simulator(Uniform uniform) {
    setUniform(std::move(uniform));
    drawOffsets();
}

void Simulator::setUniform(Uniform uniform) {
    m_uniform = std::move(uniform);
    // generateDouble() scales 53 random bits by 2^-53: a uniform draw in [0, 1).
    if (!m_uniform) m_uniform = [] { return QRandomGenerator::global()->generateDouble(); };
}

void Simulator::restart() {
    m_mode = QStringLiteral("dis");
    m_targetCurrent = kStartCurrent;
    m_current = kStartCurrent;
    m_tempPeak = kStartTempPeak;
    m_soc = m_temp = std::numeric_limits<double>::quiet_NaN();
    drawOffsets();
}

void Simulator::drawOffsets() {
    m_offsets.resize(kCells);
    for (double& o : m_offsets) o = (uniform() - 0.5) * 0.012;
}

namespace {

// The carried value while the shown one is still its rounding, else the shown one.
double continueFrom(double carried, double shown) {
    return BmsFrame::roundTo(carried, 1) == shown ? carried : shown;  // NaN never matches
}

}  // namespace

double Simulator::cellVoltage(double soc, double current, double offset) {
    return 3.292 + 0.108 * std::tanh((soc - 52) / 18) + 0.018 * std::tanh((soc - 95) / 6) + 0.0018 * current +
           offset;
}

Simulator::Output Simulator::tick(const Input& in) {
    // Phase change: on average one every 125 ticks.
    if (uniform() < 0.008) {
        const double r2 = uniform();
        if (r2 < 0.68) {
            m_mode = QStringLiteral("dis");
            m_targetCurrent = -(uniform() * 7 + 8);
        } else if (r2 < 0.88) {
            m_mode = QStringLiteral("chg");
            m_targetCurrent = uniform() * 6 + 10;
        } else {
            m_mode = QStringLiteral("idle");
            m_targetCurrent = uniform() * 1.2 - 0.6;
        }
    }

    m_current = m_current + 0.12 * (m_targetCurrent - m_current) + (uniform() - 0.5) * 0.5;

    Output out;
    // A pack without a known capacity cannot be charged or drained by the demonstration; dividing by it
    // would throw the state of charge to a bound on the first tick.
    double soc = continueFrom(m_soc, in.soc);
    if (in.fcc > 0) soc += m_current * 2 / 3600 / in.fcc * 100;
    out.soc = soc > 3 ? std::min(soc, 100.0) : 3.0;
    m_soc = out.soc;

    for (double& o : m_offsets) o = o * 0.9985 + (uniform() - 0.5) * 0.0004;

    BmsFrame::Live& lv = out.live;
    lv.cells.reserve(m_offsets.size());
    double sum = 0;
    for (const double o : m_offsets) {
        const double v = cellVoltage(out.soc, m_current, o);
        lv.cells.append(v);
        sum += v;
    }
    const double packVoltage = BmsFrame::roundTo(sum, 2);
    const double power = packVoltage * std::abs(m_current);

    const double temp = continueFrom(m_temp, in.temp);
    out.temp = temp + (0.0042 * m_current * m_current + kAmbient + 2.2 - temp) * 0.018;
    m_temp = out.temp;
    m_tempPeak = std::max(out.temp, m_tempPeak);

    int phaseCode = 0;
    if (m_mode == QLatin1String("chg"))
        phaseCode = 1;
    else if (m_mode == QLatin1String("dis"))
        phaseCode = 2;

    // The counter runs thirty times faster than real time: each discharging tick adds a minute's worth.
    out.kwh = in.kwh;
    if (m_mode == QLatin1String("dis")) out.kwh = BmsFrame::roundTo(power / 3600000 * 60 + in.kwh, 4);

    lv.soc = out.soc;
    lv.soh = in.soh;
    lv.current = m_current;
    lv.voltage = packVoltage;
    lv.power = power;
    lv.temp = out.temp;
    lv.tempMax = m_tempPeak;
    lv.mode = phaseCode;
    lv.cycles = 0;
    lv.cyclesReported = false;
    lv.capAh = 0;
    lv.alarm = 0;
    lv.alarmReported = false;
    return out;
}
