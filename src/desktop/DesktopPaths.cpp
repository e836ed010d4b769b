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
    // A "#" or "?" in the typed name was read as the start of a fragment or a query: they are the name's.
    if (url.scheme().isEmpty() && QDir::isAbsolutePath(url.path())) {
        QString path = url.path(QUrl::FullyDecoded);
        if (url.hasQuery()) path += QLatin1Char('?') + url.query(QUrl::FullyDecoded);
        if (url.hasFragment()) path += QLatin1Char('#') + url.fragment(QUrl::FullyDecoded);
        return QDir::cleanPath(path);
    }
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
