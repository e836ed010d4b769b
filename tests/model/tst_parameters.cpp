// SPDX-License-Identifier: MIT
// Pack configuration and protection thresholds through the model's write path: what is sent, the write
// indicator, one write at a time, the read-backs and the comparison of what was written with what came
// back. The forms' own checks, texts and defaults are in tst_packconfigpart and tst_protectionpart.
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "ModelTestSupport.h"
#include "ProtectionRules.h"
#include "ScriptedLink.h"

namespace {

// Drives a BmsModel over a scripted serial link and checks what a user would see: return values,
// status texts, event log, progress and outcome, next to the exact frames sent. Each test gets a
// fresh model; it writes or queries through the model's API, then plays the module's side by
// passing built frames to dispatchFrame. Outgoing frames collect in one list, which tests clear
// when only later traffic matters. Delayed read-backs run on real timers, so those tests wait on
// the event loop before answering. Expected texts are compared literally, so rewording a message
// in the model breaks them.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Builds a complete threshold report as the module would send it: the source byte and the backup
// flag come first, then the same encoded block that a write carries.
QByteArray protReport(quint8 source, quint8 backup, const BmsFrame::ProtParams& p) {
    QByteArray payload;
    payload.append(char(source)).append(char(backup));
    payload += BmsFrame::encodeProtBlock(p);
    return BmsFrame::build(BmsFrame::Cmd::ProtQuery, payload);
}

// A form that passes the checks and that each test can alter in one place. Capacity is given in
// steps of 100 mAh, so 1000 shows up in the form as 100000 mAh.
QVariantMap validThresholds() {
    QVariantMap v = ProtectionRules::toMap(ProtectionRules::libraryDefaults(3, 1000));
    return v;
}

}  // namespace

class TstParameters : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    // The model keeps a raw pointer to the clock. Declared after it, the model is destroyed first
    // and never outlives what it points to.
    std::unique_ptr<BmsModel> model;
    QPointer<ScriptedLink> link;
    // Frames in the order they left, filled by the observer set in init. Reading with value(0)
    // gives an empty array instead of an assertion when nothing was sent.
    QList<QByteArray> sent;

    // Event titles come newest first, so index 0 is the latest entry and index 1 the one logged
    // just before it. An empty log gives an empty string.
    QString newest() const { return ModelTest::eventTitles(*model).value(0); }
    // Counts byte-for-byte matches of a whole frame, so the command, payload and checksum must all
    // agree.
    int sentCount(const QByteArray& frame) const { return int(sent.count(frame)); }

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
        model->session()->setFrameObserver([this](const QByteArray& f) { sent << f; });
    }
    void cleanup() { model.reset(); }

    // ---- Pack configuration -----------------------------------------------------------------------

    // What the form's checks pass goes out as typed, its capacity in 0.1 Ah steps.
    void packWriteGoesOutAsTyped_data() {
        QTest::addColumn<QList<int>>("args");  // chemistry, mAh, series, parallel
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("655300 mAh") << QList<int>{3, 655300, 16, 1}
                                    << "下发基础参数（0x20）：C-3.2V磷酸铁锂 · 655300 mAh · 16S1P"
                                    << hex("03 19 99 10 01");
        QTest::newRow("37049 mAh rounds down")
            << QList<int>{1, 37049, 4, 2} << "下发基础参数（0x20）：A-3.7V钴酸锂 · 37049 mAh · 4S2P"
            << hex("01 01 72 04 02");
        QTest::newRow("37050 mAh rounds up")
            << QList<int>{1, 37050, 4, 2} << "下发基础参数（0x20）：A-3.7V钴酸锂 · 37050 mAh · 4S2P"
            << hex("01 01 73 04 02");
    }
    void packWriteGoesOutAsTyped() {
        QFETCH(QList<int>, args);
        QFETCH(QString, logged);
        QFETCH(QByteArray, payload);
        QVERIFY(model->packConfig()->writePackConfig(args[0], args[1], args[2], args[3]));
        QCOMPARE(newest(), logged);
        QVERIFY(model->writes()->writing());
        QCOMPARE(sent.value(0), BmsFrame::build(BmsFrame::Cmd::PackWrite, payload));
    }

    // 20 at once, 55 and 80 on the next ticks, then 90 until the module's read-back; 0x21 at 400 and
    // 2800 ms; done only when the read-back after the last one agrees.
    void packWriteRunsItsCourse() {
        QList<int> steps;
        connect(model->writes(), &WriteIndicator::writeProgressChanged, this, [&] {
            if (steps.isEmpty() || steps.back() != model->writes()->writeProgress())
                steps << model->writes()->writeProgress();
        });
        QElapsedTimer t;
        t.start();
        QVERIFY(model->packConfig()->writePackConfig(3, 37000, 16, 1));
        QCOMPARE(model->writes()->writeStage(), QStringLiteral("基础参数 0x20 已下发，等待设备应答…"));
        QCOMPARE(model->packConfig()->packStatus(), QStringLiteral("已下发（0x20），等待模块回读核对…"));
        QTRY_COMPARE_WITH_TIMEOUT(sentCount(BmsFrame::packQuery()), 1, 5000);
        QVERIFY(t.elapsed() >= 390);
        // The report to the first read-back shows the module mid-restart: it decides nothing.
        model->session()->dispatchFrame(
            BmsFrame::build(BmsFrame::Cmd::PackReport, hex("01 03 00 64 10 01 10 00")), true);
        QTRY_COMPARE_WITH_TIMEOUT(sentCount(BmsFrame::packQuery()), 2, 10000);
        QVERIFY(t.elapsed() >= 2790);
        QTest::qWait(100);
        QVERIFY(model->writes()->writing());  // no answer yet: no verdict yet
        QCOMPARE(steps, (QList<int>{20, 55, 80, 90}));

        model->session()->dispatchFrame(
            BmsFrame::build(BmsFrame::Cmd::PackReport, hex("01 03 01 72 10 01 10 00")), true);
        QVERIFY(!model->writes()->writing());
        QCOMPARE(steps, (QList<int>{20, 55, 80, 90, 100}));
        QCOMPARE(model->writes()->writeStage(), QStringLiteral("写入完成，参数已生效"));
        QCOMPARE(model->writes()->writeOutcome(), QStringLiteral("confirmed"));
        QCOMPARE(newest(), QStringLiteral("写入完成，参数已生效"));
        QCOMPARE(ModelTest::eventTitles(*model).value(1),
                 QStringLiteral("基础参数已核对：回读与下发一致（C-3.2V磷酸铁锂 · 37000 mAh · 16S1P）"));
        // Only the read-back that follows the write is compared.
        model->session()->dispatchFrame(
            BmsFrame::build(BmsFrame::Cmd::PackReport, hex("01 03 01 71 10 01 10 00")), true);
        QVERIFY(!newest().contains(QStringLiteral("核对")) && !newest().contains(QStringLiteral("不一致")));
    }

    void packReadBackThatDiffersIsReported() {
        QVERIFY(model->packConfig()->writePackConfig(3, 37000, 16, 2));
        QTRY_COMPARE_WITH_TIMEOUT(sentCount(BmsFrame::packQuery()), 2, 10000);
        model->session()->dispatchFrame(
            BmsFrame::build(BmsFrame::Cmd::PackReport, hex("01 03 01 71 10 01 10 00")), true);
        QCOMPARE(newest(),
                 QStringLiteral("基础参数回读与下发不一致：容量 写 37000 / 读 36900 mAh；并数 写 2 / 读 1"));
        QCOMPARE(model->writes()->writeOutcome(), QStringLiteral("mismatch"));
        QCOMPARE(model->packConfig()->packStatus(),
                 QStringLiteral("回读与下发不一致：容量 写 37000 / 读 36900 mAh；并数 写 2 / 读 1"));
    }

    // The module's refusal ends the write at once, in its own words; silence ends it as unanswered.
    void refusalAndSilence_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused") << true;
        QTest::newRow("silent") << false;
    }
    void refusalAndSilence() {
        QFETCH(bool, refused);
        model->session()->setWriteAnswerLimit(200);
        QVERIFY(model->protection()->writeProt(validThresholds()));
        if (refused) {
            model->session()->dispatchFrame(BmsFrame::build(BmsFrame::Cmd::Status, hex("23 04")), true);
            QCOMPARE(model->writes()->writeOutcome(), QStringLiteral("refused"));
            QCOMPARE(model->writes()->writeStage(),
                     QStringLiteral("模块拒绝：电流 ≥1A，拒绝写入（请静置后重试）"));
            QCOMPARE(model->protection()->protStatus(),
                     QStringLiteral("保护参数写入：电流 ≥1A，拒绝写入（请静置后重试）"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(model->writes()->writeOutcome(), QStringLiteral("noAnswer"), 10000);
            QCOMPARE(model->writes()->writeStage(),
                     QStringLiteral("模块未应答：未收到回读，结果未知，请读取后核对"));
            QCOMPARE(model->protection()->protStatus(), model->writes()->writeStage());
        }
        QVERIFY(!model->writes()->writing());
        QVERIFY(!ModelTest::eventTitles(*model).contains(QStringLiteral("写入完成，参数已生效")));
        // The next write may go.
        QVERIFY(model->protection()->writeProt(validThresholds()));
    }

    // One write at a time, whichever kind: the second is refused and nothing of it is sent.
    void aSecondWriteWaits() {
        QVERIFY(model->protection()->writeProt(validThresholds()));
        sent.clear();
        QVERIFY(!model->protection()->writeProt(validThresholds()));
        QCOMPARE(newest(), QStringLiteral("未下发：另一项参数写入尚未结束，请等待其结果"));
        QVERIFY(!model->protection()->restoreProt());
        QCOMPARE(newest(), QStringLiteral("未恢复：另一项参数写入尚未结束，请等待其结果"));
        // The running write's own status stays on the page.
        QCOMPARE(model->protection()->protStatus(),
                 QStringLiteral("已下发（0x23），模块备份旧版→落盘→重刷 AFE，约 1 秒后重启…"));
        QVERIFY(!model->packConfig()->writePackConfig(3, 37000, 16, 1));
        QCOMPARE(newest(), QStringLiteral("写参数失败：另一项参数写入尚未结束，请等待其结果"));
        QVERIFY(sent.isEmpty());
        QVERIFY(model->writes()->writing());
    }

    void aSwitchEndsAWriteForGood() {
        QVERIFY(model->packConfig()->writePackConfig(3, 37000, 16, 1));
        model->link()->setSrcMode(QStringLiteral("sim"));
        // Ended, and shown as ended: not done, not silently gone.
        QVERIFY(!model->writes()->writing());
        QCOMPARE(model->writes()->writeOutcome(), QStringLiteral("cancelled"));
        QCOMPARE(model->writes()->writeStage(),
                 QStringLiteral("写入中断：连接已断开，结果未知，请重新连接后读取核对"));
        // The log names the source the write was made on.
        bool named = false;
        for (const QVariant& e : model->eventLog()->events()) {
            const QVariantMap event = e.toMap();
            if (event.value(QStringLiteral("title")).toString() ==
                QStringLiteral("基础参数写入中断：连接已断开，结果未知，请重新连接后读取核对"))
                named = event.value(QStringLiteral("desc")).toString() ==
                        QStringLiteral("通讯方式：USB 串口 · Modbus-RTU");
        }
        QVERIFY(named);
        model->link()->setSrcMode(QStringLiteral("serial"));
        // A switch with no write running clears the card.
        QCOMPARE(model->writes()->writeOutcome(), QString());
        sent.clear();
        QTest::qWait(3200);  // past both read-backs of the abandoned write
        QCOMPARE(sentCount(BmsFrame::packQuery()), 0);
        QCOMPARE(model->writes()->writeProgress(), 0);
    }

    // A write made on one port is never checked against what another port's module reports.
    void aReadBackNeverCrossesToAnotherModule() {
        QVERIFY(model->protection()->writeProt(validThresholds()));
        model->link()->setSerialPort(QStringLiteral("/dev/ttyOTHER"));
        QCOMPARE(model->writes()->writeOutcome(), QStringLiteral("cancelled"));
        BmsFrame::ProtParams other = ProtectionRules::libraryDefaults(3, 1000);
        other.ovMv = 3650;
        model->session()->dispatchFrame(protReport(1, 1, other), true);
        QVERIFY(!ModelTest::eventTitles(*model).join(QLatin1Char(10)).contains(QStringLiteral("已核对")));
        QVERIFY(!model->protection()->protStatus().contains(QStringLiteral("不一致")));
    }

    // ---- Protection thresholds ----------------------------------------------------------------------

    void restoreSaysWhenNoBackupWasReported() {
        model->session()->dispatchFrame(protReport(0, 0, ProtectionRules::libraryDefaults(3, 1000)), true);
        QVERIFY(model->protection()->restoreProt());
        QCOMPARE(model->protection()->protStatus(),
                 QStringLiteral("设备未回备份可用标志：仍发 0x25，若回「不支持」则需重新下发 0x23"));
        QCOMPARE(sent.value(0), BmsFrame::protRestore());
        QCOMPARE(model->writes()->writeStage(), QStringLiteral("恢复上一版 0x25 已下发，等待设备应答…"));
    }

    // The pack read during a threshold write is answered as a read: the write does not take its report.
    void aPackReadDuringAThresholdWrite() {
        QVERIFY(model->protection()->writeProt(validThresholds()));
        model->packConfig()->queryPackConfig();
        QCOMPARE(model->packConfig()->packStatus(), QStringLiteral("已请求读取（0x21）…"));
        model->session()->dispatchFrame(
            BmsFrame::build(BmsFrame::Cmd::PackReport, hex("01 03 01 72 10 01 10 00")), true);
        QCOMPARE(model->packConfig()->packStatus(), QStringLiteral("已读回（0x22）"));
        QVERIFY(model->writes()->writing());
    }

    // The delayed read-back of a write is compared with what was written, field by field.
    void thresholdReadBackIsVerified_data() {
        QTest::addColumn<bool>("agrees");
        QTest::newRow("as written") << true;
        QTest::newRow("module kept another OV") << false;
    }
    void thresholdReadBackIsVerified() {
        QFETCH(bool, agrees);
        const QVariantMap form = validThresholds();
        QVERIFY(model->protection()->writeProt(form));
        QTRY_COMPARE_WITH_TIMEOUT(sentCount(BmsFrame::protQuery()), 1, 10000);
        BmsFrame::ProtParams back = ProtectionRules::fromMap(form).params;
        if (!agrees) back.ovMv = 3650;
        model->session()->dispatchFrame(protReport(1, 1, back), true);
        QCOMPARE(model->writes()->writeOutcome(),
                 agrees ? QStringLiteral("confirmed") : QStringLiteral("mismatch"));
        if (agrees) {
            QVERIFY(model->protection()->protStatus().endsWith(QStringLiteral("；已核对：12 项与下发一致")));
            QCOMPARE(newest(), QStringLiteral("写入完成，参数已生效"));
            QCOMPARE(ModelTest::eventTitles(*model).value(1),
                     QStringLiteral("保护参数已核对：回读与下发一致（12 项）"));
        } else {
            QCOMPARE(model->protection()->protStatus(),
                     QStringLiteral("回读与下发不一致：过充保护 OV 写 3700 / 读 3650 mV"));
            QCOMPARE(newest(), QStringLiteral("保护参数回读与下发不一致：过充保护 OV 写 3700 / 读 3650 mV"));
        }
    }
};

// Runs on QCoreApplication, so no display is needed, yet there is still an event loop for the
// timers and waits. The moc output is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TstParameters)
#include "tst_parameters.moc"
