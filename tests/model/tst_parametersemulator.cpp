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
        model->setSerialPort(emu->portPath());
        model->setSrcMode(QStringLiteral("serial"));
        return QTest::qWaitFor(
            [this] {
                return model->linkUp() && model->workReported() && model->packReported() &&
                       model->protReported();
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
        QVERIFY(model->chgMos());
        QVERIFY(model->setControlMode(true));
        QVERIFY(model->setOutput(0, false));
        QTRY_VERIFY_WITH_TIMEOUT(!model->chgMos(), kWait);
        QVERIFY(titles().join('\n').contains(QStringLiteral("运行控制生效：MOS 0x03 → 0x02")));
        QVERIFY(emu->waitForReceived(0x14, 1, kWait));

        QVERIFY(model->setControlMode(false));
        QTRY_VERIFY_WITH_TIMEOUT(model->chgMos(), kWait);
        QCOMPARE(model->ctrlMode(), 0);
    }

    // Base parameters written, read back and found as written.
    void packConfigurationRoundTrip() {
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1")}));
        QVERIFY(model->writePackConfig(2, 52000, 14, 2));
        QTRY_VERIFY_WITH_TIMEOUT(
            logged(QStringLiteral("基础参数已核对：回读与下发一致（B-3.6V三元锂 · 52000 mAh · 14S2P）")),
            kWait);
        QCOMPARE(model->packChemType(), 2);
        QCOMPARE(model->packCapMah(), 52000);
        QCOMPARE(model->packSeries(), 14);
        QCOMPARE(model->packParallel(), 2);
        QVERIFY(!model->writing());
    }

    // Thresholds written and verified, then the module's backup restored: the read-back shows the set that
    // was there before.
    void thresholdsWriteReadBackAndRestore() {
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1"), QStringLiteral("--current"),
                           QStringLiteral("0")}));
        const QVariantMap before = model->protValues();
        QVariantMap form = before;
        form.insert(QStringLiteral("ov"), before.value("ov").toInt() - 50);
        form.insert(QStringLiteral("ovRec"), before.value("ovRec").toInt() - 50);
        QVERIFY2(model->writeProt(form), qPrintable(model->protStatus()));
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("保护参数已核对：回读与下发一致（12 项）")), kWait);
        QCOMPARE(model->protValues().value("ov").toInt(), form.value("ov").toInt());
        QCOMPARE(model->protSource(), 1);
        QVERIFY(model->protBackupAvail());

        QVERIFY(model->restoreProt());
        QTRY_VERIFY_WITH_TIMEOUT(
            !model->writing() && model->protValues().value("ov").toInt() == before.value("ov").toInt(),
            kWait);
    }

    // A module that refuses a write (current of 1 A or more) says so; the read-back then shows that the
    // module kept its old values, and the comparison says which.
    void aRefusedWriteIsShown() {
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1"), QStringLiteral("--current"),
                           QStringLiteral("-8")}));
        QVariantMap form = model->protValues();
        const int oldOv = form.value("ov").toInt();
        form.insert(QStringLiteral("ov"), oldOv - 50);
        form.insert(QStringLiteral("ovRec"), form.value("ovRec").toInt() - 50);
        QVERIFY(model->writeProt(form));
        QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("保护参数写入：电流 ≥1A，拒绝写入（请静置后重试）")),
                                 kWait);
        QTRY_VERIFY_WITH_TIMEOUT(
            model->protStatus().startsWith(
                QStringLiteral("回读与下发不一致：过充保护 OV 写 %1 / 读 %2 mV").arg(oldOv - 50).arg(oldOv)),
            kWait);
    }

    // A module whose replies now and then show a MOSFET bit wrong: the charge and discharge MOSFETs shown
    // do not flicker over a minute of replies two seconds apart (the clock is driven, not waited for).
    void flakyReadingsDoNotFlicker() {
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        QVERIFY(connectTo({QStringLiteral("--rate"), QStringLiteral("1"), QStringLiteral("--current"),
                           QStringLiteral("0"), QStringLiteral("--flaky-mos"), QStringLiteral("0.2"),
                           QStringLiteral("--seed"), QStringLiteral("7")},
                          clock.get()));
        QVERIFY(model->chgMos() && model->disMos());
        int changes = 0;
        bool chg = model->chgMos();
        bool dis = model->disMos();
        connect(model.get(), &BmsModel::liveChanged, this, [&] {
            changes += (model->chgMos() != chg) + (model->disMos() != dis);
            chg = model->chgMos();
            dis = model->disMos();
        });
        const int replies = emu->receivedCount(0x15);
        for (int i = 1; i <= 30; ++i) {
            clock->advanceMs(2000);
            model->sendFrame(BmsFrame::statusQuery());
            QVERIFY(emu->waitForReceived(0x15, replies + i, kWait));
            QTest::qWait(30);  // the reply on its way back
        }
        QTRY_VERIFY_WITH_TIMEOUT(emu->stat("TX-FLAKY") > 0, kWait);  // some replies were indeed wrong
        QCOMPARE(changes, 0);
        QVERIFY(model->chgMos() && model->disMos());
    }
};

QTEST_MAIN(TstParametersEmulator)
#include "tst_parametersemulator.moc"
