// SPDX-License-Identifier: MIT
// When the window hears of new live values: at once for a lone record, once per window for a burst,
// the last record of a burst always, every record when pacing is off. The window's timer is fired
// instead of waited for.
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "BmsModel.h"
#include "LivePacer.h"
#include "ModelTestSupport.h"

namespace {

void fire(QTimer* timer) {
    QVERIFY(timer->isActive());
    timer->stop();
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

}  // namespace

class TstLivePacer : public QObject {
    Q_OBJECT

    int notified = 0;
    std::unique_ptr<LivePacer> pacer;

private slots:
    void init() {
        notified = 0;
        pacer = std::make_unique<LivePacer>([this] { ++notified; });
    }

    void withoutAWindowEveryChangeIsPassedOn() {
        QCOMPARE(pacer->windowMs(), 0);
        for (int i = 0; i < 134; ++i) pacer->request();
        QCOMPARE(notified, 134);
        QVERIFY(!pacer->windowTimer()->isActive());
        QVERIFY(!pacer->pending());
    }

    void aLoneChangeIsPassedOnAtOnce() {
        pacer->setWindowMs(LivePacer::kWindowMs);
        pacer->request();
        QCOMPARE(notified, 1);
        QVERIFY(!pacer->pending());
        QVERIFY(pacer->windowTimer()->isActive());
        QVERIFY(pacer->windowTimer()->isSingleShot());
        QCOMPARE(pacer->windowTimer()->interval(), LivePacer::kWindowMs);
        QVERIFY(LivePacer::kWindowMs >= 16 && LivePacer::kWindowMs <= 100);
        // The window closes with nothing new: no notification and no further window.
        fire(pacer->windowTimer());
        QCOMPARE(notified, 1);
        QVERIFY(!pacer->windowTimer()->isActive());
        pacer->request();
        QCOMPARE(notified, 2);
    }

    void aBurstIsPassedOnOncePerWindowEndingWithItsLast() {
        pacer->setWindowMs(LivePacer::kWindowMs);
        for (int i = 0; i < 134; ++i) pacer->request();
        QCOMPARE(notified, 1);
        QVERIFY(pacer->pending());
        // The window's end passes on what came in it and opens the next window.
        fire(pacer->windowTimer());
        QCOMPARE(notified, 2);
        QVERIFY(!pacer->pending());
        QVERIFY(pacer->windowTimer()->isActive());
        for (int i = 0; i < 13; ++i) pacer->request();
        QCOMPARE(notified, 2);
        fire(pacer->windowTimer());
        QCOMPARE(notified, 3);
        fire(pacer->windowTimer());
        QCOMPARE(notified, 3);
        QVERIFY(!pacer->windowTimer()->isActive());
    }

    void flushPassesOnWhatWaitsAndKeepsTheWindow() {
        pacer->setWindowMs(LivePacer::kWindowMs);
        pacer->flush();
        QCOMPARE(notified, 0);
        pacer->request();
        pacer->request();
        pacer->flush();
        QCOMPARE(notified, 2);
        QVERIFY(!pacer->pending());
        // Still inside the window: the next change waits for its end, which then has nothing more.
        QVERIFY(pacer->windowTimer()->isActive());
        pacer->request();
        QCOMPARE(notified, 2);
        fire(pacer->windowTimer());
        QCOMPARE(notified, 3);
    }

    void switchingPacingOffPassesOnWhatWaits() {
        pacer->setWindowMs(LivePacer::kWindowMs);
        pacer->request();
        pacer->request();
        QCOMPARE(notified, 1);
        pacer->setWindowMs(0);
        QCOMPARE(notified, 2);
        QVERIFY(!pacer->windowTimer()->isActive());
        pacer->request();
        QCOMPARE(notified, 3);
    }

    void aWindowStoppedFromOutsideHoldsNothingBack() {
        // What a test or benchmark does when it stops every timer of the model.
        pacer->setWindowMs(LivePacer::kWindowMs);
        pacer->request();
        pacer->request();
        pacer->windowTimer()->stop();
        pacer->request();
        QCOMPARE(notified, 2);
        QVERIFY(!pacer->pending());
    }

    // The model with pacing on: every record is applied (trends, values) while the window hears of them
    // once per window, and of the last one in the end.
    void theModelAppliesEveryRecordWhileNotifyingOncePerWindow() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        ManualClock clock(ModelTest::startMs());
        BmsModel model(&clock, ModelTest::steadyUniform());
        for (QTimer* timer : model.findChildren<QTimer*>()) timer->stop();
        model.pack()->livePacer().setWindowMs(LivePacer::kWindowMs);
        QSignalSpy live(model.pack(), &LivePack::liveChanged);
        for (int i = 0; i < 20; ++i) {
            BmsFrame::Live lv = ModelTest::quietRecord();
            lv.soc = 30 + i;
            lv.voltage = 50 + i;
            model.session()->applyLive(lv);
        }
        QCOMPARE(live.count(), 1);
        QCOMPARE(model.pack()->soc(), 49.0);
        // Each record reached the trend, none was skipped.
        const QList<double> trend = model.pack()->histV();
        QVERIFY(trend.size() >= 20);
        for (int i = 0; i < 20; ++i) QCOMPARE(trend[trend.size() - 20 + i], 50.0 + i);
        fire(model.pack()->livePacer().windowTimer());
        QCOMPARE(live.count(), 2);
        // Off again (no window): one notification per record, as the model's own users expect.
        model.pack()->livePacer().setWindowMs(0);
        model.session()->applyLive(ModelTest::quietRecord());
        model.session()->applyLive(ModelTest::quietRecord());
        QCOMPARE(live.count(), 4);
    }
};

QTEST_GUILESS_MAIN(TstLivePacer)
#include "tst_livepacer.moc"
