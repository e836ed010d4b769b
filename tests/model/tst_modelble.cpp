// SPDX-License-Identifier: MIT
// The Bluetooth LE source through the model: the real BleClient on a scripted device (there is no
// adapter on the test machines). Switching to and from the source, the link coming up, a drop and its
// reconnection schedule, and the module reset a parameter write brings about. The schedule's timers are
// observed and fired, never waited for.
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

#include "BleClient.h"
#include "BleUuids.h"
#include "FakeBleDevice.h"
#include "ModelTestSupport.h"
#include "ProtectionRules.h"

namespace {

const QByteArray kBleStart = QByteArray::fromHex("AA55011031B0");

QByteArray heartbeatReply() { return BmsFrame::build(0x82, QByteArray::fromHex("020100")); }

// Both MOSFETs on, no balancing, no alarm.
QByteArray workStatusReply() { return BmsFrame::build(0x15, QByteArray::fromHex("0403000000000000012C")); }

}  // namespace

class TstModelBle : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<BmsModel> model;
    std::shared_ptr<FakeBleDevice> device;

    QStringList titles() const { return ModelTest::eventTitles(*model); }

    // The model's frames as the module received them, the client's own start frame left out.
    QList<int> commandsSent() const {
        QList<int> cmds;
        for (const QByteArray& c : device->commands())
            if (c != kBleStart) cmds << int(uchar(c[3]));
        return cmds;
    }

    void selectBle() {
        model->link()->setSrcMode(QStringLiteral("ble"));
        QTRY_VERIFY_WITH_TIMEOUT(device->streaming(), 10000);
    }

    void bringUp() {
        selectBle();
        device->notify(heartbeatReply());
        QCOMPARE(model->link()->commStatus(), QStringLiteral("已连接"));
        QVERIFY(model->link()->linkUp());
    }

    // Fires the reconnect timer once, as its tick would.
    void reconnectTick() {
        QTimer* timer = model->session()->bleRecovery().reconnectTimer();
        QVERIFY(timer->isActive());
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        model = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        device = std::make_shared<FakeBleDevice>();
        device->setAutoModule(QStringLiteral("Kestrelon-BMS-07"));
        LinkFactory factory = LinkFactory::standard();
        factory.ble = [d = device](const QString& prefix, QObject* parent) -> Link* {
            return new BleClient(prefix, d->makeAdapter(), parent);
        };
        model->session()->setLinkFactory(factory);
    }
    void cleanup() {
        model.reset();
        device.reset();
    }

    void linkComesUpAndHandshakes() {
        model->link()->setSrcMode(QStringLiteral("ble"));
        QCOMPARE(model->link()->commStatus(), QStringLiteral("搜索 BLE 设备…"));
        QVERIFY(model->pack()->noData());
        QVERIFY(model->session()->statusPollTimer() && model->session()->statusPollTimer()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(device->streaming(), 10000);
        QCOMPARE(device->connectTargets(), QStringList{QStringLiteral("Kestrelon-BMS-07")});
        QCOMPARE(model->link()->commStatus(), QStringLiteral("BLE 连接中（等待数据…）"));
        QVERIFY(titles().contains(QStringLiteral("连接 Kestrelon-BMS-07 …")));
        QCOMPARE(device->commands(), QList<QByteArray>{kBleStart});
        QVERIFY(!model->link()->linkUp());

        // The first frame brings the link up: 0x82 and 0x21 at once, 0x15 and 0x24 shortly after.
        device->notify(heartbeatReply());
        QCOMPARE(model->link()->commStatus(), QStringLiteral("已连接"));
        QCOMPARE(commandsSent(), (QList<int>{0x82, 0x21}));
        QTRY_COMPARE_WITH_TIMEOUT(commandsSent(), (QList<int>{0x82, 0x21, 0x15, 0x24}), 10000);

        // Frames arrive in the compact layout, cut from notifications of any size.
        const QByteArray live = ModelTest::compactLiveFrame();
        device->notify(live.left(5));
        device->notify(live.mid(5, 9));
        QCOMPARE(model->pack()->voltage(), 0.0);
        device->notify(live.mid(14));
        QCOMPARE(model->pack()->voltage(), 51.2);
        QCOMPARE(model->pack()->soc(), 76.0);
        QCOMPARE(model->pack()->cellCount(), 4);
        QVERIFY(!model->pack()->noData());

        // Commands of the pages go out over the same characteristic.
        model->packConfig()->queryPackConfig();
        QCOMPARE(commandsSent().constLast(), 0x21);
    }

    // The module reached is remembered; the next start goes back to that one only, while a BLE row
    // chosen by hand searches afresh and remembers what it then reaches.
    void theModuleIsRemembered() {
        bringUp();
        ModelTest::passSaveWindow(*model);
        QCOMPARE(ModelTest::storedValue(QStringLiteral("source/bleDevice")).toString(),
                 QStringLiteral("Kestrelon-BMS-07"));

        model.reset();
        ModelTest::setStoredValue(QStringLiteral("source/bleDevice"), QStringLiteral("Kestrelon-BMS-03"));
        // Made with the standard links (no adapter here): the client it starts is bound to the module.
        model = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        QCOMPARE(model->link()->srcMode(), QStringLiteral("ble"));
        QVERIFY(model->session()->currentLink());
        QCOMPARE(model->session()->currentLink()->moduleName(), QStringLiteral("Kestrelon-BMS-03"));

        LinkFactory factory = LinkFactory::standard();
        factory.ble = [d = device](const QString& prefix, QObject* parent) -> Link* {
            return new BleClient(prefix, d->makeAdapter(), parent);
        };
        model->session()->setLinkFactory(factory);
        model->link()->setSrcMode(QStringLiteral("sim"));
        bringUp();
        QCOMPARE(device->connectTargets().constLast(), QStringLiteral("Kestrelon-BMS-07"));
        ModelTest::passSaveWindow(*model);
        QCOMPARE(ModelTest::storedValue(QStringLiteral("source/bleDevice")).toString(),
                 QStringLiteral("Kestrelon-BMS-07"));
    }

    // Leaving the source ends the client quietly: no drop report, no reconnection, nothing of it later.
    void leavingTheSourceDropsTheClient() {
        bringUp();
        QPointer<Link> client = model->session()->currentLink();
        QVERIFY(client);
        const int disconnects = device->disconnectRequests();
        model->link()->setSrcMode(QStringLiteral("sim"));
        QVERIFY(!model->session()->currentLink());
        QCOMPARE(model->link()->commStatus(), QStringLiteral("模拟数据"));
        QCOMPARE(device->disconnectRequests(), disconnects + 1);
        QVERIFY(!titles().contains(QStringLiteral("BLE 连接断开（设备复位中）")));
        QVERIFY(!titles().contains(QStringLiteral("BLE 连接断开，自动重连已启动")));
        QVERIFY(!model->session()->bleRecovery().reconnecting());
        QTRY_VERIFY_WITH_TIMEOUT(client.isNull(), 10000);  // deleted later, not leaked

        const double soc = model->pack()->soc();
        device->notify(ModelTest::compactLiveFrame());
        device->dropConnection();
        QCOMPARE(model->link()->commStatus(), QStringLiteral("模拟数据"));
        QCOMPARE(model->pack()->soc(), soc);
    }

    // A link that said "已连接" must not leave that text standing for the new source.
    void switchingInShowsTheSearchAtOnce() {
        model->link()->setSrcMode(QStringLiteral("serial"));
        QCOMPARE(model->link()->commStatus(), QStringLiteral("请先选择串口"));
        model->link()->setSrcMode(QStringLiteral("ble"));
        QCOMPARE(model->link()->commStatus(), QStringLiteral("搜索 BLE 设备…"));
        QVERIFY(model->session()->currentLink());
    }

    void radioMissingOrOffIsSaidAtOnce_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("no adapter") << int(BleAdapter::State::Absent) << "未连接（未找到蓝牙适配器）";
        QTest::newRow("switched off") << int(BleAdapter::State::PoweredOff) << "未连接（蓝牙未开启）";
    }
    void radioMissingOrOffIsSaidAtOnce() {
        QFETCH(int, state);
        QFETCH(QString, text);
        device->setAdapterState(BleAdapter::State(state));
        model->link()->setSrcMode(QStringLiteral("ble"));
        QCOMPARE(model->link()->commStatus(), text);
        QCOMPARE(device->searchesStarted(), 0);
        // Tried again on the schedule, in case the radio is switched on.
        QVERIFY(model->session()->bleRecovery().reconnecting());
        device->setAdapterState(BleAdapter::State::On);
        reconnectTick();
        QTRY_VERIFY_WITH_TIMEOUT(device->streaming(), 10000);
        device->notify(heartbeatReply());
        QCOMPARE(model->link()->commStatus(), QStringLiteral("已连接"));
        QVERIFY(!model->session()->bleRecovery().reconnecting());
    }

    // A search the stack ends without the module is said, and searched again on the schedule.
    void emptySearchIsRetried() {
        device->setAutoModule(QString());
        model->link()->setSrcMode(QStringLiteral("ble"));
        QVERIFY(device->searchRunning());
        device->advertise(QStringLiteral("Headphones"));
        device->finishSearch();
        QCOMPARE(model->link()->commStatus(), QStringLiteral("未连接（未找到 BLE 设备）"));
        QTimer* timer = model->session()->bleRecovery().reconnectTimer();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), BleRecovery::kFirstRetryMs);
        reconnectTick();
        QCOMPARE(device->searchesStarted(), 2);
        QCOMPARE(model->link()->commStatus(), QStringLiteral("搜索 BLE 设备…"));
        // A second empty search keeps the running schedule's pace.
        device->finishSearch();
        QCOMPARE(timer->interval(), BleRecovery::kFirstRetryMs);
        QCOMPARE(model->session()->bleRecovery().attempts(), 1);
    }

    // After a drop: live values go, the outputs and run control stay, searches restart 1.5 s after the
    // drop and every 3 s from then on, and attempts 1, 5, 10 … are logged.
    void dropStartsTheReconnectSchedule() {
        bringUp();
        device->notify(workStatusReply());
        device->notify(ModelTest::compactLiveFrame());
        QVERIFY(model->runControl()->setControlMode(true));
        QVERIFY(model->pack()->chgMos() && model->pack()->disMos());
        QCOMPARE(model->pack()->voltage(), 51.2);

        device->dropConnection();
        QCOMPARE(titles().value(0), QStringLiteral("BLE 连接断开，自动重连已启动"));
        QCOMPARE(titles().value(1), QStringLiteral("BLE 连接断开（设备复位中）"));
        QVERIFY(!model->link()->linkUp());
        QVERIFY(!model->session()->statusPollTimer()->isActive());
        QVERIFY(model->pack()->noData());
        QCOMPARE(model->pack()->voltage(), 0.0);
        QCOMPARE(model->pack()->soc(), 0.0);
        QVERIFY(model->pack()->cells().isEmpty());
        QCOMPARE(model->pack()->mode(), QStringLiteral("idle"));
        QVERIFY(model->pack()->chgMos() && model->pack()->disMos());
        QCOMPARE(model->runControl()->ctrlMode(), 1);

        // Keep the scripted module away while the ticks are counted.
        device->setAutoModule(QString());
        QTimer* timer = model->session()->bleRecovery().reconnectTimer();
        QCOMPARE(timer->interval(), 1500);
        const int searches = device->searchesStarted();
        for (int n = 1; n <= 10; ++n) {
            reconnectTick();
            QCOMPARE(timer->interval(), n == 1 ? 1500 : 3000);
            // Each search ends empty before the next tick, so every tick begins an attempt.
            device->finishSearch();
        }
        QStringList logged = titles().filter(QStringLiteral("BLE 自动重连（"));
        std::reverse(logged.begin(), logged.end());
        QCOMPARE(device->searchesStarted(), searches + 10);
        QCOMPARE(logged, (QStringList{QStringLiteral("BLE 自动重连（第 1 次）"),
                                      QStringLiteral("BLE 自动重连（第 5 次）"),
                                      QStringLiteral("BLE 自动重连（第 10 次）")}));

        // The module is back: the first frame ends the schedule and handshakes again, run control as it was.
        device->setAutoModule(QStringLiteral("Kestrelon-BMS-07"));
        reconnectTick();
        QTRY_VERIFY_WITH_TIMEOUT(device->streaming(), 10000);
        device->notify(heartbeatReply());
        QCOMPARE(model->link()->commStatus(), QStringLiteral("已连接"));
        QVERIFY(!timer->isActive());
        QCOMPARE(model->session()->bleRecovery().attempts(), 0);
        QCOMPARE(model->runControl()->ctrlMode(), 1);
        QVERIFY(!titles().contains(QStringLiteral("设备复位后 BLE 已自动重连并重新握手")));
    }

    // A parameter write over BLE: the module resets and the link drops and returns; the reset steps run
    // once, on the first frame after the reconnection.
    void parameterWriteExpectsTheReset() {
        bringUp();
        QVERIFY(model->runControl()->setControlMode(true));
        QVERIFY(model->packConfig()->writePackConfig(1, 100000, 16, 1));
        QVERIFY(titles().contains(QStringLiteral("已下发参数，等待设备复位并自动重连 BLE")));
        QVERIFY(model->session()->bleRecovery().resetPending());
        QTimer* expiry = model->session()->bleRecovery().resetExpiryTimer();
        QVERIFY(expiry->isActive() && expiry->isSingleShot());
        QCOMPARE(expiry->interval(), 6000);

        device->dropConnection();
        QCOMPARE(titles().first(), QStringLiteral("设备复位中，BLE 自动重连已启动"));
        QCOMPARE(model->runControl()->ctrlMode(), 1);
        // The expiry finds the link down: the drop stays a reset.
        QVERIFY(QMetaObject::invokeMethod(expiry, "timeout"));
        QVERIFY(model->session()->bleRecovery().resetPending());

        reconnectTick();
        QTRY_VERIFY_WITH_TIMEOUT(device->streaming(), 10000);
        device->notify(heartbeatReply());
        QCOMPARE(titles().count(QStringLiteral("设备复位后 BLE 已自动重连并重新握手")), 1);
        QCOMPARE(model->runControl()->ctrlMode(), 0);
        QVERIFY(model->runControl()->ctrlStatus().isEmpty());
        QVERIFY(!model->session()->bleRecovery().resetPending());
        device->notify(heartbeatReply());
        QCOMPARE(titles().count(QStringLiteral("设备复位后 BLE 已自动重连并重新握手")), 1);
    }

    // No reset within six seconds: a later drop is an ordinary one and run control stays as it was.
    void writeWithoutResetExpires() {
        bringUp();
        QVERIFY(model->runControl()->setControlMode(true));
        QVERIFY(model->packConfig()->writePackConfig(1, 100000, 16, 1));
        QVERIFY(QMetaObject::invokeMethod(model->session()->bleRecovery().resetExpiryTimer(), "timeout"));
        QVERIFY(!model->session()->bleRecovery().resetPending());

        device->dropConnection();
        QCOMPARE(titles().first(), QStringLiteral("BLE 连接断开，自动重连已启动"));
        reconnectTick();
        QTRY_VERIFY_WITH_TIMEOUT(device->streaming(), 10000);
        device->notify(heartbeatReply());
        QCOMPARE(model->runControl()->ctrlMode(), 1);
        QVERIFY(!titles().contains(QStringLiteral("设备复位后 BLE 已自动重连并重新握手")));
    }

    // A write that never left expects no reset: neither where the source is not BLE, nor over a BLE link
    // that is down.
    void aWriteThatDidNotLeaveExpectsNoReset() {
        model->link()->setSrcMode(QStringLiteral("serial"));
        QVERIFY(!model->packConfig()->writePackConfig(1, 100000, 16, 1));
        QVERIFY(!model->session()->bleRecovery().resetPending());
        bringUp();
        device->dropConnection();
        QVERIFY(!model->protection()->writeProt(
            ProtectionRules::toMap(ProtectionRules::libraryDefaults(3, 1000))));
        QVERIFY(!model->session()->bleRecovery().resetPending());
        QVERIFY(!titles().contains(QStringLiteral("已下发参数，等待设备复位并自动重连 BLE")));
        QCOMPARE(model->protection()->protStatus(), QStringLiteral("未下发：未连接模块，命令未下发"));
    }

    // A module that needs longer than a reconnect interval from search to first frame still comes back:
    // a tick leaves an attempt alone while it moves on. Time is the model's clock and the ticks are fired
    // at their scheduled moments; the module's set-up steps land in between.
    void slowSetUpStillReconnects_data() {
        QTest::addColumn<int>("setUpMs");
        QTest::newRow("2 s") << 2000;
        QTest::newRow("3.5 s") << 3500;
        QTest::newRow("10 s") << 10000;
    }
    void slowSetUpStillReconnects() {
        QFETCH(int, setUpMs);
        bringUp();
        device->setAutoModule(QString());
        device->dropConnection();
        const qint64 dropAt = clock->nowMs();
        const int searchesBefore = device->searchesStarted();
        // Tick moments after the drop: 1.5 s, 3 s, then every 3 s.
        QList<qint64> ticks{1500, 3000};
        while (ticks.size() < 12) ticks << ticks.last() + 3000;
        qint64 searchAt = -1;  // when the attempt's search began
        int step = 0;          // the module's set-up steps taken: advertised, accepted, services, details
        for (qint64 t = 0; t <= ticks.last() && !model->link()->linkUp(); t += 100) {
            clock->setNowMs(dropAt + t);
            if (ticks.contains(t)) {
                reconnectTick();
                if (searchAt < 0 && device->searchesStarted() > searchesBefore) searchAt = t;
            }
            if (searchAt < 0) continue;
            const qint64 since = t - searchAt;
            if (step == 0 && since >= setUpMs * 3 / 10) {
                device->advertise(QStringLiteral("Kestrelon-BMS-07"), {});
                ++step;
            } else if (step == 1 && since >= setUpMs / 2) {
                device->acceptConnection();
                ++step;
            } else if (step == 2 && since >= setUpMs * 7 / 10) {
                device->reportServices({BleUuids::service()});
                device->finishServiceDiscovery();
                ++step;
            } else if (step == 3 && since >= setUpMs * 9 / 10) {
                device->finishDetails();
                ++step;
            } else if (step == 4 && since >= setUpMs) {
                QVERIFY(device->streaming());
                device->notify(heartbeatReply());
                ++step;
            }
        }
        QVERIFY(model->link()->linkUp());
        QCOMPARE(model->link()->commStatus(), QStringLiteral("已连接"));
        QCOMPARE(device->searchesStarted(), searchesBefore + 1);  // one attempt, never torn down
        QCOMPARE(device->connectRequests(), 2);
        QVERIFY(!model->session()->bleRecovery().reconnecting());
    }

    // An attempt that stands still is given up after the bound and a new search begins; only attempts
    // that were begun are counted and logged.
    void aStalledAttemptIsAbandoned() {
        bringUp();
        device->setAutoModule(QString());
        device->dropConnection();
        const qint64 dropAt = clock->nowMs();
        const int searchesBefore = device->searchesStarted();
        QList<qint64> ticks{1500, 3000};
        while (ticks.last() < 1500 + BleRecovery::kStalledAttemptMs + 3000) ticks << ticks.last() + 3000;
        for (qint64 t : ticks) {
            clock->setNowMs(dropAt + t);
            reconnectTick();
            // The first attempt begins at 1.5 s and hears nothing; no tick before 21.5 s disturbs it.
            const int expected = t < 1500 + BleRecovery::kStalledAttemptMs ? 1 : 2;
            QCOMPARE(device->searchesStarted(), searchesBefore + expected);
        }
        QCOMPARE(model->session()->bleRecovery().attempts(), 2);
        QVERIFY(titles().filter(QStringLiteral("无进展，已放弃并重新搜索")).size() == 1);
        QCOMPARE(titles().filter(QStringLiteral("BLE 自动重连（")).size(), 1);  // attempt 1 only
        QVERIFY(model->session()->bleRecovery().reconnecting());
    }
};

QTEST_GUILESS_MAIN(TstModelBle)
#include "tst_modelble.moc"
