// SPDX-License-Identifier: MIT
// The device preferences on their own: what each setter takes, what it tells the window, and what
// reaches the store through the save scheduler.
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "DevicePrefs.h"
#include "SaveScheduler.h"

class TstDevicePrefsPart : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<SaveScheduler> saver;
    std::unique_ptr<DevicePrefs> prefs;

    // The value under `key` as a new reader of the store finds it.
    QVariant storedValue(const QString& key) const {
        store->sync();
        return QSettings(store->fileName(), QSettings::IniFormat).value(key);
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        store =
            std::make_unique<QSettings>(dir->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        saver = std::make_unique<SaveScheduler>([this] { prefs->save(*store); });
        prefs = std::make_unique<DevicePrefs>(*saver);
        // As at a first start: an empty store read, and every key written once.
        prefs->load(*store);
        saver->request();
        saver->flush();
        QCOMPARE(storedValue("set/sampleSec").toInt(), prefs->sampleSec());
    }
    void cleanup() {
        prefs.reset();
        saver.reset();
        store.reset();
        dir.reset();
    }

    void saveAlias_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("notifies");
        QTest::newRow("blank") << "   "
                               << "主电池组" << false;
        QTest::newRow("empty") << ""
                               << "主电池组" << false;
        QTest::newRow("trimmed") << "  储能柜 A \t"
                                 << "储能柜 A" << true;
        QTest::newRow("30 characters") << "abcdefghijklmnopqrstuvwxyz0123"
                                       << "abcdefghijklmnopqrst" << true;
        QTest::newRow("20 characters") << "abcdefghijklmnopqrst"
                                       << "abcdefghijklmnopqrst" << true;
        // The 20th unit would be the first half of a pair: the whole character is left out.
        QTest::newRow("pair across the cut")
            << QString("abcdefghijklmnopqrs") + QString::fromUtf8("\xF0\x9F\x94\x8B") << "abcdefghijklmnopqrs"
            << true;
    }

    void saveAlias() {
        QFETCH(QString, input);
        QFETCH(QString, alias);
        QFETCH(bool, notifies);
        QSignalSpy meta(prefs.get(), &DevicePrefs::metaChanged);
        prefs->saveAlias(input);
        QCOMPARE(prefs->deviceAlias(), alias);
        QCOMPARE(meta.count(), notifies ? 1 : 0);
        saver->flush();
        QCOMPARE(storedValue("device/alias").toString(), alias);
    }

    void setSampleInterval_data() {
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("-3") << -3 << 1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2, unchanged") << 2 << 2;
        QTest::newRow("10") << 10 << 10;
        QTest::newRow("25") << 25 << 10;
    }

    void setSampleInterval() {
        QFETCH(int, input);
        QFETCH(int, stored);
        QSignalSpy meta(prefs.get(), &DevicePrefs::metaChanged);
        prefs->setSampleInterval(input);
        QCOMPARE(prefs->sampleSec(), stored);
        saver->flush();
        QCOMPARE(storedValue("set/sampleSec").toInt(), stored);
        QCOMPARE(meta.count(), 1);  // also when nothing changed
    }

    void preferences() {
        QSignalSpy meta(prefs.get(), &DevicePrefs::metaChanged);
        prefs->setPushEnabled(false);
        prefs->setSilentEnabled(true);
        QCOMPARE(meta.count(), 2);
        saver->flush();
        QCOMPARE(storedValue("set/push").toBool(), false);
        QCOMPARE(storedValue("set/silent").toBool(), true);
        prefs->setPushEnabled(false);
        QCOMPARE(meta.count(), 3);
    }

    // A module reports its capacity in every record: the same figure after rounding tells nobody again,
    // another one does, and so does a figure now to be kept.
    void reportedCapacityNotifiesOnlyAChange() {
        QSignalSpy meta(prefs.get(), &DevicePrefs::metaChanged);
        QCOMPARE(prefs->capAh(), DevicePrefs::kDefaultCapAh);  // 80.0
        prefs->setReportedCapacity(80.04, false);
        QCOMPARE(prefs->capAh(), 80.0);
        const int first = 0;
        QCOMPARE(int(meta.count()), first);
        prefs->setReportedCapacity(80.04, false);
        prefs->setReportedCapacity(79.96, false);
        QCOMPARE(meta.count(), first);
        prefs->setReportedCapacity(52.36, false);
        QCOMPARE(prefs->capAh(), 52.4);
        QCOMPARE(meta.count(), first + 1);
        prefs->setReportedCapacity(52.36, true);  // kept from now: a change of the kept figure
        QCOMPARE(meta.count(), first + 2);
        prefs->setReportedCapacity(52.36, true);
        QCOMPARE(meta.count(), first + 2);
    }
};

QTEST_GUILESS_MAIN(TstDevicePrefsPart)
#include "tst_deviceprefspart.moc"
