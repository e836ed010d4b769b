// SPDX-License-Identifier: MIT
// The protection thresholds on their own: the checks of a write and their texts, what is handed to the
// write path, the restore's words, the read request, the defaults per reported chemistry, and what a
// protection report replaces.
#include <QTest>

#include "PackConfig.h"
#include "PartTestSupport.h"
#include "Protection.h"
#include "ProtectionRules.h"

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// The payload of a 0x24 report: source, backup flag, the twelve values.
QByteArray protReport(quint8 source, quint8 backup, const BmsFrame::ProtParams& p) {
    QByteArray payload;
    payload.append(char(source)).append(char(backup));
    payload += BmsFrame::encodeProtBlock(p);
    return payload;
}

QVariantMap validThresholds() { return ProtectionRules::toMap(ProtectionRules::libraryDefaults(3, 1000)); }

const QString kBusy = QStringLiteral("另一项参数写入尚未结束，请等待其结果");
const QString kWriteSent = QStringLiteral("已下发（0x23），模块备份旧版→落盘→重刷 AFE，约 1 秒后重启…");

}  // namespace

class TstProtectionPart : public QObject {
    Q_OBJECT

    std::unique_ptr<PartFixture> f;
    std::unique_ptr<PackConfig> pack;
    std::unique_ptr<Protection> prot;
    bool simulated = false;
    QString busy;
    bool leaves = true;
    QList<ProtectionRules::FormValues> handed;
    int restores = 0;

    QString newest() const { return f->newest(); }

private slots:
    void init() {
        f = std::make_unique<PartFixture>();
        simulated = false;
        busy.clear();
        leaves = true;
        handed.clear();
        restores = 0;
        PackConfig::Hooks packHooks;
        packHooks.simulated = [] { return false; };
        packHooks.writeBusyText = [] { return QString(); };
        packHooks.startWrite = [](const PackProfile::PackConfig&) { return false; };
        pack = std::make_unique<PackConfig>(f->commands, f->log, packHooks);
        Protection::Hooks hooks;
        hooks.simulated = [this] { return simulated; };
        hooks.writeBusyText = [this] { return busy; };
        hooks.startWrite = [this](const ProtectionRules::FormValues& form) {
            handed << form;
            return leaves;
        };
        hooks.startRestore = [this] {
            ++restores;
            return leaves;
        };
        prot = std::make_unique<Protection>(f->commands, f->log, *pack, hooks);
    }
    void cleanup() {
        prot.reset();
        pack.reset();
        f.reset();
    }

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
        QCOMPARE(prot->writeProt(form), failure.isEmpty());
        QVERIFY(f->sent.isEmpty());  // the write path sends, never the form's checks
        if (failure.isEmpty()) {
            QCOMPARE(prot->protStatus(), kWriteSent);
            QCOMPARE(newest(), kWriteSent);
            // The values the user typed are the ones handed on.
            QCOMPARE(handed.size(), 1);
            const QVariantMap written = ProtectionRules::toMap(handed.first().params);
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                QCOMPARE(written.value(it.key()).toInt(), it.value().toInt());
        } else {
            QCOMPARE(prot->protStatus(), QStringLiteral("未下发：") + failure);
            QCOMPARE(newest(), prot->protStatus());
            QVERIFY(handed.isEmpty());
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
        QVERIFY(prot->writeProt(form));
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first().capMah, capMah);
        // The frame the write path makes of it carries the rounded step.
        const BmsFrame::ProtParams p =
            BmsFrame::decodeProtBlock(BmsFrame::protWrite(handed.first().params), 4);
        QCOMPARE(p.capDeciAh, deciAh);
    }

    // What stops a write or a restore before the write path, and what stays on the page then.
    void refusedBeforeTheWritePath_data() {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<bool>("sim");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("status");
        QTest::newRow("write in the simulation") << false << true << "模拟数据源下无模块可写"
                                                 << "模拟数据源下无模块可写";
        QTest::newRow("restore in the simulation") << true << true << "模拟数据源下无模块可恢复"
                                                   << "模拟数据源下无模块可恢复";
        // The running write's own status stays on the page; the refusal is in the log.
        QTest::newRow("write while another runs") << false << false << "未下发：" + kBusy << "earlier";
        QTest::newRow("restore while another runs") << true << false << "未恢复：" + kBusy << "earlier";
    }
    void refusedBeforeTheWritePath() {
        QFETCH(bool, restore);
        QFETCH(bool, sim);
        QFETCH(QString, logged);
        QFETCH(QString, status);
        prot->setStatus(QStringLiteral("earlier"), false);
        simulated = sim;
        if (!sim) busy = kBusy;
        QVERIFY(!(restore ? prot->restoreProt() : prot->writeProt(validThresholds())));
        QCOMPARE(newest(), logged);
        QCOMPARE(prot->protStatus(), status);
        QVERIFY(handed.isEmpty());
        QCOMPARE(restores, 0);
    }

    // A form the module would refuse is named even while another write runs.
    void aBadFormIsNamedWhileAnotherWriteRuns() {
        busy = kBusy;
        QVariantMap form = validThresholds();
        form.insert(QStringLiteral("uv"), 1499);
        QVERIFY(!prot->writeProt(form));
        QCOMPARE(prot->protStatus(), QStringLiteral("未下发：过放 UV 须在 1500–3500 mV"));
    }

    // The write path could not send it: the page says why, and never that it was sent.
    void aWriteOrRestoreThatCannotLeave_data() {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("status");
        QTest::newRow("write") << false << "未下发：未连接模块，命令未下发";
        QTest::newRow("restore") << true << "未恢复：未连接模块，命令未下发";
    }
    void aWriteOrRestoreThatCannotLeave() {
        QFETCH(bool, restore);
        QFETCH(QString, status);
        leaves = false;
        f->link.carries = false;
        QVERIFY(!(restore ? prot->restoreProt() : prot->writeProt(validThresholds())));
        QCOMPARE(restore ? restores : int(handed.size()), 1);
        QCOMPARE(prot->protStatus(), status);
        QCOMPARE(newest(), status);
    }

    // The restore's words depend on what the last report said of the module's backup.
    void restoreSaysWhatTheBackupFlagShowed_data() {
        QTest::addColumn<int>("backup");  // -1: no report
        QTest::addColumn<QString>("status");
        const QString plain = QStringLiteral("已发恢复指令（0x25），设备回放上一版并重启…");
        QTest::newRow("no report yet") << -1 << plain;
        QTest::newRow("backup reported") << 1 << plain;
        QTest::newRow("no backup reported")
            << 0 << "设备未回备份可用标志：仍发 0x25，若回「不支持」则需重新下发 0x23";
    }
    void restoreSaysWhatTheBackupFlagShowed() {
        QFETCH(int, backup);
        QFETCH(QString, status);
        if (backup >= 0)
            prot->applyReport(protReport(0, quint8(backup), ProtectionRules::libraryDefaults(3, 1000)));
        QVERIFY(prot->restoreProt());
        QCOMPARE(restores, 1);
        QCOMPARE(prot->protStatus(), status);
        QCOMPARE(newest(), status);
    }

    void readRequest_data() {
        QTest::addColumn<bool>("sim");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("carries");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("logged");
        QTest::newRow("module reachable") << false << false << true << "已请求读回保护参数（0x24）…" << false;
        QTest::newRow("simulation") << true << false << true << "模拟数据源下无模块可读" << true;
        QTest::newRow("port closed") << false << false << false << "未读取：未连接模块，命令未下发" << true;
        QTest::newRow("read-only source")
            << false << true << false << "未读取：当前数据源只读，命令未下发" << true;
    }
    void readRequest() {
        QFETCH(bool, sim);
        QFETCH(bool, readOnly);
        QFETCH(bool, carries);
        QFETCH(QString, status);
        QFETCH(bool, logged);
        simulated = sim;
        f->link.carries = carries;
        f->link.listenOnly = readOnly;
        prot->readProt();
        const bool sends = !sim && carries;
        QCOMPARE(f->frames(), sends ? QList<QByteArray>{BmsFrame::protQuery()} : QList<QByteArray>{});
        QCOMPARE(prot->protStatus(), status);
        // A read logs nothing; its status says it was asked.
        QCOMPARE(newest(), logged ? status : QString());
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
        if (!packReport.isEmpty()) pack->applyReport(packReport);
        const QVariantMap v = prot->protValues();
        QList<int> got;
        for (const QVariant& field : prot->protFields())
            got << v.value(field.toMap().value("key").toString()).toInt();
        QCOMPARE(got, expected);
        QCOMPARE(v.value("fromLib").toBool(), true);
        QCOMPARE(prot->protFields().size(), 12);
        QVERIFY(prot->protThresholds().isEmpty());  // no defaults where the module's values are shown
    }

    void theLibrarySetOfCode10CannotBeWrittenUnchanged() {
        pack->applyReport(hex("01 0A 00 64 10 01 10 00"));
        QVERIFY(!prot->writeProt(prot->protValues()));
        QCOMPARE(prot->protStatus(), QStringLiteral("未下发：过充 OV 须在 2000–4500 mV"));
    }

    void reportReplacesTheDefaults() {
        BmsFrame::ProtParams p = ProtectionRules::libraryDefaults(3, 1000);
        p.ovMv = 3650;
        prot->applyReport(protReport(1, 1, p));
        QCOMPARE(prot->protStatus(),
                 QStringLiteral("已读回：OV 3650 / UV 2500 mV · 来源用户自定义 · 备份可用(0x25)"));
        const QVariantMap v = prot->protValues();
        QCOMPARE(v.value("ov").toInt(), 3650);
        QCOMPARE(v.value("capMah").toInt(), 100000);
        QCOMPARE(v.value("fromLib").toBool(), false);
        QCOMPARE(v.value("source").toInt(), 1);
        QCOMPARE(v.value("backupAvail").toBool(), true);
        QCOMPARE(prot->protThresholds().value("ov").toInt(), 3650);

        // Another module, or none: the defaults again.
        prot->reset();
        QVERIFY(!prot->protReported() && !prot->protBackupAvail());
        QVERIFY(prot->protStatus().isEmpty());
        QCOMPARE(prot->protValues().value("fromLib").toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TstProtectionPart)
#include "tst_protectionpart.moc"
