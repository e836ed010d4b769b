// SPDX-License-Identifier: MIT
#include "DesktopPaths.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include "BmsModel.h"
#include "CellCsvExport.h"

QString DesktopPaths::captureFolder() { return BmsModel::captureFolder(); }

QString DesktopPaths::localPath(const QUrl& url) { return url.isLocalFile() ? url.toLocalFile() : QString(); }

QUrl DesktopPaths::fileUrl(const QString& path) { return QUrl::fromLocalFile(path); }

QUrl DesktopPaths::preparedFolder(const QString& folder) {
    QDir().mkpath(folder);
    return QUrl::fromLocalFile(folder);
}

QString DesktopPaths::exportSuggestion() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    return folder + QLatin1Char('/') + CellCsvExport::fileName(QDateTime::currentMSecsSinceEpoch());
}
