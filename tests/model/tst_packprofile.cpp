// SPDX-License-Identifier: MIT
// Parameter profiles as files: what a saved profile reads back as, which files are refused and with
// what text, and which fields the confirmation lists as differing.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "PackProfile.h"

namespace {

// The one profile the tests start from. Its numbers come back in the expected texts below, such as
// 3700 mV or 100000 mAh, so a change here has to be carried through those rows.
PackProfile sample() {
    PackProfile p;
    p.chemistryLabel = QStringLiteral("C-3.2V磷酸铁锂");
    p.firmware = QStringLiteral("V2.7");
    p.savedAt = QDateTime::fromString(QStringLiteral("2025-06-01T08:30:00Z"), Qt::ISODate);
    // In the order chemistry code, capacity in mAh, cells in series, cells in parallel.
    p.pack = {3, 100000, 16, 1};
    // ov 3700, ovRec 3600, uv 2500, uvRec 2800, otc 50, otd 65, utc 0, utd -20, balance 3600, occ 100,
    // ocd 200, capMah 100000
    p.setProtection(ProtectionRules::libraryDefaults(3, 1000));
    return p;
}

// The sample's file with the values at "key" or "object.key" paths replaced; an undefined value removes
// the key.
QByteArray edited(const QVariantMap& changes) {
    // The changes are made to the JSON and not to a PackProfile, so the tests can produce files
    // that toJson() would not write, with missing keys or values of the wrong type.
    QJsonObject root = QJsonDocument::fromJson(sample().toJson()).object();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('.'));
        // A variant holding nullptr is valid and becomes a JSON null, so the key stays in the
        // file. Only an invalid variant removes it, and the reader words the two cases
        // differently.
        const QJsonValue v = it.value().isValid() ? QJsonValue::fromVariant(it.value()) : QJsonValue();
        if (parts.size() == 1) {
            if (it.value().isValid())
                root.insert(parts[0], v);
            else
                root.remove(parts[0]);
            continue;
        }
        // toObject() returns a copy. The change takes effect only once that copy is inserted into
        // root again at the end of the loop.
        QJsonObject inner = root.value(parts[0]).toObject();
        if (it.value().isValid())
            inner.insert(parts[1], v);
        else
            inner.remove(parts[1]);
        root.insert(parts[0], inner);
    }
    // QJsonObject sorts its keys, so an edited file no longer has the order that toJson() writes.
    // The reader must therefore accept the keys in any order.
    return QJsonDocument(root).toJson();
}

// Shorthand for a single change; most refusal rows alter just one thing.
QByteArray edited(const QString& path, const QVariant& value) { return edited(QVariantMap{{path, value}}); }

}  // namespace

// Sends profiles through toJson(), fromJson() and compare() without a model or a module. Most rows
// take the sample's file, change a few values with edited() and state either the refusal text or
// the differences expected. The texts are compared word for word, since they are all that a user
// gets to see about a refused file.
class TstPackProfile : public QObject {
    Q_OBJECT

private slots:
    void roundTripKeepsEverySetting_data() {
        QTest::addColumn<PackProfile>("profile");
        QTest::newRow("as read from a module") << sample();
        PackProfile bare = sample();
        bare.firmware.clear();
        bare.chemistryLabel.clear();
        // The highest chemistry code, capacity and parallel count together with the lowest series
        // count, all of them values the reader still accepts.
        bare.pack = {10, 655300, 1, 16};
        QVariantMap prot = bare.protectionMap();
        prot.insert(QStringLiteral("capMah"), 12345);  // not a whole 0.1 Ah: kept as given
        // Both temperatures move together because the charging low limit has to stay below the
        // high one. With -40 as the lowest value allowed, -39 is the lowest the high limit can
        // take.
        prot.insert(QStringLiteral("otc"), -39);
        prot.insert(QStringLiteral("utc"), -40);
        bare.protection = ProtectionRules::fromMap(prot);
        QTest::newRow("no firmware, no label, odd capacity, extremes") << bare;
    }
    void roundTripKeepsEverySetting() {
        QFETCH(PackProfile, profile);
        // Starts out non-empty to show that fromJson() clears the text on success and does not
        // leave an earlier error standing.
        QString error = QStringLiteral("stale");
        const std::optional<PackProfile> back = PackProfile::fromJson(profile.toJson(), &error);
        QVERIFY2(back.has_value(), qPrintable(error));
        QVERIFY(error.isEmpty());
        // The fields are compared one by one ahead of the whole profile, because QCOMPARE names
        // both values on a failure while the equality check below only says that something
        // differs.
        QCOMPARE(back->pack.chemistry, profile.pack.chemistry);
        QCOMPARE(back->pack.capacityMah, profile.pack.capacityMah);
        QCOMPARE(back->pack.series, profile.pack.series);
        QCOMPARE(back->pack.parallel, profile.pack.parallel);
        QCOMPARE(back->protectionMap(), profile.protectionMap());
        QCOMPARE(back->firmware, profile.firmware);
        QCOMPARE(back->chemistryLabel, profile.chemistryLabel);
        QCOMPARE(back->savedAt, profile.savedAt);
        QVERIFY(*back == profile);
        // Equality and compare() are separate pieces of code, so each has to find the profile
        // unchanged.
        QVERIFY(PackProfile::compare(profile, *back).isEmpty());
    }

    void fileIsOursIndentedInFixedOrderWithUtcStamp() {
        PackProfile p = sample();
        // 10:30 at two hours ahead of UTC is 08:30 UTC, the stamp expected below. The file must
        // not depend on the time zone it was saved in.
        p.savedAt = QDateTime::fromString(QStringLiteral("2025-06-01T10:30:00+02:00"), Qt::ISODate);
        const QByteArray json = p.toJson();
        QVERIFY(
            json.startsWith("{\n    \"format\": \"kestrelon-bms-profile\",\n    \"formatVersion\": 1,\n"));
        QVERIFY(json.contains("\n    \"savedAt\": \"2025-06-01T08:30:00Z\",\n"));
        // Eight spaces instead of four, because the key sits one level down inside protection. The
        // value also shows that a negative number is written plainly.
        QVERIFY(json.contains("\n        \"utd\": -20,\n"));
        // The label must be stored as readable UTF-8, not as escape sequences.
        QVERIFY(json.contains(QStringLiteral("\"chemistry\": \"C-3.2V磷酸铁锂\"").toUtf8()));
        // The keys in the order they appear in the text, each object's name followed by its own
        // keys.
        const QStringList order{
            "format",      "formatVersion", "savedAt",  "firmware",   "chemistry", "pack",    "chemistryType",
            "capacityMah", "series",        "parallel", "protection", "ov",        "ovRec",   "uv",
            "uvRec",       "otc",           "otd",      "utc",        "utd",       "balance", "occ",
            "ocd",         "capMah"};
        qsizetype previous = -1;
        for (const QString& key : order) {
            // The closing quote and the colon belong to the search text, so that "ov" does not
            // match "ovRec" and "chemistry" does not match "chemistryType".
            const qsizetype at = json.indexOf(QByteArray("\"") + key.toUtf8() + "\":");
            // A missing key gives -1, which is never greater than previous, so this one check
            // covers both absence and wrong order, even for the first key.
            QVERIFY2(at > previous, qPrintable(key));
            previous = at;
        }
    }

    void refusals_data() {
        // Each row built with edited() breaks one thing in a file that is otherwise accepted, so
        // the refusal can only be about that. Errors for a missing key or a wrong type name the
        // key in brackets; range errors give the value and the allowed range instead.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("prefixOnly");  // where the rest is the JSON parser's own words

        QTest::newRow("not JSON") << QByteArray("{\"format\": ")
                                  << QStringLiteral("配置文件不是有效的 JSON：") << true;
        QTest::newRow("not an object")
            << QByteArray("[1, 2]") << QStringLiteral("配置文件不是 JSON 对象") << false;
        const QString notOurs = QStringLiteral("配置文件不是本程序的格式");
        QTest::newRow("no format") << edited(QStringLiteral("format"), QVariant()) << notOurs << false;
        QTest::newRow("other format")
            << edited(QStringLiteral("format"), QStringLiteral("other-tool")) << notOurs << false;
        QTest::newRow("format not text") << edited(QStringLiteral("format"), 1) << notOurs << false;
        // A higher version is refused outright, although unknown keys in a file of the supported
        // version are ignored.
        QTest::newRow("newer version") << edited(QStringLiteral("formatVersion"), 2)
                                       << QStringLiteral("配置文件版本 2 高于本程序支持的 1") << false;
        QTest::newRow("version zero")
            << edited(QStringLiteral("formatVersion"), 0) << QStringLiteral("配置文件版本 0 无效") << false;
        // The text would convert to the right number, but the reader does not convert: a number
        // has to be a number in the file.
        QTest::newRow("version as text")
            << edited(QStringLiteral("formatVersion"), QStringLiteral("1"))
            << QStringLiteral("配置文件字段 格式版本（formatVersion）应为整数") << false;
        QTest::newRow("no time stamp") << edited(QStringLiteral("savedAt"), QVariant())
                                       << QStringLiteral("配置文件缺少字段 保存时间（savedAt）") << false;
        QTest::newRow("time stamp not ISO")
            << edited(QStringLiteral("savedAt"), QStringLiteral("yesterday"))
            << QStringLiteral("配置文件字段 保存时间 不是 ISO 8601 时间：yesterday") << false;
        QTest::newRow("firmware not text")
            << edited(QStringLiteral("firmware"), 27)
            << QStringLiteral("配置文件字段 固件版本（firmware）应为文本") << false;
        QTest::newRow("no chemistry label")
            << edited(QStringLiteral("chemistry"), QVariant())
            << QStringLiteral("配置文件缺少字段 化学类型名称（chemistry）") << false;
        QTest::newRow("no pack") << edited(QStringLiteral("pack"), QVariant())
                                 << QStringLiteral("配置文件缺少字段 电芯组参数（pack）") << false;
        QTest::newRow("pack not object")
            << edited(QStringLiteral("pack"), QVariantList{1})
            << QStringLiteral("配置文件字段 电芯组参数（pack）应为对象") << false;
        QTest::newRow("protection not object")
            << edited(QStringLiteral("protection"), 3)
            << QStringLiteral("配置文件字段 保护参数（protection）应为对象") << false;
        QTest::newRow("missing threshold")
            << edited(QStringLiteral("protection.ov"), QVariant())
            << QStringLiteral("配置文件缺少字段 过充保护 OV（protection.ov）") << false;
        // capMah is the last threshold in the fixed order, so this row shows that the check runs
        // through to the end of the list.
        QTest::newRow("missing last threshold")
            << edited(QStringLiteral("protection.capMah"), QVariant())
            << QStringLiteral("配置文件缺少字段 容量（protection.capMah）") << false;
        QTest::newRow("missing pack field")
            << edited(QStringLiteral("pack.parallel"), QVariant())
            << QStringLiteral("配置文件缺少字段 并数（pack.parallel）") << false;
        QTest::newRow("count as text") << edited(QStringLiteral("pack.series"), QStringLiteral("16"))
                                       << QStringLiteral("配置文件字段 串数（pack.series）应为整数") << false;
        // JSON has a single number type, so being whole has to be checked on the value itself.
        // Otherwise 3700.5 would be cut off or rounded without a word.
        QTest::newRow("threshold with fraction")
            << edited(QStringLiteral("protection.ov"), 3700.5)
            << QStringLiteral("配置文件字段 过充保护 OV（protection.ov）应为整数") << false;
        // The key is there but holds null, so the text complains about the type and not about a
        // missing field.
        QTest::newRow("threshold as null")
            << edited(QStringLiteral("protection.occ"), QVariant::fromValue(nullptr))
            << QStringLiteral("配置文件字段 充电过流保护（protection.occ）应为整数") << false;
        // One above the upper limit here and one below the lower limit in the next row, so that
        // both ends are pinned exactly.
        QTest::newRow("ov above range")
            << edited(QStringLiteral("protection.ov"), 4501)
            << QStringLiteral("配置文件字段 过充保护 OV 超出范围：4501，须在 2000–4500 mV") << false;
        QTest::newRow("ov below range")
            << edited(QStringLiteral("protection.ov"), 1999)
            << QStringLiteral("配置文件字段 过充保护 OV 超出范围：1999，须在 2000–4500 mV") << false;
        QTest::newRow("one temperature out of range")
            << edited(QStringLiteral("protection.otd"), 121)
            << QStringLiteral("配置文件字段 放电过温 超出范围：121，须在 -40–120 ℃") << false;
        QTest::newRow("discharge current out of range")
            << edited(QStringLiteral("protection.ocd"), 401)
            << QStringLiteral("配置文件字段 放电过流保护 超出范围：401，须在 1–400 A") << false;
        QTest::newRow("threshold capacity out of range")
            << edited(QStringLiteral("protection.capMah"), 99)
            << QStringLiteral("配置文件字段 容量 超出范围：99，须在 100–655300 mAh") << false;
        QTest::newRow("chemistry code out of range")
            << edited(QStringLiteral("pack.chemistryType"), 11)
            << QStringLiteral("配置文件字段 化学类型 超出范围：11，须在 1–10") << false;
        // 655400 is one step of 0.1 Ah above the limit. The label differs from that of the
        // threshold capacity, so a user can tell which of the two is meant.
        QTest::newRow("pack capacity out of range")
            << edited(QStringLiteral("pack.capacityMah"), 655400)
            << QStringLiteral("配置文件字段 电芯组容量 超出范围：655400，须在 100–655300 mAh") << false;
        QTest::newRow("series out of range")
            << edited(QStringLiteral("pack.series"), 17)
            << QStringLiteral("配置文件字段 串数 超出范围：17，须在 1–16") << false;
        QTest::newRow("parallel out of range")
            << edited(QStringLiteral("pack.parallel"), 0)
            << QStringLiteral("配置文件字段 并数 超出范围：0，须在 1–16") << false;
        // Equal to ov, which is also 3700. Each value is within its own range, so the refusal
        // comes from the check between the two, and being equal is not enough.
        QTest::newRow("recovery not below trip")
            << edited(QStringLiteral("protection.ovRec"), 3700)
            << QStringLiteral("配置文件的保护参数不可下发：过充恢复必须小于过充 OV") << false;
        QTest::newRow("recovery not above trip")
            << edited(QStringLiteral("protection.uvRec"), 2500)
            << QStringLiteral("配置文件的保护参数不可下发：过放恢复必须大于过放 UV") << false;
        // 100 lies within the temperature range but above the sample's otc of 50, so again it is
        // the relation between two fields that refuses the file.
        QTest::newRow("charge low-temperature trip above its high one")
            << edited(QStringLiteral("protection.utc"), 100)
            << QStringLiteral("配置文件的保护参数不可下发：充电低温必须低于充电过温") << false;
    }
    void refusals() {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        QFETCH(bool, prefixOnly);
        QString error;
        const std::optional<PackProfile> p = PackProfile::fromJson(file, &error);
        QVERIFY(!p.has_value());
        // The JSON parser's own wording follows the prefix and may change with the Qt version, so
        // only its presence is checked: the text has to be longer than the prefix.
        if (prefixOnly)
            QVERIFY2(error.startsWith(expected) && error.size() > expected.size(), qPrintable(error));
        else
            QCOMPARE(error, expected);
    }

    // The edges of each range are values a module can hold; refusing them would lock a pack out.
    void acceptsRangeEdges_data() {
        QTest::addColumn<QVariantMap>("changes");
        // ov is 2001 and not 2000 because ovRec has to stay below it, and uvRec is 1501 because it
        // has to stay above uv. An edge can only be used where the rules between fields leave room
        // for it.
        QTest::newRow("lowest") << QVariantMap{
            {"pack.chemistryType", 1},    {"pack.capacityMah", 100},  {"pack.series", 1},
            {"pack.parallel", 1},         {"protection.ov", 2001},    {"protection.ovRec", 2000},
            {"protection.uv", 1500},      {"protection.uvRec", 1501}, {"protection.utd", -40},
            {"protection.balance", 1500}, {"protection.occ", 1},      {"protection.ocd", 1},
            {"protection.capMah", 100}};
        // Values that are not listed keep the sample's setting. ovRec stays at 3600, for example,
        // which is well below an ov of 4500.
        QTest::newRow("highest") << QVariantMap{{"pack.chemistryType", 10},   {"pack.capacityMah", 655300},
                                                {"pack.series", 16},          {"pack.parallel", 16},
                                                {"protection.ov", 4500},      {"protection.otc", 120},
                                                {"protection.balance", 4500}, {"protection.occ", 300},
                                                {"protection.ocd", 400},      {"protection.capMah", 655300}};
        QTest::newRow("unknown keys ignored") << QVariantMap{{"note", "pack B"}, {"protection.extra", 1}};
    }
    void acceptsRangeEdges() {
        QFETCH(QVariantMap, changes);
        QString error;
        const std::optional<PackProfile> p = PackProfile::fromJson(edited(changes), &error);
        QVERIFY2(p.has_value(), qPrintable(error));
        const QVariantMap prot = p->protectionMap();
        // Gives the pack fields the names they have in the file, so that the loop below can look
        // them up by key.
        const QMap<QString, int> pack{{"chemistryType", p->pack.chemistry},
                                      {"capacityMah", p->pack.capacityMah},
                                      {"series", p->pack.series},
                                      {"parallel", p->pack.parallel}};
        // Checks that each changed value has arrived, not merely that the file was accepted.
        // mid(5) and mid(11) cut off "pack." and "protection.". The keys note and protection.extra
        // match neither branch and are passed over.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.key().startsWith(QLatin1String("pack.")))
                QCOMPARE(pack.value(it.key().mid(5)), it.value().toInt());
            else if (it.key().startsWith(QLatin1String("protection.")) && prot.contains(it.key().mid(11)))
                QCOMPARE(prot.value(it.key().mid(11)).toInt(), it.value().toInt());
        }
    }

    void readBackDifferences_data() {
        // This is what was sent to the module, while the payload is what it reports afterwards. An
        // empty list means that the write was taken over.
        QTest::addColumn<int>("capacityWritten");
        QTest::addColumn<QByteArray>("readPayload");  // the 0x22 payload read back
        QTest::addColumn<QStringList>("expected");
        // Written: C-3.2V磷酸铁锂, 16S1P.
        QTest::newRow("as sent") << 100000 << QByteArray("\x01\x03\x03\xe8\x10\x01\x10", 7) << QStringList{};
        // 100049 mAh is 1000.49 steps of 0.1 Ah and is kept as 1000, so reading back 100000 is no
        // difference.
        QTest::newRow("capacity as the module keeps it (0.1 Ah)")
            << 100049 << QByteArray("\x01\x03\x03\xe8\x10\x01\x10", 7) << QStringList{};
        // The module kept its former values in all four fields. Each gets a line of its own, and
        // the chemistry is given by its label and not by its code.
        QTest::newRow("every field kept old")
            << 100000 << QByteArray("\x01\x02\x02\x08\x0e\x02\x0e", 7)
            << QStringList{"化学类型 写 C-3.2V磷酸铁锂 / 读 B-3.6V三元锂", "容量 写 100000 / 读 52000 mAh",
                           "串数 写 16 / 读 14", "并数 写 1 / 读 2"};
    }
    void readBackDifferences() {
        QFETCH(int, capacityWritten);
        QFETCH(QByteArray, readPayload);
        QFETCH(QStringList, expected);
        // The payload goes through the regular decoder, so the comparison is tested on what that
        // produces and not on a report put together by hand.
        QCOMPARE(PackProfile::readBackDifferences({3, capacityWritten, 16, 1},
                                                  BmsFrame::decodePackReport(readPayload)),
                 expected);
    }

    void differences_data() {
        // The changes are made to the profile's side; the current side is always the unchanged
        // sample.
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QStringList>("expected");  // key|label|current|profile
        QTest::newRow("equal") << QVariantMap{} << QStringList{};
        QTest::newRow("firmware and time are not settings")
            << QVariantMap{{"firmware", "V3.0"}, {"savedAt", "2026-01-01T00:00:00Z"}} << QStringList{};
        QTest::newRow("label alone is not a setting") << QVariantMap{{"chemistry", "其他"}} << QStringList{};
        // 3650 is still above the ovRec of 3600. A value of 3600 or less would have the file
        // refused before anything could be compared.
        QTest::newRow("one threshold") << QVariantMap{{"protection.ov", 3650}}
                                       << QStringList{"protection.ov|过充保护 OV|3700 mV|3650 mV"};
        // The map sorts its keys, which puts capMah ahead of utd. The expected list has utd first,
        // so the order has to come from compare() and not from the order of the changes.
        QTest::newRow("pack first, thresholds in payload order")
            << QVariantMap{{"protection.capMah", 50000}, {"pack.series", 8}, {"protection.utd", -10}}
            << QStringList{"pack.series|串数|16|8", "protection.utd|放电低温|-20 ℃|-10 ℃",
                           "protection.capMah|容量|100000 mAh|50000 mAh"};
        QTest::newRow("chemistry by its labels")
            << QVariantMap{{"pack.chemistryType", 1}, {"chemistry", "A-3.7V钴酸锂"}}
            << QStringList{"pack.chemistryType|化学类型|C-3.2V磷酸铁锂|A-3.7V钴酸锂"};
        // Without a label in the file there is no name to show, so the bare code takes its place.
        QTest::newRow("chemistry by code without a label")
            << QVariantMap{{"pack.chemistryType", 5}, {"chemistry", ""}}
            << QStringList{"pack.chemistryType|化学类型|C-3.2V磷酸铁锂|5"};
        // The pack's capacity and the threshold capacity are separate settings. Only the first is
        // changed here, and capMah must not be listed along with it.
        QTest::newRow("pack capacity apart from threshold capacity")
            << QVariantMap{{"pack.capacityMah", 120000}, {"pack.parallel", 2}}
            << QStringList{"pack.capacityMah|电芯组容量|100000 mAh|120000 mAh", "pack.parallel|并数|1|2"};
        // The module keeps 0.1 Ah: what it would store alike is no difference, what it would not is one.
        QTest::newRow("capacities the module stores alike")
            << QVariantMap{{"pack.capacityMah", 100049}, {"protection.capMah", 99950}} << QStringList{};
        // In steps of 0.1 Ah, 100050 is 1000.5 and rounds up to 1001, while 99949 is 999.49 and
        // rounds down to 999. The row above stays at 1000 with 1000.49 and 999.5. The texts show
        // the unrounded mAh.
        QTest::newRow("capacities the module stores apart")
            << QVariantMap{{"pack.capacityMah", 100050}, {"protection.capMah", 99949}}
            << QStringList{"pack.capacityMah|电芯组容量|100000 mAh|100050 mAh",
                           "protection.capMah|容量|100000 mAh|99949 mAh"};
    }
    void differences() {
        QFETCH(QVariantMap, changes);
        QFETCH(QStringList, expected);
        QString error;
        const std::optional<PackProfile> profile = PackProfile::fromJson(edited(changes), &error);
        QVERIFY2(profile.has_value(), qPrintable(error));
        QStringList got;
        // The current values come first and the profile's second. Swapping the arguments would
        // swap the last two parts of each line.
        for (const PackProfile::Difference& d : PackProfile::compare(sample(), *profile))
            got << QStringList{d.key, d.label, d.current, d.profile}.join(QLatin1Char('|'));
        QCOMPARE(got, expected);
        // The expected answer is taken from the keys in the expected lines, so a row needs no
        // column for it. With no differences both functions have to return false, and with changes
        // in both parts both return true.
        QCOMPARE(PackProfile::packDiffers(PackProfile::compare(sample(), *profile)),
                 expected.join(QLatin1Char(' ')).contains(QLatin1String("pack.")));
        QCOMPARE(PackProfile::protectionDiffers(PackProfile::compare(sample(), *profile)),
                 expected.join(QLatin1Char(' ')).contains(QLatin1String("protection.")));
    }
};

QTEST_GUILESS_MAIN(TstPackProfile)
#include "tst_packprofile.moc"
