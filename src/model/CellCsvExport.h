// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class CellRecordRing;
struct CellRecord;

// The CSV export of the cell record ring: UTF-8 with a byte order mark, "\n" line ends, "," between
// fields, no quoting. One row per valid record, oldest first: local time, pack voltage (the sum of the
// first k cells), current, temperature, SOC, SOH, internal resistance, cells 1 … k and the data source.
// The same k holds for every row, whatever the cell count was when a record was made.
namespace CellCsvExport {

// "KestrelonBMS_cells_yyyyMMdd_HHmmss.csv" for the local time of `nowMs`.
[[nodiscard]] QString fileName(qint64 nowMs);

// The directories to try, in the order given, leaving out empty paths and exact repeats.
[[nodiscard]] QStringList candidateDirs(const QStringList& platformDirs);

// k: the cell count limited to 1 … 32 (0 or below counts as 1).
[[nodiscard]] int columnCount(int cellCount);

// The header line with its "\n", without the byte order mark.
[[nodiscard]] QByteArray headerLine(int k);

// Writes the whole export (byte order mark, header line, rows) to `out`; false when a write failed.
[[nodiscard]] bool writeTo(QIODevice& out, const CellRecordRing& ring, int k);

// One row of the export for `record`, its "\n" included, with k clamped as by columnCount: for
// appending to an export made earlier.
[[nodiscard]] QByteArray rowText(const CellRecord& record, int k);

// The k of an export's header line (byte order mark and line end may be present); 0 when `line` is no
// header line of this export.
[[nodiscard]] int headerColumnCount(QByteArrayView line);

// Writes the whole export into memory: for tests and measurements.
[[nodiscard]] QByteArray content(const CellRecordRing& ring, int k);

struct Result {
    QString path;       // full path of the written file; empty when nothing usable was written
    QString errorText;  // the system's text for the last failure when `path` is empty
};

// Creates each directory in turn and writes the export to the first one where dir + "/" + `fileName`
// opens for writing (truncating an existing file). A file that cannot be written completely is removed
// again and reported as a failure, so a half export never passes for a whole one.
[[nodiscard]] Result write(const QStringList& dirs, const QString& fileName, const CellRecordRing& ring,
                           int k);

// The range a row's time is held to: a damaged record file can hold any time at all, and a time
// beyond it would overflow on its way to a date. Years 1 … 9999 in UTC, less a day at each end, so
// that any zone's local time still has a four-digit year.
inline constexpr qint64 kEarliestTimeMs = -62135596800000 + 86400000;  // 0001-01-02 00:00:00 UTC
inline constexpr qint64 kLatestTimeMs = 253402214400000 - 1;           // 9999-12-30 23:59:59.999 UTC

// Exposed so tests can hold the fast number and time texts against Qt's own formatting. The time is
// held to the range above first, as in the export.
[[nodiscard]] QByteArray fixedText(double value, int decimals);
[[nodiscard]] QByteArray localTimeText(qint64 ms);

}  // namespace CellCsvExport
