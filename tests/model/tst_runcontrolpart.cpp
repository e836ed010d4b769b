// SPDX-License-Identifier: MIT
// Run control on its own: what it refuses and with which words, which frames a command sends and when,
// how the hand-back is staged and what ends it, and how the module's replies change the outputs shown
// and the explanation under the controls.
#include <QPointer>
#include <QTest>

#include "LivePack.h"
#include "PartTestSupport.h"
#include "RunControl.h"

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A 0x15 reply: work byte, MOS bits, balance mask, exception code, value, cycles.
QByteArray workReply(quint8 mos, quint16 exception = 0, quint16 mask = 0, quint8 work = 0) {
    QByteArray p;
    p.append(char(work)).append(char(mos));
    p.append(char(mask >> 8)).append(char(mask & 0xFF));
    p.append(char(exception >> 8)).append(char(exception & 0xFF));
    p.append(hex("00 00 00 7E"));
    return BmsFrame::build(BmsFrame::Cmd::WorkStatus, p);
}

}  // namespace

class TstRunControlPart : public QObject {
    Q_OBJECT

    std::unique_ptr<PartFixture> f;
    std::unique_ptr<LivePack> pack;
    std::unique_ptr<RunControl> run;
    bool simulated = false;

    QString newest() const { return f->newest(); }
    void reply(const QByteArray& frame) {
        BmsFrame::WorkStatus ws;
        QVERIFY(BmsFrame::parseWorkStatus(frame, ws));
        run->onWorkStatus(ws);
    }

private slots:
    void init() {
        f = std::make_unique<PartFixture>();
        pack = std::make_unique<LivePack>(f->clock);
        simulated = false;
        run =
            std::make_unique<RunControl>(f->clock, f->commands, f->log, *pack, [this] { return simulated; });
    }
    void cleanup() {
        run.reset();
        pack.reset();
        f.reset();
    }

    void outputCommands_data() {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("logged");
        QTest::newRow("autonomous") << false << 1 << true << false << QByteArray()
                                    << "当前为自主模式，请先点「人工」再控制";
        QTest::newRow("no such output") << true << 4 << true << false << QByteArray() << QString();
        QTest::newRow("charge off") << true << 0 << false << true << BmsFrame::controlFrame(0x01)
                                    << "运行控制：充电管 → 关，命令已下发，等待 0x80 应答与 0x15 回读"
                                       "（0x14 动作 0x01，待 0x80/0x15 确认）";
        QTest::newRow("balancing on") << true << 3 << true << true << BmsFrame::controlFrame(0x0B)
                                      << "运行控制：均衡 → 开，命令已下发，等待 0x80 应答与 0x15 回读"
                                         "（0x14 动作 0x0b，待 0x80/0x15 确认）";
    }
    void outputCommands() {
        QFETCH(bool, manual);
        QFETCH(int, which);
        QFETCH(bool, on);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, frame);
        QFETCH(QString, logged);
        if (manual) run->setControlMode(true);
        const QString before = newest();
        f->sent.clear();
        QCOMPARE(run->setOutput(which, on), accepted);
        QCOMPARE(newest(), logged.isEmpty() ? before : logged);
        if (!accepted) {
            QTest::qWait(400);  // past the 300 ms query a sent command is followed by
            QVERIFY(f->sent.isEmpty());
            return;
        }
        QCOMPARE(f->sent.value(0).frame, frame);
        QVERIFY(frame.startsWith(hex("AA 55 03 14")));
        // The read-back query follows 300 ms later.
        QTRY_COMPARE_WITH_TIMEOUT(f->sent.size(), 2, 5000);
        QCOMPARE(f->sent[1].frame, BmsFrame::statusQuery());
        QVERIFY(f->sent[1].ms - f->sent[0].ms >= 280);
    }

    // The simulation has no module to command: an output stays where it is, and the log says why.
    void theSimulationTakesNoOutputCommand() {
        simulated = true;
        QVERIFY(run->setControlMode(true));
        QVERIFY(!run->setOutput(0, false));
        QCOMPARE(newest(), QStringLiteral("运行控制需连接模块后使用（当前为模拟数据）"));
        QVERIFY(!run->chgCmd());
        // Handing back there is allowed and sends nothing.
        QVERIFY(run->setControlMode(false));
        QCOMPARE(run->ctrlStatus(), QStringLiteral("已切到自主：模拟源无模块可交还"));
        QCOMPARE(newest(), run->ctrlStatus());
        QTest::qWait(400);
        QVERIFY(f->sent.isEmpty());
    }

    void handBackSendsItsStepsInTime() {
        run->setControlMode(true);
        f->sent.clear();
        f->since.restart();
        QVERIFY(run->setControlMode(false));
        QCOMPARE(run->ctrlStatus(),
                 QStringLiteral("已切到自主：均衡交还芯片（0x0D），撤销 MOS 人工禁止（0x02/0x04）"));
        QCOMPARE(newest(), run->ctrlStatus() + QStringLiteral("；GCD 无交还动作码，保持当前状态"));
        QTRY_COMPARE_WITH_TIMEOUT(f->sent.size(), 4, 10000);
        QCOMPARE(f->frames(), (QList<QByteArray>{BmsFrame::controlFrame(0x0D), BmsFrame::controlFrame(0x02),
                                                 BmsFrame::controlFrame(0x04), BmsFrame::statusQuery()}));
        const qint64 due[] = {0, 150, 300, 650};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(f->sent[i].ms >= due[i] - 5, qPrintable(QString::number(f->sent[i].ms)));
        // However late a step leaves, the gap behind it is never shorter.
        const qint64 gap[] = {150, 150, 350};
        for (int i = 0; i < 3; ++i)
            QVERIFY2(f->sent[i + 1].ms - f->sent[i].ms >= gap[i] - 5,
                     qPrintable(QString::number(f->sent[i + 1].ms - f->sent[i].ms)));
        // The last action labels the module's status reply.
        run->onControlReply(0x00);
        QVERIFY2(newest().contains(BmsFrame::actionLabel(0x04)), qPrintable(newest()));
    }

    // A hand-back belongs to its link and to its moment: a new link ends it, and so does any newer
    // run-control command.
    void aHandBackEndsWithItsLinkOrANewerCommand_data() {
        QTest::addColumn<QString>("interruption");
        QTest::newRow("a new link") << "link";
        QTest::newRow("manual mode again") << "manual";
        QTest::newRow("charge off") << "output";
    }
    void aHandBackEndsWithItsLinkOrANewerCommand() {
        QFETCH(QString, interruption);
        ScriptedLink other(true);
        run->setControlMode(true);
        QVERIFY(run->setControlMode(false));
        QTRY_VERIFY_WITH_TIMEOUT(!f->sent.isEmpty(), 5000);  // 0D at once
        if (interruption == QLatin1String("link")) {
            f->commands.setLink(&other);
        } else {
            QVERIFY(run->setControlMode(true));
            if (interruption == QLatin1String("output")) QVERIFY(run->setOutput(0, false));
        }
        f->link.sent.clear();
        const int before = int(f->sent.size());
        QTest::qWait(900);  // past every step of the hand-back
        for (const ScriptedLink* link : {&f->link, &other}) {
            for (const QByteArray& frame : link->sent)
                QVERIFY2(frame != BmsFrame::controlFrame(0x02) && frame != BmsFrame::controlFrame(0x04),
                         frame.toHex().constData());
        }
        for (qsizetype i = before; i < f->sent.size(); ++i)
            QVERIFY(f->sent[i].frame != BmsFrame::controlFrame(0x02) &&
                    f->sent[i].frame != BmsFrame::controlFrame(0x04));
    }

    // A hand-back whose steps cannot leave (the link went just after it was asked for) does not claim the
    // module is autonomous again.
    void aHandBackThatCannotFinishSaysSo() {
        QVERIFY(run->setControlMode(true));
        QVERIFY(run->setControlMode(false));
        f->link.carries = false;  // gone before the first step leaves
        QTRY_COMPARE_WITH_TIMEOUT(run->ctrlMode(), 1, 5000);
        QCOMPARE(run->ctrlStatus(),
                 QStringLiteral("交还未完成：未连接模块，命令未下发，模块可能仍处于人工状态"));
        QCOMPARE(newest(), run->ctrlStatus());
        QTest::qWait(800);
        QVERIFY(f->sent.isEmpty());
    }

    // Where no module can take a command, nothing of run control pretends it was sent; a read-only
    // source says so in its own words.
    void aLinkThatCannotCarryRefusesRunControl_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("reason");
        QTest::newRow("closed port") << false << "未连接模块，命令未下发";
        QTest::newRow("read-only source") << true << "当前数据源只读，命令未下发";
    }
    void aLinkThatCannotCarryRefusesRunControl() {
        QFETCH(bool, readOnly);
        QFETCH(QString, reason);
        QVERIFY(run->setControlMode(true));
        f->link.carries = false;
        f->link.listenOnly = readOnly;
        f->sent.clear();
        QVERIFY(!run->setOutput(1, false));
        QCOMPARE(run->ctrlStatus(), QStringLiteral("未下发：") + reason);
        QCOMPARE(newest(), run->ctrlStatus());
        QVERIFY(!run->disCmd());
        QVERIFY(!run->setControlMode(false));
        QCOMPARE(run->ctrlMode(), 1);  // nothing was handed back
        QCOMPARE(run->ctrlStatus(), QStringLiteral("未切换：") + reason);
        QTest::qWait(400);
        QVERIFY(f->sent.isEmpty());
    }

    // What the page shows comes from the replies, never raw: the cures the tracker brings.
    void repliesDriveTheOutputs() {
        reply(workReply(0x03, 0x0080, 0x0003, 0x00));
        QVERIFY(pack->workReported());
        QVERIFY(pack->chgMos() && pack->disMos() && !pack->gcd());
        QCOMPARE(pack->alarm(), 0x0080);
        QCOMPARE(pack->alarmText(), BmsFrame::alarmText(0x0080));
        QVERIFY(pack->balancing());  // the mask bleeds two cells, whatever the work bit says
        QCOMPARE(pack->balanceCount(), 2);
        QVERIFY(f->diagnosticTitles().join('\n').contains(QStringLiteral("工况 0x15 已应答")));
        QCOMPARE(run->lastWorkReplyAt(), f->clock.nowMs());

        // At −5 A the discharge MOSFET conducts, whatever one reply says.
        QVERIFY(pack->setProperty("current", -5.0));
        for (int i = 0; i < 20; ++i) {
            f->clock.advanceMs(2000);
            reply(workReply(0x01));
        }
        QVERIFY(pack->disMos());
    }

    // The module's 0x80 answer is logged under the command it answers; "condition not met" to balancing
    // says which conditions, since the user cannot see them.
    void controlReplies_data() {
        QTest::addColumn<int>("which");  // -1: no command sent yet
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logged");
        QTest::newRow("balancing on, conditions not met")
            << 3 << true << 3 << "运行控制应答 0x80：status=3 · 当前正在放电或压差不足 20mV，暂不启动均衡";
        QTest::newRow("balancing off, conditions not met")
            << 3 << false << 3 << "运行控制应答 0x80：status=3 · 均衡人工关：条件不满足";
        QTest::newRow("charge off accepted")
            << 0 << false << 0
            << "运行控制应答 0x80：status=0 · 人工关充电管：已受理，实际状态以 0x15 回读为准";
        QTest::newRow("discharge on, AFE offline")
            << 1 << true << 2 << "运行控制应答 0x80：status=2 · 人工开放电管：AFE 离线或写入失败";
        QTest::newRow("no command yet, unknown status")
            << -1 << false << 7 << "运行控制应答 0x80：status=7 · 控制动作 0x00：状态7";
    }
    void controlReplies() {
        QFETCH(int, which);
        QFETCH(bool, on);
        QFETCH(int, status);
        QFETCH(QString, logged);
        if (which >= 0) {
            QVERIFY(run->setControlMode(true));
            QVERIFY(run->setOutput(which, on));
        }
        run->onControlReply(status);
        QCOMPARE(newest(), logged);
    }

    // A restarted module runs its own algorithm again, whatever was commanded; a new link forgets the
    // commands as well.
    void aRestartOrANewLinkEndsManualMode_data() {
        QTest::addColumn<bool>("newLink");
        QTest::newRow("module restarted") << false;
        QTest::newRow("new link") << true;
    }
    void aRestartOrANewLinkEndsManualMode() {
        QFETCH(bool, newLink);
        QVERIFY(run->setControlMode(true));
        QVERIFY(run->setOutput(0, true));
        QVERIFY(!run->ctrlStatus().isEmpty());
        QVERIFY(run->tracker().pendingMask() != 0);
        if (newLink)
            run->reset();
        else
            run->moduleRestarted();
        QCOMPARE(run->ctrlMode(), 0);
        QVERIFY(run->ctrlStatus().isEmpty());
        // A new link forgets the commands too: nothing is awaited from the module any more.
        if (newLink) QVERIFY(!run->chgCmd() && run->tracker().pendingMask() == 0);
        // The next reply is labelled as answering no command.
        run->onControlReply(0);
        QCOMPARE(
            newest(),
            QStringLiteral("运行控制应答 0x80：status=0 · 控制动作 0x00：已受理，实际状态以 0x15 回读为准"));
    }

    void explanationText_data() {
        QTest::addColumn<QList<bool>>("commands");  // charge, discharge, GCD, balancing
        QTest::addColumn<quint8>("mos");
        QTest::addColumn<QString>("text");
        QTest::newRow("agreeing") << QList<bool>{true, true, false, false} << quint8(0x03)
                                  << "人工命令 充开/放开/GCD关/均衡关；实际回读 充开/放开/GCD关/均衡关。";
        QTest::newRow("charge blocked")
            << QList<bool>{true, false, false, false} << quint8(0x00)
            << "人工命令 充开/放关/GCD关/均衡关；实际回读 充关/放关/GCD关/均衡关；"
               "充电管已下令开但未导通：保护逻辑或 AFE 禁止，人工开只撤销人工禁止，不能压过保护。。";
        QTest::newRow("balancing paused and discharge blocked")
            << QList<bool>{false, true, false, true} << quint8(0x01)
            << "人工命令 充关/放开/GCD关/均衡开；实际回读 充开/放关/GCD关/均衡关；"
               "均衡已下令开但当前未旁路：下位机按条件自动暂停（放电中 / 压差不足 20mV / "
               "保护故障），条件恢复后自动继续。；"
               "放电管已下令开但未导通：保护逻辑或 AFE 禁止。。";
    }
    void explanationText() {
        QFETCH(QList<bool>, commands);
        QFETCH(quint8, mos);
        QFETCH(QString, text);
        reply(workReply(mos));
        run->setControlMode(true);
        const char* names[] = {"chgCmd", "disCmd", "gcdCmd", "balCmd"};
        for (int i = 0; i < 4; ++i) QVERIFY(run->setProperty(names[i], commands[i]));
        reply(workReply(mos));
        QCOMPARE(run->ctrlStatus(), text);
        run->setControlMode(false);
        reply(workReply(mos));
        QCOMPARE(
            run->ctrlStatus(),
            QStringLiteral("自主模式：MOS 由 BQ76952 保护逻辑控制，均衡由芯片自主算法决定；四个控件只读。"));
    }
};

QTEST_GUILESS_MAIN(TstRunControlPart)
#include "tst_runcontrolpart.moc"
