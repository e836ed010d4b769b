// SPDX-License-Identifier: MIT
// Run control through the model: what is refused, what goes out and when, how replies change what the
// pages show, and the explanation text.
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include "ModelTestSupport.h"
#include "ScriptedLink.h"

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

struct Sent {
    qint64 ms;
    QByteArray frame;
};

}  // namespace

class TstRunControl : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<BmsModel> model;
    QPointer<ScriptedLink> link;
    QList<Sent> sent;
    QElapsedTimer since;

    QString newest() const { return ModelTest::eventTitles(*model).value(0); }
    QList<QByteArray> frames() const {
        QList<QByteArray> out;
        for (const Sent& s : sent) out << s.frame;
        return out;
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        model = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        // A scripted serial link: nothing arrives by itself, and every frame that leaves is seen.
        model->session()->setLinkFactory(scriptedLinks(link));
        model->link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
        model->link()->setSrcMode(QStringLiteral("serial"));
        sent.clear();
        since.start();
        model->session()->setFrameObserver([this](const QByteArray& f) {
            sent.append({since.elapsed(), f});
        });
    }
    void cleanup() { model.reset(); }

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
        if (manual) model->runControl()->setControlMode(true);
        const QString before = newest();
        sent.clear();
        QCOMPARE(model->runControl()->setOutput(which, on), accepted);
        QCOMPARE(newest(), logged.isEmpty() ? before : logged);
        if (!accepted) {
            QTest::qWait(400);  // past the 300 ms query a sent command is followed by
            QVERIFY(sent.isEmpty());
            return;
        }
        QCOMPARE(sent.value(0).frame, frame);
        QVERIFY(frame.startsWith(hex("AA 55 03 14")));
        // The read-back query follows 300 ms later.
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, 5000);
        QCOMPARE(sent[1].frame, BmsFrame::statusQuery());
        QVERIFY(sent[1].ms - sent[0].ms >= 280);
    }

    void handBackSendsItsStepsInTime() {
        model->runControl()->setControlMode(true);
        sent.clear();
        since.restart();
        QVERIFY(model->runControl()->setControlMode(false));
        QCOMPARE(model->runControl()->ctrlStatus(),
                 QStringLiteral("已切到自主：均衡交还芯片（0x0D），撤销 MOS 人工禁止（0x02/0x04）"));
        QCOMPARE(newest(),
                 model->runControl()->ctrlStatus() + QStringLiteral("；GCD 无交还动作码，保持当前状态"));
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 4, 10000);
        QCOMPARE(frames(), (QList<QByteArray>{BmsFrame::controlFrame(0x0D), BmsFrame::controlFrame(0x02),
                                              BmsFrame::controlFrame(0x04), BmsFrame::statusQuery()}));
        const qint64 due[] = {0, 150, 300, 650};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(sent[i].ms >= due[i] - 5, qPrintable(QString::number(sent[i].ms)));
        // However late a step leaves, the gap behind it is never shorter.
        const qint64 gap[] = {150, 150, 350};
        for (int i = 0; i < 3; ++i)
            QVERIFY2(sent[i + 1].ms - sent[i].ms >= gap[i] - 5,
                     qPrintable(QString::number(sent[i + 1].ms - sent[i].ms)));
        // The last action labels the module's status reply.
        model->session()->dispatchFrame(BmsFrame::build(BmsFrame::Cmd::Status, hex("14 00")), true);
        QVERIFY2(newest().contains(BmsFrame::actionLabel(0x04)), qPrintable(newest()));
    }

    // A hand-back belongs to its link and to its moment: a port chosen again ends it, and so does any
    // newer run-control command.
    void aHandBackEndsWithItsLinkOrANewerCommand_data() {
        QTest::addColumn<QString>("interruption");
        QTest::newRow("port chosen again") << "port";
        QTest::newRow("manual mode again") << "manual";
        QTest::newRow("charge off") << "output";
    }
    void aHandBackEndsWithItsLinkOrANewerCommand() {
        QFETCH(QString, interruption);
        model->runControl()->setControlMode(true);
        QVERIFY(model->runControl()->setControlMode(false));
        QTRY_VERIFY_WITH_TIMEOUT(!sent.isEmpty(), 5000);  // 0D at once
        if (interruption == QLatin1String("port")) {
            model->link()->setSerialPort(QStringLiteral("/dev/ttyOTHER"));
        } else {
            QVERIFY(model->runControl()->setControlMode(true));
            if (interruption == QLatin1String("output")) QVERIFY(model->runControl()->setOutput(0, false));
        }
        const QPointer<ScriptedLink> after = link;
        after->sent.clear();
        const int before = int(sent.size());
        QTest::qWait(900);  // past every step of the hand-back
        for (const QByteArray& f : after->sent) {
            QVERIFY2(f != BmsFrame::controlFrame(0x02) && f != BmsFrame::controlFrame(0x04),
                     f.toHex().constData());
        }
        for (qsizetype i = before; i < sent.size(); ++i)
            QVERIFY(sent[i].frame != BmsFrame::controlFrame(0x02) &&
                    sent[i].frame != BmsFrame::controlFrame(0x04));
    }

    // A hand-back whose steps cannot leave (the link went just after it was asked for) does not claim the
    // module is autonomous again.
    void aHandBackThatCannotFinishSaysSo() {
        QVERIFY(model->runControl()->setControlMode(true));
        QVERIFY(model->runControl()->setControlMode(false));
        link->carries = false;  // gone before the first step leaves
        QTRY_COMPARE_WITH_TIMEOUT(model->runControl()->ctrlMode(), 1, 5000);
        QCOMPARE(model->runControl()->ctrlStatus(),
                 QStringLiteral("交还未完成：未连接模块，命令未下发，模块可能仍处于人工状态"));
        QCOMPARE(newest(), model->runControl()->ctrlStatus());
        QTest::qWait(800);
        QVERIFY(sent.isEmpty());
    }

    // Where no module can take a command, nothing of run control pretends it was sent.
    void aClosedPortRefusesRunControl() {
        QVERIFY(model->runControl()->setControlMode(true));
        link->carries = false;
        sent.clear();
        QVERIFY(!model->runControl()->setOutput(1, false));
        QCOMPARE(model->runControl()->ctrlStatus(), QStringLiteral("未下发：未连接模块，命令未下发"));
        QCOMPARE(newest(), model->runControl()->ctrlStatus());
        QVERIFY(!model->runControl()->disCmd());
        QVERIFY(!model->runControl()->setControlMode(false));
        QCOMPARE(model->runControl()->ctrlMode(), 1);  // nothing was handed back
        QCOMPARE(model->runControl()->ctrlStatus(), QStringLiteral("未切换：未连接模块，命令未下发"));
        QTest::qWait(400);
        QVERIFY(sent.isEmpty());
    }

    // What the page shows comes from the replies, never raw: the cures the tracker brings.
    void repliesDriveTheOutputs() {
        model->session()->dispatchFrame(workReply(0x03, 0x0080, 0x0003, 0x00), true);
        QVERIFY(model->pack()->workReported());
        QVERIFY(model->pack()->chgMos() && model->pack()->disMos() && !model->pack()->gcd());
        QCOMPARE(model->pack()->alarm(), 0x0080);
        QCOMPARE(model->pack()->alarmText(), BmsFrame::alarmText(0x0080));
        QVERIFY(model->pack()->balancing());  // the mask bleeds two cells, whatever the work bit says
        QCOMPARE(model->pack()->balanceCount(), 2);
        QVERIFY(ModelTest::diagnosticTitles(*model).join('\n').contains(QStringLiteral("工况 0x15 已应答")));

        // At −5 A the discharge MOSFET conducts, whatever one reply says.
        QVERIFY(ModelTest::setModelProperty(*model, "current", -5.0));
        for (int i = 0; i < 20; ++i) {
            clock->advanceMs(2000);
            model->session()->dispatchFrame(workReply(0x01), true);
        }
        QVERIFY(model->pack()->disMos());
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
        model->session()->dispatchFrame(workReply(mos), true);
        model->runControl()->setControlMode(true);
        const char* names[] = {"chgCmd", "disCmd", "gcdCmd", "balCmd"};
        for (int i = 0; i < 4; ++i) QVERIFY(ModelTest::setModelProperty(*model, names[i], commands[i]));
        model->session()->dispatchFrame(workReply(mos), true);
        QCOMPARE(model->runControl()->ctrlStatus(), text);
        model->runControl()->setControlMode(false);
        model->session()->dispatchFrame(workReply(mos), true);
        QCOMPARE(
            model->runControl()->ctrlStatus(),
            QStringLiteral("自主模式：MOS 由 BQ76952 保护逻辑控制，均衡由芯片自主算法决定；四个控件只读。"));
    }

    // The simulation reports a settled module each tick; a source switch starts the tracker afresh.
    void simulationAndSwitchesSetTheTracker() {
        model->link()->setSrcMode(QStringLiteral("sim"));
        model->session()->tickSim();
        QVERIFY(model->pack()->chgMos() && model->pack()->disMos() && !model->pack()->gcd() &&
                !model->pack()->balancing());
        model->link()->setSrcMode(QStringLiteral("serial"));
        QVERIFY(!model->pack()->workReported() && !model->pack()->chgMos());
        model->session()->dispatchFrame(workReply(0x00), true);
        QVERIFY(!model->pack()->chgMos() && !model->pack()->disMos());
    }
};

QTEST_GUILESS_MAIN(TstRunControl)
#include "tst_runcontrol.moc"
