// SPDX-License-Identifier: MIT
#include <QTest>
#include <algorithm>
#include <cmath>

#include "PackSimulation.h"

namespace {

// Adds up millivolts. Tests compare it with voltageCenti, in hundredths of a volt, through (sum +
// 5) / 10, which rounds to nearest: 53127 mV gives 5313.
int sumMv(const PackReading& r) {
    int sum = 0;
    for (int mv : r.cellsMv) sum += mv;
    return sum;
}

}  // namespace

// Time exists only as the millisecond values passed to advanceTo, so minutes of pack behaviour run
// without waiting. Several tests read right after a setter, which requires setters to refresh the
// reading without another advanceTo.
class TstPackSimulation : public QObject {
    Q_OBJECT

private slots:
    void valuesMoveAndStayPlausible() {
        PackSimulation sim;
        sim.advanceTo(0);
        // Must be a copy, because it is the baseline that later readings are compared with.
        const PackReading first = sim.reading();
        bool currentMoved = false, cellsMoved = false, sawCharge = false, sawDischarge = false;
        for (qint64 ms = 1000; ms <= 600000; ms += 1000) {
            sim.advanceTo(ms);
            const PackReading& r = sim.reading();
            // The flags collect over the whole ten simulated minutes, as neighbouring readings may
            // well be equal. Both charging and discharging have to turn up within that time.
            currentMoved |= r.currentDeci != first.currentDeci;
            cellsMoved |= r.cellsMv != first.cellsMv;
            sawCharge |= r.mode == 1;
            sawDischarge |= r.mode == 2;
            QVERIFY(r.socDeci >= 0 && r.socDeci <= 1000);
            QVERIFY(r.tempDeci > 150 && r.tempDeci < 600);
            QVERIFY(r.tempMaxDeci > r.tempDeci);
            QCOMPARE(r.cellsMv.size(), qsizetype(16));
            for (int mv : r.cellsMv) QVERIFY2(mv > 2800 && mv < 3500, qPrintable(QString::number(mv)));
            QCOMPARE(r.voltageCenti, (sumMv(r) + 5) / 10);
            // Fixes the sign convention: positive current is charging (mode 1), negative is
            // discharging (mode 2), and zero is mode 0.
            QCOMPARE(r.mode, r.currentDeci > 0 ? 1 : (r.currentDeci < 0 ? 2 : 0));
        }
        QVERIFY(currentMoved);
        QVERIFY(cellsMoved);
        QVERIFY(sawCharge);
        QVERIFY(sawDischarge);
    }

    void sameTimesGiveSameReadings() {
        PackSimulation a, b;
        // Uneven steps, so equality has to follow from the sequence of times and not from a fixed
        // tick.
        for (qint64 ms : {0, 700, 1900, 45000, 46001}) {
            a.advanceTo(ms);
            b.advanceTo(ms);
        }
        QCOMPARE(a.reading().cellsMv, b.reading().cellsMv);
        QCOMPARE(a.reading().currentDeci, b.reading().currentDeci);
        QCOMPARE(a.reading().socDeci, b.reading().socDeci);
    }

    void heldCurrent() {
        PackSimulation sim;
        sim.setCurrent(-12.5);
        for (qint64 ms : {0, 5000, 60000}) {
            sim.advanceTo(ms);
            // Currents are set in amperes and read in tenths, so -12.5 becomes -125 and has to
            // stay there as time passes.
            QCOMPARE(sim.reading().currentDeci, -125);
            QCOMPARE(sim.reading().mode, 2);
        }
        QVERIFY(!sim.currentIsAuto());
        sim.setCurrentAuto();
        QVERIFY(sim.currentIsAuto());
        // No advanceTo comes between, so returning to automatic must replace the held value at
        // once.
        QVERIFY(sim.reading().currentDeci != -125);
    }

    void openMosfetStopsTheMovingCurrent_data() {
        QTest::addColumn<bool>("chargeOn");
        QTest::addColumn<bool>("dischargeOn");
        QTest::newRow("charge MOSFET off") << false << true;
        QTest::newRow("discharge MOSFET off") << true << false;
    }
    // The current is left automatic. A MOSFET that is off blocks just its own direction: with
    // charge off no reading may be positive, yet discharge must still appear, which shows the
    // current was not simply forced to zero.
    void openMosfetStopsTheMovingCurrent() {
        QFETCH(bool, chargeOn);
        QFETCH(bool, dischargeOn);
        PackSimulation sim;
        sim.setMosfets(chargeOn, dischargeOn);
        bool sawOtherDirection = false;
        for (qint64 ms = 0; ms <= 240000; ms += 500) {
            sim.advanceTo(ms);
            const int c = sim.reading().currentDeci;
            if (!chargeOn) QVERIFY(c <= 0);
            if (!dischargeOn) QVERIFY(c >= 0);
            // Looks for the direction that is still allowed. Each row turns off exactly one
            // MOSFET, so chargeOn alone tells which one that is.
            sawOtherDirection |= chargeOn ? c > 0 : c < 0;
        }
        QVERIFY(sawOtherDirection);
    }

    void heldCurrentThroughMosfets_data() {
        QTest::addColumn<double>("amps");
        QTest::addColumn<bool>("chargeOn");
        QTest::addColumn<bool>("dischargeOn");
        QTest::addColumn<int>("currentDeci");
        QTest::newRow("charging, charge off") << 5.0 << false << true << 0;
        QTest::newRow("charging, discharge off") << 5.0 << true << false << 50;
        QTest::newRow("discharging, discharge off") << -5.0 << true << false << 0;
        QTest::newRow("discharging, charge off") << -5.0 << false << true << -50;
        QTest::newRow("discharging, both off") << -5.0 << false << false << 0;
    }
    // The requested current is kept while blocked: 5 A with charge off reads 0, then 50 once both
    // MOSFETs are on, without being set again after that.
    void heldCurrentThroughMosfets() {
        QFETCH(double, amps);
        QFETCH(bool, chargeOn);
        QFETCH(bool, dischargeOn);
        QFETCH(int, currentDeci);
        PackSimulation sim;
        sim.setCurrent(amps);
        sim.setMosfets(chargeOn, dischargeOn);
        QCOMPARE(sim.reading().currentDeci, currentDeci);
        QCOMPARE(sim.reading().mode, currentDeci > 0 ? 1 : (currentDeci < 0 ? 2 : 0));
        // Setting the current while a MOSFET is off is still blocked; it flows once both are on.
        sim.setCurrent(amps);
        QCOMPARE(sim.reading().currentDeci, currentDeci);
        sim.setMosfets(true, true);
        QCOMPARE(sim.reading().currentDeci, int(std::lround(amps * 10)));
    }

    void cellCount_data() {
        QTest::addColumn<int>("cells");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("32") << 32 << true;
        QTest::newRow("33") << 33 << false;
    }
    void cellCount() {
        QFETCH(int, cells);
        QFETCH(bool, accepted);
        PackSimulation sim;
        QCOMPARE(sim.setCellCount(cells), accepted);
        // A refused count leaves the default in place, and the reading must already hold the
        // matching number of cells.
        QCOMPARE(sim.cellCount(), accepted ? cells : PackSimulation::kDefaultCells);
        QCOMPARE(sim.reading().cellsMv.size(), qsizetype(sim.cellCount()));
    }

    // Cells are numbered from 1 and 0 means no fault, so the highest valid number equals the cell
    // count.
    void senseFaultLosesOneCellOnly_data() {
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("cell");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("first of 16") << 16 << 1 << true;
        QTest::newRow("last of 16") << 16 << 16 << true;
        QTest::newRow("last of 32") << 32 << 32 << true;
        QTest::newRow("the only cell") << 1 << 1 << true;
        QTest::newRow("off") << 16 << 0 << true;
        QTest::newRow("cell 17 of 16") << 16 << 17 << false;
        QTest::newRow("cell 2 of 1") << 1 << 2 << false;
        QTest::newRow("cell -1") << 16 << -1 << false;
    }
    void senseFaultLosesOneCellOnly() {
        QFETCH(int, cells);
        QFETCH(int, cell);
        QFETCH(bool, accepted);
        // A twin with intact wires, moved to the same times, tells what the truth is.
        PackSimulation faulty, truth;
        QVERIFY(faulty.setCellCount(cells));
        QVERIFY(truth.setCellCount(cells));
        QCOMPARE(faulty.setSenseFault(cell), accepted);
        QCOMPARE(faulty.senseFault(), accepted ? cell : 0);
        for (qint64 ms : {0, 1500, 30000, 95000}) {
            faulty.advanceTo(ms);
            truth.advanceTo(ms);
            const PackReading& f = faulty.reading();
            const PackReading& t = truth.reading();
            QCOMPARE(f.cellsMv.size(), qsizetype(cells));
            // Cell 12 would be index 11. In the "off" row cell - 1 is -1, which no index matches,
            // so all cells must equal the twin's; a refused fault expects the same.
            for (int i = 0; i < cells; ++i)
                QCOMPARE(f.cellsMv[i], accepted && i == cell - 1 ? 0 : t.cellsMv[i]);
            QVERIFY(t.cellsMv.count(0) == 0);  // so a 0 above really is the fault
            QCOMPARE(f.voltageCenti, t.voltageCenti);
            // The sum comes from the twin on purpose: a broken sense wire zeroes the cell's
            // reading but must not lower the pack voltage.
            QCOMPARE(f.voltageCenti, (sumMv(t) + 5) / 10);
            QCOMPARE(f.currentDeci, t.currentDeci);
            QCOMPARE(f.socDeci, t.socDeci);
        }
        // Mending the wire reads the truth again at once.
        QVERIFY(faulty.setSenseFault(0));
        QCOMPARE(faulty.reading().cellsMv, truth.reading().cellsMv);
    }

    void cellCountKeepsTheBrokenCell_data() {
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("newCells");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("below the broken cell") << 16 << 12 << 11 << false;
        QTest::newRow("down to the broken cell") << 16 << 12 << 12 << true;
        QTest::newRow("more cells") << 8 << 8 << 32 << true;
    }
    // A count that would cut off the broken cell is refused and changes nothing. With cell 12
    // broken, 11 cells are refused and 12 accepted.
    void cellCountKeepsTheBrokenCell() {
        QFETCH(int, cells);
        QFETCH(int, cell);
        QFETCH(int, newCells);
        QFETCH(bool, accepted);
        PackSimulation sim;
        QVERIFY(sim.setCellCount(cells));
        QVERIFY(sim.setSenseFault(cell));
        QCOMPARE(sim.setCellCount(newCells), accepted);
        QCOMPARE(sim.cellCount(), accepted ? newCells : cells);
        QCOMPARE(sim.senseFault(), cell);
        QCOMPARE(sim.reading().cellsMv.size(), qsizetype(sim.cellCount()));
        // Exactly one zero also means that cells added when growing from 8 to 32 get real
        // voltages.
        QCOMPARE(sim.reading().cellsMv.count(0), qsizetype(1));
        QCOMPARE(sim.reading().cellsMv[cell - 1], 0);
    }

    void chemistryPicksTheVoltageRange_data() {
        QTest::addColumn<int>("chemistry");
        QTest::addColumn<int>("loMv");
        QTest::addColumn<int>("hiMv");
        QTest::newRow("lithium cobalt oxide") << 1 << 3200 << 4250;
        QTest::newRow("lithium iron phosphate") << 3 << 2850 << 3500;
        QTest::newRow("lithium titanate") << 5 << 1800 << 2750;
        QTest::newRow("nickel-metal hydride") << 10 << 950 << 1480;
    }
    void chemistryPicksTheVoltageRange() {
        QFETCH(int, chemistry);
        QFETCH(int, loMv);
        QFETCH(int, hiMv);
        PackSimulation sim;
        sim.setChemistry(chemistry);
        for (double soc : {0.0, 50.0, 100.0}) {
            QVERIFY(sim.setSoc(soc));
            // lo and hi are iterators to the lowest and highest cell, so the whole spread must fit
            // the range at empty, half and full charge.
            const auto [lo, hi] =
                std::minmax_element(sim.reading().cellsMv.cbegin(), sim.reading().cellsMv.cend());
            QVERIFY2(*lo >= loMv && *hi <= hiMv, qPrintable(QStringLiteral("%1..%2").arg(*lo).arg(*hi)));
        }
    }

    void socCountsCharge() {
        PackSimulation sim;
        sim.setCapacityDeciAh(1000);  // 100 Ah
        QVERIFY(sim.setSoc(50));
        sim.setCurrent(50);
        // Sets the starting time, so that charge is counted from 0 on.
        sim.advanceTo(0);
        // 72 s at 50 A is 1 Ah, 1 % of 100 Ah.
        for (qint64 ms = 7200; ms <= 72000; ms += 7200) sim.advanceTo(ms);
        QCOMPARE(sim.reading().socDeci, 510);
        // A stalled hour counts as ten seconds: 50 A x 10 s is about 0.14 %.
        sim.advanceTo(72000 + 3600000);
        // 51.14 % reads as 511. Counting the full hour would add 50 Ah and run the pack to its
        // upper limit.
        QCOMPARE(sim.reading().socDeci, 511);
    }

    void socStaysWithinBounds() {
        PackSimulation sim;
        QVERIFY(sim.setSoc(99.9));
        sim.setCurrent(300);
        sim.advanceTo(0);
        // These 200 s at 300 A bring in about 16.7 Ah, starting just 0.1 % below full, so the
        // count has to stop at 1000.
        for (qint64 ms = 10000; ms <= 200000; ms += 10000) sim.advanceTo(ms);
        QCOMPARE(sim.reading().socDeci, 1000);
        // Counted charge is clamped at the limit, whereas a value set directly outside 0 to 100 is
        // refused.
        QVERIFY(!sim.setSoc(100.1));
        QVERIFY(!sim.setSoc(-1));
    }
};

QTEST_GUILESS_MAIN(TstPackSimulation)
#include "tst_packsimulation.moc"
