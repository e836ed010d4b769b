// SPDX-License-Identifier: MIT
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>
#include <limits>

#include "JsonText.h"
#include "SampleArchive.h"
#include "TrendStore.h"

namespace {

// Sample i, counted from 1, gets v = i, a = i + 0.25, t = i + 0.5 and p = i + 0.75, so a value
// alone tells which sample and which field it came from. Quarters are exact in a double, so no
// rounding enters the expected values. A count of 0 gives an empty list.
QList<ArchivedSample> numbered(int count) {
    QList<ArchivedSample> samples;
    for (int i = 1; i <= count; ++i) samples.append({double(i), i + 0.25, i + 0.5, i + 0.75});
    return samples;
}

// Fields are compared with plain != and no tolerance, so a number that lost its last digit on the
// way through JSON counts as different. NaN is unequal to itself, so lists holding one would not
// match; archiveWithoutJsonNumbersStaysReadable checks single fields instead.
bool sameSamples(const QList<ArchivedSample>& a, const QList<ArchivedSample>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].v != b[i].v || a[i].a != b[i].a || a[i].t != b[i].t || a[i].p != b[i].p) return false;
    }
    return true;
}

}  // namespace

class TstHistory : public QObject {
    Q_OBJECT

private slots:
    // ---- Trend store ---------------------------------------------------------------------------------

    void trendKeepsTheLastEightyValues() {
        TrendStore store;
        // One push more than fits: value 1 falls out at the front, which leaves 2 to 81.
        for (int i = 1; i <= 81; ++i) store.push(QStringLiteral("v"), i);
        const QList<double> series = store.series(QStringLiteral("v"));
        QCOMPARE(series.size(), 80);
        QCOMPARE(series.front(), 2.0);
        QCOMPARE(series.back(), 81.0);
    }

    void trendMemoryStaysBoundedWhileMirrored() {
        // The model mirrors every series into a property, so the store's list is always shared when the
        // next value arrives; the block behind it must not creep up with every push.
        TrendStore store;
        QList<double> mirror;
        for (int i = 0; i < 20000; ++i) mirror = store.push(QStringLiteral("v"), i);
        QCOMPARE(mirror.size(), 80);
        // The values pushed are 0 to 19999, so the last 80 start at 20000 - 80 = 19920.
        QCOMPARE(mirror.front(), 19920.0);
        // The size stays at 80 even if the allocated block grows, so the capacity is what shows a
        // creeping buffer. Twice the cap leaves room for the list's spare space.
        QVERIFY2(mirror.capacity() <= 2 * TrendStore::kCapacity,
                 qPrintable(QString::number(mirror.capacity())));
    }

    void trendKeysAreIndependent() {
        TrendStore store;
        store.push(QStringLiteral("v"), 1);
        const QList<double>& a = store.push(QStringLiteral("a"), 2);
        // Read before the store changes again, so the check holds whether push returns a list or a
        // reference into the store.
        QCOMPARE(a, QList<double>{2.0});
        QCOMPARE(store.series(QStringLiteral("v")), QList<double>{1.0});
        QVERIFY(store.series(QStringLiteral("never")).isEmpty());
        // Asked after the read of the same key above: looking up an unknown series must not create
        // it.
        QVERIFY(!store.contains(QStringLiteral("never")));
        store.clear();
        QVERIFY(store.series(QStringLiteral("v")).isEmpty());
    }

    void replacedTrendKeepsTheCapAndGrowsOnFromIt() {
        TrendStore store;
        store.push(QStringLiteral("time"), 5);
        QList<double> long_;
        for (int i = 1; i <= 90; ++i) long_.append(i);
        const QList<double>& replaced = store.replace(QStringLiteral("time"), long_);
        QCOMPARE(replaced.size(), TrendStore::kCapacity);
        QCOMPARE(replaced.front(), 11.0);
        QCOMPARE(replaced.back(), 90.0);
        const QList<double>& next = store.push(QStringLiteral("time"), 91);
        QCOMPARE(next.size(), TrendStore::kCapacity);
        QCOMPARE(next.front(), 12.0);
        QCOMPARE(next.back(), 91.0);
        QCOMPARE(store.replace(QStringLiteral("v"), {1.5, 2.5}), (QList<double>{1.5, 2.5}));
    }

    // ---- Sample archive ----------------------------------------------------------------------------------

    void archiveKeepsTheLastTwoThousandSamples() {
        SampleArchive archive;
        const QList<ArchivedSample> all = numbered(2001);
        for (const ArchivedSample& s : all) archive.append(s);
        QCOMPARE(archive.size(), 2000);
        // Sample 1 is the one dropped; mid(1) is samples 2 to 2001 in their original order.
        QVERIFY(sameSamples(archive.samples(), all.mid(1)));
    }

    void archiveMemoryStaysBounded() {
        SampleArchive archive;
        QList<ArchivedSample> reader;
        for (int i = 0; i < 20000; ++i) {
            archive.append({double(i), 0, 0, 0});
            // A copy makes the list's data shared, so the append after it has to detach, while the
            // appends in between work on unshared data. Both paths must keep the block bounded.
            if (i % 7 == 0) reader = archive.samples();  // someone holding a copy now and then
        }
        QCOMPARE(archive.size(), 2000);
        QVERIFY(archive.samples().capacity() <= 2 * SampleArchive::kCapacity);
    }

    void loadedArchiveAboveTheCapIsTrimmedOnTheNextAppend() {
        SampleArchive archive;
        archive.assign(numbered(2500));
        QCOMPARE(archive.size(), 2500);  // assigned as it is
        // The append brings the list to 2501 samples, so 501 go at once, not just one. Samples 1
        // to 501 are dropped and v = 502 becomes the first.
        archive.append({9, 9, 9, 9});
        QCOMPARE(archive.size(), 2000);
        QCOMPARE(archive.samples().front().v, 502.0);
        QCOMPARE(archive.samples().back().v, 9.0);
    }

    // A stored archive is capped as the archive itself is: the newest samples (at the end) are kept, the
    // groups of four still counted from the start.
    void storedArchiveIsCappedOnLoad_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("extraNumbers");  // a trailing partial group
        QTest::addColumn<int>("dropped");
        QTest::newRow("below the cap") << 10 << 0 << 0;
        QTest::newRow("exactly the cap") << 2000 << 0 << 0;
        QTest::newRow("over the cap") << 2500 << 0 << 500;
        // The three spare numbers form no sample, so the drop count stays 500. Were the groups
        // counted from the end, the fields of every sample would shift.
        QTest::newRow("over the cap, partial group at the end") << 2500 << 3 << 500;
    }
    void storedArchiveIsCappedOnLoad() {
        QFETCH(int, stored);
        QFETCH(int, extraNumbers);
        QFETCH(int, dropped);
        QByteArray json;
        // A group takes at most 11 bytes here, as in ",2499,1,2,3", so the text is built without
        // reallocating.
        json.reserve(qsizetype(stored) * 24);
        json += '[';
        for (int i = 0; i < stored; ++i) {
            const QByteArray n = QByteArray::number(i);
            // The sample's index is its v, which lets the checks below tell which samples were
            // kept. The first group has no leading comma; the spare numbers bring their own and so
            // rely on at least one group before them.
            json += (i ? "," : "") + n + ",1,2,3";
        }
        for (int i = 0; i < extraNumbers; ++i) json += ",7";
        json += ']';
        // Starts at a value no row expects, so a load that leaves the count unwritten fails even
        // where 0 are dropped.
        int counted = -1;
        const QList<ArchivedSample> samples = SampleArchive::fromJson(json, &counted);
        QCOMPARE(counted, dropped);
        QCOMPARE(samples.size(), qsizetype(stored - dropped));
        // With v equal to the index, the first sample kept carries the number dropped: 500 of 2500
        // gone means v = 500 in front and 2499 at the back.
        QCOMPARE(samples.front().v, double(dropped));
        QCOMPARE(samples.back().v, double(stored - 1));
        // Still 3 with spare 7s behind it, so the partial group did not leak into the last sample.
        QCOMPARE(samples.back().p, 3.0);
    }

    void seriesPicksOneField_data() {
        QTest::addColumn<QString>("metric");
        QTest::addColumn<double>("offset");
        QTest::newRow("a") << "a" << 0.25;
        QTest::newRow("t") << "t" << 0.5;
        QTest::newRow("p") << "p" << 0.75;
        QTest::newRow("v") << "v" << 0.0;
        QTest::newRow("empty text means v") << "" << 0.0;
        QTest::newRow("unknown means v") << "x" << 0.0;
        QTest::newRow("upper case is unknown") << "A" << 0.0;
    }
    void seriesPicksOneField() {
        QFETCH(QString, metric);
        QFETCH(double, offset);
        SampleArchive archive;
        archive.assign(numbered(3));
        // For "t" the offset 0.5 gives 1.5, 2.5, 3.5. The extra parentheses keep the commas inside
        // the braces from splitting the macro's arguments.
        QCOMPARE(archive.series(metric), (QVariantList{1 + offset, 2 + offset, 3 + offset}));
    }

    void archiveJsonIsCompactAndRoundTrips() {
        SampleArchive archive;
        archive.append({107.1, 12, 28.6, 1285});
        // 0.1 + 0.2 is not the double nearest to 0.3 and needs 17 significant digits to come back
        // unchanged; 1e-7 and the long fraction try very small and many-digit values.
        archive.append({0.1 + 0.2, 1e-7, -0.5, 123456789.123});
        const QByteArray json = archive.toJson();
        QVERIFY(json.startsWith("[107.1,12,28.6,1285,"));
        QVERIFY(!json.contains(' '));
        QVERIFY(!json.contains('\n'));
        QVERIFY(sameSamples(SampleArchive::fromJson(json), archive.samples()));
    }

    void archiveJsonFollowsChanges() {
        SampleArchive archive;
        QCOMPARE(archive.toJson(), QByteArray("[]"));
        archive.append({1, 2, 3, 4});
        // The text is asked for after each change, so one remembered from an earlier call would
        // show up here as outdated.
        QCOMPARE(archive.toJson(), QByteArray("[1,2,3,4]"));
        archive.append({5, 6, 7, 8});
        QCOMPARE(archive.toJson(), QByteArray("[1,2,3,4,5,6,7,8]"));
        archive.assign(numbered(1));
        QCOMPARE(archive.toJson(), QByteArray("[1,1.25,1.5,1.75]"));
        archive.clear();
        QCOMPARE(archive.toJson(), QByteArray("[]"));
    }

    void archiveWithoutJsonNumbersStaysReadable() {
        SampleArchive archive;
        // JSON has no form for NaN or infinity. The text must still parse, and both read back as 0
        // without moving the fields behind them.
        archive.append(
            {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1, 2});
        const QByteArray json = archive.toJson();
        QVERIFY(QJsonDocument::fromJson(json).isArray());
        const QList<ArchivedSample> back = SampleArchive::fromJson(json);
        QCOMPARE(back.size(), 1);
        QCOMPARE(back[0].v, 0.0);
        QCOMPARE(back[0].a, 0.0);
        QCOMPARE(back[0].p, 2.0);
    }

    void archiveFromStoredText_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QList<double>>("voltages");
        QTest::newRow("missing") << QByteArray() << QList<double>{};
        QTest::newRow("not json") << QByteArray("garbage[1,2") << QList<double>{};
        QTest::newRow("an object") << QByteArray(R"({"v":[1,2,3,4]})") << QList<double>{};
        QTest::newRow("empty array") << QByteArray("[]") << QList<double>{};
        QTest::newRow("three numbers") << QByteArray("[1,2,3]") << QList<double>{};
        // Two whole groups, starting at 1 and 5; the 9 and 10 left over are ignored.
        QTest::newRow("ten numbers") << QByteArray("[1,2,3,4,5,6,7,8,9,10]") << QList<double>{1, 5};
        // A bad entry costs its own value, not its group: the sample stays, so the numbers after
        // it keep their places.
        QTest::newRow("non-numbers read as 0")
            << QByteArray(R"(["x",2,3,4,null,6,7,8])") << QList<double>{0, 0};
    }
    void archiveFromStoredText() {
        QFETCH(QByteArray, stored);
        QFETCH(QList<double>, voltages);
        const QList<ArchivedSample> samples = SampleArchive::fromJson(stored);
        QList<double> got;
        for (const ArchivedSample& s : samples) got.append(s.v);
        QCOMPARE(got, voltages);
    }

    void archiveFieldsLoadInOrder() {
        // Four different values, so two swapped fields cannot pass.
        const QList<ArchivedSample> samples = SampleArchive::fromJson("[1.5,2.5,3.5,4.5]");
        QCOMPARE(samples.size(), 1);
        QCOMPARE(samples[0].v, 1.5);
        QCOMPARE(samples[0].a, 2.5);
        QCOMPARE(samples[0].t, 3.5);
        QCOMPARE(samples[0].p, 4.5);
    }

    // ---- JSON text
    // -----------------------------------------------------------------------------------------

    void jsonStringsRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "warn";
        QTest::newRow("chinese") << "单体压差偏大 #7 与 #12";
        QTest::newRow("quotes and backslash") << "say \"hi\" \\ now";
        // The literal is split after \x01 because a hex escape takes in every hex digit that
        // follows, and the "e" would become part of it.
        QTest::newRow("control characters") << QString::fromUtf8(
            "a\nb\tc\rd\x01"
            "e\x1f");
        QTest::newRow("empty") << "";
        // Such a character takes two UTF-16 units in a QString, and the writer must not break the
        // pair.
        QTest::newRow("outside the basic plane") << QString::fromUtf8("\xF0\x9F\x94\x8B");
    }
    void jsonStringsRoundTrip() {
        QFETCH(QString, text);
        // Wrapped in an array because QJsonDocument takes an array or an object at the top level,
        // not a bare string.
        QByteArray out("[");
        JsonText::appendString(out, text);
        out.append(']');
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.array().at(0).toString(), text);
    }

    void jsonNumbersRoundTrip_data() {
        QTest::addColumn<double>("value");
        QTest::newRow("tenth") << 0.1;
        QTest::newRow("sum of tenths") << 0.1 + 0.2;
        QTest::newRow("integral") << 1285.0;
        QTest::newRow("negative") << -12.3;
        QTest::newRow("tiny") << 1e-300;
        QTest::newRow("huge") << 1e300;
        QTest::newRow("negative zero") << -0.0;
    }
    void jsonNumbersRoundTrip() {
        QFETCH(double, value);
        QByteArray out("[");
        JsonText::appendNumber(out, value);
        out.append(']');
        const QJsonDocument doc = QJsonDocument::fromJson(out);
        QVERIFY(doc.isArray());
        // QCOMPARE allows doubles a small relative difference; the exact comparison is the one
        // archiveJsonIsCompactAndRoundTrips makes through sameSamples.
        QCOMPARE(doc.array().at(0).toDouble(), value);
    }
};

// Runs the slots under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstHistory)
#include "tst_history.moc"
