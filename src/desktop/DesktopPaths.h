// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// The folders and file URLs the window's file dialogs start from and hand back, published to the
// documents as `Desk`: the dialogs speak URLs, the model takes local paths.
class DesktopPaths final : public QObject {
    Q_OBJECT
    // Where captures are recorded and replayed from.
    Q_PROPERTY(QString captureFolder READ captureFolder CONSTANT)
public:
    using QObject::QObject;

    [[nodiscard]] static QString captureFolder();

    // The local path of a file URL the dialog chose (or of a bare absolute path); empty for anything
    // that is no local file.
    Q_INVOKABLE static QString localPath(const QUrl& url);
    // The URL of `path` (a folder or a file).
    Q_INVOKABLE static QUrl fileUrl(const QString& path);
    // The folder made where it is missing, so the dialog opens in it rather than somewhere else; its URL.
    Q_INVOKABLE static QUrl preparedFolder(const QString& folder);
    // Where the CSV export suggests to save: today's export name (the one the quick export uses) in the
    // documents folder.
    Q_INVOKABLE static QString exportSuggestion();
};
