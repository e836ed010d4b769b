// SPDX-License-Identifier: MIT
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "ModelTestSupport.h"

// copyText with a GUI application (offscreen platform): the text reaches the clipboard.
class TstClipboard : public QObject {
    Q_OBJECT

private slots:
    // Checked before anything else, because clearStore() below deletes stored settings. A failure
    // here keeps the tests from running.
    void initTestCase() { QVERIFY(ModelTest::storeIsInScratchHome()); }

    void copyTextReachesTheClipboard() {
        ModelTest::clearStore();
        ManualClock clock(ModelTest::startMs());
        BmsModel model(&clock, ModelTest::steadyUniform());
        QGuiApplication::clipboard()->clear();
        model.device()->copyText(QStringLiteral("LOCAL-1A2B3C4D-5E6F 主电池组"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("LOCAL-1A2B3C4D-5E6F 主电池组"));
    }
};

// The clipboard needs a GUI application object, which the guiless main would not create.
QTEST_MAIN(TstClipboard)
#include "tst_clipboard.moc"
