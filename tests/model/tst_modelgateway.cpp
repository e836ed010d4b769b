// SPDX-License-Identifier: MIT
// The window's gateway (Bms.gateway) with the real model: the emulator on the serial source, a real
// mosquitto, and a subscriber on the telemetry tree. Only the module's own records are published: never
// the simulation, and nothing once the source has changed to it.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "EmulatorProcess.h"
#include "GatewayControl.h"
#include "ModelTestSupport.h"
#include "MosquittoBroker.h"
#include "MqttClient.h"
#include "MqttPayload.h"

namespace {

constexpr int kWait = 60000;

}  // namespace

class TstModelGateway : public QObject {
    Q_OBJECT

    std::unique_ptr<MosquittoBroker> broker;
    std::unique_ptr<BmsModel> model;

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        model = std::make_unique<BmsModel>();
    }
    void cleanup() {
        model.reset();
        broker.reset();
    }

    void publishesTheModuleOnly() {
        broker = std::make_unique<MosquittoBroker>();
        broker->setVerboseLog(false);
        QVERIFY2(broker->start(false), qPrintable(broker->lastError()));
        model->link()->setMqttBroker(broker->host(), broker->port(), QString(),
                                     MosquittoBroker::gatewayAccount().name, false);
        model->link()->setMqttPassword(MosquittoBroker::gatewayAccount().password);

        MqttClient watch;
        QList<QPair<QByteArray, QByteArray>> seen;
        connect(&watch, &MqttClient::message, this, [&](const QByteArray& t, const QByteArray& p) {
            seen.append({t, p});
        });
        QStringList watchStatus;
        connect(&watch, &MqttClient::status, this, [&](const QString& s) { watchStatus.append(s); });
        MqttSettings ws;
        ws.host = broker->host();
        ws.port = broker->port();
        ws.tls = false;
        ws.userName = MosquittoBroker::appAccount().name;
        ws.password = MosquittoBroker::appAccount().password;
        ws.topic = QStringLiteral("kestrelon/bms/#");
        watch.connectToBroker(ws);
        QTRY_VERIFY_WITH_TIMEOUT(!watchStatus.isEmpty() && watchStatus.last().startsWith("已订阅"), kWait);

        // Switched on while the simulation runs: it waits, and nothing reaches the broker.
        GatewayControl* gw = model->gateway();
        QVERIFY(gw);
        QCOMPARE(model->link()->srcMode(), QStringLiteral("sim"));
        gw->setEnabled(true);
        QVERIFY(!gw->available());
        QVERIFY(!gw->running());
        QCOMPARE(gw->stateText(), QStringLiteral("网关等待串口或蓝牙数据源"));
        QTest::qWait(1500);  // simulated records keep coming meanwhile
        QVERIFY(seen.isEmpty());

        EmulatorProcess emu;
        QVERIFY2(emu.start({"--rate", "4", "--current", "-7.5", "--cells", "10"}),
                 qPrintable(emu.lastError()));
        model->link()->setSerialPort(emu.portPath());
        model->link()->setSrcMode(QStringLiteral("serial"));
        const QString id = emu.portPath().mid(5).replace('/', '-');
        QCOMPARE(gw->moduleId(), id);
        const QByteArray data = QStringLiteral("kestrelon/bms/%1/data").arg(id).toUtf8();
        const QByteArray status = QStringLiteral("kestrelon/bms/%1/status").arg(id).toUtf8();
        const auto count = [&](const QByteArray& topic, const QByteArray& payload = {}) {
            int n = 0;
            for (const auto& m : seen)
                n += m.first == topic && (payload.isEmpty() || m.second == payload) ? 1 : 0;
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(count(data) >= 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(count(status, "online") >= 1, kWait);
        QVERIFY(gw->running());
        for (const auto& m : std::as_const(seen)) {
            if (m.first != data) continue;
            const BmsFrame::Live r = mqttPayloadToLive(m.second);
            QCOMPARE(r.current, -7.5);
            QCOMPARE(r.cells.size(), 10);
        }
        // The default id and discovery on: Home Assistant's configs went out too (not watched here).
        QVERIFY(gw->discovery());

        // Back to the simulation: offline at once, and no simulated record ever goes out.
        model->link()->setSrcMode(QStringLiteral("sim"));
        QTRY_VERIFY_WITH_TIMEOUT(count(status, "offline") >= 1, kWait);
        QVERIFY(!gw->running());
        const int published = count(data);
        QTest::qWait(2000);
        QCOMPARE(count(data), published);

        // The choice is kept for the next start.
        model.reset();
        model = std::make_unique<BmsModel>();
        QVERIFY(model->gateway()->enabled());
        QVERIFY(!model->gateway()->running());
        watch.disconnectFromBroker();
        QVERIFY(emu.stop());
    }

    void optionsAreCheckedAndKept() {
        GatewayControl* gw = model->gateway();
        gw->setOptions(QStringLiteral(" site/a/ "), false, QStringLiteral(" pack 1 "));
        QCOMPARE(gw->prefix(), QStringLiteral("site/a"));
        QCOMPARE(gw->deviceId(), QStringLiteral("pack 1"));
        QCOMPARE(gw->moduleId(), QStringLiteral("pack-1"));
        QCOMPARE(gw->dataTopic(), QStringLiteral("site/a/pack-1/data"));
        // A wildcard would make the broker drop the connection: the default prefix instead.
        gw->setOptions(QStringLiteral("a/#"), true, QString());
        QCOMPARE(gw->prefix(), QStringLiteral("kestrelon/bms"));
        gw->setOptions(QStringLiteral("fleet"), false, QStringLiteral("x"));
        model.reset();
        model = std::make_unique<BmsModel>();
        QCOMPARE(model->gateway()->prefix(), QStringLiteral("fleet"));
        QCOMPARE(model->gateway()->discovery(), false);
        QCOMPARE(model->gateway()->deviceId(), QStringLiteral("x"));
        QVERIFY(!model->gateway()->enabled());
    }
};

QTEST_GUILESS_MAIN(TstModelGateway)
#include "tst_modelgateway.moc"
