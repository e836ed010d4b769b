// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "ModelTestSupport.h"
#include "ScriptedLink.h"

namespace {

QList<ArchivedSample> storedSamples() {
    return SampleArchive::fromJson(ModelTest::storedValue("samples/json").toByteArray());
}

}  // namespace

// Archived samples only reach the store along with some other change's save; a normal exit saves once
// more so they are not lost. Runs the application's event loop, so it has a process of its own.
class TstModelExit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(ModelTest::storeIsInScratchHome()); }

    void init() { ModelTest::clearStore(); }

    void saveAllWritesTheArchive() {
        ManualClock clock(ModelTest::startMs());
        BmsModel model(&clock, ModelTest::steadyUniform());
        QPointer<ScriptedLink> link;
        upOnScriptedSerial(model, link);  // only a module's samples are archived
        for (int i = 0; i < 16; ++i) model.session()->applyLive(ModelTest::quietRecord());
        QCOMPARE(model.records()->archived(), 2);
        QCOMPARE(storedSamples().size(), 0);
        model.saveAll();
        QCOMPARE(storedSamples().size(), 2);
    }

    void normalExitSavesTheArchive() {
        ManualClock clock(ModelTest::startMs());
        BmsModel model(&clock, ModelTest::steadyUniform());
        QPointer<ScriptedLink> link;
        upOnScriptedSerial(model, link);
        for (int i = 0; i < 31; ++i) {
            BmsFrame::Live lv = ModelTest::quietRecord();
            lv.voltage = 50 + i;
            model.session()->applyLive(lv);
        }
        QCOMPARE(model.records()->archived(), 3);
        QCOMPARE(storedSamples().size(), 0);  // nothing else changed, so nothing was saved yet

        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCOMPARE(QCoreApplication::exec(), 0);

        const QList<ArchivedSample> stored = storedSamples();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[0].v, 50.0);
        QCOMPARE(stored[1].v, 65.0);
        QCOMPARE(stored[2].v, 80.0);

        // A second start finds them.
        BmsModel next(&clock, ModelTest::steadyUniform());
        QCOMPARE(next.records()->archived(), 3);
    }
};

QTEST_GUILESS_MAIN(TstModelExit)
#include "tst_modelexit.moc"
