// SPDX-License-Identifier: MIT
// The frame dispatcher on frames handed to it directly: what it logs, what it routes, what it ignores.
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "ModelTestSupport.h"

namespace {
// Turns spaced hex digits into bytes: "23 04" becomes the two bytes 0x23 and 0x04. Zero bytes are
// kept, as the length follows from the digits.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }
}  // namespace

class TstDispatch : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    // Declared after the clock, whose raw pointer the model is given, so that the model is
    // destroyed first.
    std::unique_ptr<BmsModel> model;

    QStringList titles() const { return ModelTest::eventTitles(*model); }
    // Protocol lines (frames seen, heartbeat and report contents) go to the diagnostics.
    QStringList diag() const { return ModelTest::diagnosticTitles(*model); }
    // An empty string when nothing has been logged yet, since value does not fail on a missing
    // index.
    QString newest() const { return titles().value(0); }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        model = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        model->link()->setSrcMode(QStringLiteral("mqtt"));  // a quiet source: no simulation, nothing sent
    }
    void cleanup() { model.reset(); }

    void firstFrameOfEachCodeIsLoggedOnce() {
        const QByteArray pack = BmsFrame::build(0x22, hex("01 03 01 72 10 01 10 00"));
        model->session()->dispatchFrame(pack, true);
        QCOMPARE(diag().count(QStringLiteral("收到帧 CMD=0x22 · LEN=0x09 · 14B")), 1);
        model->session()->dispatchFrame(pack, true);
        QCOMPARE(diag().count(QStringLiteral("收到帧 CMD=0x22 · LEN=0x09 · 14B")), 1);
        model->session()->dispatchFrame(BmsFrame::build(0x82, hex("02 01 00")), true);
        QCOMPARE(diag().count(QStringLiteral("收到帧 CMD=0x82 · LEN=0x04 · 9B")), 1);
        // Unknown codes are logged once and otherwise ignored.
        model->session()->dispatchFrame(BmsFrame::build(0x7E, hex("00")), true);
        QCOMPARE(diag().value(0), QStringLiteral("收到帧 CMD=0x7e · LEN=0x02 · 7B"));
        // A new source logs every code again.
        model->link()->setSrcMode(QStringLiteral("sim"));
        model->link()->setSrcMode(QStringLiteral("mqtt"));
        model->session()->dispatchFrame(pack, true);
        QCOMPARE(diag().count(QStringLiteral("收到帧 CMD=0x22 · LEN=0x09 · 14B")), 2);
    }

    void statusReplies_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("protStatus");
        QTest::addColumn<QString>("logged");
        QTest::newRow("23 04") << hex("23 04")
                               << QStringLiteral("保护参数写入：电流 ≥1A，拒绝写入（请静置后重试）")
                               << QStringLiteral("保护参数写入：电流 ≥1A，拒绝写入（请静置后重试）");
        QTest::newRow("25 04") << hex("25 04") << QStringLiteral("恢复上一版：状态不允许")
                               << QStringLiteral("恢复上一版：状态不允许");
        QTest::newRow("23 09") << hex("23 09") << QStringLiteral("保护参数写入：状态9")
                               << QStringLiteral("保护参数写入：状态9");
        QTest::newRow("25 00") << hex("25 00") << QStringLiteral("恢复上一版：成功")
                               << QStringLiteral("恢复上一版：成功");
        QTest::newRow("21 02") << hex("21 02") << QString() << QStringLiteral("基础参数保存：忙");
        QTest::newRow("20 03 extra bytes ignored")
            << hex("20 03 77 77") << QString() << QStringLiteral("基础参数下发：参数错误");
        QTest::newRow("14 00 with no action yet")
            << hex("14 00") << QString()
            << QStringLiteral(
                   "运行控制应答 0x80：status=0 · 控制动作 0x00：已受理，实际状态以 0x15 回读为准");
        QTest::newRow("14 02") << hex("14 02") << QString()
                               << QStringLiteral(
                                      "运行控制应答 0x80：status=2 · 控制动作 0x00：AFE 离线或写入失败");
    }
    void statusReplies() {
        QFETCH(QByteArray, payload);
        QFETCH(QString, protStatus);
        QFETCH(QString, logged);
        model->session()->dispatchFrame(BmsFrame::build(0x80, payload), true);
        QCOMPARE(model->protection()->protStatus(), protStatus);
        QCOMPARE(newest(), logged);
    }

    void statusReplyIgnoredWhenShortOrForeign() {
        const int before = model->eventLog()->events().size();
        const int diagnosticsBefore = model->eventLog()->diagnostics().size();
        model->session()->dispatchFrame(BmsFrame::build(0x80, hex("23")), true);  // one payload byte
        model->session()->dispatchFrame(BmsFrame::build(0x80, hex("10 00")),
                                        true);  // not a command it answers
        QCOMPARE(model->eventLog()->events().size(), before);
        QCOMPARE(model->eventLog()->diagnostics().size(),
                 diagnosticsBefore + 1);  // only the first-frame line
        QVERIFY(model->protection()->protStatus().isEmpty());
    }

    void packConfiguredByStatusZero() {
        QVERIFY(!model->packConfig()->packCfgDone());
        QSignalSpy pack(model->packConfig(), &PackConfig::packChanged);
        model->session()->dispatchFrame(BmsFrame::build(0x80, hex("20 01")), true);
        QVERIFY(!model->packConfig()->packCfgDone());
        QCOMPARE(pack.count(), 0);
        model->session()->dispatchFrame(BmsFrame::build(0x80, hex("20 00")), true);
        QVERIFY(model->packConfig()->packCfgDone());
        QCOMPARE(pack.count(), 1);
    }

    void heartbeat_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("line");   // the heartbeat's diagnostic line
        QTest::addColumn<QString>("event");  // what a person is told, if anything
        QTest::newRow("2.1, configured")
            << hex("02 01 00") << true << QStringLiteral("心跳：协议 0x0201 · 基础参数已配置") << QString();
        QTest::newRow("2.1, not configured")
            << hex("02 01 01") << false << QStringLiteral("心跳：协议 0x0201 · 基础参数未配置") << QString();
        QTest::newRow("2.0: mismatch")
            << hex("02 00 00") << true << QStringLiteral("心跳：协议 0x0200 · 基础参数已配置")
            << QStringLiteral("协议版本不一致：模块 0x0200 / 本机 0x0201");
    }
    void heartbeat() {
        QFETCH(QByteArray, payload);
        QFETCH(bool, configured);
        QFETCH(QString, line);
        QFETCH(QString, event);
        const QString before = newest();
        model->session()->dispatchFrame(BmsFrame::build(0x82, payload), true);
        QCOMPARE(model->packConfig()->packCfgDone(), configured);
        QCOMPARE(diag().value(0), line);
        QCOMPARE(newest(), event.isEmpty() ? before : event);
    }

    // Frames that carry no command byte. "LEN 0" passes extraction (its CRC is valid), but what sits at
    // offset 3 is the CRC's low byte, not a command, so nothing may be read from it.
    void framesWithoutCommandAreDropped_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("extracted");
        QTest::newRow("LEN 0, valid CRC") << hex("AA 55 00 6E B0") << true;
        QTest::newRow("four bytes") << hex("AA 55 01 15") << false;
    }
    void framesWithoutCommandAreDropped() {
        QFETCH(QByteArray, frame);
        QFETCH(bool, extracted);
        QByteArray stream = frame;
        QList<QByteArray> delivered;
        BmsFrame::extract(stream, [&](const QByteArray& f) { delivered.append(f); });
        QCOMPARE(delivered, extracted ? QList<QByteArray>{frame} : QList<QByteArray>{});

        const QStringList before = titles() + diag();
        // Every change the model can announce, whatever its group.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QObject* object : ModelTest::modelObjects(*model)) {
            const QMetaObject& meta = *object->metaObject();
            for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
                if (meta.method(i).methodType() == QMetaMethod::Signal)
                    spies.push_back(std::make_unique<QSignalSpy>(object, meta.method(i)));
            }
        }
        QVERIFY(spies.size() >= 12);
        model->session()->dispatchFrame(frame, true);
        QCOMPARE(titles() + diag(), before);
        for (const auto& spy : spies) QVERIFY2(spy->isEmpty(), spy->signal().constData());
        // Nothing was remembered either: the first real frame of the code it would have misread is
        // still announced.
        model->session()->dispatchFrame(BmsFrame::build(uchar(frame[3]), hex("00")), true);
        QCOMPARE(
            diag().value(0),
            QStringLiteral("收到帧 CMD=0x%1 · LEN=0x02 · 7B").arg(uchar(frame[3]), 2, 16, QLatin1Char('0')));
    }

    void shortRepliesAreDropped() {
        model->session()->dispatchFrame(BmsFrame::build(0x24, QByteArray(21, '\1')),
                                        true);  // 21-byte payload
        QVERIFY(!model->protection()->protReported());
        model->session()->dispatchFrame(BmsFrame::build(0x22, QByteArray(7, '\1')), true);
        QVERIFY(!model->packConfig()->packReported());
    }

    void workStatusReply_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("cyclesReported");
        QTest::newRow("LEN 9: no cycle count") << hex("04 03 00 05 00 00 00 00") << false;
        QTest::newRow("LEN 11: cycle count") << hex("04 03 00 05 00 00 00 00 01 2C") << true;
    }
    void workStatusReply() {
        QFETCH(QByteArray, payload);
        QFETCH(bool, cyclesReported);
        model->session()->dispatchFrame(BmsFrame::build(0x15, payload), true);
        QVERIFY(model->pack()->workReported());
        QVERIFY(model->pack()->chgMos() && model->pack()->disMos() && !model->pack()->gcd());
        QVERIFY(model->pack()->balancing());
        QCOMPARE(model->pack()->balanceCount(), 2);
        QCOMPARE(model->pack()->cyclesReported(), cyclesReported);
        if (cyclesReported) QCOMPARE(model->pack()->cycles(), 300);
    }

    void packAndProtectionReports() {
        model->session()->dispatchFrame(BmsFrame::build(0x22, hex("01 03 01 72 10 01 0F 00")), true);
        QVERIFY(model->packConfig()->packReported());
        QCOMPARE(model->packConfig()->packCapMah(), 37000);
        QCOMPARE(model->device()->capAh(), 37.0);
        QCOMPARE(model->device()->devCells(), 16);
        QCOMPARE(titles().value(0), QStringLiteral("串数不一致：声明 16S / 识别 15S —— 请核对电芯组参数"));
        QVERIFY(diag().value(0).startsWith(QStringLiteral("电芯组：已配置 · ")));
        QVERIFY(diag().value(0).endsWith(QStringLiteral(" · 16S1P · 37000 mAh")));

        BmsFrame::ProtParams p;
        p.ovMv = 3650;
        p.uvMv = 2500;
        model->session()->dispatchFrame(BmsFrame::build(0x24, hex("01 01") + BmsFrame::encodeProtBlock(p)),
                                        true);
        QVERIFY(model->protection()->protReported());
        QVERIFY(model->protection()->protBackupAvail());
        QCOMPARE(model->protection()->protStatus(),
                 QStringLiteral("已读回：OV 3650 / UV 2500 mV · 来源用户自定义 · 备份可用(0x25)"));
    }

    void liveFrameReachesTheLiveValues() {
        QByteArray p = hex("02 FC 03 E8 FF 38 14 B4 01 2C 00 FA 02 02 00 11 0C E5 0C E9");
        model->session()->dispatchFrame(BmsFrame::build(0x01, p), true);
        QCOMPARE(model->pack()->voltage(), 53.0);
        QCOMPARE(model->pack()->current(), -20.0);
        QCOMPARE(model->pack()->cellCount(), 2);
        QCOMPARE(model->pack()->alarm(), 0x11);
        // The compact layout reads the same bytes differently.
        model->session()->dispatchFrame(BmsFrame::build(0x01, hex("C7 62 FF F1 14 00 FF 9C 00 F6 01 00")),
                                        false);
        QCOMPARE(model->pack()->soc(), 99.5);
        QCOMPARE(model->pack()->voltage(), 51.2);
    }
};

// The model is tested without any window, so a QCoreApplication will do.
QTEST_GUILESS_MAIN(TstDispatch)
#include "tst_dispatch.moc"
