// SPDX-License-Identifier: MIT
// The serial source with a real QSerialPort on a pseudo-terminal, the test playing the module on the
// other end: what the model sends, when, and what it makes of what it receives.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "LinkState.h"
#include "LinksMade.h"
#include "ModelTestSupport.h"
#include "PtyPair.h"

namespace {

QByteArray heartbeatReply(int version, int flags) {
    QByteArray payload;
    payload += char(version >> 8);
    payload += char(version & 0xFF);
    payload += char(flags);
    return BmsFrame::build(0x82, payload);
}

QByteArray liveFrame(double volts = 51.2) {
    QByteArray p = QByteArray::fromHex("02FC03E8FF9C");
    const int cv = int(volts * 100);
    p += char(cv >> 8);
    p += char(cv & 0xFF);
    p += QByteArray::fromHex("012C00FA02040000");  // 30.0 / 25.0 °C, discharging, 4 cells, no alarm
    for (int i = 0; i < 4; ++i) p += QByteArray::fromHex("0C80");
    return BmsFrame::build(0x01, p);
}

QByteArray workStatusReply() { return BmsFrame::build(0x15, QByteArray::fromHex("0403000500000000012C")); }

QByteArray registerReply() {
    QByteArray b = QByteArray::fromHex("010460");
    QList<quint16> regs(48, 0);
    regs[0] = 5120;    // 51.20 V
    regs[1] = 0xFFF6;  // -1.0 A
    regs[2] = 764;
    regs[3] = 990;
    regs[5] = 250;
    regs[7] = 4;
    for (int i = 16; i < 20; ++i) regs[i] = 3200;
    for (quint16 r : regs) {
        b += char(r >> 8);
        b += char(r & 0xFF);
    }
    const quint16 crc = BmsFrame::crc16(b);
    b += char(crc & 0xFF);
    b += char(crc >> 8);
    return b;
}

}  // namespace

class TstSerialLink : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<BmsModel> model;
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<LinksMade> links;
    QByteArray received;  // what the model wrote, not yet cut into frames

    // Frames the model has sent since the last call, in order (the Modbus poll bytes are skipped).
    QList<int> sentCommands() {
        received += pty->readAvailable();
        QList<int> cmds;
        BmsFrame::extract(received, [&](const QByteArray& f) { cmds << int(uchar(f[3])); });
        return cmds;
    }

    void openLink() {
        model->link()->setSerialPort(pty->slavePath());
        model->link()->setSrcMode(QStringLiteral("serial"));
        QCOMPARE(model->link()->commStatus(), QStringLiteral("串口已打开（等待数据…）"));
        QVERIFY(pty->portInUse());
        QVERIFY(model->link()->canCommand());
    }

    // Brings the link up and lets the handshake finish, so later checks see only what they cause.
    void linkUpQuietly() {
        openLink();
        QVERIFY(pty->write(heartbeatReply(0x0201, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), 10000);
        QList<int> cmds;
        QTRY_VERIFY_WITH_TIMEOUT((cmds += sentCommands(), cmds.contains(0x24)), 10000);
        model->session()->statusPollTimer()->stop();
        sentCommands();
    }

    QStringList eventTitles() const { return ModelTest::eventTitles(*model); }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        model = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        links = std::make_unique<LinksMade>(*model);
        pty = std::make_unique<PtyPair>();
        QVERIFY(pty->ok());
        received.clear();
    }
    void cleanup() {
        model.reset();
        links.reset();
        pty.reset();
    }

    void firstFrameBringsTheLinkUpAndHandshakes() {
        openLink();
        sentCommands();
        QElapsedTimer t;
        t.start();
        QVERIFY(pty->write(heartbeatReply(0x0201, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), 10000);

        // 0x82 and 0x21 at once, 0x15 about 100 ms later, 0x24 about 250 ms after the first frame.
        QList<int> order;
        qint64 statusAt = -1, protAt = -1;
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     for (int c : sentCommands()) {
                                         order << c;
                                         if (c == 0x15 && statusAt < 0) statusAt = t.elapsed();
                                         if (c == 0x24 && protAt < 0) protAt = t.elapsed();
                                     }
                                     return protAt >= 0;
                                 }()),
                                 10000);
        QCOMPARE(order, (QList<int>{0x82, 0x21, 0x15, 0x24}));
        QVERIFY2(statusAt >= 90, qPrintable(QString::number(statusAt)));  // coarse timers may fire 5 % early
        QVERIFY2(protAt >= 230, qPrintable(QString::number(protAt)));
        QVERIFY(model->link()->linkUp());

        // Then 0x15 every 2 s while the link is up.
        QVERIFY(model->session()->statusPollTimer());
        QVERIFY(model->session()->statusPollTimer()->isActive());
        QCOMPARE(model->session()->statusPollTimer()->interval(), 2000);

        // A second frame does none of this again.
        model->session()->statusPollTimer()->stop();
        QVERIFY(pty->write(heartbeatReply(0x0201, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(
            ModelTest::diagnosticTitles(*model).count(QStringLiteral("心跳：协议 0x0201 · 基础参数已配置")),
            2, 10000);
        QTest::qWait(400);  // longer than the handshake's delays: nothing more may arrive
        QCOMPARE(sentCommands(), QList<int>{});
    }

    void liveFrameQueriesWorkStatusUnlessARecentReply() {
        linkUpQuietly();
        QVERIFY(pty->write(workStatusReply()));
        QTRY_VERIFY_WITH_TIMEOUT(model->pack()->workReported(), 10000);

        clock->advanceMs(1000);
        QVERIFY(pty->write(liveFrame(50.0)));
        QTRY_COMPARE_WITH_TIMEOUT(model->pack()->voltage(), 50.0, 10000);
        QCOMPARE(sentCommands(), QList<int>{});

        clock->advanceMs(600);  // 1600 ms after the reply
        QVERIFY(pty->write(liveFrame(50.5)));
        QTRY_COMPARE_WITH_TIMEOUT(model->pack()->voltage(), 50.5, 10000);
        QList<int> cmds;
        QTRY_COMPARE_WITH_TIMEOUT((cmds += sentCommands(), cmds), QList<int>{0x15}, 10000);
    }

    void registerBlockDrivesTheLiveValues() {
        openLink();
        QVERIFY(links->lastSerial());
        QVERIFY(links->lastSerial()->pollTimer()->isActive());
        QVERIFY(pty->write(registerReply()));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(model->pack()->voltage(), 51.2, 10000);
        QCOMPARE(model->pack()->current(), -1.0);
        QCOMPARE(model->pack()->cellCount(), 4);
        QCOMPARE(model->pack()->mode(), QStringLiteral("dis"));
        // The poll itself: the fixed eight bytes on the line within one period.
        QTRY_VERIFY_WITH_TIMEOUT(
            (received += pty->readAvailable(), received.contains(SerialReceiveBuffer::modbusPoll())), 10000);
    }

    // The register poll and the status query share the 2 s period but never leave together: both start
    // when the port opens, the register poll half a period later.
    void registerPollRunsHalfAPeriodAfterTheStatusQuery() {
        openLink();
        QTimer* modbus = links->lastSerial() ? links->lastSerial()->pollTimer() : nullptr;
        QTimer* status = model->session()->statusPollTimer();
        QVERIFY(modbus && status);
        QVERIFY(status->isActive());
        QCOMPARE(status->interval(), 2000);
        QVERIFY(modbus->isActive());
        QVERIFY(!modbus->isSingleShot());
        QCOMPARE(modbus->interval(), 1000);

        // The first tick sends the poll, alone, and sets the full period.
        QVERIFY(pty->readAvailable().isEmpty());
        QVERIFY(QMetaObject::invokeMethod(modbus, "timeout"));
        QCOMPARE(modbus->interval(), 2000);
        QVERIFY(modbus->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(received += pty->readAvailable(), SerialReceiveBuffer::modbusPoll(), 10000);
        received.clear();
        QVERIFY(QMetaObject::invokeMethod(modbus, "timeout"));
        QCOMPARE(modbus->interval(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(received += pty->readAvailable(), SerialReceiveBuffer::modbusPoll(), 10000);
        received.clear();

        // With the link up, a status tick sends the 0x15 query alone.
        QVERIFY(pty->write(heartbeatReply(0x0201, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), 10000);
        QList<int> cmds;
        QTRY_VERIFY_WITH_TIMEOUT((cmds += sentCommands(), cmds.contains(0x24)), 10000);
        // Their own next ticks must not mix in; the reopen below starts both again.
        modbus->stop();
        status->stop();
        (void)pty->readAvailable();
        received.clear();
        QVERIFY(QMetaObject::invokeMethod(status, "timeout"));
        QTRY_COMPARE_WITH_TIMEOUT(received += pty->readAvailable(), BmsFrame::statusQuery(), 10000);

        // Choosing the port again restarts both from one moment, whatever phase they had: the status
        // query is given an odd interval here so that only a restart brings it back to 2000 ms.
        status->start(500);
        model->link()->setSerialPort(pty->slavePath());
        QVERIFY(pty->portInUse());
        QVERIFY(model->link()->canCommand());
        QVERIFY(status->isActive());
        QCOMPARE(status->interval(), 2000);
        QCOMPARE(links->serialCount(), 2);  // the reopened port is a new link with its own poll
        modbus = links->lastSerial()->pollTimer();
        QVERIFY(modbus->isActive());
        QCOMPARE(modbus->interval(), 1000);
    }

    // Choosing the port again makes a new link: what a write began on the old one (its read-backs, its
    // indicator) ends there.
    void writeOnAReplacedPortEnds() {
        linkUpQuietly();
        QList<QByteArray> sent;
        model->session()->setFrameObserver([&](const QByteArray& frame) { sent << frame; });
        QVERIFY(model->packConfig()->writePackConfig(1, 100000, 16, 1));
        QVERIFY(model->writes()->writing());
        model->link()->setSerialPort(pty->slavePath());
        QVERIFY(!model->writes()->writing());
        sent.clear();
        QTest::qWait(700);  // past the first read-back at 400 ms
        QVERIFY(!sent.contains(BmsFrame::packQuery()));
        QVERIFY(!model->writes()->writing());
        model->session()->setFrameObserver({});
    }

    void sourceSwitching() {
        QSignalSpy src(model->link(), &ModuleLink::srcChanged);
        const int eventsBefore = model->eventLog()->events().size();
        model->link()->setSrcMode(QStringLiteral("sim"));  // already the source: nothing at all
        QCOMPARE(src.count(), 0);
        QCOMPARE(model->eventLog()->events().size(), eventsBefore);

        model->link()->setSrcMode(QStringLiteral("serial"));  // no port chosen
        QCOMPARE(model->link()->commStatus(), QStringLiteral("请先选择串口"));
        QCOMPARE(model->eventLog()->events().size(), eventsBefore + 1);
        QCOMPARE(model->eventLog()->events().first().toMap().value(QStringLiteral("level")).toString(),
                 QStringLiteral("info"));
        QVERIFY(model->pack()->noData());

        model->link()->setSrcMode(QStringLiteral("sim"));
        QCOMPARE(model->link()->commStatus(), QStringLiteral("模拟数据"));
        QCOMPARE(model->eventLog()->events().size(), eventsBefore + 1);  // no event for the simulation
        QVERIFY(!model->pack()->noData());
        QVERIFY(qAbs(model->pack()->soc() - 76.4) < 0.5);  // restarted, one tick in
        QCOMPARE(model->pack()->soh(), 98.2);
        QVERIFY(model->pack()->cellCount() > 0);
    }

    void portThatCannotBeOpened() {
        model->link()->setSerialPort(QStringLiteral("/nonexistent/ttyKS0"));
        model->link()->setSrcMode(QStringLiteral("serial"));
        QVERIFY(model->link()->commStatus().startsWith(QStringLiteral("串口打开失败：")));
        QVERIFY(model->link()->commStatus().size() > QStringLiteral("串口打开失败：").size());
        QCOMPARE(links->serialCount(), 1);
        QVERIFY(!model->link()->canCommand());
        QCOMPARE(model->link()->linkState(), LinkState::kFailed);
    }

    void portChosenInAnotherSourceOpensOnSwitch() {
        model->link()->setSrcMode(QStringLiteral("mqtt"));
        model->link()->setSerialPort(pty->slavePath());
        QCOMPARE(links->serialCount(), 0);
        QVERIFY(!pty->portInUse());
        model->link()->setSrcMode(QStringLiteral("serial"));
        QVERIFY(pty->portInUse());
        QVERIFY(model->link()->canCommand());
        model->link()->setSrcMode(QStringLiteral("mqtt"));  // leaving the source gives the port up
        QVERIFY(!pty->portInUse());
        QVERIFY(!model->link()->canCommand());
        QTRY_VERIFY(!links->lastSerial());  // deleted, not kept aside
    }

    void unpluggedAdapterIsReportedAndReopens() {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyKS"));
        QVERIFY(QFile::link(pty->slavePath(), link));
        model->link()->setSerialPort(link);
        model->link()->setSrcMode(QStringLiteral("serial"));
        QVERIFY(pty->write(heartbeatReply(0x0201, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), 10000);

        pty.reset();  // the adapter is pulled: the other end of the line is gone
        QTRY_VERIFY_WITH_TIMEOUT(model->link()->commStatus().startsWith(QStringLiteral("串口连接断开")),
                                 10000);
        QVERIFY(!model->link()->canCommand());
        QVERIFY(!model->link()->linkUp());
        QCOMPARE(model->eventLog()->events().first().toMap().value(QStringLiteral("level")).toString(),
                 QStringLiteral("warn"));

        // Plugged back in (a new line behind the same name) and chosen again: the link comes back.
        pty = std::make_unique<PtyPair>();
        QVERIFY(pty->ok());
        QFile::remove(link);
        QVERIFY(QFile::link(pty->slavePath(), link));
        model->link()->setSerialPort(link);
        QVERIFY(pty->portInUse());
        QVERIFY(model->link()->canCommand());
        QVERIFY(pty->write(heartbeatReply(0x0201, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), 10000);
    }
};

QTEST_GUILESS_MAIN(TstSerialLink)
#include "tst_seriallink.moc"
