// SPDX-License-Identifier: MIT
// Run control, pack configuration and protection thresholds end to end: the model on a real serial port,
// the module emulator at the other end.
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

#include "EmulatorProcess.h"
#include "ModelTestSupport.h"
#include "ProtectionRules.h"

namespace {

constexpr int kWait = 60000;

}  // namespace

class TstParametersEmulator : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<BmsModel> model;
    std::unique_ptr<EmulatorProcess> emu;

    QStringList titles() const { return ModelTest::eventTitles(*model); }
    bool logged(const QString& text) const { return titles().contains(text); }

    // The model on the emulator's port, linked up and with the module's first reports in.
    bool connectTo(const QStringList& emulatorArgs, const Clock* withClock = nullptr) {
        model = std::make_unique<BmsModel>(withClock);
        emu = std::make_unique<EmulatorProcess>();
        if (!emu->start(emulatorArgs)) {
            qWarning() << "emulator:" << emu->lastError();
            return false;
        }
        model->link()->setSerialPort(emu->portPath());
        model->link()->setSrcMode(QStringLiteral("serial"));
        return QTest::qWaitFor(
            [this] {
                return model->link()->linkUp() && model->pack()->workReported() &&
                       model->packConfig()->packReported() && model->protection()->protReported();
            },
            kWait);
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
    }
    void cleanup() {
        model.reset();
        if (emu) QVERIFY(emu->stop());
        emu.reset();
        clock.reset();
    }

    // Manual mode: the charge MOSFET switched off is shown off on the module's read-back; the hand-back
    // returns it to the module, which switches it on again.
    void chargeMosfetOffAndHandBack() {
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("2"), QStringLiteral("--current"),
                           QStringLiteral("0")}));
        QVERIFY(model->pack()->chgMos());
        QVERIFY(model->runControl()->setControlMode(true));
        QVERIFY(model->runControl()->setOutput(0, false));
        QTRY_VERIFY_WITH_TIMEOUT(!model->pack()->chgMos(), kWait);
        QVERIFY(titles().join('\n').contains(QStringLiteral("运行控制生效：MOS 0x03 → 0x02")));
        QVERIFY(emu->waitForReceived(0x14, 1, kWait));

        QVERIFY(model->runControl()->setControlMode(false));
        QTRY_VERIFY_WITH_TIMEOUT(model->pack()->chgMos(), kWait);
        QCOMPARE(model->runControl()->ctrlMode(), 0);
    }

    // Base parameters written, read back and found as written.
    void packConfigurationRoundTrip() {
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1")}));
        QVERIFY(model->packConfig()->writePackConfig(2, 52000, 14, 2));
        QTRY_VERIFY_WITH_TIMEOUT(
            logged(QStringLiteral("基础参数已核对：回读与下发一致（B-3.6V三元锂 · 52000 mAh · 14S2P）")),
            kWait);
        QCOMPARE(model->packConfig()->packChemType(), 2);
        QCOMPARE(model->packConfig()->packCapMah(), 52000);
        QCOMPARE(model->packConfig()->packSeries(), 14);
        QCOMPARE(model->packConfig()->packParallel(), 2);
        QVERIFY(!model->writes()->writing());
    }

    // Thresholds written and verified, then the module's backup restored: the read-back shows the set that
    // was there before.
    void thresholdsWriteReadBackAndRestore() {
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1"), QStringLiteral("--current"),
                           QStringLiteral("0")}));
        const QVariantMap before = model->protection()->protValues();
        QVariantMap form = before;
        form.insert(QStringLiteral("ov"), before.value("ov").toInt() - 50);
        form.insert(QStringLiteral("ovRec"), before.value("ovRec").toInt() - 50);
        QVERIFY2(model->protection()->writeProt(form), qPrintable(model->protection()->protStatus()));
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("保护参数已核对：回读与下发一致（12 项）")), kWait);
        QCOMPARE(model->protection()->protValues().value("ov").toInt(), form.value("ov").toInt());
        QCOMPARE(model->protection()->protSource(), 1);
        QVERIFY(model->protection()->protBackupAvail());

        QVERIFY(model->protection()->restoreProt());
        QTRY_VERIFY_WITH_TIMEOUT(
            !model->writes()->writing() &&
                model->protection()->protValues().value("ov").toInt() == before.value("ov").toInt(),
            kWait);
    }

    // A module that refuses a write (current of 1 A or more) says so, and the write ends refused in the
    // module's own words: never "done".
    void aRefusedWriteIsShown() {
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1"), QStringLiteral("--current"),
                           QStringLiteral("-8")}));
        QVariantMap form = model->protection()->protValues();
        form.insert(QStringLiteral("ov"), form.value("ov").toInt() - 50);
        form.insert(QStringLiteral("ovRec"), form.value("ovRec").toInt() - 50);
        QVERIFY(model->protection()->writeProt(form));
        QTRY_COMPARE_WITH_TIMEOUT(model->writes()->writeOutcome(), QStringLiteral("refused"), kWait);
        QCOMPARE(model->writes()->writeStage(),
                 QStringLiteral("模块拒绝：电流 ≥1A，拒绝写入（请静置后重试）"));
        QCOMPARE(model->protection()->protStatus(),
                 QStringLiteral("保护参数写入：电流 ≥1A，拒绝写入（请静置后重试）"));
        QVERIFY(logged(QStringLiteral("保护参数写入：电流 ≥1A，拒绝写入（请静置后重试）")));
        QVERIFY(!logged(QStringLiteral("写入完成，参数已生效")));
        QVERIFY(!model->writes()->writing());

        // The restore is refused the same way and says so on the safety page.
        QVERIFY(model->protection()->restoreProt());
        QTRY_COMPARE_WITH_TIMEOUT(model->writes()->writeOutcome(), QStringLiteral("refused"), kWait);
        QCOMPARE(model->protection()->protStatus(), QStringLiteral("恢复上一版：状态不允许"));
    }

    // One parameter write at a time: a double click writes once, and a restore waits for the write, so
    // the module's only backup is never overwritten by the same values.
    void oneWriteAtATime() {
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1"), QStringLiteral("--current"),
                           QStringLiteral("0")}));
        QVariantMap form = model->protection()->protValues();
        form.insert(QStringLiteral("ov"), form.value("ov").toInt() - 50);
        form.insert(QStringLiteral("ovRec"), form.value("ovRec").toInt() - 50);
        QVERIFY(model->protection()->writeProt(form));
        QVERIFY(!model->protection()->writeProt(form));
        QCOMPARE(ModelTest::eventTitles(*model).value(0),
                 QStringLiteral("未下发：另一项参数写入尚未结束，请等待其结果"));
        QVERIFY(!model->protection()->restoreProt());
        QVERIFY(!model->packConfig()->writePackConfig(3, 100000, 16, 1));
        QTRY_COMPARE_WITH_TIMEOUT(model->writes()->writeOutcome(), QStringLiteral("confirmed"), kWait);
        QCOMPARE(emu->receivedCount(0x23), 1);
        QCOMPARE(emu->receivedCount(0x25), 0);
        QCOMPARE(emu->receivedCount(0x20), 0);

        // Now the backup holds the set from before the write, and the restore brings it back.
        QVERIFY(model->protection()->restoreProt());
        QTRY_COMPARE_WITH_TIMEOUT(model->writes()->writeOutcome(), QStringLiteral("confirmed"), kWait);
        QCOMPARE(model->writes()->writeStage(), QStringLiteral("恢复完成，参数已生效"));
        QCOMPARE(model->protection()->protValues().value("ov").toInt(), form.value("ov").toInt() + 50);
    }

    // A store that takes the write without keeping it: only the read-back shows it, and it is shown.
    void aLostWriteEndsAsMismatch() {
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1")}));
        QVERIFY(emu->command("lose-writes on"));
        QVERIFY(model->packConfig()->writePackConfig(2, 52000, 14, 2));
        QTRY_COMPARE_WITH_TIMEOUT(model->writes()->writeOutcome(), QStringLiteral("mismatch"), kWait);
        QVERIFY(model->writes()->writeStage().startsWith(
            QStringLiteral("回读与下发不一致：化学类型 写 B-3.6V三元锂")));
        QVERIFY(model->packConfig()->packStatus().startsWith(QStringLiteral("回读与下发不一致：")));
        QVERIFY(!logged(QStringLiteral("写入完成，参数已生效")));
    }

    // A module that stops answering: the write ends as unanswered, not done.
    void aMuteModuleEndsAsNoAnswer() {
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1"), QStringLiteral("--current"),
                           QStringLiteral("0")}));
        model->session()->setWriteAnswerLimit(1500);
        QVERIFY(emu->command("mute on"));
        QVERIFY(model->protection()->writeProt(model->protection()->protValues()));
        QTRY_COMPARE_WITH_TIMEOUT(model->writes()->writeOutcome(), QStringLiteral("noAnswer"), kWait);
        QCOMPARE(model->writes()->writeStage(),
                 QStringLiteral("模块未应答：未收到回读，结果未知，请读取后核对"));
        QVERIFY(!logged(QStringLiteral("写入完成，参数已生效")));
        QVERIFY(emu->receivedCount(0x23) == 1);
    }

    // A hand-back belongs to the module it began on: a port chosen 200 ms later gets none of its steps.
    void aHandBackNeverReachesTheNextModule() {
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1")}));
        EmulatorProcess next;
        QVERIFY(next.start({QStringLiteral("--rate"), QStringLiteral("1")}));
        QVERIFY(model->runControl()->setControlMode(true));
        QVERIFY(model->runControl()->setControlMode(false));
        QTest::qWait(200);
        model->link()->setSerialPort(next.portPath());
        QTRY_VERIFY_WITH_TIMEOUT(model->link()->linkUp() && model->protection()->protReported(), kWait);
        QTest::qWait(1000);  // well past the hand-back's last step
        QCOMPARE(next.receivedCount(0x14), 0);
        QVERIFY(emu->receivedCount(0x14) >= 1);
        QVERIFY(next.stop());
    }

    // A manual command given during a hand-back ends the hand-back: the module is left with the manual
    // command, not with the hand-back's later "on" steps.
    void aManualCommandCancelsTheHandBack() {
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1"), QStringLiteral("--current"),
                           QStringLiteral("0")}));
        QVERIFY(model->runControl()->setControlMode(true));
        QVERIFY(model->runControl()->setControlMode(false));
        QVERIFY(emu->waitForReceived(0x14, 1, kWait));  // the balancing hand-back, at 0 ms
        QVERIFY(model->runControl()->setControlMode(true));
        QVERIFY(model->runControl()->setOutput(0, false));
        QVERIFY(emu->waitForReceived(0x14, 2, kWait));
        QTest::qWait(1000);
        QList<int> actions;
        for (const EmulatorProcess::Rx& rx : emu->received())
            if (rx.code == 0x14 && rx.bytes.size() > 4) actions << int(uchar(rx.bytes[4]));
        // 0D handed back, then the manual charge off; the hand-back's 02 and 04 never followed it.
        QCOMPARE(actions.last(), int(BmsFrame::Action::ChgOff));
        QVERIFY(!actions.mid(actions.indexOf(BmsFrame::Action::ChgOff)).contains(BmsFrame::Action::ChgOn));
        QVERIFY(!actions.mid(actions.indexOf(BmsFrame::Action::ChgOff)).contains(BmsFrame::Action::DisOn));
        QTRY_VERIFY_WITH_TIMEOUT(!model->pack()->chgMos(), kWait);
    }

    // A module whose replies now and then show a MOSFET bit wrong: the charge and discharge MOSFETs shown
    // do not flicker over a minute of replies two seconds apart (the clock is driven, not waited for).
    void flakyReadingsDoNotFlicker() {
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1"), QStringLiteral("--current"),
                           QStringLiteral("0"), QStringLiteral("--flaky-mos"), QStringLiteral("0.2"),
                           QStringLiteral("--seed"), QStringLiteral("7")},
                          clock.get()));
        QVERIFY(model->pack()->chgMos() && model->pack()->disMos());
        int changes = 0;
        bool chg = model->pack()->chgMos();
        bool dis = model->pack()->disMos();
        connect(model->pack(), &LivePack::liveChanged, this, [&] {
            changes += (model->pack()->chgMos() != chg) + (model->pack()->disMos() != dis);
            chg = model->pack()->chgMos();
            dis = model->pack()->disMos();
        });
        const int replies = emu->receivedCount(0x15);
        for (int i = 1; i <= 30; ++i) {
            clock->advanceMs(2000);
            model->session()->sendFrame(BmsFrame::statusQuery());
            QVERIFY(emu->waitForReceived(0x15, replies + i, kWait));
            QTest::qWait(30);  // the reply on its way back
        }
        QTRY_VERIFY_WITH_TIMEOUT(emu->stat("TX-FLAKY") > 0, kWait);  // some replies were indeed wrong
        QCOMPARE(changes, 0);
        QVERIFY(model->pack()->chgMos() && model->pack()->disMos());
    }
};

QTEST_MAIN(TstParametersEmulator)
#include "tst_parametersemulator.moc"
