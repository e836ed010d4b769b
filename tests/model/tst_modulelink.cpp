// SPDX-License-Identifier: MIT
// The link part on its own (no model): the status text and its log lines, the pill's state from the kind
// a link reported, how a drop and failed attempts are told, whether a sample is the pack's own history,
// the stale watch on an injected clock, and the source and broker settings with their keys. The same
// rules through the model, with scripted links for every source, are in tst_linkhealth.
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "CommandPath.h"
#include "EventLog.h"
#include "LinkState.h"
#include "ModelTestSupport.h"
#include "ModuleLink.h"
#include "PartTestSupport.h"
#include "SaveScheduler.h"
#include "ScriptedLink.h"

class TstModuleLink : public QObject {
    Q_OBJECT

    std::unique_ptr<PartFixture> f;
    std::unique_ptr<SaveScheduler> saver;
    std::unique_ptr<ModuleLink> part;
    QTemporaryDir scratch;
    QStringList switchedTo;
    int portsChosen = 0;
    int brokerChanges = 0;
    int saves = 0;

    void tick() { QVERIFY(QMetaObject::invokeMethod(part->healthTimer(), "timeout")); }
    // A module source whose link has delivered its first data.
    void upOn(const QString& source) {
        part->enterSource(source);
        part->setCurrent(&f->link);
        part->markUp();
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        f = std::make_unique<PartFixture>();
        saves = 0;
        saver = std::make_unique<SaveScheduler>([this] { ++saves; });
        switchedTo.clear();
        portsChosen = 0;
        brokerChanges = 0;
        part = std::make_unique<ModuleLink>(
            f->clock, f->log, f->commands, *saver, QString(),
            ModuleLink::Hooks{[this](const QString& mode) { switchedTo << mode; }, [this] { ++portsChosen; },
                              [this] { ++brokerChanges; }});
    }
    void cleanup() {
        part.reset();
        saver.reset();
        f.reset();
    }

    // ---- Status text ----------------------------------------------------------------------------------

    void statusTextIsLoggedWhenItChanges() {
        QSignalSpy src(part.get(), &ModuleLink::srcChanged);
        part->setCommStatus(QStringLiteral("A"));
        part->setCommStatus(QStringLiteral("A"));
        QCOMPARE(f->eventTitles(), QStringList{"A"});
        QCOMPARE(src.count(), 1);
        part->setCommStatus(QStringLiteral("B"));
        part->setCommStatus(QStringLiteral("A"));
        QCOMPARE(f->eventTitles(), (QStringList{"A", "B", "A"}));
        QCOMPARE(part->commStatus(), QStringLiteral("A"));
        QCOMPARE(src.count(), 3);
    }

    void statusTextSetDirectlyIsStillLoggedOnce() {
        // The status shown and the status last logged are tracked apart: a text written straight into
        // commStatus (as the simulation restart does) is still logged the first time a link reports it.
        QVERIFY(part->setProperty("commStatus", QStringLiteral("已连接")));
        QSignalSpy src(part.get(), &ModuleLink::srcChanged);
        part->setCommStatus(QStringLiteral("已连接"));
        QCOMPARE(src.count(), 0);
        QCOMPARE(f->eventTitles(), QStringList{"已连接"});
    }

    // The system's words go into the log beside the text, never into the pill's text.
    void detailIsLoggedNotShown() {
        part->setCommStatus(QStringLiteral("串口打开失败"), QStringLiteral("Permission denied"),
                            LinkStatus::Kind::Failure);
        QCOMPARE(part->commStatus(), QStringLiteral("串口打开失败"));
        QCOMPARE(part->commDetail(), QStringLiteral("Permission denied"));
        QCOMPARE(f->eventTitles().value(0), QStringLiteral("串口打开失败（Permission denied）"));
        QCOMPARE(f->log.events().value(0).toMap().value(QStringLiteral("level")).toString(),
                 QStringLiteral("warn"));
    }

    // ---- The pill's state ------------------------------------------------------------------------------

    // The state from the kind of the status the link reported (each row's text is what such a link says).
    void linkStateTable_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<LinkStatus::Kind>("kind");
        QTest::addColumn<bool>("linkUp");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<QString>("state");
        using K = LinkStatus::Kind;
        QTest::newRow("simulation: 模拟数据") << "sim" << K::Info << false << false << "sim";
        QTest::newRow("port open, waiting: 串口已打开（等待数据…）")
            << "serial" << K::Info << false << false << "connecting";
        QTest::newRow("choose a port: 请先选择串口") << "serial" << K::Info << false << false << "connecting";
        QTest::newRow("searching: 搜索 BLE 设备…") << "ble" << K::Info << false << false << "connecting";
        QTest::newRow("subscribed: 已订阅 kestrelon/bms/x")
            << "mqtt" << K::Info << false << false << "connecting";
        QTest::newRow("unencrypted broker: MQTT 已连接（等待数据…） · 未加密")
            << "mqtt" << K::Info << false << false << "connecting";
        QTest::newRow("live: 已连接") << "serial" << K::Ok << true << false << "live";
        QTest::newRow("stale: 已连接") << "ble" << K::Ok << true << true << "stale";
        QTest::newRow("open failed: 串口打开失败：Permission denied")
            << "serial" << K::Failure << false << false << "failed";
        QTest::newRow("adapter pulled: 串口连接断开：No such device")
            << "serial" << K::Failure << false << false << "failed";
        QTest::newRow("no BLE device: 未连接（未找到 BLE 设备）")
            << "ble" << K::Failure << false << false << "failed";
        QTest::newRow("BLE error: BLE 错误：Unknown") << "ble" << K::Failure << false << false << "failed";
        QTest::newRow("broker refused: MQTT 拒绝 code=5")
            << "mqtt" << K::Failure << false << false << "failed";
        QTest::newRow("broker gone while up: MQTT 断开") << "mqtt" << K::Failure << true << false << "failed";
        QTest::newRow("broker timeout: MQTT 连接超时") << "mqtt" << K::Failure << false << false << "failed";
        QTest::newRow("no broker: MQTT 未设置服务器地址")
            << "mqtt" << K::Failure << false << false << "failed";
    }
    void linkStateTable() {
        QFETCH(QString, source);
        QFETCH(LinkStatus::Kind, kind);
        QFETCH(bool, linkUp);
        QFETCH(bool, stale);
        QFETCH(QString, state);
        QCOMPARE(LinkState::of(source, kind, linkUp, stale), state);
    }

    // A link marked down: failed until it is back; back but with no sample yet, not "failed" under a
    // "已连接" text; a replay that has played out, a state of its own.
    void downLinkStates_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<LinkStatus::Kind>("kind");
        QTest::addColumn<bool>("linkUp");
        QTest::addColumn<bool>("replays");
        QTest::addColumn<QString>("state");
        using K = LinkStatus::Kind;
        QTest::newRow("attempt failed, next one opening: 串口已打开（等待数据…）")
            << "serial" << K::Info << false << false << "failed";
        QTest::newRow("back, no sample yet: 已连接") << "serial" << K::Ok << true << false << "connecting";
        QTest::newRow("replay played out: 回放结束") << "replay" << K::Info << false << true << "replayEnded";
    }
    void downLinkStates() {
        QFETCH(QString, source);
        QFETCH(LinkStatus::Kind, kind);
        QFETCH(bool, linkUp);
        QFETCH(bool, replays);
        QFETCH(QString, state);
        QCOMPARE(LinkState::of(source, kind, linkUp, false, true, replays), state);
    }

    // The state from the kind the link reported with its text: a failure in any language is red, and
    // words that sound like a failure are not, once the link says what they mean.
    void linkStateFromTheStatusKind_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<LinkStatus::Kind>("kind");
        QTest::addColumn<bool>("linkUp");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QString>("state");
        using K = LinkStatus::Kind;
        QTest::newRow("failure, never up") << "serial" << K::Failure << false << false << "failed";
        QTest::newRow("failure while up") << "mqtt" << K::Failure << true << false << "failed";
        QTest::newRow("progress") << "ble" << K::Info << false << false << "connecting";
        QTest::newRow("working") << "ble" << K::Ok << true << false << "live";
        QTest::newRow("warning, up") << "mqtt" << K::Warn << true << false << "live";
        QTest::newRow("down, opening again") << "serial" << K::Info << false << true << "failed";
        QTest::newRow("simulation") << "sim" << K::Failure << false << false << "sim";
    }
    void linkStateFromTheStatusKind() {
        QFETCH(QString, source);
        QFETCH(LinkStatus::Kind, kind);
        QFETCH(bool, linkUp);
        QFETCH(bool, down);
        QFETCH(QString, state);
        QCOMPARE(LinkState::of(source, kind, linkUp, false, down), state);
    }

    // ---- Down, stale and history ---------------------------------------------------------------------

    // A drop is told from its first moment: attempts that fail while it lasts change only the reason, and
    // the next sample clears it all.
    void aDropStaysADropWhileAttemptsFail() {
        upOn(QStringLiteral("serial"));
        const QString since = Clock::hhmmss(f->clock.nowMs());
        part->setCommStatus(QStringLiteral("串口连接断开"), {}, LinkStatus::Kind::Failure);
        part->noteDropped(QStringLiteral("dropped"));
        QVERIFY(part->linkDown());
        QVERIFY(!part->linkUp());
        QCOMPARE(part->downKind(), QStringLiteral("dropped"));
        QCOMPARE(part->downSince(), since);
        QCOMPARE(part->downReason(), QStringLiteral("串口连接断开"));

        f->clock.advanceMs(5000);
        part->setCommStatus(QStringLiteral("串口打开失败"), {}, LinkStatus::Kind::Failure);
        part->noteUnreachable();
        QCOMPARE(part->downKind(), QStringLiteral("dropped"));
        QCOMPARE(part->downSince(), since);
        QCOMPARE(part->downReason(), QStringLiteral("串口打开失败"));

        part->markUp();
        part->noteLiveSample();
        QVERIFY(!part->linkDown());
        QVERIFY(part->downKind().isEmpty());
        QVERIFY(part->downSince().isEmpty());
        QVERIFY(part->downReason().isEmpty());
    }

    // Only a module's own link that is up and flowing keeps history; a recording or a demonstration never.
    void whatKeepsHistory_data() {
        QTest::addColumn<bool>("withLink");
        QTest::addColumn<bool>("replaying");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("keeps");
        QTest::addColumn<bool>("demonstrating");
        QTest::newRow("simulation") << false << false << false << false << false << false << true;
        QTest::newRow("link, not up yet") << true << false << false << false << false << false << false;
        QTest::newRow("link up, flowing") << true << false << true << false << false << true << false;
        QTest::newRow("link up, stale") << true << false << true << true << false << false << false;
        QTest::newRow("link dropped") << true << false << true << false << true << false << false;
        QTest::newRow("replay flowing") << true << true << true << false << false << false << true;
    }
    void whatKeepsHistory() {
        QFETCH(bool, withLink);
        QFETCH(bool, replaying);
        QFETCH(bool, up);
        QFETCH(bool, stale);
        QFETCH(bool, down);
        QFETCH(bool, keeps);
        QFETCH(bool, demonstrating);
        f->link.replaying = replaying;
        if (withLink) {
            part->enterSource(replaying ? QStringLiteral("replay") : QStringLiteral("serial"));
            part->setCurrent(&f->link);
        }
        if (up) {
            part->markUp();
            part->noteLiveSample();
        }
        if (stale) {
            f->clock.advanceMs(ModuleLink::kStaleAfterMs + 1);
            tick();
            QVERIFY(part->stale());
        }
        if (down) part->noteDropped(QStringLiteral("dropped"));
        QCOMPARE(part->keepsHistory(), keeps);
        QCOMPARE(part->demonstrating(), demonstrating);
    }

    // Stale after kStaleAfterMs without a sample, counted from the link's coming up when none came; one
    // line for the whole stall, and one when data is back.
    void staleWatchOnTheClock() {
        QCOMPARE(part->healthTimer()->interval(), ModuleLink::kHealthTickMs);
        QVERIFY(part->healthTimer()->isActive());
        upOn(QStringLiteral("ble"));
        const QString upAt = Clock::hhmmss(f->clock.nowMs());
        f->clock.advanceMs(ModuleLink::kStaleAfterMs);
        tick();
        QVERIFY(!part->stale());
        f->clock.advanceMs(1);
        tick();
        QVERIFY(part->stale());
        QCOMPARE(part->staleSince(), upAt);
        QCOMPARE(part->linkState(), QStringLiteral("stale"));
        f->clock.advanceMs(20000);
        tick();
        QCOMPARE(f->eventTitles().count(QStringLiteral("数据停滞：%1 后超过 10 秒未收到新数据").arg(upAt)),
                 1);
        part->noteLiveSample();
        QVERIFY(!part->stale());
        QCOMPARE(f->eventTitles().value(0), QStringLiteral("数据恢复：停滞 30 秒后收到新数据"));
    }

    // ---- Source and broker settings -------------------------------------------------------------------

    // The user's choices reach the owner; the part itself switches nothing.
    void choicesGoToTheOwner() {
        part->setSrcMode(QStringLiteral("sim"));  // already the source
        QVERIFY(switchedTo.isEmpty());
        part->setSrcMode(QStringLiteral("serial"));
        QCOMPARE(switchedTo, QStringList{"serial"});
        QCOMPARE(part->srcMode(), QStringLiteral("sim"));  // until the owner enters it

        part->setSerialPort(QStringLiteral("ttyUSB0"));
        QCOMPARE(portsChosen, 0);  // not the source: stored, opened when it is
        part->enterSource(QStringLiteral("serial"));
        part->setSerialPort(QStringLiteral("ttyUSB1"));
        QCOMPARE(portsChosen, 1);
        QCOMPARE(part->serialPort(), QStringLiteral("ttyUSB1"));
    }

    // A module source or the simulation is the next start's; a replay is chosen each time.
    void theStartSourceIsKept_data() {
        QTest::addColumn<QStringList>("entered");
        QTest::addColumn<QString>("start");
        QTest::newRow("serial") << QStringList{"serial"} << "serial";
        QTest::newRow("replay after ble") << QStringList{"ble", "replay"} << "ble";
        QTest::newRow("back to the simulation") << QStringList{"mqtt", "sim"} << "sim";
    }
    void theStartSourceIsKept() {
        QFETCH(QStringList, entered);
        QFETCH(QString, start);
        for (const QString& source : std::as_const(entered)) part->enterSource(source);
        part->rememberBleDevice(QStringLiteral("Kestrelon-BMS-07"));
        QSettings store(scratch.filePath(QStringLiteral("link.ini")), QSettings::IniFormat);
        store.clear();
        part->save(store);
        QCOMPARE(store.value(QStringLiteral("source/mode")).toString(), start);
        QCOMPARE(store.value(QStringLiteral("source/bleDevice")).toString(),
                 QStringLiteral("Kestrelon-BMS-07"));
        QVERIFY(saves > 0 || saver->pending());
    }

    // Another pack's session keeps its own keys.
    void keysBeginWithThePrefix() {
        ModuleLink other(f->clock, f->log, f->commands, *saver, QStringLiteral("packs/B/"), {});
        other.enterSource(QStringLiteral("ble"));
        QSettings store(scratch.filePath(QStringLiteral("link.ini")), QSettings::IniFormat);
        store.clear();
        other.save(store);
        QCOMPARE(store.value(QStringLiteral("packs/B/source/mode")).toString(), QStringLiteral("ble"));
        QVERIFY(!store.contains(QStringLiteral("source/mode")));
    }

    // The broker's settings are trimmed, checked and stored at once; a change reconnects only while the
    // broker is the source.
    void brokerSettings() {
        QSignalSpy meta(part.get(), &ModuleLink::metaChanged);
        part->setMqttBroker(QStringLiteral("  broker.lan "), 70000, QStringLiteral("  "),
                            QStringLiteral(" u "), true);
        QCOMPARE(part->mqttHost(), QStringLiteral("broker.lan"));
        QCOMPARE(part->mqttPort(), MqttSettings{}.port);    // out of range: kept
        QCOMPARE(part->mqttTopic(), MqttSettings{}.topic);  // empty: kept
        QCOMPARE(part->mqttUser(), QStringLiteral("u"));
        QVERIFY(part->mqttTls());
        QCOMPARE(meta.count(), 1);
        QCOMPARE(ModelTest::storedValue(QStringLiteral("mqtt/host")).toString(),
                 QStringLiteral("broker.lan"));
        QCOMPARE(brokerChanges, 0);

        part->setMqttBroker(QStringLiteral("broker.lan"), MqttSettings{}.port, MqttSettings{}.topic,
                            QStringLiteral("u"), true);
        QCOMPARE(meta.count(), 1);  // the same settings change nothing

        part->enterSource(QStringLiteral("mqtt"));
        part->setMqttBroker(QStringLiteral("other.lan"), 1883, QStringLiteral("t"), QString(), false);
        QCOMPARE(brokerChanges, 1);
    }
};

QTEST_GUILESS_MAIN(TstModuleLink)
#include "tst_modulelink.moc"
