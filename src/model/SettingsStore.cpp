// SPDX-License-Identifier: MIT
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "BmsModel.h"
#include "InputFile.h"

namespace SettingsStore {

QString filePath() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    // Where QSettings puts a user-scope store of this organisation and application on these systems.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty()) return {};
    return QStringLiteral("%1/%2/%3.conf")
        .arg(folder, QString::fromLatin1(BmsModel::kSettingsOrganization),
             QString::fromLatin1(BmsModel::kSettingsApplication));
#else
    return {};
#endif
}

QString problem() {
    const QString path = filePath();
    if (path.isEmpty()) return {};
    const InputFile::Kind kind = InputFile::kindOf(path);
    if (InputFile::replaceable(kind)) return {};
    return QCoreApplication::translate("BmsModel", "%1 是%2，不是普通文件")
        .arg(path, InputFile::kindTextZh(kind));
}

std::unique_ptr<QSettings> open() {
    const QString path = filePath();
    if (path.isEmpty()) {
        return std::make_unique<QSettings>(QString::fromLatin1(BmsModel::kSettingsOrganization),
                                           QString::fromLatin1(BmsModel::kSettingsApplication));
    }
    // An empty file name gives a store with no file behind it.
    return std::make_unique<QSettings>(problem().isEmpty() ? path : QString(), QSettings::NativeFormat);
}

}  // namespace SettingsStore
