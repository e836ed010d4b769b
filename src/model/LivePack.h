// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "LivePacer.h"
#include "TrendStore.h"
#include "bmsframe.h"

class Clock;

// The pack as the last record showed it: the rounded live values and what derives from them, the cell
// statistics, the day's peaks, the short trends, and the module's outputs and alarm word as its
// work-status replies showed them. Whoever applies a record publishes it once with `publish()`, after
// the archive and the alarm rules have seen it, so that a page refreshes once per record (or, while a
// window asks the pacer to, at most once per pacing window).
class LivePack final : public QObject {
    Q_OBJECT

    // Live values, rounded as shown.
    Q_PROPERTY(double soc MEMBER m_soc READ soc NOTIFY liveChanged)
    Q_PROPERTY(double soh MEMBER m_soh READ soh NOTIFY liveChanged)
    Q_PROPERTY(int cycles MEMBER m_cycles READ cycles NOTIFY liveChanged)
    Q_PROPERTY(bool cyclesReported MEMBER m_cyclesReported READ cyclesReported NOTIFY liveChanged)
    Q_PROPERTY(double fcc MEMBER m_fcc READ fcc NOTIFY liveChanged)
    Q_PROPERTY(double kwh MEMBER m_kwh READ kwh NOTIFY liveChanged)
    Q_PROPERTY(double voltage MEMBER m_voltage READ voltage NOTIFY liveChanged)
    Q_PROPERTY(double current MEMBER m_current READ current NOTIFY liveChanged)
    Q_PROPERTY(double power MEMBER m_power READ power NOTIFY liveChanged)
    Q_PROPERTY(double temp MEMBER m_temp READ temp NOTIFY liveChanged)
    Q_PROPERTY(double tempMax MEMBER m_tempMax READ tempMax NOTIFY liveChanged)
    Q_PROPERTY(double remAh MEMBER m_remAh READ remAh NOTIFY liveChanged)
    Q_PROPERTY(double eta MEMBER m_eta READ eta NOTIFY liveChanged)
    // Cell statistics over the leading run of positive cell voltages (at most 32).
    Q_PROPERTY(double cMax MEMBER m_cMax READ cMax NOTIFY liveChanged)
    Q_PROPERTY(double cMin MEMBER m_cMin READ cMin NOTIFY liveChanged)
    Q_PROPERTY(int iMax MEMBER m_iMax READ iMax NOTIFY liveChanged)
    Q_PROPERTY(int iMin MEMBER m_iMin READ iMin NOTIFY liveChanged)
    Q_PROPERTY(int cellCount MEMBER m_cellCount READ cellCount NOTIFY liveChanged)
    Q_PROPERTY(double packSum MEMBER m_packSum READ packSum NOTIFY liveChanged)
    Q_PROPERTY(double dV MEMBER m_dV READ dV NOTIFY liveChanged)
    Q_PROPERTY(double avgV MEMBER m_avgV READ avgV NOTIFY liveChanged)
    Q_PROPERTY(bool noData MEMBER m_noData READ noData NOTIFY liveChanged)
    Q_PROPERTY(QString mode MEMBER m_mode READ mode NOTIFY liveChanged)
    Q_PROPERTY(QList<double> cells MEMBER m_cells READ cells NOTIFY liveChanged)
    // The outputs and the alarm word the module reported.
    Q_PROPERTY(bool chgMos MEMBER m_chgMos READ chgMos NOTIFY liveChanged)
    Q_PROPERTY(bool disMos MEMBER m_disMos READ disMos NOTIFY liveChanged)
    Q_PROPERTY(bool gcd MEMBER m_gcd READ gcd NOTIFY liveChanged)
    Q_PROPERTY(bool balancing MEMBER m_balancing READ balancing NOTIFY liveChanged)
    Q_PROPERTY(int balanceCount MEMBER m_balanceCount READ balanceCount NOTIFY liveChanged)
    Q_PROPERTY(int alarm MEMBER m_alarm READ alarm NOTIFY liveChanged)
    Q_PROPERTY(QString alarmText MEMBER m_alarmText READ alarmText NOTIFY liveChanged)
    Q_PROPERTY(bool workReported MEMBER m_workReported READ workReported NOTIFY liveChanged)
    // The day's peaks and when they were reached ("HH:mm").
    Q_PROPERTY(double peakVmax MEMBER m_peakVmax READ peakVmax NOTIFY liveChanged)
    Q_PROPERTY(double peakVmin MEMBER m_peakVmin READ peakVmin NOTIFY liveChanged)
    Q_PROPERTY(double peakPmax MEMBER m_peakPmax READ peakPmax NOTIFY liveChanged)
    Q_PROPERTY(double peakTmax MEMBER m_peakTmax READ peakTmax NOTIFY liveChanged)
    Q_PROPERTY(QString peakVmaxT MEMBER m_peakVmaxT READ peakVmaxT NOTIFY liveChanged)
    Q_PROPERTY(QString peakVminT MEMBER m_peakVminT READ peakVminT NOTIFY liveChanged)
    Q_PROPERTY(QString peakPmaxT MEMBER m_peakPmaxT READ peakPmaxT NOTIFY liveChanged)
    Q_PROPERTY(QString peakTmaxT MEMBER m_peakTmaxT READ peakTmaxT NOTIFY liveChanged)
    // The four trends, signed current included, and when each value arrived (ms since the epoch).
    Q_PROPERTY(QList<double> histV MEMBER m_histV READ histV NOTIFY liveChanged)
    Q_PROPERTY(QList<double> histA MEMBER m_histA READ histA NOTIFY liveChanged)
    Q_PROPERTY(QList<double> histT MEMBER m_histT READ histT NOTIFY liveChanged)
    Q_PROPERTY(QList<double> histP MEMBER m_histP READ histP NOTIFY liveChanged)
    Q_PROPERTY(QList<double> histTime MEMBER m_histTime READ histTime NOTIFY liveChanged)
    Q_PROPERTY(int historyVersion MEMBER m_historyVersion READ historyVersion NOTIFY liveChanged)

public:
    explicit LivePack(const Clock& clock, QObject* parent = nullptr);

    double soc() const { return m_soc; }
    double soh() const { return m_soh; }
    int cycles() const { return m_cycles; }
    bool cyclesReported() const { return m_cyclesReported; }
    double fcc() const { return m_fcc; }
    double kwh() const { return m_kwh; }
    double voltage() const { return m_voltage; }
    double current() const { return m_current; }
    double power() const { return m_power; }
    double temp() const { return m_temp; }
    double tempMax() const { return m_tempMax; }
    double remAh() const { return m_remAh; }
    double eta() const { return m_eta; }
    double cMax() const { return m_cMax; }
    double cMin() const { return m_cMin; }
    int iMax() const { return m_iMax; }
    int iMin() const { return m_iMin; }
    int cellCount() const { return m_cellCount; }
    double packSum() const { return m_packSum; }
    double dV() const { return m_dV; }
    double avgV() const { return m_avgV; }
    bool noData() const { return m_noData; }
    QString mode() const { return m_mode; }
    QList<double> cells() const { return m_cells; }
    bool chgMos() const { return m_chgMos; }
    bool disMos() const { return m_disMos; }
    bool gcd() const { return m_gcd; }
    bool balancing() const { return m_balancing; }
    int balanceCount() const { return m_balanceCount; }
    int alarm() const { return m_alarm; }
    QString alarmText() const { return m_alarmText; }
    bool workReported() const { return m_workReported; }
    double peakVmax() const { return m_peakVmax; }
    double peakVmin() const { return m_peakVmin; }
    double peakPmax() const { return m_peakPmax; }
    double peakTmax() const { return m_peakTmax; }
    QString peakVmaxT() const { return m_peakVmaxT; }
    QString peakVminT() const { return m_peakVminT; }
    QString peakPmaxT() const { return m_peakPmaxT; }
    QString peakTmaxT() const { return m_peakTmaxT; }
    QList<double> histV() const { return m_histV; }
    QList<double> histA() const { return m_histA; }
    QList<double> histT() const { return m_histT; }
    QList<double> histP() const { return m_histP; }
    QList<double> histTime() const { return m_histTime; }
    int historyVersion() const { return m_historyVersion; }

    // The trend of `key` ("v", "a", "t", "p"), oldest first.
    Q_INVOKABLE QVariantList history(const QString& key) const;

    // One record: rounding, derived values against the rated capacity `capAh`, cell statistics, trends
    // and peaks. Not published: the caller does that once everything else has seen the record.
    void apply(const BmsFrame::Live& lv, double capAh);
    void publish() { m_pacer.request(); }
    // How often a record's liveChanged reaches the window: off (every record) unless the window's
    // wiring turns it on; records are applied one by one either way.
    [[nodiscard]] LivePacer& livePacer() { return m_pacer; }
    // fcc, remAh and eta again, from a rated capacity that changed.
    void recomputeCapacityDerived(double capAh);

    // What a work-status reply showed: the debounced outputs, balancing, the cycle count and alarm word.
    void applyWorkStatus(const BmsFrame::WorkStatus& ws, quint8 stableMos, bool balancing, int balanceCount);
    // The simulation's tick: its state of charge, temperature and energy, and what a settled module would
    // report in its work-status replies.
    void settleSimulated(double soc, double temp, double kwh);
    // The simulation's pack at its start, without trends or peaks.
    void resetForSimulation();
    // Zeroes the values, trends and peaks, and "no data" until the next record; with `keepOutputs` false
    // also the outputs and the alarm word. Published.
    void clear(bool keepOutputs);
    void clearTrends();
    void clearPeaks();
    // Records applied in one burst (the simulation's warm-up) all carry the time of the burst. This
    // spreads the trend's times back from the newest one, `stepMs` apart, as if the records had come at
    // that interval, so that the time axis runs over the trend instead of standing at one instant.
    // Not published: the burst's last record was.
    void spaceTrendTimes(qint64 stepMs);

    // The language changed: the alarm names are made again from the last alarm word and shown.
    void retranslate();

signals:
    void liveChanged();

private:
    void pushHist(const QString& key, double value);
    void updateCellStatistics();
    void updatePeaks();
    void updatePeak(double candidate, bool higherWins, double& peak, QString& timeText);

    const Clock& m_clock;
    LivePacer m_pacer{[this] { emit liveChanged(); }, this};
    TrendStore m_trends;
    double m_soc = 76.4;
    double m_soh = 98.2;
    int m_cycles = 126;
    bool m_cyclesReported = false;
    double m_fcc = 78.6;
    double m_kwh = 1.86;
    double m_voltage = 0;
    double m_current = 0;
    double m_power = 0;
    double m_temp = 28.6;
    double m_tempMax = 29.4;
    double m_remAh = 0;
    double m_eta = 0;
    double m_cMax = 0;
    double m_cMin = 0;
    int m_iMax = 0;
    int m_iMin = 0;
    int m_cellCount = 0;
    double m_packSum = 0;
    double m_dV = 0;
    double m_avgV = 0;
    bool m_noData = false;
    QString m_mode = QStringLiteral("dis");
    QList<double> m_cells;
    bool m_chgMos = false;
    bool m_disMos = false;
    bool m_gcd = false;
    bool m_balancing = false;
    int m_balanceCount = 0;
    int m_alarm = 0;
    QString m_alarmText;
    bool m_workReported = false;
    double m_peakVmax = 0;
    double m_peakVmin = 0;
    double m_peakPmax = 0;
    double m_peakTmax = 0;
    QString m_peakVmaxT;
    QString m_peakVminT;
    QString m_peakPmaxT;
    QString m_peakTmaxT;
    QList<double> m_histV;
    QList<double> m_histA;
    QList<double> m_histT;
    QList<double> m_histP;
    QList<double> m_histTime;
    int m_historyVersion = 0;
};
