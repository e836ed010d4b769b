// SPDX-License-Identifier: MIT
// The CSV export on its own: the exact text, the number and time texts against Qt's own formatting, the
// file name, the directory choice and a write that fails half way.
#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimeZone>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>

#include "CellCsvExport.h"
#include "CellRecordTestSupport.h"
#include <sys/resource.h>

using CellRecordTest::makeRecord;
using CellRecordTest::readAll;
using CellRecordTest::writeAll;

namespace {

// Reads the given wall clock time in the process's local zone, so the result depends on the TZ
// that initTestCase sets. With Europe/Berlin, 2026-06-01 10:24:00 is 08:24:00 UTC. Only whole
// seconds can be given; tests that need milliseconds add them to the result.
qint64 localMs(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
}

// The UTF-8 byte order mark. CellCsvExport::content puts it before the header line, while
// headerLine returns its text without it.
QByteArray bom() { return QByteArray("\xEF\xBB\xBF"); }

// Returns the record lines of an export. Every line ends in a newline, so splitting "H\nA\nB\n"
// gives H, A, B and an empty piece; that last piece goes first, then H, which takes the byte order
// mark with it. Only one empty piece at the end is dropped, so a stray blank line elsewhere still
// counts as a row and upsets the size checks.
QList<QByteArray> dataRows(const QByteArray& csv) {
    QList<QByteArray> lines = csv.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (!lines.isEmpty()) lines.removeFirst();  // the header line
    return lines;
}

}  // namespace

// Qt Test runs initTestCase once, then each private slot; a slot named x_data fills the table
// whose rows x runs through one at a time. Every test builds its own ring or temporary directory,
// so no test needs another to have run. The time zone is the one shared setting. Expected values
// are either literal text or come from QByteArray::number and QDateTime, with which the exporter
// must agree byte for byte.
class TstCsvExport : public QObject {
    Q_OBJECT

private slots:
    // When a check fails here, Qt Test runs none of the other tests, which would otherwise compare
    // times in an unknown zone.
    void initTestCase() {
        // A zone with daylight saving time, so the time texts meet both kinds of offset change.
        QVERIFY(QFile::exists(QStringLiteral("/usr/share/zoneinfo/Europe/Berlin")));
        // The variable has to be in place before tzset, which makes the C library read it again.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // Proves that Qt follows the new zone: one hour ahead of UTC in January, two in July. A
        // zone without the summer change would leave the offset tests below with nothing to find.
        QCOMPARE(QDateTime(QDate(2026, 1, 15), QTime(12, 0)).offsetFromUtc(), 3600);
        QCOMPARE(QDateTime(QDate(2026, 7, 15), QTime(12, 0)).offsetFromUtc(), 7200);
    }

    // ---- The exact text --------------------------------------------------------------------------------

    void headerLine_data() {
        QTest::addColumn<int>("cellCount");
        QTest::addColumn<QString>("expected");
        // Seven fixed columns come before the cells and the source column comes after them. The
        // tests below rely on this: cell c, counted from 0, is field 7 + c, and a row of k cells
        // has 7 + k + 1 fields.
        const QString fixed = QStringLiteral("时间,总压(V),电流(A),温度(°C),SOC(%),SOH(%),内阻(mΩ)");
        QString all32 = fixed;
        for (int n = 1; n <= 32; ++n) all32 += QStringLiteral(",电芯%1(V)").arg(n);
        // Counts outside 1 to 32 are brought to the nearest end, so a file has at least one cell
        // column and at most 32.
        QTest::newRow("0 counts as 1") << 0 << fixed + ",电芯1(V),数据源\n";
        QTest::newRow("-4 counts as 1") << -4 << fixed + ",电芯1(V),数据源\n";
        QTest::newRow("3") << 3 << fixed + ",电芯1(V),电芯2(V),电芯3(V),数据源\n";
        QTest::newRow("32") << 32 << all32 + ",数据源\n";
        QTest::newRow("40 is cut to 32") << 40 << all32 + ",数据源\n";
    }

    // The count goes through columnCount first, as headerLine is meant to receive a number already
    // held to 1 to 32.
    void headerLine() {
        QFETCH(int, cellCount);
        QFETCH(QString, expected);
        QCOMPARE(CellCsvExport::headerLine(CellCsvExport::columnCount(cellCount)), expected.toUtf8());
    }

    // Compares the whole export with literal bytes, so a change in column order, separators,
    // rounding or source names shows up here. Each record after the first starts as a copy or a
    // close neighbour of the one before, changing only the fields whose text is of interest.
    void exactText() {
        CellRecordRing ring;  // never opened: memory only
        CellRecord a;
        a.timeMs = localMs(2026, 6, 1, 10, 24, 0);
        // With k = 2 the pack voltage is 3.25 + 3.5 = 6.750. Had the third cell been counted, it
        // would read 9.875.
        a.cellV[0] = 3.25f;
        a.cellV[1] = 3.5f;
        a.cellV[2] = 3.125f;  // beyond k = 2: neither a column nor part of the pack voltage
        a.current = -12.5f;
        a.temp = 28.75f;  // a tie at one decimal: away from zero
        a.soc = 76.5f;
        // Another exact tie: 98.25 becomes 98.3, where rounding to even would give 98.2.
        a.soh = 98.25f;
        a.source = CellRecord::kSourceSerial;
        ring.append(a);

        CellRecord b;
        b.timeMs = a.timeMs + 2000;
        b.cellV[0] = 3.3f;  // 3.2999999523… as a float
        // The two floats add up to about 6.6099999 as a double, which three decimals show as
        // 6.610.
        b.cellV[1] = 3.31f;
        b.current = 0;
        b.temp = -5.04f;
        // Rounds down to 0.0, so a small charge left is shown as none.
        b.soc = 0.04f;
        b.soh = 100;
        b.source = CellRecord::kSourceMqtt;
        ring.append(b);

        CellRecord c = b;
        // The milliseconds are cut off, not rounded: 23:59:59.999 stays in 2026 instead of
        // becoming midnight of the new year.
        c.timeMs = localMs(2026, 12, 31, 23, 59, 59) + 999;
        c.current = -0.004f;  // negative: keeps its sign even when it rounds to zero
        c.source = CellRecord::kSourceBle;
        ring.append(c);

        CellRecord d = c;
        // Only one millisecond after the record before, yet the date and the year both change in
        // the text.
        d.timeMs = localMs(2027, 1, 1, 0, 0, 0);
        // Clears all cells, so both cell columns and their sum read 0.000.
        d.cellV = {};
        d.current = 1234.567f;
        d.source = CellRecord::kSourceSim;
        ring.append(d);

        // Has the same time as d. Records with equal times are not merged, so the export shows two
        // rows with the same text.
        CellRecord e = d;
        e.source = 9;  // any other code reads as the simulation
        ring.append(e);

        // The seventh column is 0.0 in every row, although no record here sets anything for it.
        const QByteArray expected =
            bom() + QStringLiteral(
                        "时间,总压(V),电流(A),温度(°C),SOC(%),SOH(%),内阻(mΩ),电芯1(V),电芯2(V),数据源\n"
                        "2026-06-01 10:24:00,6.750,-12.50,28.8,76.5,98.3,0.0,3.250,3.500,串口\n"
                        "2026-06-01 10:24:02,6.610,0.00,-5.0,0.0,100.0,0.0,3.300,3.310,MQTT\n"
                        "2026-12-31 23:59:59,6.610,-0.00,-5.0,0.0,100.0,0.0,3.300,3.310,BLE\n"
                        "2027-01-01 00:00:00,0.000,1234.57,-5.0,0.0,100.0,0.0,0.000,0.000,模拟\n"
                        "2027-01-01 00:00:00,0.000,1234.57,-5.0,0.0,100.0,0.0,0.000,0.000,模拟\n")
                        .toUtf8();
        QCOMPARE(CellCsvExport::content(ring, 2), expected);
    }

    void packVoltageIsTheSumOfTheFirstKCells_data() {
        QTest::addColumn<int>("k");
        // Runs from a single cell to the full 32, with counts in between where a wrong loop end
        // would show as a missing or an extra field.
        for (int k : {1, 2, 7, 16, 31, 32}) QTest::addRow("k = %d", k) << k;
    }

    // Recomputes every field of 50 rows from the records. This needs makeRecord to give the same
    // record each time it gets the same number, since the rows are checked against fresh copies.
    void packVoltageIsTheSumOfTheFirstKCells() {
        QFETCH(int, k);
        CellRecordRing ring;
        for (int seq = 1; seq <= 50; ++seq) ring.append(makeRecord(seq));
        const QList<QByteArray> rows = dataRows(CellCsvExport::content(ring, k));
        QCOMPARE(rows.size(), 50);
        for (int i = 0; i < rows.size(); ++i) {
            const QList<QByteArray> fields = rows.at(i).split(',');
            QCOMPARE(fields.size(), 7 + k + 1);
            // Row 0 holds the oldest record, which was made from number 1, hence the i + 1.
            const CellRecord r = makeRecord(i + 1);
            double sum = 0;
            for (int c = 0; c < k; ++c) {
                // Each float is widened before adding. A sum kept in float would be rounded at
                // every step and could differ in the third decimal.
                sum += double(r.cellV[size_t(c)]);
                QCOMPARE(fields.at(7 + c), QByteArray::number(double(r.cellV[size_t(c)]), 'f', 3));
            }
            QCOMPARE(fields.at(1), QByteArray::number(sum, 'f', 3));
            QCOMPARE(fields.at(2), QByteArray::number(double(r.current), 'f', 2));
            QCOMPARE(fields.at(3), QByteArray::number(double(r.temp), 'f', 1));
            QCOMPARE(fields.at(4), QByteArray::number(double(r.soc), 'f', 1));
            QCOMPARE(fields.at(5), QByteArray::number(double(r.soh), 'f', 1));
            QCOMPARE(fields.at(6), QByteArray("0.0"));
        }
    }

    // Values at the edges of a plain d.ddd text. At three decimals 9.9994 stays 9.999, while
    // 9.9996 carries into 10.000 and grows by a digit. A negative value that rounds to zero keeps
    // its sign, but negative zero has none.
    void unusualCellValues_data() {
        QTest::addColumn<float>("value");
        QTest::newRow("above 10 V") << 12.3456f;
        QTest::newRow("just below 9.9995") << 9.9994f;
        QTest::newRow("rounds up to 10.000") << 9.9996f;
        QTest::newRow("negative") << -3.3f;
        QTest::newRow("tie") << 0.0625f;
        QTest::newRow("negative, rounds to zero") << -0.0004f;
        QTest::newRow("negative zero") << -0.0f;
        QTest::newRow("huge") << 1e20f;
        QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity();
    }

    // Puts the odd value between two ordinary cells and follows it with an ordinary row, so a text
    // of unexpected length or content that disturbs its neighbours is noticed.
    void unusualCellValues() {
        QFETCH(float, value);
        CellRecordRing ring;
        CellRecord r = makeRecord(1);
        r.cellV[0] = 3.3f;
        r.cellV[1] = value;
        r.cellV[2] = 3.31f;
        ring.append(r);
        ring.append(makeRecord(2));  // an ordinary row after it
        const QList<QByteArray> rows = dataRows(CellCsvExport::content(ring, 3));
        QCOMPARE(rows.size(), 2);
        const QList<QByteArray> fields = rows.first().split(',');
        QCOMPARE(fields.size(), 7 + 3 + 1);
        // Added in cell order, because the order can matter in floating point. Next to 1e20 the
        // two small voltages are lost altogether, and a nan or an infinity carries over into the
        // pack voltage.
        const double sum = double(3.3f) + double(value) + double(3.31f);
        QCOMPARE(fields.at(1), QByteArray::number(sum, 'f', 3));
        QCOMPARE(fields.at(7), QByteArray("3.300"));
        QCOMPARE(fields.at(8), QByteArray::number(double(value), 'f', 3));
        QCOMPARE(fields.at(9), QByteArray("3.310"));
        const CellRecord next = makeRecord(2);
        // The row after the odd one must still have its own second cell in field 8.
        QCOMPARE(rows.at(1).split(',').at(8), QByteArray::number(double(next.cellV[1]), 'f', 3));
    }

    void rowsRunOldestFirstAfterWrapping() {
        CellRecordRing ring;
        // Two more than the ring can hold, so records 1 and 2 are overwritten and record 3 becomes
        // the oldest. An export that began at the start of the storage instead of at the oldest
        // record would put the newest ones first.
        const int total = CellRecordRing::kCapacity + 2;
        for (int seq = 1; seq <= total; ++seq) ring.append(makeRecord(seq));
        const QByteArray csv = CellCsvExport::content(ring, 1);
        QVERIFY(csv.startsWith(bom() + CellCsvExport::headerLine(1)));
        QVERIFY(csv.endsWith('\n'));
        QVERIFY(!csv.contains('\r'));
        const QList<QByteArray> rows = dataRows(csv);
        QCOMPARE(rows.size(), CellRecordRing::kCapacity);
        // Uses the exporter's own time text, as only the order of the rows matters here;
        // localTimeTextMatchesQt checks the text itself.
        const auto timeOf = [](qint64 seq) { return CellCsvExport::localTimeText(makeRecord(seq).timeMs); };
        // The comma makes sure that the whole first field is compared.
        QVERIFY(rows.first().startsWith(timeOf(3) + ','));
        QVERIFY(rows.at(1).startsWith(timeOf(4) + ','));
        QVERIFY(rows.last().startsWith(timeOf(total) + ','));
    }

    // ---- Number and time texts ---------------------------------------------------------------------------

    void fixedTextMatchesQt_data() {
        // The ties chosen here, such as 0.25 and 2.0625, are exact in binary, so they show that a
        // half goes away from zero. 3.2345 as a float lies slightly below its tie and therefore
        // rounds down to 3.234.
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QByteArray>("expected");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("tie at 1") << 0.25 << 1 << QByteArray("0.3");
        QTest::newRow("negative tie at 1") << -1.25 << 1 << QByteArray("-1.3");
        QTest::newRow("tie at 2") << 0.125 << 2 << QByteArray("0.13");
        QTest::newRow("tie at 3") << 2.0625 << 3 << QByteArray("2.063");
        QTest::newRow("float below a tie") << double(3.2345f) << 3 << QByteArray("3.234");
        QTest::newRow("negative to zero") << -0.0004 << 3 << QByteArray("-0.000");
        // Here the sign is dropped, although -0.0004 keeps it in the row above. Code that looks
        // only at the sign bit would get this one wrong.
        QTest::newRow("negative zero") << -0.0 << 3 << QByteArray("0.000");
        QTest::newRow("zero") << 0.0 << 1 << QByteArray("0.0");
        QTest::newRow("carry") << 9.9996 << 3 << QByteArray("10.000");
        QTest::newRow("large") << 123456789.0 << 2 << QByteArray("123456789.00");
        // The expected text is produced by Qt, so for this row the first check in the test
        // compares Qt with itself and only the second one tells anything.
        QTest::newRow("largest float")
            << double(std::numeric_limits<float>::max()) << 3
            << QByteArray::number(double(std::numeric_limits<float>::max()), 'f', 3);
        QTest::newRow("tiny") << double(std::numeric_limits<float>::denorm_min()) << 3 << QByteArray("0.000");
        QTest::newRow("double sum") << 6.609999895095825 << 3 << QByteArray("6.610");
        QTest::newRow("inexact double") << 0.1 + 0.2 << 3 << QByteArray("0.300");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 3 << QByteArray("nan");
        QTest::newRow("inf") << inf << 1 << QByteArray("inf");
        QTest::newRow("-inf") << -inf << 2 << QByteArray("-inf");
    }

    void fixedTextMatchesQt() {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QByteArray, expected);
        // A failure on this line means that Qt formats differently from the table, not that
        // fixedText is wrong.
        QCOMPARE(QByteArray::number(value, 'f', decimals), expected);  // the reference itself
        QCOMPARE(CellCsvExport::fixedText(value, decimals), expected);
    }

    void fixedTextMatchesQtOnRandomValues() {
        // A fixed seed gives the same values on each run, so a failure can be repeated.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> volts(0.0f, 5.0f);
        std::uniform_real_distribution<float> wide(-2000.0f, 2000.0f);
        // Divided by 2000 these give steps of 0.0005 from -100 to 100. Tick 125, for instance, is
        // 0.0625, an exact tie at three decimals.
        std::uniform_int_distribution<int> ticks(-200000, 200000);
        for (int i = 0; i < 100000; ++i) {
            const int decimals = 1 + i % 3;
            // Values on a decimal grid hit exact ties and near-ties; the others are anything.
            const float onGrid = float(ticks(rng)) / 2000.0f;
            double sum = 0;
            // Built like a pack voltage of 32 cells: up to about 160, with more digits than a
            // single float can carry.
            for (int c = 0; c < 32; ++c) sum += double(volts(rng));
            for (double v : {double(volts(rng)), double(wide(rng)), double(onGrid), sum}) {
                const QByteArray want = QByteArray::number(v, 'f', decimals);
                const QByteArray got = CellCsvExport::fixedText(v, decimals);
                // Compared by hand so that the message can name the value. Its 17 significant
                // digits are enough to get exactly the same double back.
                if (got != want)
                    QFAIL(qPrintable(QStringLiteral("%1 at %2 decimals: %3, not %4")
                                         .arg(v, 0, 'g', 17)
                                         .arg(decimals)
                                         .arg(QString::fromLatin1(got), QString::fromLatin1(want))));
            }
        }
    }

    void localTimeTextMatchesQt_data() {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("step");
        const qint64 hour = 3600000;
        // 2026-03-29 01:00 UTC: clocks jump from 02:00 to 03:00; 2026-10-25 01:00 UTC: back from 03:00.
        const qint64 spring =
            QDateTime(QDate(2026, 3, 29), QTime(1, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        const qint64 autumn =
            QDateTime(QDate(2026, 10, 25), QTime(1, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        // Walks from two hours before the change to two hours after it. The step is just short of
        // two seconds, so the samples also move through the milliseconds.
        QTest::newRow("spring change") << spring - 2 * hour << spring + 2 * hour << qint64(1999);
        QTest::newRow("autumn change") << autumn - 2 * hour << autumn + 2 * hour << qint64(1999);
        // Times before 1970 are negative and must be rounded down to the second. In Berlin -1 ms
        // is 00:59:59; cutting towards zero would give 01:00:00.
        QTest::newRow("around the epoch") << -2 * hour << 2 * hour << qint64(777);
        // Steps of 13 days, 1 hour, 2 minutes and 3.456 seconds, so the date, the time of day and
        // the season all vary along the way.
        QTest::newRow("1970 to 2100")
            << qint64(0) << qint64(4102444800000) << qint64(86400000) * 13 + 3723456;
        // Up to the ends of the range a row's time is held to (years 1 … 9999, a day to spare).
        QTest::newRow("far past") << CellCsvExport::kEarliestTimeMs << qint64(-61000000000000)
                                  << qint64(86400000) * 997 + 1;
        QTest::newRow("far future") << qint64(253370764800000) << CellCsvExport::kLatestTimeMs
                                    << qint64(86400000) * 97 + 7;
    }

    void localTimeTextMatchesQt() {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(qint64, step);
        // The last sample usually falls short of the end, since the step need not divide the
        // range. The exact ends are checked in extremeTimesAreClamped.
        for (qint64 ms = from; ms <= to; ms += step) {
            const QByteArray want =
                QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            const QByteArray got = CellCsvExport::localTimeText(ms);
            if (got != want)
                QFAIL(qPrintable(QStringLiteral("%1 ms: %2, not %3")
                                     .arg(ms)
                                     .arg(QString::fromUtf8(got), QString::fromUtf8(want))));
        }
    }

    // A damaged record file can hold any time at all. Such a time is held to the nearest end of the
    // range a four-digit year covers, instead of overflowing on the way to a date.
    void extremeTimesAreClamped_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("shownAs");
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();
        const qint64 earliest = CellCsvExport::kEarliestTimeMs;
        const qint64 latest = CellCsvExport::kLatestTimeMs;
        QTest::newRow("int64 max") << kMax << latest;
        // Adding one hour's offset to this time would still fit in 64 bits, so it has to be caught
        // by the range check and not by an overflow.
        QTest::newRow("int64 max - 1 h") << kMax - 3600000 << latest;
        QTest::newRow("int64 min") << kMin << earliest;
        QTest::newRow("int64 min + 1") << kMin + 1 << earliest;
        // Midnight UTC on 1 January 10000, the first moment whose year needs five digits.
        QTest::newRow("year 10000") << qint64(253402300800000) << latest;
        // With the row below it, this fixes the upper end to the millisecond; the rows for the
        // earliest time do the same at the lower end.
        QTest::newRow("just after the range") << latest + 1 << latest;
        QTest::newRow("last in range") << latest << latest;
        QTest::newRow("first in range") << earliest << earliest;
        QTest::newRow("just before the range") << earliest - 1 << earliest;
        QTest::newRow("year 0") << qint64(-62167219200000) << earliest;
    }
    void extremeTimesAreClamped() {
        QFETCH(qint64, ms);
        QFETCH(qint64, shownAs);
        // Qt is asked only about the time after holding, which lies within the range, and never
        // about the extreme one.
        const QByteArray want =
            QDateTime::fromMSecsSinceEpoch(shownAs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        QCOMPARE(CellCsvExport::localTimeText(ms), want);

        // In an export: one row per record, the time held, the other fields untouched.
        CellRecordRing ring;
        // Ordinary records on both sides show that the held time neither removes a row nor affects
        // the time of the next one.
        ring.append(makeRecord(1));
        CellRecord extreme = makeRecord(2);
        extreme.timeMs = ms;
        ring.append(extreme);
        ring.append(makeRecord(3));
        const QList<QByteArray> rows = dataRows(CellCsvExport::content(ring, 4));
        QCOMPARE(rows.size(), 3);
        const QList<QByteArray> fields = rows.at(1).split(',');
        QCOMPARE(fields.size(), 7 + 4 + 1);
        QCOMPARE(fields.first(), want);
        QCOMPARE(fields.at(7), QByteArray::number(double(extreme.cellV[0]), 'f', 3));
        QCOMPARE(rows.at(2).split(',').first(), CellCsvExport::localTimeText(makeRecord(3).timeMs));
    }

    void rangeEndsAreFourDigitYears() {
        // The last digit of the day is left open, as the local offset can move the date. Any day
        // from 1 to 9 January passes.
        QVERIFY(CellCsvExport::localTimeText(CellCsvExport::kEarliestTimeMs).startsWith("0001-01-0"));
        QVERIFY(CellCsvExport::localTimeText(CellCsvExport::kLatestTimeMs).startsWith("9999-12-3"));
    }

    void timesAcrossAnOffsetChangeInOneExport() {
        // Many records within the minutes around a change share the looked-up offset; none may take the
        // wrong one.
        const qint64 autumn =
            QDateTime(QDate(2026, 10, 25), QTime(1, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        CellRecordRing ring;
        QList<QByteArray> expected;
        // One record per second from 130 seconds before the change up to 130 after it, 260 in all.
        // At the change the local text goes back from 02:59:59 to 02:00:00, so an offset kept too
        // long would be an hour out.
        for (qint64 ms = autumn - 130000; ms < autumn + 130000; ms += 1000) {
            CellRecord r = makeRecord(1);
            r.timeMs = ms;
            ring.append(r);
            expected.append(
                QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8());
        }
        const QList<QByteArray> rows = dataRows(CellCsvExport::content(ring, 1));
        QCOMPARE(rows.size(), expected.size());
        for (int i = 0; i < rows.size(); ++i) QCOMPARE(rows.at(i).split(',').first(), expected.at(i));
    }

    // ---- File name and directories -------------------------------------------------------------------

    void fileName() {
        // The name uses local time, drops the milliseconds and pads each part with zeros, as in
        // the 23:00:09 below.
        QCOMPARE(CellCsvExport::fileName(localMs(2026, 6, 1, 10, 24, 5) + 999),
                 QStringLiteral("KestrelonBMS_cells_20260601_102405.csv"));
        QCOMPARE(CellCsvExport::fileName(localMs(2027, 12, 31, 23, 0, 9)),
                 QStringLiteral("KestrelonBMS_cells_20271231_230009.csv"));
    }

    // The order of the platform's list is kept, since write tries the directories in that order.
    // Paths are compared as text, so "/d" and "/d/" count as two.
    void candidateDirs_data() {
        QTest::addColumn<QStringList>("platform");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three distinct") << QStringList{"/d", "/e", "/f"} << QStringList{"/d", "/e", "/f"};
        QTest::newRow("empty left out") << QStringList{"", "/e", "/f"} << QStringList{"/e", "/f"};
        QTest::newRow("repeat left out") << QStringList{"/d", "/d", "/f"} << QStringList{"/d", "/f"};
        QTest::newRow("exact text only") << QStringList{"/d", "/d/", "/f"} << QStringList{"/d", "/d/", "/f"};
        QTest::newRow("none") << QStringList{"", "", ""} << QStringList{};
    }

    void candidateDirs() {
        QFETCH(QStringList, platform);
        QFETCH(QStringList, expected);
        QCOMPARE(CellCsvExport::candidateDirs(platform), expected);
    }

    void firstWritableCandidateIsUsed_data() {
        QTest::addColumn<QStringList>("names");  // "file:" marks a candidate blocked by a plain file
        QTest::addColumn<int>("used");           // -1: none
        QTest::newRow("first") << QStringList{"a", "b"} << 0;
        QTest::newRow("second") << QStringList{"file:a", "b", "c"} << 1;
        // The directory and both its parents are missing at first, so write has to create the
        // whole path.
        QTest::newRow("third, created with parents") << QStringList{"file:a", "file:b", "c/d/e"} << 2;
        QTest::newRow("none") << QStringList{"file:a", "file:b"} << -1;
    }

    void firstWritableCandidateIsUsed() {
        QFETCH(QStringList, names);
        QFETCH(int, used);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        QStringList dirs;
        // Each name is a copy, because the marker is cut from it before the path is made.
        for (QString name : names) {
            const bool blocked = name.startsWith("file:");
            name.remove("file:");
            dirs << tmp.filePath(name);
            // A plain file where the directory should be: neither creating it nor writing into it works,
            // whoever runs the test.
            if (blocked) QVERIFY(writeAll(dirs.last(), "in the way"));
        }
        CellRecordRing ring;
        ring.append(makeRecord(1));
        const QString name = QStringLiteral("KestrelonBMS_cells_20260601_102400.csv");
        const CellCsvExport::Result result = CellCsvExport::write(dirs, name, ring, 4);
        // When every candidate fails, the result has an empty path and an error text. After a
        // success it is the other way round, even if earlier candidates failed.
        if (used < 0) {
            QVERIFY(result.path.isEmpty());
            QVERIFY(!result.errorText.isEmpty());
            return;
        }
        QCOMPARE(result.path, dirs.at(used) + "/" + name);
        QVERIFY(result.errorText.isEmpty());
        QCOMPARE(readAll(result.path), CellCsvExport::content(ring, 4));
        // Once a file is written, the search ends: the candidates after it must not even have been
        // created.
        for (int i = used + 1; i < dirs.size(); ++i) QVERIFY(!QFileInfo::exists(dirs.at(i)));
    }

    // The second export is much shorter than the first. If the file were opened without being
    // emptied, old rows would remain after the new ones.
    void sameNameReplacesTheEarlierFile() {
        QTemporaryDir tmp;
        CellRecordRing longer;
        for (int seq = 1; seq <= 100; ++seq) longer.append(makeRecord(seq));
        CellRecordRing shorter;
        shorter.append(makeRecord(7));
        const QString name = QStringLiteral("KestrelonBMS_cells_20260601_102400.csv");
        QVERIFY(!CellCsvExport::write({tmp.path()}, name, longer, 8).path.isEmpty());
        const CellCsvExport::Result second = CellCsvExport::write({tmp.path()}, name, shorter, 8);
        QCOMPARE(readAll(second.path), CellCsvExport::content(shorter, 8));  // truncated, not overlaid
    }

    void writeFailingHalfWayLeavesNoFile() {
        QTemporaryDir tmp;
        CellRecordRing ring;
        for (int seq = 1; seq <= 5000; ++seq) ring.append(makeRecord(seq));
        // The export must be well above the limit of 100000 bytes set below, or the write would
        // simply succeed.
        QVERIFY(CellCsvExport::content(ring, 32).size() > 1000000);

        // A file size limit makes the system refuse the write part way, as a full disk would.
        std::signal(SIGXFSZ, SIG_IGN);
        // The signal is ignored first, because going over the limit would otherwise end the whole
        // test program. Ignored, it leaves the write to return an error.
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit limited = before;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again without special rights.
        limited.rlim_cur = 100000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const QString name = QStringLiteral("KestrelonBMS_cells_20260601_102400.csv");
        const CellCsvExport::Result result = CellCsvExport::write({tmp.path()}, name, ring, 32);
        // Put back before the results are checked: a failing check returns at once, and the limit
        // would then hold for the rest of the process.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &before), 0);

        QVERIFY(result.path.isEmpty());
        QVERIFY(!result.errorText.isEmpty());
        // The part that did get written must be removed, so that nobody takes a cut-off export for
        // a full one.
        QVERIFY(!QFile::exists(tmp.filePath(name)));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstCsvExport)
#include "tst_csvexport.moc"
