// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <functional>

#include "CellRecordRing.h"
#include "SampleArchive.h"
#include "UiText.h"

class AlarmCenter;
class Clock;
class EventLog;
class LivePack;
class QSettings;
class SaveScheduler;

// What is kept of the pack over time: the sample archive (every fifteenth kept record), the cell record
// file ("cellrec.bin", a record of the cell voltages every 2 s), the per-cell chart series built from
// its last records, and the CSV export of all of them. Only the pack's own live samples are kept; a
// demonstration's or a recording's cell records stay in memory for the chart.
class Records final : public QObject {
    Q_OBJECT

    // The sample archive's size and where history is kept.
    Q_PROPERTY(int archived MEMBER m_archived READ archived NOTIFY statsChanged)
    Q_PROPERTY(QString storageBackend READ storageBackend WRITE setStorageBackend NOTIFY statsChanged)
    // The cell chart's series (one list per cell, oldest first), while the chart is shown.
    Q_PROPERTY(QVariantList cellSeries MEMBER m_cellSeries READ cellSeries NOTIFY cellSeriesChanged)
    Q_PROPERTY(int recordCount MEMBER m_recordCount READ recordCount NOTIFY recChanged)
    // The last export's result.
    Q_PROPERTY(QString exportInfo READ exportInfo WRITE setExportInfo NOTIFY exportChanged)

public:
    // What the records ask of the link: whether a live sample now is the pack's own present state,
    // whether a demonstration or a recording is shown, whether the link is down, how many records have
    // been applied, and which source they came from ("serial", "ble", "mqtt", ...).
    struct Hooks {
        std::function<bool()> keepsHistory;
        std::function<bool()> demonstrating;
        std::function<bool()> linkDown;
        std::function<quint64()> recordsApplied;
        std::function<QString()> srcMode;
    };

    static constexpr int kRecordIntervalMs = 2000;
    static constexpr int kRecordCapacity = 65535;

    Records(const Clock& clock, SaveScheduler& saver, EventLog& log, LivePack& pack, AlarmCenter& alarms,
            Hooks hooks, QObject* parent = nullptr);

    [[nodiscard]] int archived() const { return m_archived; }
    [[nodiscard]] QString storageBackend() const { return m_storageBackend.text(); }
    // A text shown as it is, untranslated (tests, a future backend naming itself).
    void setStorageBackend(const QString& text);
    [[nodiscard]] QVariantList cellSeries() const { return m_cellSeries; }
    [[nodiscard]] int recordCount() const { return m_recordCount; }
    [[nodiscard]] QString exportInfo() const { return m_exportInfo.text(); }
    void setExportInfo(const QString& text);

    // Opens the record file in `folder` and brings back its records, then starts the record timer.
    void openRecordFile(const QString& folder);
    // One kept record into the archive.
    void archive(const ArchivedSample& sample);
    void loadArchive(const QSettings& store, int* dropped);
    void saveArchive(QSettings& store) const;
    // A demonstration's cell records go with it.
    void clearDemonstration() { m_demoRecords.clear(); }
    [[nodiscard]] const CellRecordRing& ring() const { return m_recordRing; }
    [[nodiscard]] QTimer* recordTimer() { return &m_recordTimer; }

    Q_INVOKABLE QVariantList archivedSeries(const QString& metric) const { return m_archive.series(metric); }
    Q_INVOKABLE int sampleCount() const { return m_archived; }
    // Empties the archive, the trends and both alarm lists.
    Q_INVOKABLE void clearHistory();
    // The chart's series are built only while it is shown.
    Q_INVOKABLE void setCellChartActive(bool on);
    [[nodiscard]] bool cellChartActive() const { return m_cellChartActive; }
    Q_INVOKABLE int recordCap() const { return kRecordCapacity; }
    // Writes every record to a CSV file in the first writable of the downloads, documents and data
    // folders; the path, or "" with exportInfo saying why.
    Q_INVOKABLE QString exportCsv();
    // The same export to a file the user chose (the save dialog); an existing file there is replaced.
    Q_INVOKABLE QString exportCsvTo(const QString& path);

    // The language changed: the status texts are read again (the owner connects its language signal).
    void retranslate();

signals:
    void statsChanged();
    void cellSeriesChanged();
    void recChanged();
    void exportChanged();

private:
    void onRecordTimer();
    // The CSV export into the first of `dirs` that takes `fileName`.
    QString exportCsvInto(const QStringList& dirs, const QString& fileName);
    void rebuildCellSeries();

    const Clock& m_clock;
    SaveScheduler& m_saver;
    EventLog& m_log;
    LivePack& m_pack;
    AlarmCenter& m_alarms;
    Hooks m_hooks;
    SampleArchive m_archive;
    int m_archived = 0;
    UiText m_storageBackend{QT_TRANSLATE_NOOP("BmsModel", "本地存储（云端待开通）")};
    QVariantList m_cellSeries;
    int m_recordCount = 0;
    UiText m_exportInfo;
    // The ring and its file; m_recordCount mirrors its count for the property.
    CellRecordRing m_recordRing;
    QTimer m_recordTimer;
    bool m_cellChartActive = false;
    // The simulation's and a replay's last cell records, for the cell chart only: never stored.
    QList<CellRecord> m_demoRecords;
    // Records applied when the record file last took one: a silent link adds none.
    quint64 m_recordsKept = 0;
};
