// SPDX-License-Identifier: MIT
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "AlarmList.h"

namespace {

// Checks how AlarmList admits, drops, orders, caps, stores and reloads alarm entries. Each test
// builds its own list and passes the time in as a plain number of milliseconds, so the ten-minute
// repeat window is crossed without waiting and no state passes between tests. Two helpers raise
// two different alarms, and a third reads one member of an entry. The later tests turn lists into
// JSON and back, including damaged and oversized stored text.
const QString kSpreadTitle = QStringLiteral("单体压差偏大");
const QString kTempTitle = QStringLiteral("温度偏高");

// Returns what the list answered: true when the entry was accepted, false when it was dropped as a
// repeat. The description can be varied because it is not part of what makes two alarms the same.
bool addSpread(AlarmList& list, qint64 nowMs, const QString& desc = QStringLiteral("d")) {
    return list.add(QStringLiteral("warn"), QStringLiteral("E01"), kSpreadTitle, desc, nowMs,
                    QStringLiteral("10:24"));
}

// A second alarm with its own title and code, so that its repeat window runs independently of the
// one addSpread opens.
bool addTemp(AlarmList& list, qint64 nowMs) {
    return list.add(QStringLiteral("warn"), QStringLiteral("E02"), kTempTitle, QStringLiteral("t"), nowMs,
                    QStringLiteral("10:25"));
}

// A missing key and an empty value both come back as an empty string, so tests that care about the
// difference also check the number of members in the entry.
QString field(const QVariant& entry, const char* key) {
    return entry.toMap().value(QLatin1String(key)).toString();
}

}  // namespace

class TstAlarmList : public QObject {
    Q_OBJECT

private slots:
    void entryHasFiveStrings() {
        AlarmList list;
        QVERIFY(list.add(QStringLiteral("warn"), QStringLiteral("E02"), kTempTitle,
                         QStringLiteral("当前 45.1 °C"), 1000, QStringLiteral("10:24")));
        QCOMPARE(list.size(), 1);
        const QVariantMap entry = list.items().front().toMap();
        // An exact count catches an added or lost member, which the lookups below could not tell
        // from an empty one.
        QCOMPARE(entry.size(), 5);
        QCOMPARE(entry.value(QStringLiteral("level")).toString(), QStringLiteral("warn"));
        QCOMPARE(entry.value(QStringLiteral("code")).toString(), QStringLiteral("E02"));
        QCOMPARE(entry.value(QStringLiteral("title")).toString(), kTempTitle);
        QCOMPARE(entry.value(QStringLiteral("desc")).toString(), QStringLiteral("当前 45.1 °C"));
        QCOMPARE(entry.value(QStringLiteral("time")).toString(), QStringLiteral("10:24"));
        // Title and code joined by a bar identify an alarm; the description and the time text stay
        // out of the key.
        QCOMPARE(list.lastKey(), kTempTitle + QStringLiteral("|E02"));
        QCOMPARE(list.lastAcceptedMs(), 1000);
    }

    void repeatSuppression_data() {
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same instant") << qint64(0) << false;
        QTest::newRow("one second later") << qint64(1000) << false;
        // The window is half open: 599 999 ms after the accepted entry is still a repeat, and 600
        // 000 ms is accepted again.
        QTest::newRow("just under ten minutes") << qint64(599999) << false;
        QTest::newRow("ten minutes") << qint64(600000) << true;
        QTest::newRow("an hour") << qint64(3600000) << true;
        // A clock set back must not silence the alarm until wall time catches up.
        QTest::newRow("clock set back") << qint64(-60000) << true;
    }
    void repeatSuppression() {
        QFETCH(qint64, gapMs);
        QFETCH(bool, accepted);
        // A realistic epoch time keeps the set-back case positive and needs more than 32 bits.
        const qint64 t0 = 1'750'000'000'000;
        AlarmList list;
        QVERIFY(addSpread(list, t0));
        // The description differs from the first call, yet the entry still counts as a repeat
        // inside the window.
        QCOMPARE(addSpread(list, t0 + gapMs, QStringLiteral("other values")), accepted);
        QCOMPARE(list.size(), accepted ? 2 : 1);
        // A dropped repeat leaves the accepted time alone. If it moved that time, an alarm
        // repeating each second would extend its own window for ever and never be entered again.
        QCOMPARE(list.lastAcceptedMs(), accepted ? t0 + gapMs : t0);
    }

    void aRepeatIsSuppressedWhateverCameBetween() {
        AlarmList list;
        QVERIFY(addSpread(list, 0));
        QVERIFY(addTemp(list, 1000));
        QVERIFY(!addSpread(list, 2000));  // another entry in between does not end the window
        QVERIFY(!addTemp(list, 3000));
        QCOMPARE(list.size(), 2);
        // Each alarm is measured from its own last acceptance. At 600 000 ms the spread alarm is
        // due, while the temperature alarm, accepted at 1000 ms, is 599 000 ms old and has to wait
        // until 601 000 ms.
        QVERIFY(addSpread(list, AlarmList::kRepeatWindowMs));
        QVERIFY(!addTemp(list, AlarmList::kRepeatWindowMs));
        QVERIFY(addTemp(list, 1000 + AlarmList::kRepeatWindowMs));
        QCOMPARE(list.size(), 4);
    }

    void sameTitleDifferentCodeIsNoRepeat() {
        AlarmList list;
        QVERIFY(addSpread(list, 0));
        // One millisecond after the first entry and with the same title, so the different code
        // alone makes this a new alarm.
        QVERIFY(list.add(QStringLiteral("warn"), QStringLiteral("E09"), kSpreadTitle, QStringLiteral("d"), 1,
                         QStringLiteral("10:24")));
    }

    // Both rules holding on every record, one record a second: the two rules alternate, and each is
    // entered once per window instead of pushing the older history out of the capped list.
    void alternatingStormKeepsTheHistory() {
        AlarmList list;
        QVariantList history;
        for (int i = 0; i < 150; ++i)
            history.append(
                AlarmList::makeEntry("info", "", QStringLiteral("history %1").arg(i), "d", "00:00"));
        // Seeds the list directly, with "history 149" last and therefore the oldest entry.
        list.setItems(history);
        int accepted = 0;
        for (int record = 0; record < 1200; ++record) {
            // The record number serves as the description, so the entry itself later shows which
            // record was accepted.
            accepted += addSpread(list, record * 1000, QString::number(record)) ? 1 : 0;
            accepted += addTemp(list, record * 1000) ? 1 : 0;
        }
        // 1200 s span two windows: each rule is entered at 0 s and at 600 s.
        QCOMPARE(accepted, 4);
        // 150 seeded entries plus 4 accepted ones stay below the cap of 200, so nothing may have
        // been pushed out. Entering both rules on each record would have brought 2400 entries and
        // emptied the history.
        QCOMPARE(list.size(), 154);
        QCOMPARE(field(list.items().back(), "title"), QStringLiteral("history 149"));
        // Within one record the temperature alarm is added after the spread alarm, so it stands in
        // front. The entry behind it is the spread alarm accepted at record 600.
        QCOMPARE(field(list.items().front(), "code"), QStringLiteral("E02"));
        QCOMPARE(field(list.items().at(1), "desc"), QStringLiteral("600"));
    }

    void distinctEntriesFillToTheCapNewestFirst() {
        AlarmList list;
        // The titles differ, so none of these counts as a repeat although they are a millisecond
        // apart. 202 entries are two more than the cap.
        for (int i = 0; i < 202; ++i)
            QVERIFY(list.add("warn", "E01", QStringLiteral("t%1").arg(i), "d", i, QStringLiteral("10:24")));
        QCOMPARE(list.size(), AlarmList::kCapacity);
        QCOMPARE(field(list.items().front(), "title"), QStringLiteral("t201"));
        // The two oldest are gone: t2 is the oldest kept.
        QCOMPARE(field(list.items().back(), "title"), QStringLiteral("t2"));
    }

    void memoryStaysBoundedWhileReadersHoldCopies() {
        // The user interface holds a copy of the list whenever an entry arrives.
        AlarmList list;
        QVariantList reader;
        for (int i = 0; i < 20000; ++i) {
            // Integer division gives both alarms of a pair the same time, and the next pair comes
            // a full window later, so each of the 20 000 entries is accepted.
            const qint64 now = (i / 2) * AlarmList::kRepeatWindowMs;
            QVERIFY(i % 2 ? addSpread(list, now) : addTemp(list, now));
            // The copy shares its storage with the list, so the next add has to detach before it
            // changes anything. That repeated detaching is what could let the allocation grow.
            reader = list.items();
        }
        QCOMPARE(reader.size(), AlarmList::kCapacity);
        // The size would stay at 200 even if spare room piled up with each insertion, so the
        // allocated capacity is what has to be bounded, here to 400 entries.
        QVERIFY2(reader.capacity() <= 2 * AlarmList::kCapacity,
                 qPrintable(QString::number(reader.capacity())));
    }

    void clearForgetsTheLastEntry() {
        AlarmList list;
        QVERIFY(addSpread(list, 5000));
        list.clear();
        QVERIFY(list.isEmpty());
        QVERIFY(list.lastKey().isEmpty());
        QCOMPARE(list.lastAcceptedMs(), 0);
        // Only a second after the first entry, this would be a repeat if clearing had left the
        // remembered key and time in place.
        QVERIFY(addSpread(list, 6000));
    }

    void setItemsKeepsEverythingAndTheSuppression() {
        AlarmList list;
        QVERIFY(addSpread(list, 0));
        QVariantList many;
        for (int i = 0; i < 250; ++i) many.append(AlarmList::makeEntry("info", "", "t", "d", "00:00"));
        list.setItems(many);
        // setItems does not apply the cap: 250 entries stay although the list otherwise stops at
        // 200.
        QCOMPARE(list.size(), 250);
        // The entry that opened the window is no longer in the list, so suppression must rest on
        // remembered acceptances and not on a search through the items.
        QVERIFY(!addSpread(list, 1000));
    }

    void jsonIsCompactAndRoundTrips() {
        AlarmList list;
        // Non-ASCII text and embedded quotes test the escaping. The text has no plain comma or
        // colon followed by a space, which would upset the compactness checks below.
        QVERIFY(addSpread(list, 0, QStringLiteral("#2 与 #1 压差 0.031 V，\"quoted\"")));
        QVERIFY(addTemp(list, 1000));
        const QByteArray json = list.toJson();
        QVERIFY(!json.contains('\n'));
        QVERIFY(!json.contains("\": "));
        QVERIFY(!json.contains(", "));
        const QJsonDocument doc = QJsonDocument::fromJson(json);
        QVERIFY(doc.isArray());
        for (const QJsonValue& element : doc.array()) {
            const QJsonObject object = element.toObject();
            QCOMPARE(object.size(), 5);
            for (auto it = object.begin(); it != object.end(); ++it) QVERIFY(it.value().isString());
        }
        QCOMPARE(AlarmList::fromJson(json), list.items());
        QCOMPARE(AlarmList().toJson(), QByteArray("[]"));
    }

    void loadFromStoredText_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("levels");
        QTest::addColumn<QStringList>("titles");
        // Text that is missing, broken or not an array yields an empty list, not an error.
        QTest::newRow("missing") << QByteArray() << QStringList{} << QStringList{};
        QTest::newRow("not json") << QByteArray("[{oops") << QStringList{} << QStringList{};
        QTest::newRow("an object") << QByteArray(R"({"level":"warn"})") << QStringList{} << QStringList{};
        QTest::newRow("empty array") << QByteArray("[]") << QStringList{} << QStringList{};
        QTest::newRow("only a level")
            << QByteArray(R"([{"level":"warn"}])") << QStringList{"warn"} << QStringList{""};
        // An element that is not an object becomes an entry of empty strings and is not skipped,
        // so the entries behind it keep their positions.
        QTest::newRow("non-object element")
            << QByteArray(R"([1,{"title":"x"}])") << QStringList{"", ""} << QStringList{"", "x"};
        // Numbers and arrays are not converted to text: the level 5 loads as an empty string, not
        // as "5".
        QTest::newRow("non-string member")
            << QByteArray(R"([{"level":5,"title":["a"]}])") << QStringList{""} << QStringList{""};
        QTest::newRow("stored order kept") << QByteArray(R"([{"title":"new"},{"title":"old"}])")
                                           << QStringList{"", ""} << QStringList{"new", "old"};
    }
    void loadFromStoredText() {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, levels);
        QFETCH(QStringList, titles);
        const QVariantList items = AlarmList::fromJson(stored);
        QStringList gotLevels;
        QStringList gotTitles;
        for (const QVariant& item : items) {
            // Loading fills in absent members, so even an element holding just a level comes back
            // with five.
            QCOMPARE(item.toMap().size(), 5);
            gotLevels.append(field(item, "level"));
            gotTitles.append(field(item, "title"));
        }
        QCOMPARE(gotLevels, levels);
        QCOMPARE(gotTitles, titles);
    }

    // A stored list is capped as the list itself is: the newest entries (at the front) are kept and the
    // oldest counted as dropped, without being made into entries first.
    void loadKeepsTheNewestUpToTheCap_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("dropped");
        QTest::newRow("a few") << 5 << 0;
        QTest::newRow("exactly the cap") << 200 << 0;
        QTest::newRow("one over") << 201 << 1;
        QTest::newRow("20 000") << 20000 << 19800;
    }
    void loadKeepsTheNewestUpToTheCap() {
        QFETCH(int, stored);
        QFETCH(int, dropped);
        QByteArray json("[");
        for (int i = 0; i < stored; ++i)
            json += (i ? "," : "") + QByteArray(R"({"title":"t)") + QByteArray::number(i) + "\"}";
        json += "]";
        // Starting at -1 shows that the count is written even when nothing is dropped, where it
        // must be 0.
        int counted = -1;
        const QVariantList items = AlarmList::fromJson(json, &counted);
        QCOMPARE(counted, dropped);
        QCOMPARE(items.size(), stored - dropped);
        QCOMPARE(field(items.first(), "title"), QStringLiteral("t0"));
        // With 201 stored and 1 dropped, the last entry kept is t199: the cut takes the end of the
        // array.
        QCOMPARE(field(items.last(), "title"), QStringLiteral("t%1").arg(stored - dropped - 1));
    }

    void demonstrationEntries() {
        const QVariantList demo = AlarmList::demonstrationEntries();
        QCOMPARE(demo.size(), 3);
        const QStringList levels{field(demo[0], "level"), field(demo[1], "level"), field(demo[2], "level")};
        QCOMPARE(levels, (QStringList{"warn", "info", "ok"}));
        const QStringList times{field(demo[0], "time"), field(demo[1], "time"), field(demo[2], "time")};
        QCOMPARE(times, (QStringList{"10:24", "08:02", "07:58"}));
        QCOMPARE(field(demo[0], "title"), QStringLiteral("单体压差偏大"));
        QCOMPARE(field(demo[0], "desc"),
                 QStringLiteral("#7 与 #12 压差 0.061 V，超过预警阈值 0.030 V，已启动均衡"));
        QCOMPARE(field(demo[1], "title"), QStringLiteral("充电完成"));
        QCOMPARE(field(demo[1], "desc"), QStringLiteral("充电电流降至 0.8 A，转浮充模式，SOC 100%"));
        QCOMPARE(field(demo[2], "title"), QStringLiteral("系统自检通过"));
        QCOMPARE(field(demo[2], "desc"), QStringLiteral("绝缘 / 温度采集 / 均衡电路 / CAN 通讯 自检正常"));
        // The demonstration entries carry no code, unlike the two measured alarms with E01 and
        // E02.
        for (const QVariant& entry : demo) QVERIFY(field(entry, "code").isEmpty());
    }
};

// Supplies a main with a QCoreApplication, so the suite runs without a display. The moc file below
// is included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstAlarmList)
#include "tst_alarmlist.moc"
