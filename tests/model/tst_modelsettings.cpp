// SPDX-License-Identifier: MIT
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <limits>
#include <memory>

#include "InputFile.h"
#include "ModelTestSupport.h"
#include "ScriptedLink.h"
#include "SettingsStore.h"
#include <sys/stat.h>
#include <unistd.h>

using ModelTest::setStoredValue;
using ModelTest::storedValue;

namespace {

// Checks how a BmsModel fills its settings store on start, reads it back and saves changes made
// through its setters. A test either seeds raw values before start() or drives a running model,
// then compares the model's getters with what the store holds. Changes made through setters are
// looked up in the store after passSaveWindow(), because they are not expected there at once.
// Tests share one manual clock, while the store is cleared before each test, so seeding has to
// happen inside the test and before the model is made.
const QStringList kSavedKeys{"device/alias", "device/capAh", "set/sampleSec", "set/push",
                             "set/silent",   "alarms/json",  "samples/json"};

// Keeps list order and length: an entry without a title gives an empty string instead of being
// skipped, so a comparison also catches missing or surplus alarms.
QStringList titles(const QVariantList& alarms) {
    QStringList out;
    for (const QVariant& a : alarms) out.append(a.toMap().value("title").toString());
    return out;
}

QStringList demoTitles() { return titles(AlarmList::demonstrationEntries()); }

// Parses the stored bytes afresh, independent of a running model, so a test can tell what was
// saved from what the model holds in memory.
QList<ArchivedSample> storedSamples() {
    return SampleArchive::fromJson(storedValue("samples/json").toByteArray());
}

// Kept apart from model->alarms() on purpose: on the simulation the list shown and the list stored
// differ.
QVariantList storedAlarms() { return AlarmList::fromJson(storedValue("alarms/json").toByteArray()); }

}  // namespace

class TstModelSettings : public QObject {
    Q_OBJECT

private:
    // Models receive a pointer to this clock, so it is a member and outlives the models local to a
    // test. init() does not set it back to startMs().
    ManualClock m_clock{ModelTest::startMs()};

    // Makes a new model on the shared clock and on whatever the store holds at that moment.
    // Calling it twice in one test, with the first model destroyed in between, stands for a
    // restart of the program.
    std::unique_ptr<BmsModel> start() {
        return std::make_unique<BmsModel>(&m_clock, ModelTest::steadyUniform());
    }

private slots:
    // When this check fails, Qt Test runs none of the test functions, so the clearStore() in
    // init() is not reached with a store outside the scratch home.
    void initTestCase() {
        // Everything below writes the real settings store; it must be the scratch one.
        QVERIFY2(ModelTest::storeIsInScratchHome(), "settings store is not under the test's own HOME");
    }

    // Qt Test calls this before every test function and again for every data row, so a row does
    // not see values saved by the row before it.
    void init() {
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
    }

    // ---- First and second start
    // -------------------------------------------------------------------------------

    void firstStartSeedsAndWritesEveryKey() {
        const auto model = start();
        QVERIFY(QRegularExpression(QStringLiteral("^LOCAL-[0-9A-F]{8}-[0-9A-F]{4}$"))
                    .match(model->device()->profileUid())
                    .hasMatch());
        QCOMPARE(storedValue("profile/uid").toString(), model->device()->profileUid());

        QCOMPARE(titles(model->alarmCenter()->alarms()), demoTitles());
        QCOMPARE(model->alarmCenter()->alarms(), AlarmList::demonstrationEntries());

        QScopedPointer<QSettings> store(ModelTest::openStore());
        for (const QString& key : kSavedKeys) QVERIFY2(store->contains(key), qPrintable(key));
        QCOMPARE(storedValue("device/alias").toString(), QStringLiteral("主电池组"));
        QCOMPARE(storedValue("device/capAh").toDouble(), 80.0);
        QCOMPARE(storedValue("set/sampleSec").toInt(), 2);
        QCOMPARE(storedValue("set/push").toBool(), true);
        QCOMPARE(storedValue("set/silent").toBool(), false);
        // The example alarms are the simulation's: shown, never stored.
        QCOMPARE(storedAlarms(), QVariantList());
        QCOMPARE(storedValue("samples/json").toByteArray(), QByteArray("[]"));

        QCOMPARE(model->device()->deviceAlias(), QStringLiteral("主电池组"));
        QCOMPARE(model->device()->capAh(), 80.0);
        QCOMPARE(model->device()->sampleSec(), 2);
        QVERIFY(model->device()->pushEnabled());
        QVERIFY(!model->device()->silentEnabled());
    }

    void secondStartReadsItBack() {
        QString uid;
        {
            const auto first = start();
            uid = first->device()->profileUid();
            first->device()->saveAlias(QStringLiteral("备用电池"));
            first->device()->setDevCapAh(52.36);
            first->device()->setSampleInterval(7);
            first->device()->setPushEnabled(false);
            first->device()->setSilentEnabled(true);
            // Two samples from a module (only a module's are archived), then back to the simulation.
            QPointer<ScriptedLink> link;
            upOnScriptedSerial(*first, link);
            for (int i = 0; i < 16; ++i) first->session()->applyLive(ModelTest::quietRecord());
            first->alarmCenter()->clearAlarms();  // saves the two samples and an empty alarm list
            first->session()->setLinkFactory(LinkFactory::standard());
            first->link()->setSrcMode(QStringLiteral("sim"));
        }
        const auto second = start();
        QCOMPARE(second->device()->profileUid(), uid);
        QCOMPARE(second->device()->deviceAlias(), QStringLiteral("备用电池"));
        QCOMPARE(second->device()->devCapAh(), 52.4);
        QCOMPARE(second->device()->capAh(), 52.4);
        QCOMPARE(second->pack()->fcc(), 51.5);  // the warm-up already used the stored capacity: 52.4 × 98.2 %
        QCOMPARE(second->device()->sampleSec(), 7);
        QVERIFY(!second->device()->pushEnabled());
        QVERIFY(second->device()->silentEnabled());
        QCOMPARE(second->records()->archived(), 2);
        QCOMPARE(second->records()->archivedSeries("v"), (QVariantList{51.2, 51.2}));
        // The simulation shows its example alarms again; the store keeps the pack's own (none) and the
        // archive went back unchanged.
        QCOMPARE(titles(second->alarmCenter()->alarms()), demoTitles());
        QCOMPARE(storedSamples().size(), 2);
        QCOMPARE(storedAlarms().size(), 0);
    }

    void storedAlarmsAreLoadedInOrderWithoutSaving() {
        setStoredValue("alarms/json",
                       QByteArray(R"([{"title":"新","code":"E02"},{"title":"旧","level":"warn"}])"));
        // Started on a module source (a port not chosen yet): the list shown is the pack's stored one.
        setStoredValue("source/mode", QStringLiteral("serial"));
        const auto model = start();
        QCOMPARE(model->link()->srcMode(), QStringLiteral("serial"));
        QCOMPARE(titles(model->alarmCenter()->alarms()), (QStringList{"新", "旧"}));
        QCOMPARE(model->alarmCenter()->alarmCount(), 2);
        // Nothing was seeded, so nothing was written: the other keys are still absent.
        QScopedPointer<QSettings> store(ModelTest::openStore());
        QVERIFY(!store->contains("device/alias"));
        QVERIFY(!store->contains("samples/json"));
        QVERIFY(store->contains("profile/uid"));
    }

    void storedValuesAreTakenWithoutChecks() {
        setStoredValue("alarms/json", QByteArray(R"([{"title":"x"}])"));
        setStoredValue("set/sampleSec", 25);
        setStoredValue("device/capAh", 2000.0);
        const auto model = start();
        QCOMPARE(model->device()->sampleSec(), 25);
        QCOMPARE(model->device()->devCapAh(), 2000.0);
        QCOMPARE(model->device()->capAh(), 2000.0);
    }

    void malformedAlarmsGiveTheDemonstrationEntries_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("not json") << QVariant(QByteArray("{{not json"));
        QTest::newRow("an object") << QVariant(QByteArray(R"({"level":"warn"})"));
        QTest::newRow("empty array") << QVariant(QByteArray("[]"));
        QTest::newRow("empty") << QVariant(QByteArray());
        QTest::newRow("a number") << QVariant(42);
    }
    void malformedAlarmsGiveTheDemonstrationEntries() {
        QFETCH(QVariant, stored);
        setStoredValue("alarms/json", stored);
        setStoredValue("samples/json", QByteArray("[1,2,3,4]"));
        const auto model = start();
        QCOMPARE(model->alarmCenter()->alarms(),
                 AlarmList::demonstrationEntries());  // the simulation's, shown only
        QCOMPARE(storedAlarms(), QVariantList());
        QCOMPARE(storedSamples().size(), 1);  // written back unchanged
        QCOMPARE(model->records()->archived(), 1);
    }

    // Stored lists are loaded as they are kept: the newest 200 alarms and 2000 samples, the oldest
    // dropped, with one event line each; a list within its cap loads whole and says nothing.
    void storedListsAreCappedOnLoad_data() {
        QTest::addColumn<int>("alarms");
        QTest::addColumn<int>("samples");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("within the caps") << 200 << 2000 << QStringList{};
        QTest::newRow("20 000 alarms")
            << 20000 << 10 << QStringList{"设置：已存告警超过 200 条，已舍弃最旧的 19800 条"};
        QTest::newRow("both over") << 201 << 2100
                                   << QStringList{"设置：已存归档采样超过 2000 条，已舍弃最旧的 100 条",
                                                  "设置：已存告警超过 200 条，已舍弃最旧的 1 条"};
    }
    void storedListsAreCappedOnLoad() {
        QFETCH(int, alarms);
        QFETCH(int, samples);
        QFETCH(QStringList, events);
        QByteArray alarmJson("[");
        for (int i = 0; i < alarms; ++i)
            alarmJson +=
                (i ? "," : "") + QByteArray(R"({"level":"warn","title":"a)") + QByteArray::number(i) + "\"}";
        setStoredValue("alarms/json", alarmJson + "]");
        QByteArray sampleJson("[");
        for (int i = 0; i < samples; ++i) sampleJson += (i ? "," : "") + QByteArray::number(i) + ",1,2,3";
        setStoredValue("samples/json", sampleJson + "]");
        // On a module source (no port yet) the list shown is the stored one.
        setStoredValue("source/mode", QStringLiteral("serial"));

        const auto model = start();
        QCOMPARE(model->alarmCenter()->alarmCount(), std::min(alarms, AlarmList::kCapacity));
        QCOMPARE(model->alarmCenter()->alarms().first().toMap().value("title").toString(),
                 QStringLiteral("a0"));
        QCOMPARE(model->records()->archived(), std::min(samples, SampleArchive::kCapacity));
        QCOMPARE(model->records()->archivedSeries("v").last().toDouble(), double(samples - 1));
        const QStringList said = ModelTest::eventTitles(*model).filter(QStringLiteral("设置："));
        QCOMPARE(said, events);
    }

    // The settings store is read and written only when its file is a regular file (or not there yet): a
    // named pipe in its place held the start in QSettings for good, and a link to a device would be
    // replaced by a save. The model starts on its defaults, says why once, and leaves the path alone.
    void aStoreThatIsNoFileIsLeftAlone_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("named pipe") << "pipe"
                                    << "管道";
        QTest::newRow("folder") << "folder"
                                << "文件夹";
        QTest::newRow("link to a device") << "device"
                                          << "设备文件";
    }
    void aStoreThatIsNoFileIsLeftAlone() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        setStoredValue("device/alias", QStringLiteral("不该读到"));
        const QString path = SettingsStore::filePath();
        QVERIFY(!path.isEmpty());
        QVERIFY(QFile::remove(path));
        if (kind == QLatin1String("pipe")) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkpath(path));
        if (kind == QLatin1String("device")) QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        const auto restore = qScopeGuard([&] {
            if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        });

        ::alarm(30);  // a blocking open ends the suite at once instead of at its time-out
        auto model = start();
        model->device()->saveAlias(QStringLiteral("新名称"));
        ModelTest::passSaveWindow(*model);
        model->link()->setMqttBroker(QStringLiteral("broker.lan"), 8883, QStringLiteral("t"),
                                     QStringLiteral("u"), true);
        model->link()->setSrcMode(QStringLiteral("serial"));
        model->link()->setSrcMode(QStringLiteral("sim"));  // reads the stored capacity again
        model.reset();
        ::alarm(0);

        QCOMPARE(InputFile::kindOf(path), kind == QLatin1String("pipe")     ? InputFile::Kind::Pipe
                                          : kind == QLatin1String("folder") ? InputFile::Kind::Directory
                                                                            : InputFile::Kind::Device);
        if (kind == QLatin1String("device")) QVERIFY(QFileInfo(path).isSymLink());
        const auto again = start();
        QCOMPARE(again->device()->deviceAlias(), QStringLiteral("主电池组"));
        const QStringList events = ModelTest::eventTitles(*again).filter(QStringLiteral("设置："));
        QCOMPARE(events,
                 QStringList{
                     QStringLiteral("设置：%1 是%2，不是普通文件，本次不读取也不保存设置").arg(path, said)});
    }

    void malformedSamplesGiveAnEmptyArchive_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("archived");
        QTest::newRow("not json") << QVariant(QByteArray("[1,2,")) << 0;
        QTest::newRow("an object") << QVariant(QByteArray(R"({"v":1})")) << 0;
        QTest::newRow("a number") << QVariant(7) << 0;
        QTest::newRow("three numbers") << QVariant(QByteArray("[1,2,3]")) << 0;
        QTest::newRow("ten numbers") << QVariant(QByteArray("[1,2,3,4,5,6,7,8,9,10]")) << 2;
    }
    void malformedSamplesGiveAnEmptyArchive() {
        QFETCH(QVariant, stored);
        QFETCH(int, archived);
        setStoredValue("samples/json", stored);
        const auto model = start();
        QCOMPARE(model->records()->archived(), archived);
        QCOMPARE(model->records()->sampleCount(), archived);
        QCOMPARE(storedSamples().size(), archived);
    }

    void storedFormIsCompactJson() {
        const auto model = start();
        QPointer<ScriptedLink> link;
        upOnScriptedSerial(*model, link);
        for (int i = 0; i < 16; ++i) model->session()->applyLive(ModelTest::quietRecord());
        model->saveAll();
        const QByteArray samples = storedValue("samples/json").toByteArray();
        QCOMPARE(samples, QByteArray("[51.2,10,25,512,51.2,10,25,512]"));
        const QByteArray alarms = storedValue("alarms/json").toByteArray();
        QVERIFY(!alarms.contains('\n'));
        QVERIFY(!alarms.contains("\": \""));
        QVERIFY(QJsonDocument::fromJson(alarms).isArray());
    }

    // ---- The rated capacity the user sets (the other settings' rules are in tst_deviceprefspart) ----

    void setDevCapAh_data() {
        QTest::addColumn<double>("input");
        QTest::addColumn<double>("capAh");
        QTest::newRow("zero") << 0.0 << 80.0;
        QTest::newRow("negative") << -5.0 << 80.0;
        QTest::newRow("above 1000") << 1000.01 << 80.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 80.0;
        QTest::newRow("52.36") << 52.36 << 52.4;
        QTest::newRow("52.25 rounds up") << 52.25 << 52.3;
        QTest::newRow("1000") << 1000.0 << 1000.0;
    }
    void setDevCapAh() {
        QFETCH(double, input);
        QFETCH(double, capAh);
        const auto model = start();
        model->session()->applyLive([] {
            BmsFrame::Live lv = ModelTest::quietRecord();
            lv.soh = 80;
            lv.soc = 50;
            lv.current = -20;
            return lv;
        }());
        const bool acts = capAh != 80.0;
        QSignalSpy meta(model->device(), &DevicePrefs::metaChanged);
        QSignalSpy live(model->pack(), &LivePack::liveChanged);
        model->device()->setDevCapAh(input);
        QCOMPARE(model->device()->capAh(), capAh);
        QCOMPARE(model->device()->devCapAh(), capAh);
        ModelTest::passSaveWindow(*model);
        QCOMPARE(storedValue("device/capAh").toDouble(), acts ? capAh : 80.0);
        QCOMPARE(meta.count(), acts ? 1 : 0);
        QCOMPARE(live.count(), acts ? 1 : 0);
        QCOMPARE(model->pack()->fcc(), BmsFrame::roundTo(capAh * 0.8, 1));
        QCOMPARE(model->pack()->remAh(), BmsFrame::roundTo(model->pack()->fcc() * 0.5, 1));
        QCOMPARE(model->pack()->eta(), BmsFrame::roundTo(model->pack()->fcc() * 0.5 / 20, 1));
    }

    // ---- Clearing
    // ----------------------------------------------------------------------------------------------

    void clearAlarmsAlsoClearsEvents() {
        const auto model = start();
        model->eventLog()->log(QStringLiteral("已连接"));
        QStringList order;
        connect(model->alarmCenter(), &AlarmCenter::alarmsChanged, this, [&order] { order << "alarms"; });
        connect(model->eventLog(), &EventLog::eventsChanged, this, [&order] { order << "events"; });
        model->alarmCenter()->clearAlarms();
        QCOMPARE(order, (QStringList{"alarms", "events"}));
        QCOMPARE(model->alarmCenter()->alarmCount(), 0);
        QVERIFY(model->eventLog()->events().isEmpty());
        ModelTest::passSaveWindow(*model);
        QCOMPARE(storedValue("alarms/json").toByteArray(), QByteArray("[]"));

        // The suppression was reset too: the same alarm right away is accepted.
        BmsFrame::Live lv = ModelTest::quietRecord();
        lv.cells = {3.3, 3.34};
        model->session()->applyLive(lv);
        model->alarmCenter()->clearAlarms();
        model->session()->applyLive(lv);
        QCOMPARE(model->alarmCenter()->alarmCount(), 1);
    }

    void clearHistoryEmptiesArchiveTrendsAndAlarms() {
        const auto model = start();
        model->session()->applyLive(ModelTest::quietRecord());
        model->eventLog()->log(QStringLiteral("已连接"));
        const int version = model->pack()->historyVersion();
        QStringList order;
        connect(model->records(), &Records::statsChanged, this, [&order] { order << "stats"; });
        connect(model->alarmCenter(), &AlarmCenter::alarmsChanged, this, [&order] { order << "alarms"; });
        connect(model->pack(), &LivePack::liveChanged, this, [&order] { order << "live"; });
        connect(model->eventLog(), &EventLog::eventsChanged, this, [&order] { order << "events"; });

        model->records()->clearHistory();
        QCOMPARE(order, (QStringList{"live", "stats", "alarms"}));
        QCOMPARE(model->records()->archived(), 0);
        QVERIFY(model->records()->archivedSeries("v").isEmpty());
        QVERIFY(model->pack()->histV().isEmpty() && model->pack()->histA().isEmpty() &&
                model->pack()->histT().isEmpty() && model->pack()->histP().isEmpty());
        QVERIFY(model->pack()->history("v").isEmpty());
        QCOMPARE(model->pack()->historyVersion(), version + 1);
        QCOMPARE(model->alarmCenter()->alarmCount(), 0);
        QCOMPARE(model->eventLog()->events().size(), 1);
        ModelTest::passSaveWindow(*model);
        QCOMPARE(storedValue("samples/json").toByteArray(), QByteArray("[]"));
        QCOMPARE(storedValue("alarms/json").toByteArray(), QByteArray("[]"));
    }
};

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstModelSettings)
#include "tst_modelsettings.moc"
