// SPDX-License-Identifier: MIT
#include "Monitor.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <optional>

#include "CellCsvExport.h"
#include "Console.h"
#include "ExitCode.h"
#include "RecordOutput.h"

namespace {

// Writes each record as it arrives, to standard output or appended to the CSV file.
class RecordSink {
public:
    // Only references are kept, so the options and the session must outlive the sink.
    RecordSink(const CliOptions& options, const CliSession& session)
        : m_options(options), m_session(session) {}

    [[nodiscard]] bool open() {
        // With no path m_file stays empty, which is how write() and flush() know that the output
        // is standard output.
        if (m_options.outputPath.isEmpty()) return true;
        m_file.emplace();
        if (m_file->open(m_options.outputPath)) return true;
        m_error = m_file->errorText();
        return false;
    }

    // False once a write failed; errorText() says why.
    bool write(const BmsFrame::Live& live) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (m_options.format == CliOptions::Format::Json)
            return check(Console::out(RecordOutput::jsonLine(live, now, m_session.sourceName())));
        const CellRecord record =
            RecordOutput::cellRecordOf(live, now.toMSecsSinceEpoch(), m_session.recordSource());
        const int cells = RecordOutput::cellCount(live);
        if (m_file) {
            if (m_file->append(record, cells)) return true;
            m_error = m_file->errorText();
            return false;
        }
        // On standard output the header comes once, without the byte order mark a terminal would show.
        QByteArray bytes;
        // Zero means that no header has been written yet. The first record fixes the column count,
        // and later rows are made with that same count even if their cell count differs, so they
        // stay under the one header.
        if (m_k == 0) {
            m_k = CellCsvExport::columnCount(cells);
            bytes = CellCsvExport::headerLine(m_k);
        }
        bytes += CellCsvExport::rowText(record, m_k);
        return check(Console::out(bytes));
    }

    bool flush() {
        // Standard output has nothing left to flush, as Console::out() flushes on each call.
        if (!m_file || m_file->flush()) return true;
        m_error = m_file->errorText();
        return false;
    }

    [[nodiscard]] QString errorText() const { return m_error; }

private:
    bool check(bool written) {
        if (!written) m_error = QStringLiteral("cannot write to standard output");
        return written;
    }

    const CliOptions& m_options;
    const CliSession& m_session;
    std::optional<RecordOutput::CsvAppender> m_file;
    int m_k = 0;
    QString m_error;
};

QString seconds(int ms) { return QString::number(ms / 1000.0); }

// The records until `enough` says stop, the capture ends, the link fails or the program is interrupted.
int run(CliSession& session, const CliOptions& options, int limit, bool recordRequired) {
    // Opened before the link, so an output file that cannot be written ends the run before the
    // module is touched.
    RecordSink sink(options, session);
    if (!sink.open()) {
        Console::err(sink.errorText());
        return ExitCode::kIoFailure;
    }
    int records = 0;
    bool writeFailed = false;
    // The slot refers to locals of this function although the session outlives the call; the
    // returns below go through finishedWith(), which closes the session first.
    QObject::connect(&session, &CliSession::live, &session, [&](const BmsFrame::Live& live) {
        // More records can arrive before the wait returns; with a limit of 1 a second one is
        // dropped here, which keeps the count exact. A limit of 0 means no limit.
        if (writeFailed || (limit > 0 && records >= limit)) return;
        if (!sink.write(live)) writeFailed = true;
        ++records;
        emit session.changed();
    });
    // The link is closed before the flush, so that the flush comes after the last record. An
    // output error replaces the code passed in, even a link failure, since the records are then
    // incomplete.
    const auto finishedWith = [&](int code) {
        session.close();
        if (!sink.flush() || writeFailed) {
            Console::err(sink.errorText());
            return ExitCode::kIoFailure;
        }
        return code;
    };

    if (!session.open()) {
        Console::err(session.failureText());
        return finishedWith(ExitCode::kLink);
    }
    // Started after open(), so time spent opening the link does not count. The value -1 makes a
    // timer that never expires.
    const QDeadlineTimer duration(options.durationMs > 0 ? qint64(options.durationMs) : -1);
    const auto stopNow = [&] {
        return writeFailed || (limit > 0 && records >= limit) || session.ended() ||
               (options.durationMs > 0 && duration.hasExpired());
    };
    // With a 10 s time-out and a 5 s duration the first wait is 5 s. Running out then means the
    // duration is over, which the next test keeps apart from a silent source.
    const int firstWait =
        options.durationMs > 0 ? std::min(options.timeoutMs, options.durationMs) : options.timeoutMs;
    CliSession::Wait w = session.waitUntil([&] { return records > 0 || stopNow(); }, firstWait);
    if (w == CliSession::Wait::TimedOut && !(options.durationMs > 0 && duration.hasExpired())) {
        Console::err(QStringLiteral("no data from the %1 source within %2 s")
                         .arg(session.sourceName(), seconds(options.timeoutMs)));
        return finishedWith(ExitCode::kLink);
    }
    // Once data flows, --timeout is the longest silence: a module that stops sending ends a logging
    // run with exit 3 rather than leaving it waiting for good behind a port that stays open.
    while (w == CliSession::Wait::Done && !stopNow()) {
        const int seen = records;
        // With a duration of 60 s and a time-out of 10 s, a wait that starts at 55 s lasts 5 s, so
        // the run does not go past its duration.
        const int wait = options.durationMs > 0
                             ? int(std::min<qint64>(duration.remainingTime(), options.timeoutMs))
                             : options.timeoutMs;
        w = session.waitUntil([&] { return records > seen || stopNow(); }, wait);
        if (w == CliSession::Wait::TimedOut) {
            // The duration ran out during the wait: a normal end, which leads to kOk below because
            // records have arrived.
            if (options.durationMs > 0 && duration.hasExpired()) break;
            Console::err(QStringLiteral("no data from the %1 source for %2 s")
                             .arg(session.sourceName(), seconds(options.timeoutMs)));
            return finishedWith(ExitCode::kLink);
        }
    }
    if (w == CliSession::Wait::Failed) {
        Console::err(session.failureText());
        return finishedWith(ExitCode::kLink);
    }
    // Interrupting a monitor before its first record is a normal end, but status promises one
    // record and so reports kLink. A duration that passes without a record also ends here.
    if (records == 0 && (w != CliSession::Wait::Interrupted || recordRequired)) {
        Console::err(session.ended() ? QStringLiteral("the capture holds no records")
                     : session.interrupted()
                         ? QStringLiteral("interrupted before a record arrived")
                         : QStringLiteral("no data from the %1 source").arg(session.sourceName()));
        return finishedWith(ExitCode::kLink);
    }
    return finishedWith(ExitCode::kOk);
}

}  // namespace

int runMonitor(CliSession& session, const CliOptions& options) {
    return run(session, options, options.count, false);
}

int runStatus(CliSession& session, const CliOptions& options) { return run(session, options, 1, true); }
