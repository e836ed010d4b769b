// SPDX-License-Identifier: MIT
#include <QList>
#include <QTest>
#include <cmath>
#include <deque>

#include "Simulator.h"

namespace {

// Hands out the given draws in order, then 0.5 (no phase change, no noise) for ever.
Simulator::Uniform scripted(std::initializer_list<double> draws) {
    // The queue sits behind a shared_ptr because the lambda is not mutable, so a deque captured by
    // value could not be popped. Copies of the callable also drain the same script instead of
    // replaying it from the start.
    auto queue = std::make_shared<std::deque<double>>(draws);
    return [queue] {
        if (queue->empty()) return 0.5;
        const double d = queue->front();
        queue->pop_front();
        return d;
    };
}

// With zero offsets and a constant draw of 0.5, a tick is fully determined by its input and can be
// checked against hand-computed numbers.
Simulator steadySimulator() {
    Simulator sim([] { return 0.5; });
    sim.setOffsets(QList<double>(Simulator::kCells, 0.0));
    return sim;
}

// The literals in the tests below derive from these values: changing the charge, temperature or
// energy here also moves 3.3470 V, 107.10 V and 1.8814 kWh.
Simulator::Input startInput() {
    Simulator::Input in;
    in.soc = 76.4;
    in.temp = 28.6;
    in.soh = 98.2;
    in.fcc = 78.6;
    in.kwh = 1.86;
    return in;
}

}  // namespace

// Each test builds its own Simulator and replaces its random source, so no state passes between
// tests and results repeat exactly. QTest runs a slot once per row of the slot with the same name
// plus _data.
class TstSimulator : public QObject {
    Q_OBJECT

private slots:
    void oneTickMatchesTheWorkedNumbers() {
        Simulator sim = steadySimulator();
        const Simulator::Output out = sim.tick(startInput());

        // The current stays at its -12 A target; the charge drops by 12 A for 2 s out of 78.6 Ah.
        QCOMPARE(sim.current(), -12.0);
        // 12 A for 2 s is 0.00667 Ah, which is 0.00848 % of 78.6 Ah, so the charge ends near
        // 76.3915 % and is returned unrounded.
        QVERIFY(std::abs(out.soc - (76.4 - 12.0 * 2 / 3600 / 78.6 * 100)) < 1e-12);

        QCOMPARE(out.live.cells.size(), 32);
        for (const double v : out.live.cells)
            QVERIFY2(std::abs(v - 3.3470) < 1e-4, qPrintable(QString::number(v)));
        // 32 cells at about 3.3470 V sum to 107.104, so the pack voltage is rounded to two
        // decimals. Power is then taken from the rounded voltage and is positive even while
        // discharging: 107.10 × 12 = 1285.2 W.
        QCOMPARE(out.live.voltage, 107.10);
        QCOMPARE(out.live.power, 107.10 * 12);

        // Relaxing 1.8 % of the way towards 26 + 2.2 + 0.0042 × 144.
        QVERIFY(std::abs(out.temp - (28.6 + (0.0042 * 144 + 28.2 - 28.6) * 0.018)) < 1e-12);
        QCOMPARE(out.live.tempMax, 29.4);  // the running peak has not been passed
        // The counter gains 60 s worth of energy per tick, while the charge above moves by 2 s:
        // 1285.2 W × 60 s is 0.02142 kWh, giving 1.88142 before rounding to four decimals.
        QCOMPARE(out.kwh, BmsFrame::roundTo(107.10 * 12 / 3600000 * 60 + 1.86, 4));
        // The plain literal keeps the check independent of roundTo, which the line before uses on
        // its expected side.
        QCOMPARE(out.kwh, 1.8814);

        QCOMPARE(out.live.mode, 2);
        QCOMPARE(out.live.soh, 98.2);
        QCOMPARE(out.live.capAh, 0.0);
        QCOMPARE(out.live.cycles, 0);
        QVERIFY(!out.live.cyclesReported);
        QVERIFY(!out.live.alarmReported);
        QCOMPARE(out.live.soc, out.soc);
        QCOMPARE(out.live.temp, out.temp);
    }

    void curvePoints_data() {
        QTest::addColumn<double>("soc");
        QTest::addColumn<double>("volts");
        QTest::newRow("3 %") << 3.0 << 3.167;
        QTest::newRow("52 %") << 52.0 << 3.274;
        QTest::newRow("76.4 %") << 76.4 << 3.369;
        QTest::newRow("100 %") << 100.0 << 3.411;
    }
    void curvePoints() {
        QFETCH(double, soc);
        QFETCH(double, volts);
        // The table gives volts to three decimals, which can be 0.0005 off by rounding alone, so
        // the tolerance sits just above that.
        QVERIFY(std::abs(Simulator::cellVoltage(soc, 0, 0) - volts) < 0.0006);
    }

    void phaseChange_data() {
        QTest::addColumn<double>("r2");
        QTest::addColumn<double>("targetDraw");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("target");
        // A draw of 0.5 gives the middle of a mode's target range and 0.0 one end: -11.5 and -8 A
        // for dis, 13 and 10 A for chg, 0 and -0.6 A for idle.
        QTest::newRow("dis") << 0.5 << 0.5 << "dis" << -11.5;
        QTest::newRow("dis, lowest target") << 0.0 << 0.0 << "dis" << -8.0;
        QTest::newRow("chg from 0.68") << 0.68 << 0.5 << "chg" << 13.0;
        QTest::newRow("chg below 0.88") << 0.8799 << 0.0 << "chg" << 10.0;
        QTest::newRow("idle from 0.88") << 0.88 << 0.5 << "idle" << 0.0;
        QTest::newRow("idle, lowest target") << 0.99 << 0.0 << "idle" << -0.6;
    }
    void phaseChange() {
        QFETCH(double, r2);
        QFETCH(double, targetDraw);
        QFETCH(QString, mode);
        QFETCH(double, target);

        Simulator sim([] { return 0.5; });
        // The script goes in after construction because the constructor already draws the cell
        // offsets and would use up these three values. The first draw, 0.0079, is just under the
        // 0.008 threshold; the second picks the mode and the third the target.
        sim.setUniform(scripted({0.0079, r2, targetDraw}));
        (void)sim.tick(startInput());
        QCOMPARE(sim.mode(), mode);
        QVERIFY(std::abs(sim.targetCurrent() - target) < 1e-12);
    }

    void noPhaseChangeFromThreshold() {
        Simulator sim([] { return 0.5; });
        // The threshold itself must not trigger a change. Had it done so, 0.99 and 0.0 would have
        // selected idle at -0.6 A, so the unchanged mode and target show that no change took
        // place.
        sim.setUniform(scripted({0.008, 0.99, 0.0}));
        (void)sim.tick(startInput());
        QCOMPARE(sim.mode(), QStringLiteral("dis"));
        QCOMPARE(sim.targetCurrent(), -12.0);
    }

    void currentClosesTwelvePercentOfTheGap() {
        Simulator sim = steadySimulator();
        sim.setTargetCurrent(13.0);
        sim.setCurrent(-12.0);
        (void)sim.tick(startInput());
        // The gap from -12 to 13 A is 25 A, and 12 % of it is 3 A, so the current reaches -9 A
        // after one tick.
        QVERIFY(std::abs(sim.current() - (-12.0 + 0.12 * 25.0)) < 1e-12);
    }

    void stateOfChargeStaysWithinBounds_data() {
        QTest::addColumn<double>("soc");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("fcc");
        QTest::addColumn<double>("expected");
        // The tiny capacity makes one tick overshoot by far: 12 A for 2 s is about 67 % of 0.01
        // Ah, so only the clamp can yield exactly 3.
        QTest::newRow("drained to the floor") << 3.001 << -12.0 << 0.01 << 3.0;
        QTest::newRow("already at the floor") << 3.0 << 0.0 << 78.6 << 3.0;
        QTest::newRow("filled to the ceiling") << 99.99 << 14.0 << 0.01 << 100.0;
        // Without a known capacity the demonstration neither charges nor drains.
        QTest::newRow("no capacity") << 50.0 << -12.0 << 0.0 << 50.0;
        // Used as a divisor, -5 Ah would turn this discharge into a gain of about 0.13 %, hence
        // the expectation that the charge stays put.
        QTest::newRow("negative capacity") << 50.0 << -12.0 << -5.0 << 50.0;
    }
    void stateOfChargeStaysWithinBounds() {
        QFETCH(double, soc);
        QFETCH(double, current);
        QFETCH(double, fcc);
        QFETCH(double, expected);

        Simulator sim = steadySimulator();
        // Current and target are set alike so that the 12 % step towards the target leaves the
        // row's current unchanged during the tick.
        sim.setCurrent(current);
        sim.setTargetCurrent(current);
        Simulator::Input in = startInput();
        in.soc = soc;
        in.fcc = fcc;
        QCOMPARE(sim.tick(in).soc, expected);
    }

    void energyCounterAdvancesOnlyWhileDischarging_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("advances");
        QTest::newRow("dis") << "dis" << true;
        QTest::newRow("chg") << "chg" << false;
        QTest::newRow("idle") << "idle" << false;
    }
    void energyCounterAdvancesOnlyWhileDischarging() {
        QFETCH(QString, mode);
        QFETCH(bool, advances);

        Simulator sim = steadySimulator();
        sim.setMode(mode);
        const Simulator::Output out = sim.tick(startInput());
        if (advances) {
            QCOMPARE(out.kwh, BmsFrame::roundTo(out.live.power / 3600000 * 60 + 1.86, 4));
            QVERIFY(out.kwh > 1.86);
        } else {
            QCOMPARE(out.kwh, 1.86);
        }
    }

    void temperaturePeakIsARunningMaximum() {
        Simulator sim = steadySimulator();
        // A peak below the 28.6 °C input is passed on the first tick, the counterpart to the 29.4
        // peak that holds in oneTickMatchesTheWorkedNumbers.
        sim.setTempPeak(20.0);
        const Simulator::Output out = sim.tick(startInput());
        QCOMPARE(sim.tempPeak(), out.temp);
        QCOMPARE(out.live.tempMax, out.temp);
    }

    void offsetsStayWithinTheirBand() {
        Simulator extremesLow([] { return 0.0; });
        // An offset is (draw - 0.5) × 0.012, so draws of 0 and just under 1 reach both ends of the
        // ±0.006 band.
        Simulator extremesHigh([] { return 0.9999999999; });
        for (const Simulator* sim : {&extremesLow, &extremesHigh}) {
            QCOMPARE(sim->offsets().size(), 32);
            for (const double o : sim->offsets()) QVERIFY(std::abs(o) <= 0.006);
        }
        QCOMPARE(extremesLow.offsets().front(), -0.006);
    }

    void offsetsDriftBackTowardsZero() {
        Simulator sim([] { return 0.5; });
        sim.setOffsets(QList<double>(Simulator::kCells, 0.004));
        (void)sim.tick(startInput());
        // With a neutral draw, one tick only scales each offset by 0.9985, here from 0.004 to
        // 0.003994.
        for (const double o : sim.offsets()) QCOMPARE(o, 0.004 * 0.9985);
    }

    void unroundedStateCarriesAcrossTicks() {
        Simulator sim = steadySimulator();
        Simulator::Input in = startInput();
        const double step = 12.0 * 2 / 3600 / 78.6 * 100;
        const Simulator::Output first = sim.tick(in);
        // The model shows the values rounded to a tenth and hands those back on the next tick.
        in.soc = BmsFrame::roundTo(first.soc, 1);
        in.temp = BmsFrame::roundTo(first.temp, 1);
        // These two checks guard the premise: the rounded values equal the original inputs, so
        // only state kept inside the simulator can make the second tick differ from the first.
        QCOMPARE(in.soc, 76.4);
        QCOMPARE(in.temp, 28.6);
        const Simulator::Output second = sim.tick(in);
        // Two full steps must have been taken, about 76.3830. Restarting from the rounded 76.4
        // would give 76.3915 again, far outside the tolerance.
        QVERIFY(std::abs(second.soc - (76.4 - 2 * step)) < 1e-9);
        QVERIFY(second.temp > first.temp);
        QCOMPARE(sim.preciseSoc(), second.soc);
        QCOMPARE(sim.preciseTemp(), second.temp);
    }

    void valueSetElsewhereWins() {
        Simulator sim = steadySimulator();
        (void)sim.tick(startInput());
        Simulator::Input in = startInput();
        in.soc = 50.0;  // not what the carried 76.39 rounds to
        in.temp = 40.0;
        const Simulator::Output out = sim.tick(in);
        QVERIFY(std::abs(out.soc - (50.0 - 12.0 * 2 / 3600 / 78.6 * 100)) < 1e-9);
        QVERIFY(out.temp < 40.0);
    }

    void restartRestoresTheStartingState() {
        Simulator sim([] { return 0.25; });
        sim.setMode(QStringLiteral("chg"));
        sim.setCurrent(14);
        sim.setTargetCurrent(15);
        sim.setTempPeak(40);
        // Emptying the list makes restart rebuild all 32 offsets; each becomes -0.003 from the
        // constant draw of 0.25.
        sim.setOffsets({});
        sim.restart();
        QCOMPARE(sim.mode(), QStringLiteral("dis"));
        QCOMPARE(sim.current(), -12.0);
        QCOMPARE(sim.targetCurrent(), -12.0);
        QCOMPARE(sim.tempPeak(), 29.4);
        QCOMPARE(sim.offsets(), QList<double>(32, (0.25 - 0.5) * 0.012));
        QVERIFY(std::isnan(sim.preciseSoc()));
        QVERIFY(std::isnan(sim.preciseTemp()));
    }
};

// The generated moc code is included below because the Q_OBJECT class is defined in this source
// file, and it must come after the class definition.
QTEST_GUILESS_MAIN(TstSimulator)
#include "tst_simulator.moc"
