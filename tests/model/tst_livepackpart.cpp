// SPDX-License-Identifier: MIT
// The live pack on its own: what one record shows (rounding, derived values against the rated capacity,
// cell statistics), the day's peaks and when they were reached, and the short trends.
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

#include "Clock.h"
#include "LivePack.h"
#include "TestRecords.h"

using BmsFrame::Live;

namespace {

const qint64 kStartMs = ModelTest::startMs();
// The rated capacity a record is measured against, where a case does not name one.
constexpr double kCapAh = 100.0;

}  // namespace

class TstLivePackPart : public QObject {
    Q_OBJECT

    ManualClock clock{kStartMs};
    std::unique_ptr<LivePack> pack;

private slots:
    void init() {
        clock.setNowMs(kStartMs);
        pack = std::make_unique<LivePack>(clock);
        // Two records at the start, as a running pack has seen: the day's lows at 100 V, highs at 180 V.
        Live lv = ModelTest::quietRecord();
        lv.voltage = 100;
        pack->apply(lv, kCapAh);
        lv.voltage = 180;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->peakVmin(), 100.0);
        QCOMPARE(pack->peakVmax(), 180.0);
    }
    void cleanup() { pack.reset(); }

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
        Live lv = ModelTest::quietRecord();
        if (property == "soc") lv.soc = raw;
        if (property == "current") lv.current = raw;
        if (property == "temp") lv.temp = raw;
        if (property == "tempMax") lv.tempMax = raw;
        if (property == "power") lv.power = raw;
        if (property == "voltage") lv.voltage = raw;
        if (property == "soh") lv.soh = raw;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->property(qPrintable(property)).toDouble(), shown);
    }

    void cellsAreRoundedToMillivolts() {
        Live lv = ModelTest::quietRecord();
        lv.cells = {3.0625, -3.0625, 3.21249, 0};
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->cells(), (QList<double>{3.063, -3.063, 3.212, 0}));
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
        Live lv = ModelTest::quietRecord();
        lv.power = power;
        lv.voltage = voltage;
        lv.current = current;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->power(), expected);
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
        Live lv = ModelTest::quietRecord();
        lv.capAh = capAh;
        lv.soh = soh;
        lv.soc = soc;
        lv.current = current;
        pack->apply(lv, capAh);
        QCOMPARE(pack->fcc(), fcc);
        QCOMPARE(pack->remAh(), remAh);
        QCOMPARE(pack->eta(), eta);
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
        pack->setProperty("cyclesReported", false);
        Live lv = ModelTest::quietRecord();
        lv.cycles = cycles;
        lv.cyclesReported = reported;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->cycles(), shown);
        QCOMPARE(pack->cyclesReported(), shown != 126);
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
        Live lv = ModelTest::quietRecord();
        lv.mode = code;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->mode(), text);
    }

    void alarmWordOnlyWhenReported() {
        Live lv = ModelTest::quietRecord();
        lv.alarm = 0x0011;
        lv.alarmReported = true;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->alarm(), 0x11);
        QCOMPARE(pack->alarmText(), QStringLiteral("I2C读故障、单体过压"));

        lv.alarm = 0x8000;
        lv.alarmReported = false;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->alarm(), 0x11);

        lv.alarm = 0x8000;
        lv.alarmReported = true;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->alarm(), 0x8000);  // zero-extended, never negative
        QCOMPARE(pack->alarmText(), QStringLiteral("保护锁定"));

        lv.alarm = 0;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->alarmText(), QString());
    }

    void leavesWorkStateAndEnergyAlone() {
        pack->setProperty("chgMos", false);
        pack->setProperty("balanceCount", 3);
        const double kwh = pack->kwh();
        pack->apply(ModelTest::quietRecord(), kCapAh);
        QVERIFY(!pack->chgMos());
        QCOMPARE(pack->balanceCount(), 3);
        QCOMPARE(pack->kwh(), kwh);
    }

    void clearsNoData() {
        pack->setProperty("noData", true);
        pack->apply(ModelTest::quietRecord(), kCapAh);
        QVERIFY(!pack->noData());
    }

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
        Live lv = ModelTest::quietRecord();
        lv.cells = cells;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->cells().size(), cells.size());  // the list itself is never cut
        QCOMPARE(pack->cellCount(), count);
        QCOMPARE(pack->cMax(), cMax);
        QCOMPARE(pack->iMax(), iMax);
        QCOMPARE(pack->cMin(), cMin);
        QCOMPARE(pack->iMin(), iMin);
        QCOMPARE(pack->dV(), dV);
        QCOMPARE(pack->packSum(), packSum);
        QCOMPARE(pack->avgV(), avgV);
    }

    void extremesMatchCellEntriesExactly() {
        Live lv = ModelTest::quietRecord();
        lv.cells = {3.30149, 3.2995, 3.3125};
        pack->apply(lv, kCapAh);
        QVERIFY(pack->cells().contains(pack->cMax()));
        QVERIFY(pack->cells().contains(pack->cMin()));
    }

    void peaksFollowHigherAndLowerReadings() {
        const qint64 later = kStartMs + 3 * 3600 * 1000;
        clock.setNowMs(later);
        Live lv = ModelTest::quietRecord();
        lv.voltage = 200;
        lv.power = 9000;
        lv.temp = 60;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->peakVmax(), 200.0);
        QCOMPARE(pack->peakPmax(), 9000.0);
        QCOMPARE(pack->peakTmax(), 60.0);
        QCOMPARE(pack->peakVmaxT(), Clock::hhmm(later));
        QCOMPARE(pack->peakPmaxT(), Clock::hhmm(later));
        QCOMPARE(pack->peakTmaxT(), Clock::hhmm(later));
        QCOMPARE(pack->peakVminT(), Clock::hhmm(kStartMs));  // 200 V is no new low

        lv.voltage = 10;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->peakVmin(), 10.0);
        QCOMPARE(pack->peakVminT(), Clock::hhmm(later));
        QCOMPARE(pack->peakVmax(), 200.0);
    }

    void equalPeakKeepsItsTime() {
        Live lv = ModelTest::quietRecord();
        lv.voltage = 200;
        pack->apply(lv, kCapAh);
        clock.advanceMs(2 * 3600 * 1000);
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->peakVmaxT(), Clock::hhmm(kStartMs));
    }

    void nonPositiveCandidatesAreIgnored_data() {
        QTest::addColumn<double>("voltage");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -5.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    }

    void nonPositiveCandidatesAreIgnored() {
        QFETCH(double, voltage);
        const double low = pack->peakVmin();
        Live lv = ModelTest::quietRecord();
        lv.voltage = voltage;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->peakVmin(), low);
    }

    void unsetPeakTakesTheFirstReading() {
        pack->setProperty("peakVmin", 0.0);
        pack->setProperty("peakVmax", 0.0);
        Live lv = ModelTest::quietRecord();
        lv.voltage = 150;  // above the earlier lowest voltage, below the highest
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->peakVmin(), 150.0);
        QCOMPARE(pack->peakVmax(), 150.0);
    }

    void everyRecordPushesFourTrendValues() {
        const int version = pack->historyVersion();
        Live lv = ModelTest::quietRecord();
        lv.voltage = 52.5;
        lv.current = -7.5;
        lv.temp = 31.25;
        lv.power = 400;
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->historyVersion(), version + 4);
        QCOMPARE(pack->histV().back(), 52.5);
        QCOMPARE(pack->histA().back(), -7.5);  // signed, as the tile shows it
        QCOMPARE(pack->histT().back(), 31.3);  // the rounded temperature
        QCOMPARE(pack->histP().back(), 400.0);
        QCOMPARE(pack->history(QStringLiteral("v")).back().toDouble(), 52.5);
        QVERIFY(pack->history(QStringLiteral("q")).isEmpty());
        // Each value's arrival time, for the time axis, one per value and from the pack's clock.
        QCOMPARE(pack->histTime().size(), pack->histV().size());
        const qint64 later = kStartMs + 90'000;
        clock.setNowMs(later);
        pack->apply(lv, kCapAh);
        QCOMPARE(pack->histTime().back(), double(later));
        QCOMPARE(pack->histTime().size(), pack->histV().size());
    }

    void trendsStopAtEightyPoints() {
        for (int i = 1; i <= 81; ++i) {
            Live lv = ModelTest::quietRecord();
            lv.voltage = 1000 + i;
            pack->apply(lv, kCapAh);
        }
        QCOMPARE(pack->histV().size(), 80);
        QCOMPARE(pack->histV().front(), 1002.0);
        QCOMPARE(pack->histV().back(), 1081.0);
        QCOMPARE(pack->histP().size(), 80);
    }
};

QTEST_GUILESS_MAIN(TstLivePackPart)
#include "tst_livepackpart.moc"
