// SPDX-License-Identifier: MIT
#include "DesktopPaths.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include "BmsModel.h"
#include "CellCsvExport.h"

QString DesktopPaths::captureFolder() { return BmsModel::captureFolder(); }

QString DesktopPaths::localPath(const QUrl& url) {
    if (url.isLocalFile()) return url.toLocalFile();
    // Qt 6.4's own save dialog hands back the folder and the typed name as a bare path, no scheme.
    if (url.scheme().isEmpty() && QDir::isAbsolutePath(url.path())) return QDir::cleanPath(url.path());
    return {};
}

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
