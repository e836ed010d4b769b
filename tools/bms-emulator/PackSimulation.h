// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QtGlobal>

// One reading of the pack in the units the module puts on the wire, so that every encoder (live frame,
// Modbus registers, work status) sends exactly the same numbers and tests can compare them exactly.
struct PackReading {
    int socDeci = 0;       // 0.1 %
    int sohDeci = 0;       // 0.1 %
    int currentDeci = 0;   // 0.1 A, positive while charging
    int voltageCenti = 0;  // 0.01 V, the sum of the true cells, whatever the sense wires read
    int tempDeci = 0;      // 0.1 °C
    int tempMaxDeci = 0;   // 0.1 °C
    int mode = 0;          // 0 idle, 1 charging, 2 discharging
    int cycles = 0;
    quint16 alarm = 0;
    QList<int> cellsMv;  // as the module measures them: a broken sense wire reads 0
};

// A pack that moves on its own: a slow charge/discharge current profile, a state of charge that follows
// it, cell voltages from a per-chemistry curve with a fixed spread, ripple and resistance drop, and
// temperatures that rise with the current. Time comes from the caller, so the same times give the same
// readings (tests rely on that).
class PackSimulation final {
public:
    PackSimulation();

    static constexpr int kMaxCells = 32;
    static constexpr int kDefaultCells = 16;

    // Returns false (and changes nothing) outside 1..kMaxCells, or below a cell with a broken sense
    // wire: dropping that cell silently would end the fault without anyone asking for it.
    bool setCellCount(int cells);
    [[nodiscard]] int cellCount() const { return m_cells; }

    // A broken sense wire on cell `cell` (1-based; 0 mends it): that cell is measured as 0 mV while the
    // pack voltage, measured on its own, stays the sum of the true cells. Returns false (and changes
    // nothing) outside 0..cellCount().
    bool setSenseFault(int cell);
    [[nodiscard]] int senseFault() const { return m_senseFault; }

    // Chemistry code 1..10 picks the cell voltage range; other codes keep the previous curve.
    void setChemistry(int code);
    // Capacity in 0.1 Ah that the state of charge is counted against; 0 falls back to 100 Ah.
    void setCapacityDeciAh(int capacity);

    // A held current (rounded to 0.1 A) replaces the moving profile until setCurrentAuto(). It is what
    // the load or charger would draw; an off MOSFET still stops it (setMosfets).
    void setCurrent(double amps);
    void setCurrentAuto();
    [[nodiscard]] bool currentIsAuto() const { return m_currentAuto; }

    // Returns false outside 0..100.
    bool setSoc(double percent);
    void setAlarm(quint16 mask);
    void setCycles(int cycles);

    // An off MOSFET stops the current in its direction, moving or held: charge off leaves no current
    // above 0, discharge off none below 0. A held current flows again once its MOSFET is back on.
    void setMosfets(bool chargeOn, bool dischargeOn);
    [[nodiscard]] bool chargeMosfetOn() const { return m_chargeOn; }
    [[nodiscard]] bool dischargeMosfetOn() const { return m_dischargeOn; }

    // Moves the pack to `ms` (monotonic milliseconds); going back in time does not move it.
    void advanceTo(qint64 ms);

    [[nodiscard]] const PackReading& reading() const { return m_reading; }
    // Highest minus lowest measured cell voltage in mV.
    [[nodiscard]] int cellSpreadMv() const;

private:
    void recompute();
    [[nodiscard]] double profileCurrent() const;
    [[nodiscard]] double throughMosfets(double amps) const;

    int m_cells = kDefaultCells;
    int m_senseFault = 0;
    int m_chemistry = 3;
    int m_capacityDeciAh = 1000;
    bool m_currentAuto = true;
    double m_heldCurrent = 0;
    bool m_chargeOn = true;
    bool m_dischargeOn = true;
    double m_soc = 76.5;
    qint64 m_lastMs = -1;
    double m_seconds = 0;  // simulated time since the first advance
    PackReading m_reading;
};
