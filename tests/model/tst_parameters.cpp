// SPDX-License-Identifier: MIT
// Pack configuration and protection thresholds through the model: the checks and their texts, what is
// sent, the write indicator, the read-backs, the defaults per chemistry, and the comparison of what was
// written with what came back.
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "ModelTestSupport.h"
#include "ProtectionRules.h"
#include "ScriptedLink.h"

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

QByteArray protReport(quint8 source, quint8 backup, const BmsFrame::ProtParams& p) {
    QByteArray payload;
    payload.append(char(source)).append(char(backup));
    payload += BmsFrame::encodeProtBlock(p);
    return BmsFrame::build(BmsFrame::Cmd::ProtQuery, payload);
}

QVariantMap validThresholds() {
    QVariantMap v = ProtectionRules::toMap(ProtectionRules::libraryDefaults(3, 1000));
    return v;
}

}  // namespace

class TstParameters : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<BmsModel> model;
    QPointer<ScriptedLink> link;
    QList<QByteArray> sent;

    QString newest() const { return ModelTest::eventTitles(*model).value(0); }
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

    void packWriteChecksInOrder_data() {
        QTest::addColumn<QList<int>>("args");  // chemistry, mAh, series, parallel
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("chemistry 0") << QList<int>{0, 37000, 16, 1}
                                     << "写参数失败：化学类型须为 1–10（收到 0）" << QByteArray();
        QTest::newRow("99 mAh") << QList<int>{3, 99, 16, 1} << "写参数失败：容量须 100–655300 mAh（收到 99）"
                                << QByteArray();
        QTest::newRow("series 17 and parallel 0")
            << QList<int>{3, 37000, 17, 0} << "写参数失败：串数须 1–16（收到 17）" << QByteArray();
        QTest::newRow("parallel 17") << QList<int>{3, 37000, 16, 17} << "写参数失败：并数须 1–16（收到 17）"
                                     << QByteArray();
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
    void packWriteChecksInOrder() {
        QFETCH(QList<int>, args);
        QFETCH(QString, logged);
        QFETCH(QByteArray, payload);
        const bool accepted = !payload.isEmpty();
        QCOMPARE(model->packConfig()->writePackConfig(args[0], args[1], args[2], args[3]), accepted);
        QCOMPARE(newest(), logged);
        QCOMPARE(model->writes()->writing(), accepted);
        if (accepted) {
            QCOMPARE(sent.value(0), BmsFrame::build(BmsFrame::Cmd::PackWrite, payload));
        } else {
            QVERIFY(sent.isEmpty());
        }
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

    void thresholdChecks_data() {
        QTest::addColumn<QVariantMap>("changes");
        QTest::addColumn<QString>("failure");
        const auto with = [](std::initializer_list<std::pair<const char*, int>> kv) {
            QVariantMap m;
            for (const auto& [k, v] : kv) m.insert(QString::fromLatin1(k), v);
            return m;
        };
        QTest::newRow("empty form") << QVariantMap{{"__clear", 1}} << "过充 OV 须在 2000–4500 mV";
        QTest::newRow("ovRec equal to ov")
            << with({{"ov", 4200}, {"ovRec", 4200}}) << "过充恢复必须小于过充 OV";
        QTest::newRow("uv 1499") << with({{"uv", 1499}}) << "过放 UV 须在 1500–3500 mV";
        QTest::newRow("uvRec equal to uv")
            << with({{"uv", 2800}, {"uvRec", 2800}}) << "过放恢复必须大于过放 UV";
        QTest::newRow("uvRec one above uv") << with({{"uv", 2800}, {"uvRec", 2801}}) << QString();
        QTest::newRow("otc -41") << with({{"otc", -41}}) << "温度阈值须在 -40–120 ℃";
        QTest::newRow("utd 119 below otd 120") << with({{"otd", 120}, {"utd", 119}}) << QString();
        QTest::newRow("utc at otc") << with({{"utc", 50}, {"otc", 50}}) << "充电低温必须低于充电过温";
        QTest::newRow("utc 100 with otc 50")
            << with({{"utc", 100}, {"otc", 50}}) << "充电低温必须低于充电过温";
        QTest::newRow("utd above otd") << with({{"utd", 70}, {"otd", 65}}) << "放电低温必须低于放电过温";
        QTest::newRow("balance 4501") << with({{"balance", 4501}}) << "均衡启动电压须在 1500–4500 mV";
        QTest::newRow("occ 301") << with({{"occ", 301}}) << "充电过流保护须在 1–300 A";
        QTest::newRow("ocd 0") << with({{"ocd", 0}}) << "放电过流保护须在 1–400 A";
        QTest::newRow("capMah 99") << with({{"capMah", 99}}) << "容量须在 100–655300 mAh";
        QTest::newRow("capMah far beyond an int")
            << QVariantMap{{"capMah", 2147483647}} << "容量须在 100–655300 mAh";
    }
    void thresholdChecks() {
        QFETCH(QVariantMap, changes);
        QFETCH(QString, failure);
        QVariantMap form = changes.contains("__clear") ? QVariantMap() : validThresholds();
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.key() != QLatin1String("__clear")) form.insert(it.key(), it.value());
        }
        form.insert(QStringLiteral("fromLib"), true);  // ignored, as the page sends it along
        QCOMPARE(model->protection()->writeProt(form), failure.isEmpty());
        if (failure.isEmpty()) {
            QCOMPARE(model->protection()->protStatus(),
                     QStringLiteral("已下发（0x23），模块备份旧版→落盘→重刷 AFE，约 1 秒后重启…"));
            QCOMPARE(sent.value(0).mid(3, 1), QByteArray(1, char(BmsFrame::Cmd::ProtWrite)));
        } else {
            QCOMPARE(model->protection()->protStatus(), QStringLiteral("未下发：") + failure);
            QCOMPARE(newest(), model->protection()->protStatus());
            QVERIFY(sent.isEmpty());
        }
    }

    void capacityRoundsToTheNearestStep_data() {
        QTest::addColumn<int>("capMah");
        QTest::addColumn<int>("deciAh");
        QTest::newRow("...49 rounds down") << 37049 << 370;
        QTest::newRow("...50 rounds up") << 37050 << 371;
    }
    void capacityRoundsToTheNearestStep() {
        QFETCH(int, capMah);
        QFETCH(int, deciAh);
        QVariantMap form = validThresholds();
        form.insert(QStringLiteral("capMah"), capMah);
        QVERIFY(model->protection()->writeProt(form));
        const BmsFrame::ProtParams p = BmsFrame::decodeProtBlock(sent.value(0), 4);
        QCOMPARE(p.capDeciAh, deciAh);
    }

    void defaultsFollowTheReportedChemistry_data() {
        QTest::addColumn<QByteArray>("packReport");  // empty: none arrived
        QTest::addColumn<QList<int>>("expected");    // ov ... balance, occ, ocd, capMah
        QTest::newRow("no report: code 1")
            << QByteArray() << QList<int>{4250, 4100, 3000, 3200, 50, 60, 0, -20, 4150, 100, 200, 0};
        QTest::newRow("code 3, 4500 mAh")
            << hex("01 03 00 2D 10 01 10 00")
            << QList<int>{3700, 3600, 2500, 2800, 50, 65, 0, -20, 3600, 100, 200, 4500};
        QTest::newRow("code 7") << hex("01 07 00 00 10 01 10 00")
                                << QList<int>{3700, 3600, 3000, 3200, 50, 70, -40, -55, 0, 100, 200, 0};
        QTest::newRow("unknown code: code 1")
            << hex("01 0C 00 00 10 01 10 00")
            << QList<int>{4250, 4100, 3000, 3200, 50, 60, 0, -20, 4150, 100, 200, 0};
    }
    void defaultsFollowTheReportedChemistry() {
        QFETCH(QByteArray, packReport);
        QFETCH(QList<int>, expected);
        if (!packReport.isEmpty())
            model->session()->dispatchFrame(BmsFrame::build(BmsFrame::Cmd::PackReport, packReport), true);
        const QVariantMap v = model->protection()->protValues();
        QList<int> got;
        for (const QVariant& f : model->protection()->protFields())
            got << v.value(f.toMap().value("key").toString()).toInt();
        QCOMPARE(got, expected);
        QCOMPARE(v.value("fromLib").toBool(), true);
        QCOMPARE(model->protection()->protFields().size(), 12);
    }

    void theLibrarySetOfCode10CannotBeWrittenUnchanged() {
        model->session()->dispatchFrame(
            BmsFrame::build(BmsFrame::Cmd::PackReport, hex("01 0A 00 64 10 01 10 00")), true);
        QVERIFY(!model->protection()->writeProt(model->protection()->protValues()));
        QCOMPARE(model->protection()->protStatus(), QStringLiteral("未下发：过充 OV 须在 2000–4500 mV"));
    }

    void reportReplacesTheDefaults() {
        BmsFrame::ProtParams p = ProtectionRules::libraryDefaults(3, 1000);
        p.ovMv = 3650;
        model->session()->dispatchFrame(protReport(1, 1, p), true);
        QCOMPARE(model->protection()->protStatus(),
                 QStringLiteral("已读回：OV 3650 / UV 2500 mV · 来源用户自定义 · 备份可用(0x25)"));
        const QVariantMap v = model->protection()->protValues();
        QCOMPARE(v.value("ov").toInt(), 3650);
        QCOMPARE(v.value("capMah").toInt(), 100000);
        QCOMPARE(v.value("fromLib").toBool(), false);
        QCOMPARE(v.value("source").toInt(), 1);
        QCOMPARE(v.value("backupAvail").toBool(), true);
    }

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

QTEST_GUILESS_MAIN(TstParameters)
#include "tst_parameters.moc"
