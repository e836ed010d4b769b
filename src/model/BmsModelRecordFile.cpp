// SPDX-License-Identifier: MIT
// Cell record file and CSV export: a record of the cell voltages every 2 s into the ring (mirrored into
// "cellrec.bin"), the per-cell chart series built from its last records, and the CSV export of all.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <vector>

#include "BmsModel.h"
#include "CellCsvExport.h"

namespace {

// The chart shows about five minutes at one record per 2 s.
constexpr int kSeriesLength = 150;

quint8 sourceCode(const QString& srcMode) {
    if (srcMode == QLatin1String("serial")) return CellRecord::kSourceSerial;
    if (srcMode == QLatin1String("mqtt")) return CellRecord::kSourceMqtt;
    if (srcMode == QLatin1String("ble")) return CellRecord::kSourceBle;
    return CellRecord::kSourceSim;
}

}  // namespace

void BmsModel::setUpRecordStore() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.kestrelonbms");

    const CellRecordRing::StartResult start = m_recordRing.open(dir);
    if (!start.backupPath.isEmpty())
        logEvent(QStringLiteral("本地记录：存储文件头无法识别，原文件已另存为 %1").arg(start.backupPath));
    switch (start.state) {
        case CellRecordRing::Start::Unopened:
            logEvent(QStringLiteral("本地记录：无法打开存储文件（%1），本次仅内存记录").arg(start.errorText));
            break;
        case CellRecordRing::Start::Loaded:
            if (m_recordRing.count() > 0)
                logEvent(QStringLiteral("本地记录：已载入 %1 条历史采样（上限 %2 条 / 10 MB）")
                             .arg(m_recordRing.count())
                             .arg(m_recordCapacity));
            break;
        case CellRecordRing::Start::Initialised:
            logEvent(QStringLiteral("本地记录：已初始化存储（上限 %1 条 / 10 MB）").arg(m_recordCapacity));
            break;
        case CellRecordRing::Start::Unreadable:
            logEvent(QStringLiteral(
                         "本地记录：存储文件头无法识别，另存原文件失败（%1），原文件未改动，本次仅内存记录")
                         .arg(start.errorText));
            break;
    }
    m_recordCount = m_recordRing.count();
    emit recChanged();

    m_recordTimer = new QTimer(this);
    m_recordTimer->setObjectName(QStringLiteral("recordTimer"));
    m_recordTimer->setInterval(kRecordIntervalMs);
    connect(m_recordTimer, &QTimer::timeout, this, &BmsModel::onRecordTimer);
    m_recordTimer->start();
}

void BmsModel::onRecordTimer() {
    if (m_cellCount <= 0) return;
    // Only the pack's own present state is recorded: a link that is down or stale has nothing new to
    // say, and a demonstration or a recording is no part of the pack's history (the cell chart still
    // follows them, from memory).
    const bool kept = keepsHistory();
    const bool shownOnly = demonstrating() && !m_linkDown;
    if (!kept && !shownOnly) return;
    // A module that has gone quiet (powered off behind an adapter still plugged in) is not yet stale,
    // but has said nothing new: repeating its last values would be a record of nothing.
    if (kept && m_liveRecordsApplied == m_liveRecordsKept) return;

    CellRecord record;
    record.timeMs = nowMs();
    for (int i = 0; i < CellRecord::kCells; ++i)
        record.cellV[size_t(i)] = i < m_cells.size() ? float(m_cells.at(i)) : 0.0f;
    record.current = float(m_current);
    record.temp = float(m_temp);
    record.soc = float(m_soc);
    record.soh = float(m_soh);
    record.resistance = 0;  // no source reports it
    record.source = sourceCode(m_srcMode);
    if (kept) {
        m_liveRecordsKept = m_liveRecordsApplied;
        m_recordRing.append(record);
        m_recordCount = m_recordRing.count();
        emit recChanged();
    } else {
        m_demoRecords.append(record);
        while (m_demoRecords.size() > kSeriesLength) m_demoRecords.removeFirst();
    }
    if (m_cellChartActive) rebuildCellSeries();
}

void BmsModel::rebuildCellSeries() {
    // The chart follows what is shown: a demonstration's records from memory, else the stored ones.
    std::vector<CellRecord> last;
    if (demonstrating()) {
        last.assign(m_demoRecords.cbegin(), m_demoRecords.cend());
    } else {
        const int n = std::min(m_recordRing.count(), kSeriesLength);
        const int first = m_recordRing.count() - n;
        last.reserve(size_t(n));
        for (int i = 0; i < n; ++i) last.push_back(m_recordRing.at(m_recordRing.slotOf(first + i)));
    }
    const int n = int(last.size());
    const int k = CellCsvExport::columnCount(m_cellCount);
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

void BmsModel::setCellChartActive(bool on) {
    if (on == m_cellChartActive) return;
    m_cellChartActive = on;
    if (on) {
        rebuildCellSeries();
        return;
    }
    m_cellSeries.clear();
    emit cellSeriesChanged();
}

QString BmsModel::exportCsv() {
    return exportCsvInto(
        CellCsvExport::candidateDirs({QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                                      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)}),
        CellCsvExport::fileName(nowMs()));
}

QString BmsModel::exportCsvTo(const QString& path) {
    const QFileInfo target(path);
    // Opening a named pipe or a device for writing could hold the window until something reads it.
    if (path.trimmed().isEmpty() || target.isDir() || (target.exists() && !target.isFile())) {
        m_exportInfo = QStringLiteral("写入失败：%1 不是可写入的普通文件").arg(path);
        emit exportChanged();
        return {};
    }
    return exportCsvInto({target.absolutePath()}, target.fileName());
}

QString BmsModel::exportCsvInto(const QStringList& dirs, const QString& fileName) {
    const int count = m_recordRing.count();
    if (count <= 0) {
        m_exportInfo = QStringLiteral("暂无记录可导出（需先连接模块采集至少一拍）");
        emit exportChanged();
        return {};
    }

    const CellCsvExport::Result result = CellCsvExport::write(dirs, fileName, m_recordRing, m_cellCount);
    if (result.path.isEmpty()) {
        m_exportInfo = QStringLiteral("写入失败：%1").arg(result.errorText);
        emit exportChanged();
        return {};
    }

    m_exportInfo = QStringLiteral("已导出 %1 条记录").arg(count) + QStringLiteral(" → ") + result.path;
    logEvent(m_exportInfo);
    emit exportChanged();
    return result.path;
}
