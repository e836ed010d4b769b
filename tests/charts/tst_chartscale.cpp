// SPDX-License-Identifier: MIT
#include <QTest>
#include <cmath>

#include "ChartScale.h"

// Axis ranges and ticks: round steps, labels that never read alike, and ranges nobody planned for.
class TstChartScale : public QObject {
    Q_OBJECT

    static bool near(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }

private slots:
    // Expected steps are 1, 2 or 5 times a power of ten, rounded up: 3 passes 2 and becomes 5, 7
    // passes 5 and becomes 10. A value that already is such a step must stay. Qt Test pairs this
    // table with niceStep() by name and runs that once per row.
    void niceStep_data() {
        QTest::addColumn<double>("rough");
        QTest::addColumn<double>("step");
        QTest::newRow("0.04 → 0.05") << 0.04 << 0.05;
        QTest::newRow("0.2 stays") << 0.2 << 0.2;
        QTest::newRow("1 stays") << 1.0 << 1.0;
        QTest::newRow("3 → 5") << 3.0 << 5.0;
        QTest::newRow("7 → 10") << 7.0 << 10.0;
        QTest::newRow("0.0003 → 0.0005") << 0.0003 << 0.0005;
        QTest::newRow("1.5e9 → 2e9") << 1.5e9 << 2e9;
        // Zero, negative and NaN have no usable size, so the expected answer is a plain 1 that
        // callers can still divide by.
        QTest::newRow("zero → 1") << 0.0 << 1.0;
        QTest::newRow("negative → 1") << -3.0 << 1.0;
        QTest::newRow("NaN → 1") << double(NAN) << 1.0;
    }
    void niceStep() {
        QFETCH(double, rough);
        QFETCH(double, step);
        // near() allows 1e-9 of the expected value, but not less than 1e-9 itself: 2e9 may be off
        // by 2, and 0.05 by 0.000000001.
        QVERIFY2(near(ChartScale::niceStep(rough), step),
                 qPrintable(QString::number(ChartScale::niceStep(rough))));
    }

    // Each row gives the data range and the options of fit(), then the axis expected from them. In
    // the rows with valid false, the columns after it are fillers that fit() does not compare.
    void fit_data() {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<int>("targets");
        QTest::addColumn<double>("minSpan");
        QTest::addColumn<double>("margin");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QStringList>("labels");

        // The span of 0.01 grows to 0.16 around 107.135, giving 107.055 to 107.215. A quarter of
        // that is 0.04, which rounds up to a step of 0.05, and the ends move out to multiples of
        // it: 107.05 and 107.25.
        QTest::newRow("pack voltage widened to its least span")
            << 107.13 << 107.14 << 4 << 0.16 << 0.0 << true << 107.05 << 107.25 << 0.05 << 2
            << QStringList{"107.05", "107.10", "107.15", "107.20", "107.25"};
        // 0.7 over 4 is 0.175, so the step is 0.2; -0.3 moves out to -0.4 while 0.4 is already a
        // multiple. The middle label must read "0.0" without a minus sign.
        QTest::newRow("around zero") << -0.3 << 0.4 << 4 << 0.0 << 0.0 << true << -0.4 << 0.4 << 0.2 << 1
                                     << QStringList{"-0.4", "-0.2", "0.0", "0.2", "0.4"};
        // 9.4 over 4 is 2.35, which rounds up to 5, so the top end reaches 0 although the data
        // stops at -3.1.
        QTest::newRow("all negative (discharge current)")
            << -12.5 << -3.1 << 4 << 0.0 << 0.0 << true << -15.0 << 0.0 << 5.0 << 0
            << QStringList{"-15", "-10", "-5", "0"};
        // The step of 0.00005 needs five decimals; with four, neighbouring labels would read
        // alike.
        QTest::newRow("tiny span") << 3.3001 << 3.3003 << 4 << 0.0 << 0.0 << true << 3.3001 << 3.3003
                                   << 0.00005 << 5
                                   << QStringList{"3.30010", "3.30015", "3.30020", "3.30025", "3.30030"};
        // 3e9 over 4 is 0.75e9, so the step is 1e9. Labels must be written out in full, without an
        // exponent.
        QTest::newRow("huge span") << 0.0 << 3e9 << 4 << 0.0 << 0.0 << true << 0.0 << 3e9 << 1e9 << 0
                                   << QStringList{"0", "1000000000", "2000000000", "3000000000"};
        // A tenth of 3.4 is 0.34, so the range is 3.23 to 3.57. A quarter of it, 0.085, gives the
        // step 0.1 and the ends 3.2 and 3.6.
        QTest::newRow("one point gets a tenth of itself")
            << 3.4 << 3.4 << 4 << 0.0 << 0.0 << true << 3.2 << 3.6 << 0.1 << 1
            << QStringList{"3.2", "3.3", "3.4", "3.5", "3.6"};
        // The least span replaces the tenth here: 3.32 to 3.48, step 0.05, ends 3.3 and 3.5.
        QTest::newRow("one point with a least span")
            << 3.4 << 3.4 << 4 << 0.16 << 0.0 << true << 3.3 << 3.5 << 0.05 << 2
            << QStringList{"3.30", "3.35", "3.40", "3.45", "3.50"};
        // A tenth of zero would still be no span, so this point needs a width of its own; the
        // expected axis is 1 wide.
        QTest::newRow("one point at zero") << 0.0 << 0.0 << 4 << 0.0 << 0.0 << true << -0.5 << 0.5 << 0.5 << 1
                                           << QStringList{"-0.5", "0.0", "0.5"};
        // The least span of 0.02 over 4 would allow a step of 0.005. The margin pushes the span
        // past that, so the step becomes 0.01.
        QTest::newRow("cells 10 mV apart with a margin")
            << 3.30 << 3.31 << 4 << 0.02 << 0.2 << true << 3.29 << 3.32 << 0.01 << 2
            << QStringList{"3.29", "3.30", "3.31", "3.32"};
        // A reversed, NaN or infinite range must come back as invalid, not as an axis with made-up
        // ends.
        QTest::newRow("reversed") << 2.0 << 1.0 << 4 << 0.0 << 0.0 << false << 0.0 << 0.0 << 0.0 << 0
                                  << QStringList{};
        QTest::newRow("not a number")
            << double(NAN) << 1.0 << 4 << 0.0 << 0.0 << false << 0.0 << 0.0 << 0.0 << 0 << QStringList{};
        QTest::newRow("infinite") << 0.0 << double(INFINITY) << 4 << 0.0 << 0.0 << false << 0.0 << 0.0 << 0.0
                                  << 0 << QStringList{};
    }
    void fit() {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(int, targets);
        QFETCH(double, minSpan);
        QFETCH(double, margin);
        QFETCH(bool, valid);
        const ChartScale::Axis axis = ChartScale::fit(lo, hi, targets, minSpan, margin);
        QCOMPARE(axis.valid, valid);
        // An invalid axis promises nothing more, so its other fields are not looked at.
        if (!valid) return;
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, step);
        QFETCH(int, decimals);
        QFETCH(QStringList, labels);
        // Seventeen significant digits identify a double exactly, so a failure message shows even
        // a difference in the last bit.
        QVERIFY2(near(axis.min, min), qPrintable(QString::number(axis.min, 'g', 17)));
        QVERIFY2(near(axis.max, max), qPrintable(QString::number(axis.max, 'g', 17)));
        QVERIFY2(near(axis.step, step), qPrintable(QString::number(axis.step, 'g', 17)));
        QCOMPARE(axis.decimals, decimals);
        // Comparing the finished texts checks the number of ticks, their order and their rounding
        // at once. The containment check that follows has no tolerance, so rounding in the axis
        // ends must not cut off a data point.
        QStringList got;
        for (const double t : axis.ticks) got << ChartScale::label(t, axis.decimals);
        QCOMPARE(got, labels);
        // The data always lies inside the axis.
        QVERIFY(axis.min <= lo && axis.max >= hi);
    }

    // Far beyond any integer type, with a span tiny beside the values: still a handful of ticks that
    // hold the data.
    void farFromZero() {
        // Doubles near 1e20 lie 16384 apart, so the range holds only four such gaps. A tick loop
        // that adds a small step to such a value could stop advancing, which is why the number of
        // ticks is bounded on both sides.
        const double lo = 1e20;
        const double hi = 1e20 + 65536;
        const ChartScale::Axis axis = ChartScale::fit(lo, hi, 4);
        QVERIFY(axis.valid);
        QVERIFY(axis.ticks.size() >= 2 && axis.ticks.size() <= 10);
        QVERIFY(axis.min <= lo && axis.max >= hi);
    }

    // Covers how a range is taken from a list of points: NaN entries are passed over, and a list
    // with nothing else left gives an invalid axis.
    void fitValues_data() {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::newRow("no points") << QList<double>{} << false << 0.0 << 0.0;
        QTest::newRow("only NaN") << QList<double>{double(NAN), double(NAN)} << false << 0.0 << 0.0;
        QTest::newRow("NaN skipped") << QList<double>{1.0, double(NAN), 3.0} << true << 1.0 << 3.0;
        // 5 over 4 is 1.25, which rounds up to 2, and the first multiple of 2 that holds 5 is 6.
        QTest::newRow("zigzag 0 to 5 V, round ticks 2 apart")
            << QList<double>{0, 5, 0, 5, 0} << true << 0.0 << 6.0;
    }
    void fitValues() {
        QFETCH(QList<double>, values);
        QFETCH(bool, valid);
        const ChartScale::Axis axis =
            ChartScale::fitValues(std::vector<double>(values.cbegin(), values.cend()), 4);
        QCOMPARE(axis.valid, valid);
        if (!valid) return;
        QFETCH(double, min);
        QFETCH(double, max);
        QVERIFY(near(axis.min, min));
        QVERIFY(near(axis.max, max));
    }

    // The sign is the delicate part: -0.0001 shows as zero and must lose its minus, while -0.006
    // rounds to -0.01 and must keep it. An empty unit must leave no trailing space.
    void label_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("volts") << 3.4 << 2 << "V"
                               << "3.40 V";
        QTest::newRow("signed current") << -12.5 << 1 << "A"
                                        << "-12.5 A";
        QTest::newRow("no minus zero") << -0.0001 << 2 << "V"
                                       << "0.00 V";
        QTest::newRow("negative that rounds away from zero") << -0.006 << 2 << "A"
                                                             << "-0.01 A";
        QTest::newRow("no unit") << 0.0 << 0 << ""
                                 << "0";
    }
    void label() {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, unit);
        QFETCH(QString, text);
        QCOMPARE(ChartScale::label(value, decimals, unit), text);
    }

    // Time ticks stay inside the range instead of widening it. From 10:00:03 to 10:04:03 is 240 s,
    // a quarter is one minute, and the whole minutes inside are 10:01 to 10:04.
    void timeAxis_data() {
        QTest::addColumn<double>("fromS");
        QTest::addColumn<double>("toS");
        QTest::addColumn<int>("targets");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QStringList>("labels");
        // 36000 s after the epoch is 10:00:00 UTC.
        QTest::newRow("four minutes, minute ticks")
            << 36003.0 << 36243.0 << 4 << 0 << QStringList{"10:01", "10:02", "10:03", "10:04"};
        // The offset is in seconds and 3600 moves the labels one hour ahead; the ticks stay on the
        // same minutes.
        QTest::newRow("in local time")
            << 36003.0 << 36243.0 << 4 << 3600 << QStringList{"11:01", "11:02", "11:03", "11:04"};
        // A quarter of 20 s is 5 s. With steps below a minute the labels must include seconds, or
        // they would read alike.
        QTest::newRow("twenty seconds, five-second ticks")
            << 36001.0 << 36021.0 << 4 << 0 << QStringList{"10:00:05", "10:00:10", "10:00:15", "10:00:20"};
        // Day-long steps put a tick on both ends of the range, four in all, and each one falls on
        // midnight.
        QTest::newRow("a day and more")
            << 0.0 << 3 * 86400.0 << 3 << 0 << QStringList{"00:00", "00:00", "00:00", "00:00"};
        QTest::newRow("no time passed") << 36000.0 << 36000.0 << 4 << 0 << QStringList{};
    }
    void timeAxis() {
        QFETCH(double, fromS);
        QFETCH(double, toS);
        QFETCH(int, targets);
        QFETCH(int, offset);
        QFETCH(QStringList, labels);
        // The table is in seconds for easy reading, while fitTime() takes milliseconds; the offset
        // stays in seconds.
        const ChartScale::Axis axis = ChartScale::fitTime(fromS * 1000, toS * 1000, targets, offset);
        QStringList got;
        for (const double t : axis.ticks) {
            QVERIFY(t >= fromS * 1000 && t <= toS * 1000);
            got << ChartScale::timeLabel(t, axis.step, offset);
        }
        QCOMPARE(got, labels);
        // A range with no length gives no ticks and must also be marked invalid.
        QCOMPARE(axis.valid, !labels.isEmpty());
    }
};

// Supplies main() for the test program. The moc output is included after it because a Q_OBJECT
// class defined in a source file needs its generated code in the same file.
QTEST_MAIN(TstChartScale)
#include "tst_chartscale.moc"
