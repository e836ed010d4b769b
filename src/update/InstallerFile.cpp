// SPDX-License-Identifier: MIT
#include "InstallerFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool InstallerFile::open() {
    const QFileInfo target(m_file.fileName());
    if (!QDir().mkpath(target.absolutePath())) {
        m_error = QStringLiteral("%1: cannot create the folder").arg(target.absolutePath());
        return false;
    }
    if (target.exists() || target.isSymLink()) {
        QFile old(target.absoluteFilePath());
        if (!old.remove()) {
            m_error = old.errorString();
            return false;
        }
    }
    // A folder that forbids a temporary name beside the target must fail here, not fall back to
    // writing the target itself.
    m_file.setDirectWriteFallback(false);
    return m_file.open(QIODevice::WriteOnly);
}

bool InstallerFile::write(const QByteArray& data) {
    if (data.isEmpty()) return true;
    if (m_file.write(data) != data.size()) return false;
    m_hash.addData(data);
    m_size += data.size();
    return true;
}

bool InstallerFile::commit() { return m_file.commit(); }
