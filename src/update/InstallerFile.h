// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QSaveFile>
#include <QString>

// The installer as it arrives. It is written under a temporary name beside its final place and moved
// there only by commit(), once its size and digest have been checked, so a cancelled, failed or
// rejected download never leaves a file that looks whole. Destroying it uncommitted discards it.
class InstallerFile {
public:
    explicit InstallerFile(const QString& path) : m_file(path) {}

    // Creates the folder and removes an older installer of the same name, which a failed download
    // must not leave looking like the new one. False with errorString() when either is impossible.
    [[nodiscard]] bool open();
    [[nodiscard]] bool write(const QByteArray& data);
    // Moves the file into place; false with errorString() when the last writes or the rename failed.
    [[nodiscard]] bool commit();

    [[nodiscard]] qint64 size() const { return m_size; }
    [[nodiscard]] QByteArray sha256() const { return m_hash.result(); }
    [[nodiscard]] QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }

private:
    QSaveFile m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_size = 0;
    QString m_error;
};
