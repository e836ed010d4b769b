// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <limits>

#include "bmsframe.h"

// The built-in demonstration pack: a wandering current around a phase target, cell voltages from a
// state-of-charge curve plus slowly drifting per-cell offsets, a temperature relaxing towards ambient
// plus resistive heating, and an energy counter. The state of charge, temperature and energy live in the
// model's properties; a tick takes them in and hands back the new values and the live record.
//
// The model shows the state of charge and the temperature rounded to a tenth, while one tick moves them
// by far less (about 0.008 % and 0.004 °C): continuing from the shown values would freeze both for
// ever. So the simulator carries its own unrounded values forward and uses them as long as the model
// still shows what they round to; a value the model was given from elsewhere (a restart) wins.
class Simulator final {
public:
    // One draw of a uniform double in [0, 1).
    using Uniform = std::function<double()>;

    static constexpr int kCells = 32;
    static constexpr double kAmbient = 26.0;
    static constexpr double kStartCurrent = -12.0;
    static constexpr double kStartTempPeak = 29.4;

    struct Input {
        double soc = 0;
        double temp = 0;
        double soh = 0;
        double fcc = 0;  // full-charge capacity, Ah
        double kwh = 0;
    };
    struct Output {
        double soc = 0;
        double temp = 0;
        double kwh = 0;
        BmsFrame::Live live;
    };

    // Without `uniform` the process-wide, system-seeded generator is used.
    explicit Simulator(Uniform uniform = {});

    // Back to the starting state: phase "dis", target and current -12 A, temperature peak 29.4 °C, fresh
    // offsets.
    void restart();
    // Fresh per-cell offsets, each within ±0.006 V.
    void drawOffsets();

    // One two-second step.
    [[nodiscard]] Output tick(const Input& in);

    [[nodiscard]] const QString& mode() const { return m_mode; }
    [[nodiscard]] double targetCurrent() const { return m_targetCurrent; }
    [[nodiscard]] double current() const { return m_current; }
    [[nodiscard]] double tempPeak() const { return m_tempPeak; }
    [[nodiscard]] const QList<double>& offsets() const { return m_offsets; }
    // The unrounded state of charge and temperature of the last tick (NaN before the first).
    [[nodiscard]] double preciseSoc() const { return m_soc; }
    [[nodiscard]] double preciseTemp() const { return m_temp; }

    // Direct state setters, so a tick can be checked against worked numbers.
    // Replaces the random source; an empty one means the system-seeded generator.
    void setUniform(Uniform uniform);
    void setMode(const QString& mode) { m_mode = mode; }
    void setTargetCurrent(double a) { m_targetCurrent = a; }
    void setCurrent(double a) { m_current = a; }
    void setTempPeak(double c) { m_tempPeak = c; }
    void setOffsets(const QList<double>& offsets) { m_offsets = offsets; }

    // Open-circuit curve of one cell at `soc` % with `current` A flowing and per-cell offset `offset`.
    [[nodiscard]] static double cellVoltage(double soc, double current, double offset);

private:
    double uniform() { return m_uniform(); }

    Uniform m_uniform;
    QString m_mode = QStringLiteral("dis");
    double m_targetCurrent = kStartCurrent;
    double m_current = kStartCurrent;
    double m_tempPeak = kStartTempPeak;
    QList<double> m_offsets;
    double m_soc = std::numeric_limits<double>::quiet_NaN();
    double m_temp = std::numeric_limits<double>::quiet_NaN();
};
