// SPDX-License-Identifier: MIT
// Cell record file and CSV export: a record of the cell voltages every 2 s into the ring (mirrored into
// "cellrec.bin"), the per-cell chart series built from its last records, and the CSV export of all.
#include "Records.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <vector>

#include "AlarmCenter.h"
#include "CellCsvExport.h"
#include "Clock.h"
#include "EventLog.h"
#include "LivePack.h"
#include "SaveScheduler.h"

namespace {

// The chart shows about five minutes at one record per 2 s.
constexpr int kSeriesLength = 150;

quint8 sourceCode(const QString& srcMode) {
    if (srcMode == QLatin1String("serial")) return CellRecord::kSourceSerial;
    if (srcMode == QLatin1String("mqtt")) return CellRecord::kSourceMqtt;
    if (srcMode == QLatin1String("ble")) return CellRecord::kSourceBle;
    return CellRecord::kSourceSim;
}

const QString kSamplesJson = QStringLiteral("samples/json");

}  // namespace

Records::Records(const Clock& clock, SaveScheduler& saver, EventLog& log, LivePack& pack, AlarmCenter& alarms,
                 Hooks hooks, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_saver(saver),
      m_log(log),
      m_pack(pack),
      m_alarms(alarms),
      m_hooks(std::move(hooks)) {}

void Records::archive(const ArchivedSample& sample) {
    m_archive.append(sample);
    m_archived = m_archive.size();
    m_saver.requestArchive();
    emit statsChanged();
}

void Records::loadArchive(const QSettings& store, int* dropped) {
    m_archive.assign(SampleArchive::fromJson(store.value(kSamplesJson).toByteArray(), dropped));
    m_archived = m_archive.size();
}

void Records::saveArchive(QSettings& store) const { store.setValue(kSamplesJson, m_archive.toJson()); }

void Records::clearHistory() {
    m_archive.clear();
    m_archived = 0;
    m_pack.clearTrends();
    m_alarms.clearAll();
    emit statsChanged();
    m_alarms.shownChanged();
}

void Records::openRecordFile(const QString& folder) {
    const CellRecordRing::StartResult start = m_recordRing.open(folder);
    if (!start.backupPath.isEmpty())
        m_log.log(QCoreApplication::translate("BmsModel", "本地记录：存储文件头无法识别，原文件已另存为 %1")
                      .arg(start.backupPath),
                  EventLog::Level::Info);
    switch (start.state) {
        case CellRecordRing::Start::Unopened:
            m_log.log(
                QCoreApplication::translate("BmsModel", "本地记录：无法打开存储文件（%1），本次仅内存记录")
                    .arg(start.errorText),
                EventLog::Level::Info);
            break;
        case CellRecordRing::Start::Loaded:
            if (m_recordRing.count() > 0)
                m_log.log(QCoreApplication::translate("BmsModel",
                                                      "本地记录：已载入 %1 条历史采样（上限 %2 条 / 10 MB）")
                              .arg(m_recordRing.count())
                              .arg(kRecordCapacity),
                          EventLog::Level::Info);
            break;
        case CellRecordRing::Start::Initialised:
            m_log.log(QCoreApplication::translate("BmsModel", "本地记录：已初始化存储（上限 %1 条 / 10 MB）")
                          .arg(kRecordCapacity),
                      EventLog::Level::Info);
            break;
        case CellRecordRing::Start::Unreadable:
            m_log.log(QCoreApplication::translate(
                          "BmsModel",
                          "本地记录：存储文件头无法识别，另存原文件失败（%1），原文件未改动，本次仅内存记录")
                          .arg(start.errorText),
                      EventLog::Level::Info);
            break;
    }
    m_recordCount = m_recordRing.count();
    emit recChanged();

    m_recordTimer.setParent(this);
    m_recordTimer.setObjectName(QStringLiteral("recordTimer"));
    m_recordTimer.setInterval(kRecordIntervalMs);
    connect(&m_recordTimer, &QTimer::timeout, this, &Records::onRecordTimer);
    m_recordTimer.start();
}

void Records::onRecordTimer() {
    if (m_pack.cellCount() <= 0) return;
    // Only the pack's own present state is recorded: a link that is down or stale has nothing new to
    // say, and a demonstration or a recording is no part of the pack's history (the cell chart still
    // follows them, from memory).
    const bool kept = m_hooks.keepsHistory();
    const bool shownOnly = m_hooks.demonstrating() && !m_hooks.linkDown();
    if (!kept && !shownOnly) return;
    // A module that has gone quiet (powered off behind an adapter still plugged in) is not yet stale,
    // but has said nothing new: repeating its last values would be a record of nothing.
    const quint64 applied = m_hooks.recordsApplied();
    if (kept && applied == m_recordsKept) return;

    CellRecord record;
    record.timeMs = m_clock.nowMs();
    const QList<double> cells = m_pack.cells();
    for (int i = 0; i < CellRecord::kCells; ++i)
        record.cellV[size_t(i)] = i < cells.size() ? float(cells.at(i)) : 0.0f;
    record.current = float(m_pack.current());
    record.temp = float(m_pack.temp());
    record.soc = float(m_pack.soc());
    record.soh = float(m_pack.soh());
    record.resistance = 0;  // no source reports it
    record.source = sourceCode(m_hooks.srcMode());
    if (kept) {
        m_recordsKept = applied;
        m_recordRing.append(record);
        m_recordCount = m_recordRing.count();
        emit recChanged();
    } else {
        m_demoRecords.append(record);
        while (m_demoRecords.size() > kSeriesLength) m_demoRecords.removeFirst();
    }
    if (m_cellChartActive) rebuildCellSeries();
}

void Records::rebuildCellSeries() {
    // The chart follows what is shown: a demonstration's records from memory, else the stored ones.
    std::vector<CellRecord> last;
    if (m_hooks.demonstrating()) {
        last.assign(m_demoRecords.cbegin(), m_demoRecords.cend());
    } else {
        const int n = std::min(m_recordRing.count(), kSeriesLength);
        const int first = m_recordRing.count() - n;
        last.reserve(size_t(n));
        for (int i = 0; i < n; ++i) last.push_back(m_recordRing.at(m_recordRing.slotOf(first + i)));
    }
    const int n = int(last.size());
    const int k = CellCsvExport::columnCount(m_pack.cellCount());
    std::vector<QVariantList> lists(static_cast<size_t>(k));
    for (QVariantList& values : lists) values.reserve(n);
    for (const CellRecord& record : last) {
        for (int j = 0; j < k; ++j) lists[size_t(j)].append(double(record.cellV[size_t(j)]));
    }
    QVariantList series;
    series.reserve(k);
    for (QVariantList& values : lists) series.append(QVariant(std::move(values)));
    m_cellSeries = series;
    emit cellSeriesChanged();
}

void Records::setCellChartActive(bool on) {
    if (on == m_cellChartActive) return;
    m_cellChartActive = on;
    if (on) {
        rebuildCellSeries();
        return;
    }
    m_cellSeries.clear();
    emit cellSeriesChanged();
}

QString Records::exportCsv() {
    return exportCsvInto(
        CellCsvExport::candidateDirs({QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                                      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)}),
        CellCsvExport::fileName(m_clock.nowMs()));
}

QString Records::exportCsvTo(const QString& path) {
    const QFileInfo target(path);
    // Opening a named pipe or a device for writing could hold the window until something reads it.
    if (path.trimmed().isEmpty() || target.isDir() || (target.exists() && !target.isFile())) {
        m_exportInfo = UiText(QT_TRANSLATE_NOOP("BmsModel", "写入失败：%1 不是可写入的普通文件")).arg(path);
        emit exportChanged();
        return {};
    }
    return exportCsvInto({target.absolutePath()}, target.fileName());
}

QString Records::exportCsvInto(const QStringList& dirs, const QString& fileName) {
    const int count = m_recordRing.count();
    if (count <= 0) {
        m_exportInfo = UiText(QT_TRANSLATE_NOOP("BmsModel", "暂无记录可导出（需先连接模块采集至少一拍）"));
        emit exportChanged();
        return {};
    }

    const CellCsvExport::Result result =
        CellCsvExport::write(dirs, fileName, m_recordRing, m_pack.cellCount());
    if (result.path.isEmpty()) {
        m_exportInfo = UiText(QT_TRANSLATE_NOOP("BmsModel", "写入失败：%1")).arg(result.errorText);
        emit exportChanged();
        return {};
    }

    m_exportInfo = UiText(QT_TRANSLATE_NOOP("BmsModel", "已导出 %1 条记录")).arg(count) +
                   UiText::verbatim(QStringLiteral(" → ") + result.path);
    m_log.log(m_exportInfo.text(), EventLog::Level::Info);
    emit exportChanged();
    return result.path;
}

void Records::setStorageBackend(const QString& text) {
    if (m_storageBackend.text() == text) return;
    m_storageBackend = UiText::verbatim(text);
    emit statsChanged();
}

void Records::setExportInfo(const QString& text) {
    if (m_exportInfo.text() == text) return;
    m_exportInfo = UiText::verbatim(text);
    emit exportChanged();
}

void Records::retranslate() {
    emit statsChanged();
    emit exportChanged();
}
