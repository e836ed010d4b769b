// SPDX-License-Identifier: MIT
#include "InstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString InstanceLock::defaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QString::fromLatin1(kFileName));
}

InstanceLock::InstanceLock(const QString& path) : m_path(path), m_lock(path) {
    // Held for the whole run: only a holder that no longer exists makes it stale, never its age.
    m_lock.setStaleLockTime(0);
}

InstanceLock::Result InstanceLock::acquire() {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (m_lock.tryLock(0)) return Result::Acquired;
    return m_lock.error() == QLockFile::LockFailedError ? Result::HeldByAnother : Result::Unavailable;
}

qint64 InstanceLock::holderPid() const {
    qint64 pid = 0;
    QString host;
    QString app;
    return m_lock.getLockInfo(&pid, &host, &app) ? pid : 0;
}
