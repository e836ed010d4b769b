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
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<BmsModel> m_model;
    QPointer<ScriptedLink> m_link;

    BmsModel& model() { return *m_model; }
    // Archive and stored alarms keep only a real module's samples: the records below come from one.
    void onAModule() { upOnScriptedSerial(model(), m_link); }

    QString storedSamples() {
        return QString::fromUtf8(ModelTest::storedValue("samples/json").toByteArray());
    }

private slots:
    void initTestCase() { QVERIFY(ModelTest::storeIsInScratchHome()); }

    void init() {
        ModelTest::clearStore();
        m_clock = std::make_unique<ManualClock>(ModelTest::startMs());
        m_model = std::make_unique<BmsModel>(m_clock.get(), ModelTest::steadyUniform());
    }

    void cleanup() { m_model.reset(); }

    // ---- Warm-up ---------------------------------------------------------------------------------------

    void warmUpFillsTrendsButNotArchiveOrAlarms() {
        QCOMPARE(model().pack()->histV().size(), BmsModel::kWarmUpTicks);
        QCOMPARE(model().pack()->histA().size(), BmsModel::kWarmUpTicks);
        QCOMPARE(model().pack()->histT().size(), BmsModel::kWarmUpTicks);
        QCOMPARE(model().pack()->histP().size(), BmsModel::kWarmUpTicks);
        QCOMPARE(model().pack()->historyVersion(), 4 * BmsModel::kWarmUpTicks);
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
        QCOMPARE(times.size(), BmsModel::kWarmUpTicks);
        QCOMPARE(times.back(), double(ModelTest::startMs()));
        QCOMPARE(times.front(), double(ModelTest::startMs() -
                                       qint64(BmsModel::kWarmUpTicks - 1) * BmsModel::kSimIntervalMs));
        for (qsizetype i = 1; i < times.size(); ++i)
            QCOMPARE(times.at(i) - times.at(i - 1), double(BmsModel::kSimIntervalMs));
        // Only the times moved: the warm-up's values are all there, and a record after it comes at its
        // own time, after the last warm-up one.
        QCOMPARE(model().pack()->historyVersion(), 4 * BmsModel::kWarmUpTicks);
        m_clock->advanceMs(BmsModel::kSimIntervalMs);
        model().applyLive(quietRecord());
        QCOMPARE(model().pack()->histTime().back(), double(ModelTest::startMs() + BmsModel::kSimIntervalMs));
        QCOMPARE(model().pack()->histTime().size(), model().pack()->histV().size());
    }

    // ---- Values and rounding
    // --------------------------------------------------------------------------------

    void roundsHalvesAwayFromZero_data() {
        QTest::addColumn<QString>("property");
        QTest::addColumn<double>("raw");
        QTest::addColumn<double>("shown");
        QTest::newRow("soc 55.55") << "soc" << 55.55 << 55.6;
        QTest::newRow("current -2.25") << "current" << -2.25 << -2.3;
        QTest::newRow("current 2.25") << "current" << 2.25 << 2.3;
        QTest::newRow("temp -0.25") << "temp" << -0.25 << -0.3;
        QTest::newRow("tempMax 30.25") << "tempMax" << 30.25 << 30.3;
        QTest::newRow("power 512.5") << "power" << 512.5 << 513.0;
        QTest::newRow("voltage is not rounded") << "voltage" << 51.234 << 51.234;
        QTest::newRow("soh is not rounded") << "soh" << 97.25 << 97.25;
    }
    void roundsHalvesAwayFromZero() {
        QFETCH(QString, property);
        QFETCH(double, raw);
        QFETCH(double, shown);
        Live lv = quietRecord();
        if (property == "soc") lv.soc = raw;
        if (property == "current") lv.current = raw;
        if (property == "temp") lv.temp = raw;
        if (property == "tempMax") lv.tempMax = raw;
        if (property == "power") lv.power = raw;
        if (property == "voltage") lv.voltage = raw;
        if (property == "soh") lv.soh = raw;
        model().applyLive(lv);
        QCOMPARE(ModelTest::modelProperty(model(), qPrintable(property)).toDouble(), shown);
    }

    void cellsAreRoundedToMillivolts() {
        Live lv = quietRecord();
        lv.cells = {3.0625, -3.0625, 3.21249, 0};
        model().applyLive(lv);
        QCOMPARE(model().pack()->cells(), (QList<double>{3.063, -3.063, 3.212, 0}));
    }

    void powerFallsBackToCurrentTimesVoltage_data() {
        QTest::addColumn<double>("power");
        QTest::addColumn<double>("voltage");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("expected");
        QTest::newRow("missing, discharging") << 0.0 << 51.2 << -10.04 << 514.0;
        QTest::newRow("missing, charging") << 0.0 << 51.2 << 10.04 << 514.0;
        QTest::newRow("negative counts as missing") << -300.0 << 50.0 << -2.0 << 100.0;
        QTest::newRow("reported") << 480.4 << 51.2 << -10.04 << 480.0;
    }
    void powerFallsBackToCurrentTimesVoltage() {
        QFETCH(double, power);
        QFETCH(double, voltage);
        QFETCH(double, current);
        QFETCH(double, expected);
        Live lv = quietRecord();
        lv.power = power;
        lv.voltage = voltage;
        lv.current = current;
        model().applyLive(lv);
        QCOMPARE(model().pack()->power(), expected);
    }

    void capacityDerivedValues_data() {
        QTest::addColumn<double>("capAh");
        QTest::addColumn<double>("soh");
        QTest::addColumn<double>("soc");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("fcc");
        QTest::addColumn<double>("remAh");
        QTest::addColumn<double>("eta");
        QTest::newRow("soh 0 counts as 100") << 100.0 << 0.0 << 50.0 << -20.0 << 100.0 << 50.0 << 2.5;
        QTest::newRow("soh 80") << 100.0 << 80.0 << 50.0 << -20.0 << 80.0 << 40.0 << 2.0;
        QTest::newRow("charging also gives a time") << 100.0 << 80.0 << 50.0 << 20.0 << 80.0 << 40.0 << 2.0;
        QTest::newRow("1.0 A is too small") << 100.0 << 80.0 << 50.0 << -1.0 << 80.0 << 40.0 << 0.0;
        QTest::newRow("1.04 A rounds to 1.0") << 100.0 << 80.0 << 50.0 << -1.04 << 80.0 << 40.0 << 0.0;
        QTest::newRow("1.05 A rounds to 1.1") << 100.0 << 80.0 << 50.0 << -1.05 << 80.0 << 40.0 << 36.4;
        // 80.5 × 50.3 % = 40.4915 Ah: the time uses it unrounded (31.1 h), not the shown 40.5 (31.2 h).
        QTest::newRow("unrounded remaining capacity")
            << 80.5 << 100.0 << 50.3 << -1.3 << 80.5 << 40.5 << 31.1;
    }
    void capacityDerivedValues() {
        QFETCH(double, capAh);
        QFETCH(double, soh);
        QFETCH(double, soc);
        QFETCH(double, current);
        QFETCH(double, fcc);
        QFETCH(double, remAh);
        QFETCH(double, eta);
        Live lv = quietRecord();
        lv.capAh = capAh;
        lv.soh = soh;
        lv.soc = soc;
        lv.current = current;
        model().applyLive(lv);
        QCOMPARE(model().device()->capAh(), capAh);
        QCOMPARE(model().pack()->fcc(), fcc);
        QCOMPARE(model().pack()->remAh(), remAh);
        QCOMPARE(model().pack()->eta(), eta);
    }

    void recordCapacityReplacesTheRatedCapacity() {
        QSignalSpy meta(model().device(), &DevicePrefs::metaChanged);
        Live lv = quietRecord();
        lv.capAh = 37.04;
        model().applyLive(lv);
        QCOMPARE(model().device()->capAh(), 37.0);
        QCOMPARE(model().device()->devCapAh(), 37.0);
        QCOMPARE(meta.count(), 1);

        lv.capAh = 37.0;  // the same as shown: nothing to replace
        model().applyLive(lv);
        QCOMPARE(meta.count(), 1);

        lv.capAh = 0;  // not supplied
        model().applyLive(lv);
        QCOMPARE(model().device()->capAh(), 37.0);
        QCOMPARE(meta.count(), 1);
    }

    void cycles_data() {
        QTest::addColumn<int>("cycles");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<int>("shown");
        QTest::newRow("a count without the flag") << 5 << false << 5;
        QTest::newRow("zero marked valid") << 0 << true << 0;
        QTest::newRow("zero not marked keeps the old count") << 0 << false << 126;
    }
    void cycles() {
        QFETCH(int, cycles);
        QFETCH(bool, reported);
        QFETCH(int, shown);
        ModelTest::setModelProperty(model(), "cyclesReported", false);
        Live lv = quietRecord();
        lv.cycles = cycles;
        lv.cyclesReported = reported;
        model().applyLive(lv);
        QCOMPARE(model().pack()->cycles(), shown);
        QCOMPARE(model().pack()->cyclesReported(), shown != 126);
    }

    void modeText_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("idle") << 0 << "idle";
        QTest::newRow("charging") << 1 << "chg";
        QTest::newRow("discharging") << 2 << "dis";
        QTest::newRow("unknown") << 7 << "idle";
        QTest::newRow("negative") << -1 << "idle";
    }
    void modeText() {
        QFETCH(int, code);
        QFETCH(QString, text);
        Live lv = quietRecord();
        lv.mode = code;
        model().applyLive(lv);
        QCOMPARE(model().pack()->mode(), text);
    }

    void alarmWordOnlyWhenReported() {
        Live lv = quietRecord();
        lv.alarm = 0x0011;
        lv.alarmReported = true;
        model().applyLive(lv);
        QCOMPARE(model().pack()->alarm(), 0x11);
        QCOMPARE(model().pack()->alarmText(), QStringLiteral("I2C读故障、单体过压"));

        lv.alarm = 0x8000;
        lv.alarmReported = false;
        model().applyLive(lv);
        QCOMPARE(model().pack()->alarm(), 0x11);

        lv.alarm = 0x8000;
        lv.alarmReported = true;
        model().applyLive(lv);
        QCOMPARE(model().pack()->alarm(), 0x8000);  // zero-extended, never negative
        QCOMPARE(model().pack()->alarmText(), QStringLiteral("保护锁定"));

        lv.alarm = 0;
        model().applyLive(lv);
        QCOMPARE(model().pack()->alarmText(), QString());
    }

    void leavesWorkStateAndEnergyAlone() {
        ModelTest::setModelProperty(model(), "chgMos", false);
        ModelTest::setModelProperty(model(), "balanceCount", 3);
        const double kwh = model().pack()->kwh();
        model().applyLive(quietRecord());
        QVERIFY(!model().pack()->chgMos());
        QCOMPARE(model().pack()->balanceCount(), 3);
        QCOMPARE(model().pack()->kwh(), kwh);
    }

    void clearsNoData() {
        ModelTest::setModelProperty(model(), "noData", true);
        model().applyLive(quietRecord());
        QVERIFY(!model().pack()->noData());
    }

    // ---- Cell statistics
    // ---------------------------------------------------------------------------------------

    void cellStatistics_data() {
        QTest::addColumn<QList<double>>("cells");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("cMax");
        QTest::addColumn<int>("iMax");
        QTest::addColumn<double>("cMin");
        QTest::addColumn<int>("iMin");
        QTest::addColumn<double>("dV");
        QTest::addColumn<double>("packSum");
        QTest::addColumn<double>("avgV");
        const double nan = std::numeric_limits<double>::quiet_NaN();

        QTest::newRow("stops at zero") << QList<double>{3.301, 3.305, 0, 3.310} << 2 << 3.305 << 2 << 3.301
                                       << 1 << 0.004 << 6.61 << 3.303;
        QTest::newRow("ties keep the lowest number")
            << QList<double>{3.2, 3.4, 3.4, 3.1, 3.1} << 5 << 3.4 << 2 << 3.1 << 4 << 0.3 << 16.2 << 3.24;
        QTest::newRow("stops at a negative")
            << QList<double>{3.3, -1, 3.4} << 1 << 3.3 << 1 << 3.3 << 1 << 0.0 << 3.3 << 3.3;
        QTest::newRow("stops at not-a-number")
            << QList<double>{3.3, 3.2, nan, 3.4} << 2 << 3.3 << 1 << 3.2 << 2 << 0.1 << 6.5 << 3.25;
        QTest::newRow("first cell zero")
            << QList<double>{0, 3.3} << 0 << 0.0 << 0 << 0.0 << 0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("no cells") << QList<double>{} << 0 << 0.0 << 0 << 0.0 << 0 << 0.0 << 0.0 << 0.0;

        QList<double> forty(32, 3.3);
        forty[31] = 3.35;
        forty[7] = 3.25;
        for (int i = 0; i < 8; ++i) forty.append(4.0);  // entries 33 to 40 do not count
        QTest::newRow("only 32 entries count")
            << forty << 32 << 3.35 << 32 << 3.25 << 8 << 0.1 << 105.6 << 3.3;
    }
    void cellStatistics() {
        QFETCH(QList<double>, cells);
        QFETCH(int, count);
        QFETCH(double, cMax);
        QFETCH(int, iMax);
        QFETCH(double, cMin);
        QFETCH(int, iMin);
        QFETCH(double, dV);
        QFETCH(double, packSum);
        QFETCH(double, avgV);
        Live lv = quietRecord();
        lv.cells = cells;
        model().applyLive(lv);
        QCOMPARE(model().pack()->cells().size(), cells.size());  // the list itself is never cut
        QCOMPARE(model().pack()->cellCount(), count);
        QCOMPARE(model().pack()->cMax(), cMax);
        QCOMPARE(model().pack()->iMax(), iMax);
        QCOMPARE(model().pack()->cMin(), cMin);
        QCOMPARE(model().pack()->iMin(), iMin);
        QCOMPARE(model().pack()->dV(), dV);
        QCOMPARE(model().pack()->packSum(), packSum);
        QCOMPARE(model().pack()->avgV(), avgV);
    }

    void extremesMatchCellEntriesExactly() {
        Live lv = quietRecord();
        lv.cells = {3.30149, 3.2995, 3.3125};
        model().applyLive(lv);
        QVERIFY(model().pack()->cells().contains(model().pack()->cMax()));
        QVERIFY(model().pack()->cells().contains(model().pack()->cMin()));
    }

    // ---- Peaks
    // ----------------------------------------------------------------------------------------------------

    void peaksFollowHigherAndLowerReadings() {
        const qint64 later = ModelTest::startMs() + 3 * 3600 * 1000;
        m_clock->setNowMs(later);
        Live lv = quietRecord();
        lv.voltage = 200;
        lv.power = 9000;
        lv.temp = 60;
        model().applyLive(lv);
        QCOMPARE(model().pack()->peakVmax(), 200.0);
        QCOMPARE(model().pack()->peakPmax(), 9000.0);
        QCOMPARE(model().pack()->peakTmax(), 60.0);
        QCOMPARE(model().pack()->peakVmaxT(), Clock::hhmm(later));
        QCOMPARE(model().pack()->peakPmaxT(), Clock::hhmm(later));
        QCOMPARE(model().pack()->peakTmaxT(), Clock::hhmm(later));
        QCOMPARE(model().pack()->peakVminT(), Clock::hhmm(ModelTest::startMs()));  // 200 V is no new low

        lv.voltage = 10;
        model().applyLive(lv);
        QCOMPARE(model().pack()->peakVmin(), 10.0);
        QCOMPARE(model().pack()->peakVminT(), Clock::hhmm(later));
        QCOMPARE(model().pack()->peakVmax(), 200.0);
    }

    void equalPeakKeepsItsTime() {
        Live lv = quietRecord();
        lv.voltage = 200;
        model().applyLive(lv);
        m_clock->advanceMs(2 * 3600 * 1000);
        model().applyLive(lv);
        QCOMPARE(model().pack()->peakVmaxT(), Clock::hhmm(ModelTest::startMs()));
    }

    void nonPositiveCandidatesAreIgnored_data() {
        QTest::addColumn<double>("voltage");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -5.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    }
    void nonPositiveCandidatesAreIgnored() {
        QFETCH(double, voltage);
        const double low = model().pack()->peakVmin();
        Live lv = quietRecord();
        lv.voltage = voltage;
        model().applyLive(lv);
        QCOMPARE(model().pack()->peakVmin(), low);
    }

    void unsetPeakTakesTheFirstReading() {
        ModelTest::setModelProperty(model(), "peakVmin", 0.0);
        ModelTest::setModelProperty(model(), "peakVmax", 0.0);
        Live lv = quietRecord();
        lv.voltage = 150;  // above the warm-up's lowest voltage, below its highest
        model().applyLive(lv);
        QCOMPARE(model().pack()->peakVmin(), 150.0);
        QCOMPARE(model().pack()->peakVmax(), 150.0);
    }

    // ---- Trends and archive
    // ----------------------------------------------------------------------------------------

    void everyRecordPushesFourTrendValues() {
        const int version = model().pack()->historyVersion();
        Live lv = quietRecord();
        lv.voltage = 52.5;
        lv.current = -7.5;
        lv.temp = 31.25;
        lv.power = 400;
        model().applyLive(lv);
        QCOMPARE(model().pack()->historyVersion(), version + 4);
        QCOMPARE(model().pack()->histV().back(), 52.5);
        QCOMPARE(model().pack()->histA().back(), -7.5);  // signed, as the tile shows it
        QCOMPARE(model().pack()->histT().back(), 31.3);  // the rounded temperature
        QCOMPARE(model().pack()->histP().back(), 400.0);
        QCOMPARE(model().pack()->history(QStringLiteral("v")).back().toDouble(), 52.5);
        QVERIFY(model().pack()->history(QStringLiteral("q")).isEmpty());
        // Each value's arrival time, for the time axis, one per value and from the model's clock.
        QCOMPARE(model().pack()->histTime().size(), model().pack()->histV().size());
        const qint64 later = ModelTest::startMs() + 90'000;
        m_clock->setNowMs(later);
        model().applyLive(lv);
        QCOMPARE(model().pack()->histTime().back(), double(later));
        QCOMPARE(model().pack()->histTime().size(), model().pack()->histV().size());
    }

    void trendsStopAtEightyPoints() {
        for (int i = 1; i <= 81; ++i) {
            Live lv = quietRecord();
            lv.voltage = 1000 + i;
            model().applyLive(lv);
        }
        QCOMPARE(model().pack()->histV().size(), 80);
        QCOMPARE(model().pack()->histV().front(), 1002.0);
        QCOMPARE(model().pack()->histV().back(), 1081.0);
        QCOMPARE(model().pack()->histP().size(), 80);
    }

    void archiveCadence() {
        onAModule();
        QSignalSpy stats(model().records(), &Records::statsChanged);
        for (int record = 1; record <= 31; ++record) {
            Live lv = quietRecord();
            lv.voltage = 100 + record;
            model().applyLive(lv);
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
        model().applyLive(quietRecord());
        QCOMPARE(model().records()->archived(), 1);
        QCOMPARE(storedSamples(), before);
    }

    void oneLiveChangedPerRecord() {
        QSignalSpy live(model().pack(), &LivePack::liveChanged);
        QSignalSpy meta(model().device(), &DevicePrefs::metaChanged);
        QSignalSpy alarms(model().alarmCenter(), &AlarmCenter::alarmsChanged);
        model().applyLive(quietRecord());
        model().applyLive(quietRecord());
        QCOMPARE(live.count(), 2);
        QCOMPARE(meta.count(), 0);
        QCOMPARE(alarms.count(), 0);
    }

    // ---- Alarm rules
    // --------------------------------------------------------------------------------------------------

    void alarmThresholds_data() {
        QTest::addColumn<double>("highCell");
        QTest::addColumn<double>("temp");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("descs");
        const QString spread = QStringLiteral("#2 与 #1 压差 0.031 V，超过预警阈值 0.030 V，已启动均衡");
        const QString hot = QStringLiteral("当前 45.1 °C，超过 45 °C 预警线，请检查散热与放电倍率");
        QTest::newRow("spread 0.030") << 3.330 << 25.0 << QStringList{} << QStringList{};
        QTest::newRow("spread 0.031") << 3.331 << 25.0 << QStringList{"E01"} << QStringList{spread};
        QTest::newRow("45.0 °C") << 3.300 << 45.0 << QStringList{} << QStringList{};
        QTest::newRow("45.04 °C shows 45.0") << 3.300 << 45.04 << QStringList{} << QStringList{};
        QTest::newRow("45.1 °C") << 3.300 << 45.1 << QStringList{"E02"} << QStringList{hot};
        QTest::newRow("both, newest first")
            << 3.331 << 45.1 << QStringList{"E02", "E01"} << QStringList{hot, spread};
    }
    void alarmThresholds() {
        QFETCH(double, highCell);
        QFETCH(double, temp);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, descs);
        model().alarmCenter()->clearAlarms();
        QSignalSpy alarms(model().alarmCenter(), &AlarmCenter::alarmsChanged);
        Live lv = quietRecord();
        lv.cells = {3.300, highCell};
        lv.temp = temp;
        model().applyLive(lv);

        QStringList gotCodes;
        QStringList gotDescs;
        for (const QVariant& entry : model().alarmCenter()->alarms()) {
            const QVariantMap map = entry.toMap();
            gotCodes.append(map.value("code").toString());
            gotDescs.append(map.value("desc").toString());
            QCOMPARE(map.value("level").toString(), QStringLiteral("warn"));
            QCOMPARE(map.value("time").toString(), Clock::hhmm(ModelTest::startMs()));
            QCOMPARE(map.value("title").toString(), map.value("code").toString() == QLatin1String("E01")
                                                        ? QStringLiteral("单体压差偏大")
                                                        : QStringLiteral("温度偏高"));
        }
        QCOMPARE(gotCodes, codes);
        QCOMPARE(gotDescs, descs);
        QCOMPARE(alarms.count(), codes.size());
    }

    void repeatedAlarmWaitsTenMinutes() {
        model().alarmCenter()->clearAlarms();
        Live lv = quietRecord();
        lv.cells = {3.300, 3.340};
        model().applyLive(lv);
        QCOMPARE(model().alarmCenter()->alarmCount(), 1);

        m_clock->advanceMs(1000);
        model().applyLive(lv);
        QCOMPARE(model().alarmCenter()->alarmCount(), 1);

        m_clock->advanceMs(598999);  // 599 999 ms after the accepted entry
        model().applyLive(lv);
        QCOMPARE(model().alarmCenter()->alarmCount(), 1);

        m_clock->advanceMs(1);  // ten minutes
        model().applyLive(lv);
        QCOMPARE(model().alarmCenter()->alarmCount(), 2);
    }

    // A monitor left running long enough passes 2^31 records: the archive rhythm goes on past it.
    void archiveCadenceCrossesTheThirtyTwoBitLimit() {
        ArchiveCadence cadence(BmsModel::kArchiveEvery, std::numeric_limits<qint32>::max() - 20);
        QList<qint64> archived;
        for (int i = 0; i < 60; ++i) {
            if (cadence.next()) archived << cadence.counted();
        }
        QCOMPARE(archived.size(), 4);
        for (qsizetype k = 0; k < archived.size(); ++k) {
            QCOMPARE(archived[k] % BmsModel::kArchiveEvery, 1);
            if (k > 0) QCOMPARE(archived[k] - archived[k - 1], qint64(BmsModel::kArchiveEvery));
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
        alarming.voltage = 6.64;      // the cells' sum: the spread is the only alarm
        model().applyLive(alarming);  // record 1: archived, and the alarm's save carries it
        QCOMPARE(model().saveScheduler().writes(), writes + 1);
        QCOMPARE(SampleArchive::fromJson(storedSamples().toUtf8()).size(), 1);
        QCOMPARE(AlarmList::fromJson(ModelTest::storedValue("alarms/json").toByteArray()).size(), 1);

        ModelTest::passSaveWindow(model());
        for (int record = 2; record <= 16; ++record) model().applyLive(alarming);  // record 16 archives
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
            model().applyLive(lv);
            m_clock->advanceMs(7);
        }
        QCOMPARE(model().alarmCenter()->alarmCount(), 2);
        QCOMPARE(model().saveScheduler().writes(), writes + 1);
        model().saveScheduler().flush();
        QCOMPARE(AlarmList::fromJson(ModelTest::storedValue("alarms/json").toByteArray()).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TstApplyLive)
#include "tst_applylive.moc"
