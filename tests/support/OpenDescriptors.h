// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// How many descriptors this process holds open on the file at `path` (a symbolic link is followed), as
// the system itself sees them in /proc/self/fd, leaving out `except`. A serial port the program opened
// shows here for as long as it is open, whatever the program's objects say about it: the port the
// module's side sees in use.
inline int openDescriptorsOn(const QString& path, int except = -1) {
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) return 0;
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const int fd = name.toInt(&isNumber);
        if (!isNumber || fd == except) continue;
        if (QFileInfo(fds.filePath(name)).symLinkTarget() == target) ++count;
    }
    return count;
}
