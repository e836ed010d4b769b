// SPDX-License-Identifier: MIT
#include "InputFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace InputFile {

namespace {

#ifdef Q_OS_UNIX
// Both the stat() of a path and the fstat() of an open descriptor go through this mapping, so
// openForReading() can compare the two answers directly.
Kind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::Regular;
    if (S_ISFIFO(mode)) return Kind::Pipe;
    if (S_ISDIR(mode)) return Kind::Directory;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return Kind::Device;
    if (S_ISSOCK(mode)) return Kind::Socket;
    return Kind::Other;
}
#endif

// Lists what is let in, so a device, folder, socket or unknown kind is refused whichever `accept`
// is passed.
bool accepted(Accept accept, Kind kind) {
    return kind == Kind::Regular || (accept == Accept::RegularOrPipe && kind == Kind::Pipe);
}

}  // namespace

Kind kindOf(const QString& path) {
    if (path.isEmpty()) return Kind::Missing;
#ifdef Q_OS_UNIX
    struct stat st = {};
    // Any failure of stat() counts as Missing, not just an absent name: a dangling link gives the
    // same answer.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return Kind::Missing;
    return kindOfMode(st.st_mode);
#else
    const QFileInfo info(path);
    if (!info.exists()) return Kind::Missing;
    if (info.isDir()) return Kind::Directory;
    // Without Unix file modes, pipes, devices and sockets are not told apart here; whatever is
    // neither folder nor file becomes Other.
    return info.isFile() ? Kind::Regular : Kind::Other;
#endif
}

bool replaceable(Kind kind) { return kind == Kind::Missing || kind == Kind::Regular; }

QString kindText(Kind kind) {
    switch (kind) {
        case Kind::Missing:
            return QStringLiteral("missing");
        case Kind::Regular:
            return QStringLiteral("a regular file");
        case Kind::Pipe:
            return QStringLiteral("a pipe");
        case Kind::Directory:
            return QStringLiteral("a folder");
        case Kind::Device:
            return QStringLiteral("a device");
        case Kind::Socket:
            return QStringLiteral("a socket");
        case Kind::Other:
            // With no default label the compiler can warn when a new Kind has no text; Other takes
            // the return below.
            break;
    }
    return QStringLiteral("a special file");
}

QString kindTextZh(Kind kind) {
    switch (kind) {
        case Kind::Missing:
            return QCoreApplication::translate("InputFile", "不存在");
        case Kind::Regular:
            return QCoreApplication::translate("InputFile", "普通文件");
        case Kind::Pipe:
            return QCoreApplication::translate("InputFile", "管道");
        case Kind::Directory:
            return QCoreApplication::translate("InputFile", "文件夹");
        case Kind::Device:
            return QCoreApplication::translate("InputFile", "设备文件");
        case Kind::Socket:
            return QCoreApplication::translate("InputFile", "套接字");
        case Kind::Other:
            break;
    }
    return QCoreApplication::translate("InputFile", "特殊文件");
}

// Callers tell failures apart by `systemError`: it is filled when a system call or the QFile open
// failed, and stays empty when the path was refused for its kind, which `kind` then names.
Opened openForReading(QFile& file, const QString& path, Accept accept) {
    Opened result;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0) {
        // An empty path skips stat(), so errno would be left over from some earlier call; ENOENT
        // is given instead.
        result.systemError = qt_error_string(path.isEmpty() ? ENOENT : errno);
        return result;
    }
    result.kind = kindOfMode(st.st_mode);
    if (!accepted(accept, result.kind)) return result;
    // Without O_NONBLOCK a FIFO with no writer holds open() for good. What was opened is checked again:
    // the path may have been swapped for something else since the stat.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.systemError = qt_error_string(errno);
        return result;
    }
    // A failed fstat() yields Other, which can never equal the Regular or Pipe accepted above, so
    // it ends in the mismatch branch. Only kinds are compared: one regular file swapped for
    // another passes.
    const Kind opened = ::fstat(fd, &st) == 0 ? kindOfMode(st.st_mode) : Kind::Other;
    if (opened != result.kind) {
        ::close(fd);
        result.kind = opened;
        return result;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        result.systemError = file.errorString();
        ::close(fd);
        return result;
    }
#else
    result.kind = kindOf(path);
    // Missing goes on to open(), whose failure supplies the system's text.
    if (result.kind != Kind::Missing && !accepted(accept, result.kind)) return result;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.systemError = file.errorString();
        return result;
    }
#endif
    result.ok = true;
    return result;
}

// Only Read::Whole means `out` is complete; after the other results it may hold part of the data.
Read readWhole(QFile& file, qint64 maxBytes, int waitMs, QByteArray* out) {
    out->clear();
#ifdef Q_OS_UNIX
    struct stat st = {};
    const bool pipe = ::fstat(file.handle(), &st) == 0 && S_ISFIFO(st.st_mode);
#else
    const bool pipe = false;
#endif
    if (!pipe) {
        *out = file.read(maxBytes + 1);
        // The one byte asked for beyond the limit shows an overlong file without reading it all:
        // with maxBytes 10, a 10-byte file is Whole, while a 5000-byte one stops at 11 and is
        // TooLong.
        if (out->size() > maxBytes) return Read::TooLong;
        return file.error() == QFileDevice::NoError ? Read::Whole : Read::Failed;
    }
#ifdef Q_OS_UNIX
    // The descriptor stays non-blocking and poll() waits, with the deadline, so a writer that never
    // finishes cannot hold the program. poll() comes first: a named pipe whose writer has not opened
    // it yet reads as ended, but poll() waits for that writer.
    const QDeadlineTimer deadline(waitMs);
    char buffer[16384];
    for (;;) {
        struct pollfd p = {file.handle(), POLLIN, 0};
        // The remaining time is taken anew each round, so `waitMs` covers the whole read: of 1000
        // ms, data arriving after 400 leaves 600.
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno != EINTR) return Read::Failed;
        if (ready == 0) return Read::TimedOut;
        if (ready < 0) continue;
        // `revents` needs no look: a hang-up wakes poll() as well, and read() then returns 0.
        // Reading on until EAGAIN empties the pipe before the next wait.
        for (;;) {
            const ssize_t n = ::read(file.handle(), buffer, sizeof buffer);
            if (n > 0) {
                out->append(buffer, qsizetype(n));
                // Checked after each chunk, so `out` exceeds the limit by at most one buffer,
                // 16384 bytes.
                if (out->size() > maxBytes) return Read::TooLong;
                continue;
            }
            if (n == 0) return Read::Whole;  // every writer has closed it
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;  // more later
            return Read::Failed;
        }
    }
#else
    Q_UNUSED(waitMs)
    return Read::Failed;
#endif
}

}  // namespace InputFile
