// SPDX-License-Identifier: MIT
// What the file dialogs hand back, as the local paths the model takes.
#include <QTest>
#include <QUrl>

#include "DesktopPaths.h"

class TstDesktopPaths : public QObject {
    Q_OBJECT

private slots:
    void localPath_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("path");
        QTest::newRow("file URL") << QUrl(QStringLiteral("file:///home/a/pack%20b.json"))
                                  << "/home/a/pack b.json";
        QTest::newRow("Chinese name")
            << QUrl::fromLocalFile(QStringLiteral("/home/a/电芯.csv")) << "/home/a/电芯.csv";
        // What Qt 6.4's Qt Quick save dialog reports for a typed name.
        QTest::newRow("bare absolute path") << QUrl(QStringLiteral("/tmp/x/cells.csv")) << "/tmp/x/cells.csv";
        QTest::newRow("bare path, # and ? in the name")
            << QUrl(QStringLiteral("/tmp/x/pack #2?.json")) << "/tmp/x/pack #2?.json";
        QTest::newRow("bare path, a space and Chinese")
            << QUrl(QStringLiteral("/tmp/x/电芯 1.csv")) << "/tmp/x/电芯 1.csv";
        QTest::newRow("bare relative path") << QUrl(QStringLiteral("cells.csv")) << "";
        QTest::newRow("a name with only the suffix") << QUrl(QStringLiteral(".csv")) << "";
        QTest::newRow("remote") << QUrl(QStringLiteral("https://example.org/a.csv")) << "";
        QTest::newRow("empty") << QUrl() << "";
    }
    void localPath() {
        QFETCH(QUrl, url);
        QFETCH(QString, path);
        QCOMPARE(DesktopPaths::localPath(url), path);
    }

    void exportSuggestionIsTodaysExportName() {
        const QString suggestion = DesktopPaths::exportSuggestion();
        QVERIFY2(suggestion.contains(QStringLiteral("/KestrelonBMS_cells_") +
                                     QDate::currentDate().toString(QStringLiteral("yyyyMMdd_"))),
                 qPrintable(suggestion));
        QVERIFY(suggestion.endsWith(QStringLiteral(".csv")));
    }
};

QTEST_GUILESS_MAIN(TstDesktopPaths)
#include "tst_desktoppaths.moc"
