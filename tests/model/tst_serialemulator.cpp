// SPDX-License-Identifier: MIT
// The serial source end to end: the real model on a real QSerialPort, the module emulator on the other
// end of a pseudo-terminal, checked by what the emulator received and what the model shows.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "EmulatorProcess.h"
#include "LinksMade.h"
#include "ModelTestSupport.h"
#include "OpenDescriptors.h"

namespace {

constexpr int kWait = 30000;  // generous: a loaded two-core machine under sanitizers

QList<EmulatorProcess::Rx> frameRequests(const EmulatorProcess& emu) {
    QList<EmulatorProcess::Rx> out;
    for (const EmulatorProcess::Rx& rx : emu.received()) {
        if (rx.code >= 0) out << rx;
    }
    return out;
}

}  // namespace

class TstSerialEmulator : public QObject {
    Q_OBJECT

    std::unique_ptr<BmsModel> model;
    std::unique_ptr<LinksMade> links;
    std::unique_ptr<EmulatorProcess> emu;

    QStringList titles() const { return ModelTest::eventTitles(*model); }

    bool startEmulator(const QStringList& args) {
        emu = std::make_unique<EmulatorProcess>();
        if (!emu->start(args)) {
            qWarning() << "emulator:" << emu->lastError();
            return false;
        }
        return true;
    }

    void connectModel(const QString& port) {
        model->link()->setSerialPort(port);
        model->link()->setSrcMode(QStringLiteral("serial"));
        QCOMPARE(model->link()->commStatus(), QStringLiteral("串口已打开（等待数据…）"));
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        model = std::make_unique<BmsModel>();
        links = std::make_unique<LinksMade>(*model);
    }
    void cleanup() {
        model.reset();
        links.reset();
        if (emu) QVERIFY(emu->stop());
        emu.reset();
    }

    void handshakeAndPollAsTheModuleSawThem() {
        QVERIFY(startEmulator({QStringLiteral("--rate"), QStringLiteral("2")}));
        connectModel(emu->portPath());
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), kWait);
        QVERIFY(emu->waitForReceived(0x24, 1, kWait));

        // First a live frame arrived: 0x82 and 0x21 at once, then the live frame's own 0x15 query (no
        // work-status reply yet), the handshake's 0x15 about 100 ms and 0x24 about 250 ms later.
        const QList<EmulatorProcess::Rx> rx = frameRequests(*emu);
        QList<int> codes;
        for (const auto& r : rx) codes << r.code;
        QCOMPARE(codes.mid(0, 5), (QList<int>{0x82, 0x21, 0x15, 0x15, 0x24}));
        // The module's own clock reads them with some delay; the exact delays are checked host-side.
        QVERIFY2(rx[3].ms - rx[2].ms >= 50, qPrintable(QString::number(rx[3].ms - rx[2].ms)));
        QVERIFY2(rx[4].ms - rx[0].ms >= 150, qPrintable(QString::number(rx[4].ms - rx[0].ms)));

        // Then the 2 s poll: consecutive polled queries about two seconds apart.
        QVERIFY(emu->waitForReceived(0x15, 4, kWait));
        QList<qint64> polls;
        for (const auto& r : frameRequests(*emu)) {
            if (r.code == 0x15) polls << r.ms;
        }
        const qint64 gap = polls[3] - polls[2];
        QVERIFY2(gap >= 1500 && gap <= 4000, qPrintable(QString::number(gap)));

        // Replies reached the model, and each command code was logged once.
        QTRY_VERIFY_WITH_TIMEOUT(model->protection()->protReported() && model->packConfig()->packReported() &&
                                     model->pack()->workReported(),
                                 kWait);
        QCOMPARE(ModelTest::diagnosticTitles(*model).count(QStringLiteral("收到帧 CMD=0x01 · LEN=0x%1 · %2B")
                                                               .arg(1 + 16 + 2 * 16, 2, 16, QLatin1Char('0'))
                                                               .arg(5 + 1 + 16 + 2 * 16)),
                 1);
        QVERIFY(model->pack()->cellCount() == 16);
    }

    void statusRepliesAndVersionMismatch() {
        QVERIFY(startEmulator({QStringLiteral("--rate"), QStringLiteral("1"),
                               QStringLiteral("--protocol-version"), QStringLiteral("0200")}));
        connectModel(emu->portPath());
        QTRY_VERIFY_WITH_TIMEOUT(
            titles().contains(QStringLiteral("协议版本不一致：模块 0x0200 / 本机 0x0201")), kWait);
        QVERIFY(ModelTest::diagnosticTitles(*model).contains(
            QStringLiteral("心跳：协议 0x0200 · 基础参数已配置")));

        // A status reply as the module sends it after a refused protection write.
        QVERIFY(emu->command("raw " + BmsFrame::build(0x80, QByteArray::fromHex("2304")).toHex()));
        QTRY_COMPARE_WITH_TIMEOUT(model->protection()->protStatus(),
                                  QStringLiteral("保护参数写入：电流 ≥1A，拒绝写入（请静置后重试）"), kWait);
    }

    void modbusOnlyModuleDrivesTheLiveValues() {
        QVERIFY(startEmulator({QStringLiteral("--modbus-only"), QStringLiteral("--cells"),
                               QStringLiteral("8"), QStringLiteral("--current"), QStringLiteral("-5")}));
        connectModel(emu->portPath());
        QVERIFY(emu->waitForReceived(-1, 1, kWait));  // the register poll went out
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(model->pack()->cellCount(), 8, kWait);
        QCOMPARE(model->pack()->current(), -5.0);
        QCOMPARE(model->pack()->mode(), QStringLiteral("dis"));
        QVERIFY(model->pack()->cyclesReported());
        QVERIFY(qAbs(model->pack()->voltage() - model->pack()->packSum()) < 0.05);
    }

    void noisyLineStillDeliversEveryIntactFrame() {
        // No Modbus answers, so every record applied came from a live frame.
        QVERIFY(startEmulator({QStringLiteral("--rate"), QStringLiteral("20"), QStringLiteral("--noise"),
                               QStringLiteral("0.01"), QStringLiteral("--seed"), QStringLiteral("7"),
                               QStringLiteral("--no-modbus")}));
        const quint64 before = model->session()->liveRecordsApplied();
        connectModel(emu->portPath());
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), kWait);
        QTest::qWait(3000);  // about 60 frames through the noise
        QVERIFY(emu->command("noise 0"));
        QVERIFY(emu->command("raw " + QByteArray(300, '\0').toHex()));  // flush any false header's wait
        QVERIFY(emu->command("stream off"));
        // Intact live frames count as TX-LIVE, frames the noise damaged as TX-DAMAGED.
        const qint64 intact = emu->stat("TX-LIVE");
        const qint64 damaged = emu->stat("TX-DAMAGED");
        QVERIFY(intact > 20);
        QVERIFY2(damaged > 0, "the noise damaged no frame: the test shows nothing");
        QTRY_COMPARE_WITH_TIMEOUT(qint64(model->session()->liveRecordsApplied() - before), intact, kWait);
    }

    void noisyModbusOnlyLineStillDeliversEveryIntactReply() {
        // No frames at all, so every record applied came from a register block.
        QVERIFY(startEmulator({QStringLiteral("--modbus-only"), QStringLiteral("--noise"),
                               QStringLiteral("0.01"), QStringLiteral("--seed"), QStringLiteral("7")}));
        const quint64 before = model->session()->liveRecordsApplied();
        connectModel(emu->portPath());
        // Many polls instead of one every 2 s: each tick is fired once the last poll has been seen.
        for (int n = 1; n <= 60; ++n) {
            QVERIFY(links->lastSerial());
            QVERIFY(QMetaObject::invokeMethod(links->lastSerial()->pollTimer(), "timeout"));
            QVERIFY(emu->waitForReceived(-1, n, kWait));
        }
        QVERIFY(emu->command("modbus off"));
        QVERIFY(emu->command("noise 0"));
        QTRY_COMPARE_WITH_TIMEOUT(emu->stat("TX-QUEUED"), qint64(0), kWait);
        QVERIFY(emu->command("raw " + QByteArray(300, '\0').toHex()));  // end any false start's wait
        QTRY_COMPARE_WITH_TIMEOUT(emu->stat("TX-QUEUED"), qint64(0), kWait);

        // Intact replies count as TX-COUNT (no frames are sent), replies the noise damaged as TX-DAMAGED.
        const qint64 intact = emu->stat("TX-COUNT");
        const qint64 damaged = emu->stat("TX-DAMAGED");
        QVERIFY2(intact > 20, qPrintable(QString::number(intact)));
        QVERIFY2(damaged > 0, "the noise damaged no reply: the test shows nothing");
        QTRY_COMPARE_WITH_TIMEOUT(qint64(model->session()->liveRecordsApplied() - before), intact, kWait);
        QCOMPARE(model->link()->commStatus(), QStringLiteral("已连接"));
        QVERIFY(model->link()->canCommand());
        QVERIFY(openDescriptorsOn(emu->portPath()) > 0);
    }

    void frameAndModbusReplyInOneRead() {
        QVERIFY(startEmulator({QStringLiteral("--rate"), QStringLiteral("1")}));
        connectModel(emu->portPath());
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), kWait);
        QVERIFY(emu->command("stream off"));
        QTest::qWait(500);

        QStringList order;
        // The heartbeat's line is a diagnostic: each new one is seen there.
        qsizetype seen = 0;
        connect(model->eventLog(), &EventLog::eventsChanged, this, [&] {
            if (model->eventLog()->diagnostics().size() == seen &&
                !model->eventLog()->diagnostics().isEmpty())
                return;
            seen = model->eventLog()->diagnostics().size();
            if (!model->eventLog()->diagnostics().isEmpty())
                order << ModelTest::diagnosticTitles(*model).value(0);
        });
        connect(model->pack(), &LivePack::liveChanged, this, [&] {
            if (model->pack()->voltage() == 12.34) order << QStringLiteral("registers");
        });
        QByteArray reply = QByteArray::fromHex("010410");
        const quint16 regs[8] = {1234, 0, 500, 1000, 250, 250, 7, 0};
        for (quint16 r : regs) {
            reply += char(r >> 8);
            reply += char(r & 0xFF);
        }
        const quint16 crc = BmsFrame::crc16(reply);
        reply += char(crc & 0xFF);
        reply += char(crc >> 8);
        const QByteArray heartbeat = BmsFrame::build(0x82, QByteArray::fromHex("020101"));
        QVERIFY(emu->command("raw " + (heartbeat + reply).toHex()));
        QTRY_VERIFY_WITH_TIMEOUT(order.contains(QStringLiteral("registers")), kWait);
        const qsizetype beat = order.indexOf(QStringLiteral("心跳：协议 0x0201 · 基础参数未配置"));
        QVERIFY2(beat >= 0 && beat < order.indexOf(QStringLiteral("registers")),
                 qPrintable(order.join(" | ")));
    }

    // What a technician meets at a pack, made by the module: a broken sense wire raises the plausibility
    // alarm, damaged frames show in the health figures, and a module that stops sending goes stale and
    // recovers. The stale rule runs on the model's own clock, stepped here.
    void fieldConditionsFromTheModule() {
        ManualClock clock(QDateTime::currentMSecsSinceEpoch());
        model = std::make_unique<BmsModel>(&clock);
        QVERIFY(startEmulator({QStringLiteral("--rate"), QStringLiteral("5"), QStringLiteral("--sense-fault"),
                               QStringLiteral("3")}));
        connectModel(emu->portPath());
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), kWait);
        const auto hasE03 = [this] {
            for (const QVariant& a : model->alarmCenter()->alarms())
                if (a.toMap().value(QStringLiteral("code")).toString() == QLatin1String("E03")) return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(hasE03(), kWait);

        QVERIFY(emu->command("noise 0.05"));
        const auto crcFailures = [this] {
            QMetaObject::invokeMethod(model->link()->healthTimer(), "timeout");
            return model->link()->linkHealth().value(QStringLiteral("crcFailures")).toULongLong();
        };
        QTRY_VERIFY_WITH_TIMEOUT(crcFailures() > 0, kWait);
        QVERIFY(emu->command("noise 0"));

        QVERIFY(emu->command("mute on"));
        QTest::qWait(500);  // what was on its way has arrived
        clock.advanceMs(ModuleLink::kStaleAfterMs + 1);
        QVERIFY(QMetaObject::invokeMethod(model->link()->healthTimer(), "timeout"));
        QVERIFY(model->link()->stale());
        QCOMPARE(model->link()->linkState(), QStringLiteral("stale"));
        QVERIFY(emu->command("mute off"));
        QTRY_VERIFY_WITH_TIMEOUT(!model->link()->stale(), kWait);
        QVERIFY(!titles().filter(QStringLiteral("数据恢复：停滞 ")).isEmpty());
        model.reset();  // before the clock it reads goes
    }

    void unpluggedAdapterAndReplug() {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyBMS"));
        QVERIFY(
            startEmulator({QStringLiteral("--rate"), QStringLiteral("2"), QStringLiteral("--link"), link}));
        connectModel(link);
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), kWait);

        QVERIFY(emu->command("hangup"));
        QTRY_VERIFY_WITH_TIMEOUT(model->link()->commStatus().startsWith(QStringLiteral("串口连接断开")),
                                 kWait);
        QVERIFY(!model->link()->canCommand());
        // The closed port no longer wakes the event loop: a quiet second passes with nothing logged.
        const int events = model->eventLog()->events().size();
        QTest::qWait(1000);
        QCOMPARE(model->eventLog()->events().size(), events);

        QVERIFY(emu->command("replug"));
        model->link()->setSerialPort(link);  // the user chooses the port again
        QVERIFY(model->link()->canCommand());
        QVERIFY(openDescriptorsOn(link) > 0);
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), kWait);
    }
};

QTEST_GUILESS_MAIN(TstSerialEmulator)
#include "tst_serialemulator.moc"
