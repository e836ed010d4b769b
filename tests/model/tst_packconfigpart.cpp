// SPDX-License-Identifier: MIT
// The pack configuration on its own: the checks of a write and their texts, in their order, what is
// handed to the write path, the read request, and what a pack report changes.
#include <QSignalSpy>
#include <QTest>
#include <optional>

#include "PackConfig.h"
#include "PartTestSupport.h"

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

const QString kBusy = QStringLiteral("另一项参数写入尚未结束，请等待其结果");

}  // namespace

class TstPackConfigPart : public QObject {
    Q_OBJECT

    std::unique_ptr<PartFixture> f;
    std::unique_ptr<PackConfig> pack;
    bool simulated = false;
    QString busy;
    bool writeLeaves = true;
    QList<PackProfile::PackConfig> handed;

    QString newest() const { return f->newest(); }

private slots:
    void init() {
        f = std::make_unique<PartFixture>();
        simulated = false;
        busy.clear();
        writeLeaves = true;
        handed.clear();
        PackConfig::Hooks hooks;
        hooks.simulated = [this] { return simulated; };
        hooks.writeBusyText = [this] { return busy; };
        hooks.startWrite = [this](const PackProfile::PackConfig& config) {
            handed << config;
            return writeLeaves;
        };
        pack = std::make_unique<PackConfig>(f->commands, f->log, hooks);
    }
    void cleanup() {
        pack.reset();
        f.reset();
    }

    // The first failed check decides the text; the limits themselves pass and reach the write path.
    void packWriteChecksInOrder_data() {
        QTest::addColumn<QList<int>>("args");  // chemistry, mAh, series, parallel
        QTest::addColumn<QString>("refusal");  // empty: handed to the write path
        QTest::newRow("chemistry 0") << QList<int>{0, 37000, 16, 1}
                                     << "写参数失败：化学类型须为 1–10（收到 0）";
        QTest::newRow("chemistry 11")
            << QList<int>{11, 37000, 16, 1} << "写参数失败：化学类型须为 1–10（收到 11）";
        QTest::newRow("99 mAh") << QList<int>{3, 99, 16, 1} << "写参数失败：容量须 100–655300 mAh（收到 99）";
        QTest::newRow("655301 mAh") << QList<int>{3, 655301, 16, 1}
                                    << "写参数失败：容量须 100–655300 mAh（收到 655301）";
        QTest::newRow("series 17 and parallel 0")
            << QList<int>{3, 37000, 17, 0} << "写参数失败：串数须 1–16（收到 17）";
        QTest::newRow("series 0") << QList<int>{3, 37000, 0, 1} << "写参数失败：串数须 1–16（收到 0）";
        QTest::newRow("parallel 17") << QList<int>{3, 37000, 16, 17} << "写参数失败：并数须 1–16（收到 17）";
        QTest::newRow("the lower limits") << QList<int>{1, 100, 1, 1} << QString();
        QTest::newRow("the upper limits") << QList<int>{10, 655300, 16, 16} << QString();
    }
    void packWriteChecksInOrder() {
        QFETCH(QList<int>, args);
        QFETCH(QString, refusal);
        const bool accepted = refusal.isEmpty();
        QCOMPARE(pack->writePackConfig(args[0], args[1], args[2], args[3]), accepted);
        QVERIFY(f->sent.isEmpty());  // the write path sends, never the form's checks
        if (!accepted) {
            QCOMPARE(newest(), refusal);
            QCOMPARE(pack->packStatus(), refusal);
            QVERIFY(handed.isEmpty());
            return;
        }
        QCOMPARE(handed.size(), 1);
        const PackProfile::PackConfig& c = handed.first();
        QCOMPARE((QList<int>{c.chemistry, c.capacityMah, c.series, c.parallel}), args);
    }

    // What stops a write before the values are looked at, and what the card keeps showing then.
    void packWriteRefusedBeforeTheWritePath_data() {
        QTest::addColumn<bool>("sim");
        QTest::addColumn<QString>("busyText");
        QTest::addColumn<QList<int>>("args");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("status");
        QTest::newRow("simulation") << true << QString() << QList<int>{3, 37000, 16, 1}
                                    << "写参数失败：模拟数据源下无模块可写"
                                    << "写参数失败：模拟数据源下无模块可写";
        // The running write's own status stays on the card; the refusal is in the log.
        QTest::newRow("another write runs")
            << false << kBusy << QList<int>{3, 37000, 16, 1} << "写参数失败：" + kBusy << "earlier";
        // A value the module would refuse anyway is named, busy or not.
        QTest::newRow("another write runs, series 17")
            << false << kBusy << QList<int>{3, 37000, 17, 1} << "写参数失败：串数须 1–16（收到 17）"
            << "写参数失败：串数须 1–16（收到 17）";
    }
    void packWriteRefusedBeforeTheWritePath() {
        QFETCH(bool, sim);
        QFETCH(QString, busyText);
        QFETCH(QList<int>, args);
        QFETCH(QString, logged);
        QFETCH(QString, status);
        pack->setStatus(QStringLiteral("earlier"));
        simulated = sim;
        busy = busyText;
        QVERIFY(!pack->writePackConfig(args[0], args[1], args[2], args[3]));
        QCOMPARE(newest(), logged);
        QCOMPARE(pack->packStatus(), status);
        QVERIFY(handed.isEmpty());
    }

    // The write path's own refusal is its caller's answer: the form says nothing of having sent it.
    void aWriteThatCannotLeaveIsNotClaimed() {
        writeLeaves = false;
        QVERIFY(!pack->writePackConfig(3, 37000, 16, 1));
        QCOMPARE(handed.size(), 1);
        QVERIFY(!newest().contains(QStringLiteral("下发")));
    }

    void readRequest_data() {
        QTest::addColumn<bool>("sim");
        QTest::addColumn<bool>("carries");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("logged");
        QTest::newRow("module reachable") << false << true << true << "已请求读取（0x21）…"
                                          << "读取电芯组基础参数（0x21）";
        QTest::newRow("simulation") << true << true << false << QString()
                                    << "电芯组参数需连接模块后读取（当前为模拟数据）";
        QTest::newRow("port closed") << false << false << false << "读取失败：未连接模块，命令未下发"
                                     << "读取失败：未连接模块，命令未下发";
    }
    void readRequest() {
        QFETCH(bool, sim);
        QFETCH(bool, carries);
        QFETCH(bool, sends);
        QFETCH(QString, status);
        QFETCH(QString, logged);
        simulated = sim;
        f->link.carries = carries;
        pack->queryPackConfig();
        QCOMPARE(f->frames(), sends ? QList<QByteArray>{BmsFrame::packQuery()} : QList<QByteArray>{});
        QCOMPARE(pack->packStatus(), status);
        QCOMPARE(newest(), logged);
    }

    // A report is taken whole; a declared series count the module did not find is called out.
    void reportIsTaken_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QList<int>>("expected");  // chemistry, mAh, series, parallel, identified, configured
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("diagnostic");
        QTest::addColumn<QString>("event");  // empty: none
        QTest::newRow("configured, agreeing")
            << hex("01 03 01 72 10 01 10 00") << QList<int>{3, 37000, 16, 1, 16, 1} << "C-3.2V磷酸铁锂"
            << "电芯组：已配置 · C-3.2V磷酸铁锂 · 16S1P · 37000 mAh" << QString();
        QTest::newRow("series found differ")
            << hex("01 03 01 72 10 01 0F 00") << QList<int>{3, 37000, 16, 1, 15, 1} << "C-3.2V磷酸铁锂"
            << "电芯组：已配置 · C-3.2V磷酸铁锂 · 16S1P · 37000 mAh"
            << "串数不一致：声明 16S / 识别 15S —— 请核对电芯组参数";
        QTest::newRow("none found: nothing to compare")
            << hex("00 01 00 64 04 02 00 00") << QList<int>{1, 10000, 4, 2, 0, 0} << "A-3.7V钴酸锂"
            << "电芯组：未配置 · A-3.7V钴酸锂 · 4S2P · 10000 mAh" << QString();
    }
    void reportIsTaken() {
        QFETCH(QByteArray, payload);
        QFETCH(QList<int>, expected);
        QFETCH(QString, label);
        QFETCH(QString, diagnostic);
        QFETCH(QString, event);
        QCOMPARE(pack->packChemLabel(), QStringLiteral("—"));  // nothing known yet
        QSignalSpy changed(pack.get(), &PackConfig::packChanged);
        const BmsFrame::PackReport report = pack->applyReport(payload);
        QCOMPARE(report.capacityMah, expected[1]);
        QVERIFY(pack->packReported());
        QCOMPARE((QList<int>{pack->packChemType(), pack->packCapMah(), pack->packSeries(),
                             pack->packParallel(), pack->packIdentified(), int(pack->packCfgDone())}),
                 expected);
        QCOMPARE(pack->packChemLabel(), label);
        QVERIFY(changed.count() >= 1);
        QCOMPARE(f->diagnosticTitles().value(0), diagnostic);
        QCOMPARE(f->eventTitles(), event.isEmpty() ? QStringList() : QStringList{event});

        pack->reset();
        QVERIFY(!pack->packReported() && !pack->packCfgDone());
        QCOMPARE(pack->packChemLabel(), QStringLiteral("—"));
        QCOMPARE(pack->packParallel(), 1);
    }
};

QTEST_GUILESS_MAIN(TstPackConfigPart)
#include "tst_packconfigpart.moc"
