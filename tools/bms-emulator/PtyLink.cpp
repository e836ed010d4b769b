// SPDX-License-Identifier: MIT
#include "PtyLink.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(strerror(errno)));
}

// Raw 115200 8N1 on the slave. The settings live in the pair as long as the master is open, so whoever
// opens the slave later (a monitor, or `cat` for a look) starts from them.
bool configureSlave(const QByteArray& path, QString* error) {
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errnoText("open slave");
        return false;
    }
    termios tio{};
    bool ok = ::tcgetattr(fd, &tio) == 0;
    if (ok) {
        ::cfmakeraw(&tio);
        tio.c_cflag &= ~tcflag_t(CSTOPB | PARENB | CRTSCTS | CSIZE);
        tio.c_cflag |= CS8 | CREAD | CLOCAL;
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ok = ::tcsetattr(fd, TCSANOW, &tio) == 0;
    }
    if (!ok) *error = errnoText("configure slave");
    ::close(fd);
    return ok;
}

}  // namespace

PtyLink::PtyLink(QObject* parent) : QObject(parent) {
    // A peer shows up only through the master losing its hang-up state; 50 ms is quick enough for a
    // person and for tests, and costs nothing measurable.
    m_peerWatch.setInterval(50);
    connect(&m_peerWatch, &QTimer::timeout, this, &PtyLink::checkPeer);
}

PtyLink::~PtyLink() { close(); }

bool PtyLink::open(QString* error) {
    close();
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0) {
        *error = errnoText("posix_openpt");
        return false;
    }
    char name[128] = {};
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        *error = errnoText("grantpt/unlockpt/ptsname");
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (!configureSlave(QByteArray(name), error)) {
        ::close(fd);
        return false;
    }
    m_master = fd;
    m_slavePath = QString::fromLocal8Bit(name);

    m_reader = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    m_reader->setEnabled(false);
    connect(m_reader, &QSocketNotifier::activated, this, &PtyLink::readMaster);
    m_peer = false;
    checkPeer();
    if (!m_peer) m_peerWatch.start();

    if (!m_linkPath.isEmpty() && !pointSymlink(error)) return false;
    return true;
}

void PtyLink::close() {
    m_peerWatch.stop();
    if (m_reader) {
        m_reader->setEnabled(false);
        delete m_reader;
        m_reader = nullptr;
    }
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    setPeer(false);
}

qsizetype PtyLink::write(QByteArrayView bytes) {
    if (m_master < 0 || !m_peer || bytes.isEmpty()) return 0;
    const ssize_t n = ::write(m_master, bytes.data(), size_t(bytes.size()));
    // EAGAIN: the peer is not reading and the pty buffer is full; EIO: the peer just left (the reader
    // notices). Either way nothing was taken.
    return n > 0 ? qsizetype(n) : 0;
}

void PtyLink::checkPeer() {
    if (m_master < 0) return;
    pollfd pfd{m_master, POLLIN, 0};
    if (::poll(&pfd, 1, 0) < 0) return;
    if (pfd.revents & POLLHUP) return;  // nobody has the slave open
    m_peerWatch.stop();
    m_reader->setEnabled(true);
    setPeer(true);
}

void PtyLink::readMaster() {
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0) {
            emit received(QByteArray(chunk, int(n)));
            if (m_master < 0) return;  // a handler hung up
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // EIO (or end of file): the last opener of the slave closed it. Stop reading, or the notifier
        // would fire on the hang-up state without end, and watch for the next opener instead.
        m_reader->setEnabled(false);
        setPeer(false);
        m_peerWatch.start();
        return;
    }
}

void PtyLink::setPeer(bool present) {
    if (m_peer == present) return;
    m_peer = present;
    emit peerChanged(present);
}

bool PtyLink::setSymlink(const QString& path, QString* error) {
    removeSymlink();
    m_linkPath = path;
    return m_master < 0 || pointSymlink(error);
}

bool PtyLink::pointSymlink(QString* error) {
    const QFileInfo existing(m_linkPath);
    if (existing.exists() && !existing.isSymLink()) {
        *error = QStringLiteral("%1 exists and is not a symlink; not replacing it").arg(m_linkPath);
        return false;
    }
    // Make the new link beside the old one and rename it over, so the name never disappears.
    const QByteArray target = m_slavePath.toLocal8Bit();
    const QByteArray link = QFile::encodeName(m_linkPath);
    const QByteArray temp = link + ".new-" + QByteArray::number(::getpid());
    ::unlink(temp.constData());
    if (::symlink(target.constData(), temp.constData()) != 0 ||
        ::rename(temp.constData(), link.constData()) != 0) {
        *error = errnoText("symlink");
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

void PtyLink::removeSymlink() {
    if (m_linkPath.isEmpty()) return;
    const QFileInfo info(m_linkPath);
    if (info.isSymLink() && info.symLinkTarget() == m_slavePath) QFile::remove(m_linkPath);
}
