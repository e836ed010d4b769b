// SPDX-License-Identifier: MIT
// Parameter profiles: the part's own rules on the part alone (its stage machine, what it saves and how
// its difference follows the reports), and in the model saved from what the module reported, loaded and
// compared, and written once confirmed, end to end against the module emulator; and the files and names
// that are refused before anything reaches the forms or the module.
#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "EmulatorProcess.h"
#include "ModelTestSupport.h"
#include "PackProfile.h"
#include "ParamProfiles.h"
#include "ProtectionRules.h"
#include "ScriptedLink.h"
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWait = 60000;

QString folderFile(const QString& name) { return BmsModel::paramProfileFolder() + QLatin1Char('/') + name; }

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A profile the checks accept: the library set of chemistry 3 at 100 Ah.
PackProfile validProfile() {
    PackProfile p;
    p.chemistryLabel = QStringLiteral("C-3.2V磷酸铁锂");
    p.savedAt = QDateTime::fromString(QStringLiteral("2026-06-01T08:30:00Z"), Qt::ISODate);
    p.pack = {3, 100000, 16, 1};
    p.setProtection(ProtectionRules::libraryDefaults(3, 1000));
    return p;
}

// The part alone: the pack configuration, protection, command path and log real, a scripted link under
// the command path, the owner's answers and writes recorded, a manual clock and a folder of its own.
struct ProfilesBench {
    ManualClock clock{ModelTest::startMs()};
    CommandPath commands;
    ScriptedLink link{true};
    EventLog log{clock};
    bool simulated = false;
    bool takesCommands = true;
    bool writeRunning = false;
    bool packWriteLeaves = true;
    int generation = 1;
    QList<PackProfile::PackConfig> packWrites;
    QList<ProtectionRules::FormValues> protWrites;
    PackConfig pack{commands, log,
                    PackConfig::Hooks{[this] { return simulated; }, [] { return QString(); },
                                      [this](const PackProfile::PackConfig& p) { return packWriteHook(p); }}};
    Protection protection{commands, log, pack,
                          Protection::Hooks{[this] { return simulated; }, [] { return QString(); },
                                            [this](const ProtectionRules::FormValues& form) {
                                                protWrites.append(form);
                                                return true;
                                            },
                                            [] { return true; }}};
    QTemporaryDir folder;
    ParamProfiles profiles{
        pack,
        protection,
        commands,
        log,
        clock,
        folder.path(),
        ParamProfiles::Hooks{[this] { return simulated; }, [this] { return takesCommands; },
                             [this] { return writeRunning; },
                             [this](const PackProfile::PackConfig& p) { return packWriteHook(p); },
                             [this] { return generation; }}};

    ProfilesBench() { commands.setLink(&link); }

    // The owner's pack write, the same for the form and the profile.
    bool packWriteHook(const PackProfile::PackConfig& p) {
        packWrites.append(p);
        return packWriteLeaves;
    }

    void reportPack(const PackProfile::PackConfig& c) {
        const int deciAh = c.capacityMah / 100;
        const char bytes[] = {char(1),        char(c.chemistry), char(deciAh >> 8), char(deciAh & 0xff),
                              char(c.series), char(c.parallel),  char(c.series)};
        pack.applyReport(QByteArray(bytes, sizeof bytes));
    }
    void reportProtection(const BmsFrame::ProtParams& p) {
        protection.applyReport(QByteArray(2, char(0)) + BmsFrame::encodeProtBlock(p));
    }
    // The module holds validProfile().
    void reportTheValidProfile() {
        reportPack(validProfile().pack);
        reportProtection(validProfile().protection.params);
    }
    // `profile` written to the bench's folder as `name`, and loaded.
    bool load(const QString& name, const PackProfile& profile) {
        return writeFile(folder.filePath(name), profile.toJson()) && profiles.loadParamProfile(name);
    }
    [[nodiscard]] QString levelOf(const QString& title) const {
        for (const QVariant& e : log.events()) {
            if (e.toMap().value(QStringLiteral("title")).toString() == title)
                return e.toMap().value(QStringLiteral("level")).toString();
        }
        return {};
    }
    [[nodiscard]] int protQueriesSent() const {
        int n = 0;
        for (const QByteArray& f : link.sent) n += f == BmsFrame::protQuery();
        return n;
    }
};

}  // namespace

class TstParamProfiles : public QObject {
    Q_OBJECT

    std::unique_ptr<BmsModel> model;
    std::unique_ptr<EmulatorProcess> emu;
    QList<QByteArray> sent;

    QStringList titles() const { return ModelTest::eventTitles(*model); }
    bool logged(const QString& text) const { return titles().contains(text); }
    int sentCount(int cmd) const {
        int n = 0;
        for (const QByteArray& f : sent) n += f.size() > 3 && static_cast<uchar>(f[3]) == cmd;
        return n;
    }

    void makeModel() {
        model = std::make_unique<BmsModel>();
        model->session()->setFrameObserver([this](const QByteArray& f) { sent.append(f); });
    }

    // The model on the emulator's port, linked up and with the module's reports in.
    bool connectToEmulator() {
        makeModel();
        emu = std::make_unique<EmulatorProcess>();
        if (!emu->start({QStringLiteral("--rate"), QStringLiteral("1"), QStringLiteral("--current"),
                         QStringLiteral("0")})) {
            qWarning() << "emulator:" << emu->lastError();
            return false;
        }
        model->link()->setSerialPort(emu->portPath());
        model->link()->setSrcMode(QStringLiteral("serial"));
        return QTest::qWaitFor(
            [this] { return model->link()->linkUp() && model->profiles()->paramProfileComparable(); }, kWait);
    }

    // Thresholds written through the form's path and verified.
    bool writeThresholds(int ovDelta) {
        QVariantMap form = model->protection()->protValues();
        form.insert(QStringLiteral("ov"), form.value("ov").toInt() + ovDelta);
        form.insert(QStringLiteral("ovRec"), form.value("ovRec").toInt() + ovDelta);
        const int verified = titles().count(QStringLiteral("保护参数已核对：回读与下发一致（12 项）"));
        return model->protection()->writeProt(form) &&
               QTest::qWaitFor(
                   [&] {
                       return !model->writes()->writing() &&
                              titles().count(QStringLiteral("保护参数已核对：回读与下发一致（12 项）")) >
                                  verified;
                   },
                   kWait);
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
        QDir(BmsModel::paramProfileFolder()).removeRecursively();
        sent.clear();
    }
    void cleanup() {
        model.reset();
        if (emu) QVERIFY(emu->stop());
        emu.reset();
    }

    // ---- The part alone ---------------------------------------------------------------------------------

    // What is saved is what the module reported, stamped with the clock's time and the firmware its
    // heartbeat named (none before a heartbeat), into the folder the part was given.
    void partSavesTheReportsWithTimeAndFirmware_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("firmware");
        QTest::newRow("heartbeat seen") << 0x0201 << "协议 0x0201";
        QTest::newRow("no heartbeat yet") << 0 << "";
    }
    void partSavesTheReportsWithTimeAndFirmware() {
        QFETCH(int, version);
        QFETCH(QString, firmware);
        ProfilesBench b;
        b.reportTheValidProfile();
        b.profiles.setModuleProtocolVersion(version);
        const QDateTime at(QDate(2026, 7, 2), QTime(9, 15, 30), Qt::UTC);
        b.clock.setNowMs(at.toMSecsSinceEpoch() + 400);
        QVERIFY2(b.profiles.saveParamProfile(QStringLiteral("saved")),
                 qPrintable(b.profiles.paramProfileStatus()));
        QCOMPARE(b.profiles.paramProfileOutcome(), QStringLiteral("ok"));
        QCOMPARE(b.profiles.paramProfileFiles(), QStringList{QStringLiteral("saved.json")});
        QCOMPARE(b.profiles.paramProfileDir(), QDir::toNativeSeparators(b.folder.path()));
        QFile file(b.folder.filePath(QStringLiteral("saved.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString error;
        const std::optional<PackProfile> saved = PackProfile::fromJson(file.readAll(), &error);
        QVERIFY2(saved, qPrintable(error));
        QCOMPARE(saved->firmware, firmware);
        QCOMPARE(saved->savedAt, at);
        QCOMPARE(saved->pack.chemistry, 3);
        QCOMPARE(saved->pack.capacityMah, 100000);
        QCOMPARE(saved->pack.series, 16);
        QVERIFY(saved->protection.params == validProfile().protection.params);
    }

    // The difference of a loaded profile follows the module's reports, and only while one is loaded.
    void partDiffFollowsTheReports() {
        ProfilesBench b;
        b.reportTheValidProfile();
        QSignalSpy changed(&b.profiles, &ParamProfiles::paramProfileChanged);
        b.reportPack(validProfile().pack);
        QCOMPARE(changed.count(), 0);  // nothing loaded: nothing to follow
        const auto keys = [&b] {
            QStringList out;
            for (const QVariant& row : b.profiles.paramProfileDiff())
                out << row.toMap().value("key").toString();
            return out;
        };

        PackProfile other = validProfile();
        other.pack.series = 15;
        QVERIFY(b.load(QStringLiteral("s15.json"), other));
        QCOMPARE(b.profiles.paramProfileStatus(),
                 QStringLiteral("已载入 s15.json：1 项与模块不同，请核对后确认写入"));
        QCOMPARE(keys(), QStringList{QStringLiteral("pack.series")});
        changed.clear();
        b.reportPack(other.pack);
        QCOMPARE(changed.count(), 1);
        QVERIFY(keys().isEmpty());
        BmsFrame::ProtParams lower = validProfile().protection.params;
        lower.ovMv -= 10;
        b.reportProtection(lower);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(keys(), QStringList{QStringLiteral("protection.ov")});

        b.profiles.cancelParamProfile();
        changed.clear();
        b.reportPack(validProfile().pack);
        b.reportProtection(validProfile().protection.params);
        QCOMPARE(changed.count(), 0);
    }

    // A write that differs in both: the pack first through the owner's write, then the thresholds read
    // again and written through the protection's own path, each stage ended by what came back, by its
    // guard (which tells a switched link from a silent module) or by the link dropping.
    void partWritesThePackThenTheThresholds_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("level");
        QTest::newRow("thresholds verified") << "thresholds"
                                             << "配置文件已写入并核对：p.json"
                                             << "ok"
                                             << "info";
        QTest::newRow("thresholds refused") << "thresholdsRefused"
                                            << "配置文件写入未完成（保护参数）：模块拒绝"
                                            << "failed"
                                            << "info";
        QTest::newRow("no read-back in time") << "timeout"
                                              << "配置文件写入未完成：模块未在时限内回读，请读取后核对"
                                              << "failed"
                                              << "info";
        QTest::newRow("link switched while waiting") << "switched"
                                                     << "配置文件写入中断：连接已切换，请读取后核对模块参数"
                                                     << "failed"
                                                     << "info";
        QTest::newRow("pack read back wrong") << "packMismatch"
                                              << "配置文件写入中止（基础参数）：回读不符；保护参数未写"
                                              << "failed"
                                              << "info";
        QTest::newRow("link dropped") << "dropped"
                                      << "配置文件写入中断：连接已断开，请重新连接后读取核对模块参数"
                                      << "failed"
                                      << "warn";
    }
    void partWritesThePackThenTheThresholds() {
        QFETCH(QString, ending);
        QFETCH(QString, status);
        QFETCH(QString, outcome);
        QFETCH(QString, level);
        ProfilesBench b;
        b.profiles.setParamProfileStageLimit(2500);
        b.reportTheValidProfile();
        PackProfile target = validProfile();
        target.pack.series = 15;
        target.pack.capacityMah = 90000;
        target.protection.params.ovMv -= 50;
        target.protection.params.ovRecoverMv -= 50;
        QVERIFY(b.load(QStringLiteral("p.json"), target));

        QVERIFY(b.profiles.applyParamProfile());
        QVERIFY(b.profiles.paramProfileApplying());
        QCOMPARE(b.packWrites.size(), 1);
        QCOMPARE(b.packWrites.at(0).series, 15);
        QCOMPARE(b.packWrites.at(0).capacityMah, 90000);
        const QString underWay = QStringLiteral("正在写入配置文件 p.json：基础参数…");
        QCOMPARE(b.profiles.paramProfileStatus(), underWay);
        QCOMPARE(b.levelOf(underWay), QString());  // a step under way is shown, not logged
        // Neither a thresholds report nor a verdict for a later stage moves the pack stage on.
        b.profiles.onProtReport();
        b.profiles.onProtVerified(true, QStringLiteral("x"));
        QVERIFY(b.protWrites.isEmpty());
        QCOMPARE(b.profiles.paramProfileStatus(), underWay);
        QVERIFY(!b.profiles.loadParamProfile(QStringLiteral("p.json")));  // one write at a time
        QCOMPARE(b.profiles.paramProfileStatus(), QStringLiteral("未载入：上一个配置文件仍在写入"));

        if (ending == QLatin1String("packMismatch")) {
            b.profiles.onPackVerified(false, QStringLiteral("回读不符"));
        } else {
            // The module took the pack; a new pack may bring its library thresholds, so they are read
            // again before any is written, under a guard.
            b.reportPack(target.pack);
            const int queries = b.protQueriesSent();
            b.profiles.onPackVerified(true, QStringLiteral("已核对"));
            QCOMPARE(b.protQueriesSent(), queries + 1);
            QVERIFY(b.profiles.stageTimer()->isActive());
            QCOMPARE(b.profiles.stageTimer()->interval(), 2500);
            QVERIFY(b.protWrites.isEmpty());
            if (ending == QLatin1String("timeout")) {
                QVERIFY(QMetaObject::invokeMethod(b.profiles.stageTimer(), "timeout"));
            } else if (ending == QLatin1String("switched")) {
                b.generation = 2;
                QVERIFY(QMetaObject::invokeMethod(b.profiles.stageTimer(), "timeout"));
            } else if (ending == QLatin1String("dropped")) {
                b.profiles.endWriteOnLinkDrop();
            } else {
                b.reportProtection(validProfile().protection.params);
                b.profiles.onProtReport();
                QCOMPARE(b.protWrites.size(), 1);
                QCOMPARE(b.protWrites.at(0).params.ovMv, target.protection.params.ovMv);
                QCOMPARE(b.profiles.paramProfileStatus(),
                         QStringLiteral("正在写入配置文件 p.json：保护参数…"));
                b.profiles.onPackVerified(false, QStringLiteral("x"));  // not the stage it is at
                QVERIFY(b.profiles.paramProfileApplying());
                b.profiles.onProtVerified(ending == QLatin1String("thresholds"), QStringLiteral("模块拒绝"));
            }
        }
        QCOMPARE(b.profiles.paramProfileStatus(), status);
        QCOMPARE(b.profiles.paramProfileOutcome(), outcome);
        QCOMPARE(b.levelOf(status), level);
        QVERIFY(!b.profiles.paramProfileApplying());
        QVERIFY(!b.profiles.paramProfilePending());
        QVERIFY(b.profiles.paramProfileForm().isEmpty());
        QVERIFY(!b.profiles.stageTimer()->isActive());  // no guard left to end a later write
        if (ending != QLatin1String("thresholds") && ending != QLatin1String("thresholdsRefused"))
            QVERIFY(b.protWrites.isEmpty());
    }

    // A loaded profile that cannot be written now says why and writes nothing; only a pack write that did
    // not leave drops it.
    void partApplyRefusals_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("status");  // "" for the command path's own refusal
        QTest::addColumn<bool>("stillPending");
        QTest::newRow("simulation") << "simulated"
                                    << "未写入配置文件：模拟数据源下无模块可写" << true;
        QTest::newRow("source takes no commands")
            << "noCommands"
            << "未写入配置文件：当前数据来源不能读写模块参数（需 USB 串口或 BLE）" << true;
        QTest::newRow("thresholds not known") << "noThresholds"
                                              << "未写入配置文件：模块当前参数尚未读回，暂不能写入" << true;
        QTest::newRow("another write running") << "writeRunning"
                                               << "未写入配置文件：上一次写入尚未完成，请稍候" << true;
        QTest::newRow("link cannot carry a command") << "linkClosed"
                                                     << "" << true;
        QTest::newRow("pack write did not leave") << "packRefused"
                                                  << "配置文件写入失败：基础参数未下发——" << false;
    }
    void partApplyRefusals() {
        QFETCH(QString, situation);
        QFETCH(QString, status);
        QFETCH(bool, stillPending);
        ProfilesBench b;
        b.reportTheValidProfile();
        PackProfile target = validProfile();
        target.pack.series = 15;
        QVERIFY(b.load(QStringLiteral("p.json"), target));
        if (situation == QLatin1String("simulated")) b.simulated = true;
        if (situation == QLatin1String("noCommands")) b.takesCommands = false;
        if (situation == QLatin1String("noThresholds")) b.protection.reset();
        if (situation == QLatin1String("writeRunning")) b.writeRunning = true;
        if (situation == QLatin1String("linkClosed")) {
            b.link.carries = false;
            status = QStringLiteral("未写入配置文件：") + b.commands.refusalText();
        }
        if (situation == QLatin1String("packRefused")) {
            b.packWriteLeaves = false;
            status += b.pack.packStatus();
        }
        QVERIFY(!b.profiles.applyParamProfile());
        QCOMPARE(b.profiles.paramProfileStatus(), status);
        QCOMPARE(b.profiles.paramProfileOutcome(), QStringLiteral("failed"));
        QCOMPARE(b.levelOf(status), QStringLiteral("info"));
        QCOMPARE(b.profiles.paramProfilePending(), stillPending);
        QVERIFY(!b.profiles.paramProfileApplying());
        QCOMPARE(b.packWrites.size(), situation == QLatin1String("packRefused") ? 1 : 0);
        QVERIFY(b.protWrites.isEmpty());
    }

    // ---- The model end to end ---------------------------------------------------------------------------

    // Save what the module holds, change the module, load the profile: the difference lists what changed,
    // and confirming writes the pack configuration and then the thresholds, each verified, until the
    // module holds the profile again.
    void roundTripThroughTheEmulator() {
        QVERIFY(connectToEmulator());
        QVERIFY(writeThresholds(-50));  // a user set (source 1), kept through a pack write
        QVERIFY2(model->profiles()->saveParamProfile(QStringLiteral("packA")),
                 qPrintable(model->profiles()->paramProfileStatus()));
        QFile file(folderFile(QStringLiteral("packA.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString error;
        const std::optional<PackProfile> saved = PackProfile::fromJson(file.readAll(), &error);
        QVERIFY2(saved, qPrintable(error));
        QCOMPARE(saved->pack.chemistry, model->packConfig()->packChemType());
        QCOMPARE(saved->pack.series, model->packConfig()->packSeries());
        QCOMPARE(saved->protectionMap().value("ov"), model->protection()->protValues().value("ov"));
        QVERIFY(saved->firmware.startsWith(QStringLiteral("协议 0x")));
        QCOMPARE(model->profiles()->paramProfileFiles(), QStringList{QStringLiteral("packA.json")});

        // The module changed: another pack and other thresholds.
        const int otherChem = saved->pack.chemistry == 2 ? 3 : 2;
        QVERIFY(model->packConfig()->writePackConfig(otherChem, 52000, 14, 2));
        QTRY_VERIFY_WITH_TIMEOUT(
            !model->writes()->writing() && model->packConfig()->packChemType() == otherChem, kWait);
        QVERIFY(writeThresholds(-100));

        QSignalSpy loadedSpy(model->profiles(), &ParamProfiles::paramProfileLoaded);
        QVERIFY(model->profiles()->loadParamProfile(QStringLiteral("packA")));
        QVERIFY(model->profiles()->paramProfilePending());
        QCOMPARE(loadedSpy.count(), 1);
        const QVariantMap form = model->profiles()->paramProfileForm();
        QCOMPARE(form.value("pack").toMap().value("series").toInt(), saved->pack.series);
        QCOMPARE(form.value("pack").toMap().value("chemistry").toInt(), saved->pack.chemistry);
        QCOMPARE(form.value("protection").toMap(), saved->protectionMap());
        QStringList keys;
        for (const QVariant& row : model->profiles()->paramProfileDiff())
            keys << row.toMap().value("key").toString();
        QCOMPARE(keys, (QStringList{"pack.chemistryType", "pack.capacityMah", "pack.series", "pack.parallel",
                                    "protection.ov", "protection.ovRec"}));
        const QVariantMap ovRow = model->profiles()->paramProfileDiff().at(4).toMap();
        QCOMPARE(ovRow.value("current").toString(),
                 QStringLiteral("%1 mV").arg(saved->protectionMap().value("ov").toInt() - 100));
        QCOMPARE(ovRow.value("profile").toString(),
                 QStringLiteral("%1 mV").arg(saved->protectionMap().value("ov").toInt()));
        QCOMPARE(model->profiles()->paramProfileStatus(),
                 QStringLiteral("已载入 packA.json：6 项与模块不同，请核对后确认写入"));

        const int packWrites = emu->receivedCount(0x20);
        const int protWrites = emu->receivedCount(0x23);
        QVERIFY(model->profiles()->applyParamProfile());
        QVERIFY(model->profiles()->paramProfileApplying());
        QTRY_COMPARE_WITH_TIMEOUT(model->profiles()->paramProfileStatus(),
                                  QStringLiteral("配置文件已写入并核对：packA.json"), kWait);
        QVERIFY(!model->profiles()->paramProfilePending());
        QVERIFY(model->profiles()->paramProfileForm().isEmpty());
        QCOMPARE(emu->receivedCount(0x20), packWrites + 1);
        QCOMPARE(emu->receivedCount(0x23), protWrites + 1);
        QCOMPARE(model->packConfig()->packChemType(), saved->pack.chemistry);
        QCOMPARE(model->packConfig()->packCapMah(), saved->pack.capacityMah);
        QCOMPARE(model->packConfig()->packParallel(), saved->pack.parallel);
        QVERIFY(logged(QStringLiteral("保护参数已核对：回读与下发一致（12 项）")));
        QVariantMap now = model->protection()->protValues();
        now.remove(QStringLiteral("fromLib"));
        now.remove(QStringLiteral("source"));
        now.remove(QStringLiteral("backupAvail"));
        QCOMPARE(now, saved->protectionMap());

        // Loading it again finds nothing to write.
        QVERIFY(model->profiles()->loadParamProfile(QStringLiteral("packA.json")));
        QVERIFY(model->profiles()->paramProfileDiff().isEmpty());
        QVERIFY(model->profiles()->applyParamProfile());
        QCOMPARE(model->profiles()->paramProfileStatus(),
                 QStringLiteral("模块参数与配置文件 packA.json 一致，无需写入"));
        QCOMPARE(emu->receivedCount(0x23), protWrites + 1);
    }

    // A profile that differs only in thresholds writes only those; one cancelled writes nothing and
    // gives the forms back the module's values.
    void thresholdsOnlyAndCancel() {
        QVERIFY(connectToEmulator());
        QVERIFY(model->profiles()->saveParamProfile(QStringLiteral("base")));
        QVERIFY(writeThresholds(-80));

        QVERIFY(model->profiles()->loadParamProfile(QStringLiteral("base")));
        QCOMPARE(model->profiles()->paramProfileDiff().size(), 2);
        QSignalSpy protSpy(model->protection(), &Protection::protChanged);
        sent.clear();
        model->profiles()->cancelParamProfile();
        QVERIFY(!model->profiles()->paramProfilePending());
        QVERIFY(protSpy.count() >= 1);
        QCOMPARE(sentCount(0x20) + sentCount(0x23), 0);
        QCOMPARE(model->profiles()->paramProfileStatus(), QStringLiteral("已取消写入配置文件 base.json"));
        QVERIFY(!model->profiles()->applyParamProfile());  // nothing is waiting any more

        QVERIFY(model->profiles()->loadParamProfile(QStringLiteral("base")));
        QVERIFY(model->profiles()->applyParamProfile());
        QTRY_COMPARE_WITH_TIMEOUT(model->profiles()->paramProfileStatus(),
                                  QStringLiteral("配置文件已写入并核对：base.json"), kWait);
        QCOMPARE(sentCount(0x20), 0);
        QCOMPARE(sentCount(0x23), 1);
    }

    // The module refuses the thresholds (current flowing): the profile's outcome says so in the module's
    // own words instead of success.
    void aRefusedWriteIsNoSuccess() {
        QVERIFY(connectToEmulator());
        QVERIFY(model->profiles()->saveParamProfile(QStringLiteral("base")));
        QVERIFY(writeThresholds(-80));
        QVERIFY(emu->command("current -8"));
        QVERIFY(model->profiles()->loadParamProfile(QStringLiteral("base")));
        QVERIFY(model->profiles()->applyParamProfile());
        QTRY_VERIFY_WITH_TIMEOUT(!model->profiles()->paramProfileApplying(), kWait);
        QCOMPARE(
            model->profiles()->paramProfileStatus(),
            QStringLiteral("配置文件写入未完成（保护参数）：模块拒绝：电流 ≥1A，拒绝写入（请静置后重试）"));
        QCOMPARE(model->writes()->writeOutcome(), QStringLiteral("refused"));
    }

    // A source switch in the middle of a write ends it at once: nothing of it may reach the next module.
    void aSourceSwitchEndsTheWrite() {
        QVERIFY(connectToEmulator());
        QVERIFY(model->profiles()->saveParamProfile(QStringLiteral("base")));
        QVERIFY(model->packConfig()->writePackConfig(model->packConfig()->packChemType() == 2 ? 3 : 2, 52000,
                                                     14, 2));
        QTRY_VERIFY_WITH_TIMEOUT(!model->writes()->writing(), kWait);
        QVERIFY(model->profiles()->loadParamProfile(QStringLiteral("base")));
        QVERIFY(model->profiles()->applyParamProfile());
        QVERIFY(model->profiles()->paramProfileApplying());
        model->link()->setSrcMode(QStringLiteral("sim"));
        QVERIFY(!model->profiles()->paramProfileApplying());
        QVERIFY(!model->profiles()->paramProfilePending());
        QCOMPARE(model->profiles()->paramProfileStatus(),
                 QStringLiteral("配置文件写入中断：连接已切换，请读取后核对模块参数"));
    }

    // A replay carries recorded reports but takes no writes: a profile is neither compared with it nor
    // written, and an MQTT source, which reports no parameters at all, has nothing to save.
    void sourcesWithoutCommands() {
        makeModel();
        const QString path =
            QDir::tempPath() +
            QStringLiteral("/kbms-profile-src-%1.json").arg(QCoreApplication::applicationPid());
        QVERIFY(writeFile(path, validProfile().toJson()));
        const QByteArray pack("\x01\x03\x03\xe8\x10\x01\x10\x00", 8);
        QByteArray prot;
        prot.append(char(0)).append(char(0)).append(
            BmsFrame::encodeProtBlock(ProtectionRules::libraryDefaults(1, 1000)));
        for (const char* source : {"replay", "mqtt"}) {
            model->link()->setSrcMode(QString::fromLatin1(source));
            model->session()->dispatchFrame(BmsFrame::build(BmsFrame::Cmd::PackReport, pack), true);
            model->session()->dispatchFrame(BmsFrame::build(BmsFrame::Cmd::ProtQuery, prot), true);
            QVERIFY(!model->profiles()->paramProfileComparable());
            sent.clear();
            QVERIFY(model->profiles()->loadParamProfile(path));
            QCOMPARE(model->profiles()->paramProfileStatus(),
                     QStringLiteral("已载入 %1：当前数据来源不能读写模块参数（需 USB 串口或 BLE）")
                         .arg(QFileInfo(path).fileName()));
            QVERIFY(model->profiles()->paramProfileDiff().isEmpty());
            QVERIFY(!model->profiles()->applyParamProfile());
            QCOMPARE(model->profiles()->paramProfileStatus(),
                     QStringLiteral("未写入配置文件：当前数据来源不能读写模块参数（需 USB 串口或 BLE）"));
            QVERIFY(sent.isEmpty());
            model->profiles()->cancelParamProfile();
        }
        QFile::remove(path);
        model->link()->setSrcMode(QStringLiteral("sim"));
        model->link()->setSrcMode(QStringLiteral("mqtt"));
        QVERIFY(!model->profiles()->saveParamProfile(QStringLiteral("x")));
        QCOMPARE(model->profiles()->paramProfileStatus(),
                 QStringLiteral("保存失败：当前数据来源不能读写模块参数（需 USB 串口或 BLE）"));
    }

    // Files and names refused on loading: nothing is held, the forms hear nothing and nothing is sent.
    void refusedLoads_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // written to the folder under `name` unless empty
        QTest::addColumn<QString>("status");

        PackProfile newer = validProfile();
        QByteArray newerJson = newer.toJson().replace("\"formatVersion\": 1", "\"formatVersion\": 2");
        QByteArray series17 = validProfile().toJson().replace("\"series\": 16", "\"series\": 17");
        QByteArray ovRecAbove = validProfile().toJson().replace("\"ovRec\": 3600", "\"ovRec\": 3800");

        QTest::newRow("not ours") << "other.json"
                                  << QByteArray(R"({"format":"something-else","formatVersion":1})")
                                  << "未载入 other.json：配置文件不是本程序的格式";
        QTest::newRow("newer format")
            << "newer.json" << newerJson << "未载入 newer.json：配置文件版本 2 高于本程序支持的 1";
        QTest::newRow("series out of range")
            << "s17.json" << series17 << "未载入 s17.json：配置文件字段 串数 超出范围：17，须在 1–16";
        QTest::newRow("recovery not below the trip")
            << "rec.json" << ovRecAbove << "未载入 rec.json：配置文件的保护参数不可下发：";
        QTest::newRow("too large") << "big.json" << QByteArray(ParamProfiles::kMaxBytes + 1, ' ')
                                   << "未载入：big.json 过大（65537 字节），不是配置文件";
        QTest::newRow("missing") << "absent.json" << QByteArray() << "未载入：无法打开 ";
        QTest::newRow("path in a name") << "../settings" << QByteArray()
                                        << "未载入：配置文件名称不能含路径分隔符或以「.」开头：../settings";
        QTest::newRow("empty name") << "  " << QByteArray() << "未载入：请输入配置文件名称";
    }
    void refusedLoads() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, status);
        makeModel();
        if (!content.isEmpty()) QVERIFY(writeFile(folderFile(name), content));
        QSignalSpy loadedSpy(model->profiles(), &ParamProfiles::paramProfileLoaded);
        QVERIFY(!model->profiles()->loadParamProfile(name));
        QVERIFY2(model->profiles()->paramProfileStatus().startsWith(status),
                 qPrintable(model->profiles()->paramProfileStatus()));
        QVERIFY(!model->profiles()->paramProfilePending());
        QCOMPARE(loadedSpy.count(), 0);
        QVERIFY(sent.isEmpty());
        QVERIFY(logged(model->profiles()->paramProfileStatus()));
    }

    // A profile is read only from a regular file: a named pipe would hold the window in open() until
    // someone wrote into it, and a device would be read. Refused at once, by kind, and left as it was.
    void loadsOnlyARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("named pipe") << "pipe"
                                    << "（是管道，不是普通文件）";
        QTest::newRow("folder") << "folder"
                                << "（是文件夹，不是普通文件）";
        QTest::newRow("link to a device") << "device"
                                          << "（是设备文件，不是普通文件）";
    }
    void loadsOnlyARegularFile() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        makeModel();
        const QString path = folderFile(QStringLiteral("odd.json"));
        QVERIFY(QDir().mkpath(BmsModel::paramProfileFolder()));
        if (kind == QLatin1String("pipe")) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkpath(path));
        if (kind == QLatin1String("device")) QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        ::alarm(20);  // a blocking open ends the suite at once instead of at its time-out
        const bool loaded = model->profiles()->loadParamProfile(QStringLiteral("odd"));
        ::alarm(0);
        QVERIFY(!loaded);
        QCOMPARE(model->profiles()->paramProfileStatus(),
                 QStringLiteral("未载入：无法打开 %1").arg(path) + said);
        QVERIFY(!model->profiles()->paramProfilePending());
        QVERIFY(logged(model->profiles()->paramProfileStatus()));
    }

    // An absolute path is the user's choice; in the simulation a profile loads (to be looked at) but is
    // neither compared nor written.
    void absolutePathInTheSimulation() {
        makeModel();
        const QString path = QDir::tempPath() +
                             QStringLiteral("/kbms-profile-%1.json").arg(QCoreApplication::applicationPid());
        QVERIFY(writeFile(path, validProfile().toJson()));
        QSignalSpy loadedSpy(model->profiles(), &ParamProfiles::paramProfileLoaded);
        QVERIFY(model->profiles()->loadParamProfile(path));
        QFile::remove(path);
        QCOMPARE(loadedSpy.count(), 1);
        QCOMPARE(model->profiles()->paramProfileInfo().value("chemistry").toString(),
                 QStringLiteral("C-3.2V磷酸铁锂"));
        QVERIFY(model->profiles()->paramProfileStatus().endsWith(
            QStringLiteral("模拟数据源下无模块可比较或写入")));
        QVERIFY(model->profiles()->paramProfileDiff().isEmpty());
        QVERIFY(!model->profiles()->applyParamProfile());
        QCOMPARE(model->profiles()->paramProfileStatus(),
                 QStringLiteral("未写入配置文件：模拟数据源下无模块可写"));
        QVERIFY(model->profiles()->paramProfilePending());  // still there to cancel
        QVERIFY(sent.isEmpty());
    }

    // Saving needs both reports of a module and a free name.
    void refusedSaves() {
        makeModel();
        QVERIFY(!model->profiles()->saveParamProfile(QStringLiteral("x")));
        QCOMPARE(model->profiles()->paramProfileStatus(),
                 QStringLiteral("保存失败：模拟数据源下无模块参数可保存"));

        QVERIFY(connectToEmulator());
        QVERIFY(!model->profiles()->saveParamProfile(QStringLiteral("a/b")));
        QVERIFY(model->profiles()->paramProfileStatus().startsWith(
            QStringLiteral("保存失败：配置文件名称不能含路径分隔符")));
        QVERIFY(model->profiles()->saveParamProfile(QStringLiteral("same")));
        const QByteArray first = [] {
            QFile f(folderFile(QStringLiteral("same.json")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY(!model->profiles()->saveParamProfile(QStringLiteral("same.json")));
        QCOMPARE(model->profiles()->paramProfileStatus(),
                 QStringLiteral("保存失败：已有同名配置文件 same.json，请换一个名称"));
        QFile f(folderFile(QStringLiteral("same.json")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), first);

        model->link()->setSrcMode(QStringLiteral("sim"));
        model->link()->setSerialPort(emu->portPath());
        model->link()->setSrcMode(QStringLiteral("serial"));
        // Before the module's reports are back: a source switch forgets the old module's.
        QVERIFY(!model->profiles()->paramProfileComparable());
        QVERIFY(!model->profiles()->saveParamProfile(QStringLiteral("early")));
        QCOMPARE(model->profiles()->paramProfileStatus(),
                 QStringLiteral("保存失败：请先读取模块的电芯组参数（0x21）和保护参数（0x24）"));
    }
};

QTEST_MAIN(TstParamProfiles)
#include "tst_paramprofiles.moc"
