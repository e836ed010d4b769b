// SPDX-License-Identifier: MIT
#pragma once

#include <QLockFile>
#include <QString>

// One running monitor per user. Two copies would share the record file and the settings store with no
// coordination, and each would overwrite what the other wrote; the second one must leave both alone.
// The lock lives in the per-user data folder beside the record file. A lock left behind by a process
// that no longer runs (a crash, a kill) is taken over.
class InstanceLock final {
public:
    enum class Result {
        Acquired,       // this copy is the only one
        HeldByAnother,  // another copy runs: leave the files alone
        Unavailable,    // the lock could not be made (no writable data folder): nothing to protect
    };

    static constexpr char kFileName[] = "kestrelon-bms.lock";

    // The lock's path in the per-user data folder of the application identity already set.
    [[nodiscard]] static QString defaultPath();

    explicit InstanceLock(const QString& path);

    [[nodiscard]] Result acquire();
    // The process that holds the lock, when another one does; 0 when unknown.
    [[nodiscard]] qint64 holderPid() const;

private:
    QString m_path;
    QLockFile m_lock;
};
