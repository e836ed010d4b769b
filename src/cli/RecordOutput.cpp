// SPDX-License-Identifier: MIT
#include "RecordOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "CellCsvExport.h"
#include "Console.h"
#include "InputFile.h"

namespace RecordOutput {

using BmsFrame::roundTo;

int cellCount(const BmsFrame::Live& live) {
    const qsizetype limit = qMin<qsizetype>(live.cells.size(), BmsFrame::kMaxCells);
    int n = 0;
    while (n < limit && live.cells[n] > 0) ++n;  // NaN compares false and stops the count too
    return n;
}

CellRecord cellRecordOf(const BmsFrame::Live& live, qint64 timeMs, quint8 source) {
    CellRecord record;
    record.timeMs = timeMs;
    for (int i = 0; i < CellRecord::kCells; ++i)
        record.cellV[size_t(i)] = i < live.cells.size() ? float(roundTo(live.cells.at(i), 3)) : 0.0f;
    record.current = float(roundTo(live.current, 1));
    record.temp = float(roundTo(live.temp, 1));
    record.soc = float(roundTo(live.soc, 1));
    record.soh = float(live.soh);
    record.resistance = 0;  // no source reports it
    record.source = source;
    return record;
}

QByteArray jsonLine(const BmsFrame::Live& live, const QDateTime& time, const QString& source) {
    QJsonObject o;
    o.insert(QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("source"), source);
    o.insert(QStringLiteral("voltage"), live.voltage);
    o.insert(QStringLiteral("current"), live.current);
    o.insert(QStringLiteral("soc"), live.soc);
    o.insert(QStringLiteral("soh"), live.soh);
    o.insert(QStringLiteral("temp"), live.temp);
    o.insert(QStringLiteral("tempMax"), live.tempMax);
    o.insert(QStringLiteral("mode"), live.mode);
    if (live.power > 0) o.insert(QStringLiteral("power"), live.power);
    if (live.capAh > 0) o.insert(QStringLiteral("capAh"), live.capAh);
    QJsonArray cells;
    for (const double v : live.cells) cells.append(std::isfinite(v) ? QJsonValue(v) : QJsonValue());
    o.insert(QStringLiteral("cells"), cells);
    if (live.alarmReported) {
        o.insert(QStringLiteral("alarm"), int(live.alarm));
        o.insert(QStringLiteral("alarmText"), BmsFrame::alarmText(live.alarm));
    }
    if (live.cyclesReported) o.insert(QStringLiteral("cycles"), live.cycles);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

namespace {
constexpr qint64 kMaxHeaderBytes = 4096;
}  // namespace

bool CsvAppender::open(const QString& path) {
    // Appending to a pipe or a device would block or never end; only a file is a cell export.
    const InputFile::Kind kind = InputFile::kindOf(path);
    if (!InputFile::replaceable(kind)) {
        m_error = QStringLiteral("%1 is %2, not a regular file; nothing appended")
                      .arg(Console::quoted(path), InputFile::kindText(kind));
        return false;
    }
    m_file.setFileName(path);
    // Append: every row goes to the end as the file is then, even after another program has cut the
    // file short (a log rotation) or added to it.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        m_error = QStringLiteral("cannot open %1: %2").arg(Console::quoted(path), m_file.errorString());
        return false;
    }
    if (m_file.size() > 0) {
        // Opened for appending, the file stands at its end; its header is read from the start.
        // A header of 32 cells is about 600 bytes; a file without line ends is not read whole for it.
        const QByteArray first = m_file.seek(0) ? m_file.readLine(kMaxHeaderBytes) : QByteArray();
        m_k = CellCsvExport::headerColumnCount(first);
        if (m_k == 0 || !first.startsWith("\xEF\xBB\xBF")) {
            m_error = QStringLiteral("%1 holds something other than a cell CSV export; nothing appended")
                          .arg(Console::quoted(path));
            m_file.close();
            return false;
        }
        // A file cut off in the middle of a row would glue the first new row to it.
        if (!m_file.seek(m_file.size() - 1)) {
            m_error = QStringLiteral("cannot read %1: %2").arg(Console::quoted(path), m_file.errorString());
            return false;
        }
        const QByteArray last = m_file.read(1);
        if (last != "\n" && m_file.write("\n") != 1) {
            m_error = QStringLiteral("cannot write %1: %2").arg(Console::quoted(path), m_file.errorString());
            return false;
        }
    }
    if (!m_file.seek(m_file.size())) {
        m_error = QStringLiteral("cannot write %1: %2").arg(Console::quoted(path), m_file.errorString());
        return false;
    }
    return true;
}

bool CsvAppender::append(const CellRecord& record, int cellCount) {
    QByteArray bytes;
    if (m_k == 0) {
        m_k = CellCsvExport::columnCount(cellCount);
        bytes = QByteArray("\xEF\xBB\xBF") + CellCsvExport::headerLine(m_k);
    }
    bytes += CellCsvExport::rowText(record, m_k);
    if (m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        m_error = QStringLiteral("cannot write %1: %2")
                      .arg(Console::quoted(m_file.fileName()), m_file.errorString());
        return false;
    }
    return true;
}

bool CsvAppender::flush() {
    if (!m_file.isOpen() || m_file.flush()) return true;
    m_error =
        QStringLiteral("cannot write %1: %2").arg(Console::quoted(m_file.fileName()), m_file.errorString());
    return false;
}

}  // namespace RecordOutput
