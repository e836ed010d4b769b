// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <utility>

// Reads a pipe to its end in the background of the event loop, so a writer that is slow or never
// finishes holds nothing: time-outs, signals and the window go on meanwhile. At most `maxBytes` are
// kept; more ends the read as too long. A named pipe no writer has opened yet is waited for.
class PipeReader final : public QObject {
    Q_OBJECT

public:
    enum class End { Whole, TooLong, Failed };
    Q_ENUM(End)

    explicit PipeReader(QObject* parent = nullptr) : QObject(parent) {}

    // Takes over `file`, a pipe opened by InputFile::openForReading, and starts reading it.
    void start(std::unique_ptr<QFile> file, qint64 maxBytes);
    // Stops reading and closes the pipe; no finished() follows.
    void stop();

    [[nodiscard]] bool running() const { return m_file != nullptr; }
    [[nodiscard]] const QByteArray& bytes() const { return m_bytes; }
    [[nodiscard]] QByteArray takeBytes() { return std::exchange(m_bytes, {}); }

signals:
    void finished(PipeReader::End end);

private:
    void drain();

    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_bytes;
    qint64 m_max = 0;
};
