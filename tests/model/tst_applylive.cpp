// SPDX-License-Identifier: MIT
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

#include "ModelTestSupport.h"
#include "ScriptedLink.h"

using BmsFrame::Live;
using ModelTest::quietRecord;

class TstApplyLive : public QObject {
    Q_OBJECT

private:
    // The model is given a bare pointer to this clock, so the clock has to outlive it. Members are
    // destroyed in reverse order, and cleanup drops the model earlier still.
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<BmsModel> m_model;
    // The link factory captures this pointer by reference and fills it when the model asks for a
    // link. It becomes null by itself once the link is deleted.
    QPointer<ScriptedLink> m_link;

    BmsModel& model() { return *m_model; }
    // Archive and stored alarms keep only a real module's samples: the records below come from one.
    void onAModule() { upOnScriptedSerial(model(), m_link); }

    // Reads the settings store, not the model's memory, so a test can tell what has been saved
    // from what is merely held.
    QString storedSamples() {
        return QString::fromUtf8(ModelTest::storedValue("samples/json").toByteArray());
    }

private slots:
    // A failure here makes Qt Test skip the test functions, so the clearing in init never touches
    // a store outside the scratch home.
    void initTestCase() { QVERIFY(ModelTest::storeIsInScratchHome()); }

    void init() {
        // Clearing comes before the model is built, so that nothing saved by an earlier test is
        // there when the new one starts.
        ModelTest::clearStore();
        m_clock = std::make_unique<ManualClock>(ModelTest::startMs());
        m_model = std::make_unique<BmsModel>(m_clock.get(), ModelTest::steadyUniform());
    }

    // The model has to go before the next init replaces the clock it points to.
    void cleanup() { m_model.reset(); }

    // ---- Warm-up ---------------------------------------------------------------------------------------

    void warmUpFillsTrendsButNotArchiveOrAlarms() {
        QCOMPARE(model().pack()->histV().size(), ModuleSession::kWarmUpTicks);
        QCOMPARE(model().pack()->histA().size(), ModuleSession::kWarmUpTicks);
        QCOMPARE(model().pack()->histT().size(), ModuleSession::kWarmUpTicks);
        QCOMPARE(model().pack()->histP().size(), ModuleSession::kWarmUpTicks);
        QCOMPARE(model().pack()->historyVersion(), 4 * ModuleSession::kWarmUpTicks);
        QCOMPARE(model().records()->archived(), 0);
        QCOMPARE(model().alarmCenter()->alarmCount(), 3);  // the demonstration entries only
        QCOMPARE(model().pack()->cellCount(), 32);
        QVERIFY(model().pack()->peakVmax() > 100);
        QCOMPARE(model().pack()->peakVmaxT(), Clock::hhmm(ModelTest::startMs()));
        QVERIFY(!model().pack()->noData());
    }

    // The warm-up's records are applied in one burst at start, but the time axis must show them as the
    // simulation would have delivered them: one interval apart, the newest at the start time. One shared
    // time stood the trend up as a vertical line at the chart's left edge.
    void warmUpTrendTimesAreOneSimulationIntervalApart() {
        const QList<double> times = model().pack()->histTime();
        QCOMPARE(times.size(), ModuleSession::kWarmUpTicks);
        QCOMPARE(times.back(), double(ModelTest::startMs()));
        QCOMPARE(times.front(), double(ModelTest::startMs() - qint64(ModuleSession::kWarmUpTicks - 1) *
                                                                  ModuleSession::kSimIntervalMs));
        for (qsizetype i = 1; i < times.size(); ++i)
            QCOMPARE(times.at(i) - times.at(i - 1), double(ModuleSession::kSimIntervalMs));
        // Only the times moved: the warm-up's values are all there, and a record after it comes at its
        // own time, after the last warm-up one.
        QCOMPARE(model().pack()->historyVersion(), 4 * ModuleSession::kWarmUpTicks);
        m_clock->advanceMs(ModuleSession::kSimIntervalMs);
        model().session()->applyLive(quietRecord());
        QCOMPARE(model().pack()->histTime().back(),
                 double(ModelTest::startMs() + ModuleSession::kSimIntervalMs));
        QCOMPARE(model().pack()->histTime().size(), model().pack()->histV().size());
    }

    // ---- The rated capacity (the pack's own rules are in tst_livepackpart) --------------------------

    void recordCapacityReplacesTheRatedCapacity() {
        QSignalSpy meta(model().device(), &DevicePrefs::metaChanged);
        Live lv = quietRecord();
        lv.capAh = 37.04;
        model().session()->applyLive(lv);
        QCOMPARE(model().device()->capAh(), 37.0);
        QCOMPARE(model().device()->devCapAh(), 37.0);
        QCOMPARE(model().pack()->fcc(), 37.0);  // the same record is measured against it
        QCOMPARE(meta.count(), 1);

        lv.capAh = 37.0;  // the same as shown: nothing to replace
        model().session()->applyLive(lv);
        QCOMPARE(meta.count(), 1);

        lv.capAh = 0;  // not supplied
        model().session()->applyLive(lv);
        QCOMPARE(model().device()->capAh(), 37.0);
        QCOMPARE(meta.count(), 1);
    }

    // ---- Archive -----------------------------------------------------------------------------------

    void archiveCadence() {
        onAModule();
        QSignalSpy stats(model().records(), &Records::statsChanged);
        for (int record = 1; record <= 31; ++record) {
            Live lv = quietRecord();
            lv.voltage = 100 + record;
            model().session()->applyLive(lv);
            const int expected = record >= 31 ? 3 : record >= 16 ? 2 : 1;
            QCOMPARE(model().records()->archived(), expected);
        }
        QCOMPARE(stats.count(), 3);
        QCOMPARE(model().records()->archivedSeries(QStringLiteral("v")), (QVariantList{101.0, 116.0, 131.0}));
        QCOMPARE(model().records()->archivedSeries(QStringLiteral("a")), (QVariantList{10.0, 10.0, 10.0}));
        QCOMPARE(model().records()->archivedSeries(QStringLiteral("t")), (QVariantList{25.0, 25.0, 25.0}));
        QCOMPARE(model().records()->sampleCount(), 3);
    }

    void archivingAloneDoesNotSave() {
        onAModule();
        ModelTest::passSaveWindow(model());
        const QString before = storedSamples();
        model().session()->applyLive(quietRecord());
        QCOMPARE(model().records()->archived(), 1);
        QCOMPARE(storedSamples(), before);
    }

    void oneLiveChangedPerRecord() {
        QSignalSpy live(model().pack(), &LivePack::liveChanged);
        QSignalSpy meta(model().device(), &DevicePrefs::metaChanged);
        QSignalSpy alarms(model().alarmCenter(), &AlarmCenter::alarmsChanged);
        model().session()->applyLive(quietRecord());
        model().session()->applyLive(quietRecord());
        QCOMPARE(live.count(), 2);
        QCOMPARE(meta.count(), 0);
        QCOMPARE(alarms.count(), 0);
    }

    // ---- Alarms as the model keeps them (the rules themselves are in tst_alarmcenterpart) -------------

    // A monitor left running long enough passes 2^31 records: the archive rhythm goes on past it.
    void archiveCadenceCrossesTheThirtyTwoBitLimit() {
        ArchiveCadence cadence(ModuleSession::kArchiveEvery, std::numeric_limits<qint32>::max() - 20);
        QList<qint64> archived;
        for (int i = 0; i < 60; ++i) {
            if (cadence.next()) archived << cadence.counted();
        }
        QCOMPARE(archived.size(), 4);
        for (qsizetype k = 0; k < archived.size(); ++k) {
            QCOMPARE(archived[k] % ModuleSession::kArchiveEvery, 1);
            if (k > 0) QCOMPARE(archived[k] - archived[k - 1], qint64(ModuleSession::kArchiveEvery));
        }
        QVERIFY(archived.last() > std::numeric_limits<qint32>::max());
    }

    // An accepted alarm asks for a save; the scheduler writes it at once when nothing was written
    // lately, and a repeat asks for nothing.
    void acceptedAlarmIsSavedDroppedRepeatIsNot() {
        onAModule();
        model().alarmCenter()->clearAlarms();
        ModelTest::passSaveWindow(model());  // the quiet window the clearing opened has passed
        const int writes = model().saveScheduler().writes();
        Live alarming = quietRecord();
        alarming.cells = {3.300, 3.340};
        alarming.voltage = 6.64;                 // the cells' sum: the spread is the only alarm
        model().session()->applyLive(alarming);  // record 1: archived, and the alarm's save carries it
        QCOMPARE(model().saveScheduler().writes(), writes + 1);
        QCOMPARE(SampleArchive::fromJson(storedSamples().toUtf8()).size(), 1);
        QCOMPARE(AlarmList::fromJson(ModelTest::storedValue("alarms/json").toByteArray()).size(), 1);

        ModelTest::passSaveWindow(model());
        for (int record = 2; record <= 16; ++record)
            model().session()->applyLive(alarming);  // record 16 archives
        QCOMPARE(model().records()->archived(), 2);
        QCOMPARE(model().alarmCenter()->alarmCount(), 1);
        QCOMPARE(model().saveScheduler().writes(), writes + 1);  // the repeats asked for nothing
        // The archive append waits for its own bounded delay.
        QVERIFY(model().saveScheduler().archiveTimer()->isActive());
        QCOMPARE(model().saveScheduler().archiveTimer()->interval(), 60000);
        QCOMPARE(SampleArchive::fromJson(storedSamples().toUtf8()).size(), 1);
    }

    // Both rules holding on every record: each enters the list once per ten minutes, so the list keeps
    // its history, and the store is written once for the whole burst.
    void alarmStormKeepsTheHistoryAndSavesOnce() {
        onAModule();
        model().alarmCenter()->clearAlarms();
        ModelTest::passSaveWindow(model());
        const int writes = model().saveScheduler().writes();
        Live lv = quietRecord();
        lv.cells = {3.300, 3.340};
        lv.voltage = 6.64;
        lv.temp = 50;
        for (int record = 0; record < 101; ++record) {
            model().session()->applyLive(lv);
            m_clock->advanceMs(7);
        }
        QCOMPARE(model().alarmCenter()->alarmCount(), 2);
        QCOMPARE(model().saveScheduler().writes(), writes + 1);
        model().saveScheduler().flush();
        QCOMPARE(AlarmList::fromJson(ModelTest::storedValue("alarms/json").toByteArray()).size(), 2);
    }
};

// Runs on a QCoreApplication, whose event system the model's timers need, and requires no display.
QTEST_GUILESS_MAIN(TstApplyLive)
#include "tst_applylive.moc"
