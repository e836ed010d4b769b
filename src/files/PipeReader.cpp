// SPDX-License-Identifier: MIT
#include "PipeReader.h"

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

void PipeReader::start(std::unique_ptr<QFile> file, qint64 maxBytes) {
    stop();
    m_file = std::move(file);
    m_max = maxBytes;
    m_bytes.clear();
    m_notifier = std::make_unique<QSocketNotifier>(m_file->handle(), QSocketNotifier::Read);
    // Nothing is read before the pipe says so: a named pipe whose writer has not come yet reads as
    // ended, while the notifier waits for it (and fires at once for what a writer already left there).
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PipeReader::drain);
}

void PipeReader::stop() {
    m_notifier.reset();
    m_file.reset();
}

void PipeReader::drain() {
    if (!m_file) return;
    End end = End::Whole;
#ifdef Q_OS_UNIX
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(m_file->handle(), buffer, sizeof buffer);
        if (n > 0) {
            m_bytes.append(buffer, qsizetype(n));
            if (m_bytes.size() > m_max) {
                end = End::TooLong;
                break;
            }
            continue;
        }
        if (n == 0) break;  // the writer closed its end
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // more later
        end = End::Failed;
        break;
    }
#else
    m_bytes = m_file->readAll();
#endif
    stop();
    if (end == End::TooLong) m_bytes.clear();
    emit finished(end);
}
