// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include "OpenDescriptors.h"
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal pair: the model opens the slave path with a real QSerialPort while the test plays
// the module on the master side, reading exactly what the model sent.
class PtyPair {
public:
    PtyPair() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
        m_slavePath = QString::fromLocal8Bit(ptsname(m_master));
        // Raw line discipline on the slave side, so bytes pass untouched in both directions.
        const int slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY);
        if (slave >= 0) {
            termios tio{};
            tcgetattr(slave, &tio);
            cfmakeraw(&tio);
            tcsetattr(slave, TCSANOW, &tio);
            m_keepOpen = slave;  // holding a slave descriptor keeps the master from reading EIO early
        }
    }
    ~PtyPair() {
        if (m_keepOpen >= 0) ::close(m_keepOpen);
        if (m_master >= 0) ::close(m_master);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    [[nodiscard]] bool ok() const { return m_master >= 0 && !m_slavePath.isEmpty(); }
    [[nodiscard]] QString slavePath() const { return m_slavePath; }
    // Whether the slave side is open in this process besides the pair's own descriptor: the model's
    // serial port, for as long as it holds the port open.
    [[nodiscard]] bool portInUse() const { return ok() && openDescriptorsOn(m_slavePath, m_keepOpen) > 0; }

    bool write(const QByteArray& bytes) {
        qsizetype done = 0;
        QElapsedTimer t;
        t.start();
        while (done < bytes.size() && t.elapsed() < 5000) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) done += n;
        }
        return done == bytes.size();
    }

    // Whatever the model has written so far (non-blocking).
    QByteArray readAvailable() {
        QByteArray out;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n <= 0) break;
            out.append(chunk, n);
        }
        return out;
    }

private:
    int m_master = -1;
    int m_keepOpen = -1;
    QString m_slavePath;
};
