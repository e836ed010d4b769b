// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QVariantList>
#include <functional>

#include "AlarmList.h"

class Clock;
class EventLog;
class LivePack;
class QSettings;
class SaveScheduler;

// The monitor's own alarms: the rules that raise them from the live pack (cell spread, temperature,
// the plausibility of the voltages), the pack's stored history, and a separate list for a demonstration
// or a recording, shown while one runs and never stored.
class AlarmCenter final : public QObject {
    Q_OBJECT

    // The alarms of what is shown: the pack's stored history, or the demonstration's own list.
    Q_PROPERTY(QVariantList alarms READ alarms WRITE setAlarms NOTIFY alarmsChanged)
    Q_PROPERTY(int alarmCount READ alarmCount NOTIFY alarmsChanged)

public:
    // The reported cells and the reported pack voltage may differ by this much before it is an alarm:
    // below one cell's voltage (a sense wire reading 0, a series count off by one), above the noise of
    // 32 cells and a pack measurement.
    static constexpr double kPlausibilityLimitV = 2.0;

    // `demonstrating` tells whether what is shown now is a demonstration or a recording.
    AlarmCenter(const Clock& clock, SaveScheduler& saver, EventLog& log, std::function<bool()> demonstrating,
                QObject* parent = nullptr);

    [[nodiscard]] QVariantList alarms() const { return shown().items(); }
    void setAlarms(const QVariantList& alarms);
    [[nodiscard]] int alarmCount() const { return shown().size(); }
    [[nodiscard]] const AlarmList& kept() const { return m_kept; }

    // The rules on the pack as it stands; `checkPlausibility` is false where the pack voltage is the sum
    // of the cells by construction (the simulation).
    void check(const LivePack& pack, bool checkPlausibility);
    // Accepted unless it repeats within the repeat window; the pack's own alarms ask for a save.
    void add(const QString& level, const QString& code, const QString& title, const QString& desc);

    // The shown list and the event log emptied, by the user.
    Q_INVOKABLE void clearAlarms();
    // Both lists emptied (with the whole history).
    void clearAll();
    // The demonstration's list: its example entries, or nothing.
    void seedDemonstration();
    void clearDemonstration();
    // The list on display changed without an entry (a source switch).
    void shownChanged() { emit alarmsChanged(); }
    // The language changed: the simulation's example entries are shown in it; alarms stay as written.
    void retranslate();

    // Loads the stored list: capped (`dropped` counts what was left out), without the example entries
    // earlier versions stored (`examplesRemoved`). True when the store held no list at all.
    bool load(const QSettings& store, int* dropped, int* examplesRemoved);
    void save(QSettings& store) const;

signals:
    void alarmsChanged();
    // One alarm the list accepted (repeats within its window are not raised again); `demonstration` for
    // the simulation's and a replay's, which are not the pack's. Desktop notifications follow it.
    void alarmRaised(const QString& level, const QString& code, const QString& title, const QString& desc,
                     bool demonstration);

private:
    [[nodiscard]] const AlarmList& shown() const { return m_demonstrating() ? m_demo : m_kept; }
    [[nodiscard]] AlarmList& shown() { return m_demonstrating() ? m_demo : m_kept; }

    const Clock& m_clock;
    SaveScheduler& m_saver;
    EventLog& m_log;
    std::function<bool()> m_demonstrating;
    AlarmList m_kept;
    AlarmList m_demo;
};
