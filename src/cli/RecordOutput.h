// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include "CellRecordRing.h"
#include "bmsframe.h"

// How live records leave the command line: one compact JSON object per line, or rows of the window's
// CSV export.
namespace RecordOutput {

// The live record as the window records it every 2 s: cells to the millivolt, current, temperature and
// SOC to a tenth, SOH as reported, no internal resistance.
[[nodiscard]] CellRecord cellRecordOf(const BmsFrame::Live& live, qint64 timeMs, quint8 source);

// Cells counted as the window counts them: up to the first that reads 0 V (or is no number).
[[nodiscard]] int cellCount(const BmsFrame::Live& live);

// One line of JSON with its "\n": time (UTC, ISO 8601 with milliseconds), source, the pack values and
// cells; alarm and cycles only when the record carries them, power and capAh only when supplied.
[[nodiscard]] QByteArray jsonLine(const BmsFrame::Live& live, const QDateTime& time, const QString& source);

// Appends rows to a CSV file in the window's export format. A new or empty file gets the byte order mark
// and the header with the first row, k being the first record's cell count; a file that already holds
// an export keeps its header, and its k, for every row appended.
class CsvAppender {
public:
    // Opens `path` for appending; false with errorText() when it cannot be opened or holds something
    // other than this export.
    [[nodiscard]] bool open(const QString& path);
    // Writes one row (the header first when the file is new) and hands it to the system at once, so a
    // killed program leaves whole rows. False with errorText() when the write failed.
    [[nodiscard]] bool append(const CellRecord& record, int cellCount);
    [[nodiscard]] bool flush();
    [[nodiscard]] QString errorText() const { return m_error; }
    [[nodiscard]] int columns() const { return m_k; }

private:
    QFile m_file;
    int m_k = 0;  // 0 until the header is known
    QString m_error;
};

}  // namespace RecordOutput
