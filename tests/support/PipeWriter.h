// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// The writing end of a named pipe, from its own thread, as a process writing into `mkfifo` or `<(...)`
// would be: it opens the pipe after `delayMs` (opening waits for a reader), writes `bytes`, and closes
// it, or with `keepOpen` holds it open, unfinished, until the writer is destroyed.
class PipeWriter {
public:
    PipeWriter(const QString& path, QByteArray bytes, int delayMs = 0, bool keepOpen = false)
        : m_ignorePipeSignal(::signal(SIGPIPE, SIG_IGN)),
          m_thread([this, path, bytes = std::move(bytes), delayMs, keepOpen] {
              if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
              m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
              if (m_fd < 0) return;
              for (qsizetype at = 0; at < bytes.size();) {
                  const ssize_t n = ::write(m_fd, bytes.constData() + at, size_t(bytes.size() - at));
                  if (n <= 0) break;
                  at += n;
              }
              if (!keepOpen) {
                  ::close(m_fd);
                  m_fd = -1;
              }
          }) {}
    ~PipeWriter() {
        m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
    }
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

private:
    // A reader that stops early (a refused, over-long input) leaves the writer a failed write, as a
    // real writer would get its SIGPIPE, instead of ending the whole test.
    [[maybe_unused]] sighandler_t m_ignorePipeSignal;
    int m_fd = -1;
    std::thread m_thread;  // last: it starts once the members it uses exist
};
