// SPDX-License-Identifier: MIT
// The paths the documentation gives for the program's files are the ones the program uses: every
// `~/…` path under the program's own folders in README.md and docs/*.md, and every "`sub/…` in the
// per-application data folder", is checked against the folder functions of the program, with the
// application identity the window sets at start.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>

#include "AppShell.h"
#include "BmsModel.h"
#include "CellRecordRing.h"
#include "InstanceLock.h"
#include "SettingsStore.h"

namespace {

struct Mention {
    QString document;
    QString text;  // as written
};

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList documents() {
    const QDir root(QStringLiteral(KBMS_SOURCE_DIR));
    QStringList paths{root.filePath(QStringLiteral("README.md"))};
    for (const QString& name : QDir(root.filePath(QStringLiteral("docs"))).entryList({"*.md"}, QDir::Files))
        paths << root.filePath(QStringLiteral("docs/") + name);
    return paths;
}

// `~/…` in backticks, placeholders (`<name>`) and all.
QList<Mention> homePaths() {
    static const QRegularExpression quoted(QStringLiteral("`(~/[^`\\s]+)`"));
    QList<Mention> out;
    for (const QString& doc : documents()) {
        for (auto it = quoted.globalMatch(readText(doc)); it.hasNext();)
            out.append({doc, it.next().captured(1)});
    }
    return out;
}

// "`captures/…` in the per-application data folder" and the like: the folder is the first part.
QList<Mention> dataFolderMentions() {
    static const QRegularExpression relative(
        QStringLiteral("`([a-z]+)/[^`]*`[^`.]{0,40}per-application data folder"));
    QList<Mention> out;
    for (const QString& doc : documents()) {
        const QString text = readText(doc).simplified();
        for (auto it = relative.globalMatch(text); it.hasNext();) out.append({doc, it.next().captured(1)});
    }
    return out;
}

}  // namespace

class TstDocPaths : public QObject {
    Q_OBJECT

    QString m_data;
    QStringList m_files;    // the program's own files and folders
    QStringList m_folders;  // folders whose files the documents may name

    // Where `~/…` is on this system: the XDG folders stand for ~/.local/share and ~/.config.
    static QString resolved(const QString& home) {
        const QString rest = home.mid(2);
        const auto under = [&](const QString& prefix, QStandardPaths::StandardLocation location) {
            return QStandardPaths::writableLocation(location) + rest.mid(prefix.size());
        };
        if (rest.startsWith(QLatin1String(".local/share/")))
            return under(QStringLiteral(".local/share"), QStandardPaths::GenericDataLocation);
        if (rest.startsWith(QLatin1String(".config/")))
            return under(QStringLiteral(".config"), QStandardPaths::GenericConfigLocation);
        return QDir::homePath() + QLatin1Char('/') + rest;
    }

    // A path in the program's own folders (the organisation's), as opposed to a user's file in an example.
    static bool isTheProgramsPath(const QString& home) {
        static const QRegularExpression own(QStringLiteral("^~/\\.(local/share|config)/[^/]*estrelon"),
                                            QRegularExpression::CaseInsensitiveOption);
        return own.match(home).hasMatch();
    }

private slots:
    void initTestCase() {
        AppShell::setIdentity(*qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        m_data = QFileInfo(BmsModel::captureFolder()).path();
        m_folders = {BmsModel::captureFolder(), BmsModel::paramProfileFolder()};
        m_files = m_folders + QStringList{m_data, m_data + QLatin1Char('/') + CellRecordRing::fileName(),
                                          InstanceLock::defaultPath(), SettingsStore::filePath()};
        QVERIFY(!SettingsStore::filePath().isEmpty());
    }

    void homePathsAreTheProgramsOwn() {
        QStringList wrong;
        int checked = 0;
        for (const Mention& m : homePaths()) {
            if (!isTheProgramsPath(m.text)) continue;
            ++checked;
            QString path = resolved(m.text);
            // A placeholder names some file in a folder: the folder is what is checked.
            const qsizetype placeholder = path.indexOf(QLatin1Char('<'));
            if (placeholder >= 0) path = QFileInfo(path.left(placeholder)).path();
            path = QDir::cleanPath(path);
            const bool inFolder = std::any_of(m_folders.cbegin(), m_folders.cend(), [&](const QString& f) {
                return path.startsWith(f + QLatin1Char('/'));
            });
            if (!m_files.contains(path) && !inFolder)
                wrong << QStringLiteral("%1: %2 (%3)").arg(QFileInfo(m.document).fileName(), m.text, path);
        }
        QVERIFY2(checked >= 4, "the documents name fewer of the program's paths than they do");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    void dataFolderMentionsAreTheProgramsFolders() {
        QStringList wrong;
        const QList<Mention> mentions = dataFolderMentions();
        QVERIFY(mentions.size() >= 2);
        for (const Mention& m : mentions) {
            if (!m_folders.contains(m_data + QLatin1Char('/') + m.text))
                wrong << QStringLiteral("%1: %2/").arg(QFileInfo(m.document).fileName(), m.text);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TstDocPaths)
#include "tst_docpaths.moc"
