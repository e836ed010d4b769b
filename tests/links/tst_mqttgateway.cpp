// SPDX-License-Identifier: MIT
// The gateway between a module and a real mosquitto (plain and TLS): the emulator on a pseudo-terminal
// read through the serial link, exactly as the window reads it, every record handed to the gateway, and
// the monitor's MQTT source subscribed to what the gateway publishes. What the MQTT source applies must
// be records the serial link applied, value for value; Home Assistant's configs must be retained and
// valid, said again when Home Assistant announces itself and after the broker comes back, and gone
// after retire().
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "EmulatorProcess.h"
#include "HaDiscovery.h"
#include "HaDiscoverySchema.h"
#include "MosquittoBroker.h"
#include "MqttGateway.h"
#include "MqttLink.h"
#include "MqttPayload.h"
#include "SerialLink.h"
#include "bmsframe.h"

namespace {

constexpr int kWait = 90000;  // generous: two loaded cores under the sanitizers

MqttSettings accountSettings(const MosquittoBroker& broker, const MosquittoBroker::Account& account) {
    MqttSettings s;
    s.host = broker.host();
    s.port = broker.port();
    s.tls = broker.tls();
    s.userName = account.name;
    s.password = account.password;
    return s;
}

bool sameRecord(const BmsFrame::Live& a, const BmsFrame::Live& b) {
    return a.cells == b.cells && a.current == b.current && a.voltage == b.voltage && a.soc == b.soc &&
           a.temp == b.temp && a.tempMax == b.tempMax && a.mode == b.mode && a.alarm == b.alarm;
}

int configCount(const QList<MosquittoBroker::Message>& messages) {
    int n = 0;
    for (const auto& m : messages) n += m.topic.endsWith(QLatin1String("/config")) ? 1 : 0;
    return n;
}

}  // namespace

class TestMqttGateway : public QObject {
    Q_OBJECT

private slots:
    void topicSafeIds_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("id");
        QTest::newRow("pty") << "pts/3"
                             << "pts-3";
        QTest::newRow("usb serial") << "usb-A10K3 9Z"
                                    << "usb-A10K3-9Z";
        QTest::newRow("wildcards and slashes") << "/a+b#c/"
                                               << "a-b-c";
        QTest::newRow("non-ASCII") << "ble-电池"
                                   << "ble";
        QTest::newRow("nothing left") << "///"
                                      << "unknown";
    }
    void topicSafeIds() {
        QFETCH(QString, raw);
        QFETCH(QString, id);
        QCOMPARE(HaDiscovery::topicSafeId(raw), id);
    }

    void configsAreValid() {
        const QList<HaDiscovery::Message> configs = HaDiscovery::configs(
            {"pts-3", "Pack A", "KS-16S", "2.7.3"}, "kestrelon/bms/pts-3/data", "kestrelon/bms/pts-3/status");
        QCOMPARE(configs.size(), HaDiscovery::entities().size());
        QSet<QString> uniqueIds;
        for (const HaDiscovery::Message& m : configs) {
            const QString problem = HaDiscoverySchema::validate(m.topic, m.payload);
            QVERIFY2(problem.isEmpty(), qPrintable(m.topic + ": " + problem));
            const QJsonObject c = QJsonDocument::fromJson(m.payload).object();
            uniqueIds.insert(c.value("unique_id").toString());
            QCOMPARE(c.value("state_topic").toString(), QStringLiteral("kestrelon/bms/pts-3/data"));
            QCOMPARE(c.value("device").toObject().value("name").toString(), QStringLiteral("Pack A"));
        }
        QCOMPARE(uniqueIds.size(), configs.size());
        // The schema itself refuses what Home Assistant refuses.
        QVERIFY(!HaDiscoverySchema::validate(configs[0].topic,
                                             R"({"name":"x","unique_id":"u","state_topic":"a/b",
                                                 "value_template":"{{value_json.soc}}","device_class":"battery",
                                                 "unit_of_measurement":"V","state_class":"measurement",
                                                 "device":{"identifiers":["d"]}})")
                     .isEmpty());
        const QList<HaDiscovery::Message> removals = HaDiscovery::removals("pts-3");
        QCOMPARE(removals.size(), configs.size());
        for (qsizetype i = 0; i < removals.size(); ++i) {
            QCOMPARE(removals[i].topic, configs[i].topic);
            QVERIFY(removals[i].payload.isEmpty());
        }
    }

    // Records arrive faster than one a second: one goes out at once, the rest wait for the second to
    // end, and only the latest of them goes out then.
    void atMostOneRecordPerSecond() {
        MosquittoBroker broker;
        broker.setVerboseLog(false);
        QVERIFY2(broker.start(false), qPrintable(broker.lastError()));
        MqttGateway gateway;
        QCOMPARE(gateway.publishTimer()->interval(), 1000);
        QVERIFY(gateway.publishTimer()->isSingleShot());
        MqttGateway::Config config;
        config.broker = accountSettings(broker, MosquittoBroker::gatewayAccount());
        config.id = QStringLiteral("rate");
        gateway.start(config);
        QTRY_VERIFY_WITH_TIMEOUT(gateway.state() == MqttGateway::State::Online, kWait);

        MqttSettings s = accountSettings(broker, MosquittoBroker::appAccount());
        s.topic = gateway.dataTopic();
        MqttClient monitor;
        QList<QByteArray> payloads;
        connect(&monitor, &MqttClient::message, this,
                [&](const QByteArray&, const QByteArray& p) { payloads.append(p); });
        QSignalSpy status(&monitor, &MqttClient::status);
        monitor.connectToBroker(s);
        QTRY_VERIFY_WITH_TIMEOUT(status.size() > 0 && status.last().at(0).toString().startsWith("已订阅"),
                                 kWait);

        BmsFrame::Live record;
        for (int i = 1; i <= 10; ++i) {
            record.soc = i;
            gateway.publishLive(record);
        }
        QTRY_COMPARE_WITH_TIMEOUT(payloads.size(), 1, kWait);
        QCOMPARE(QJsonDocument::fromJson(payloads[0]).object().value("soc").toDouble(), 1.0);
        QVERIFY(gateway.publishTimer()->isActive());
        QCOMPARE(gateway.recordsSkipped(), quint64(8));  // 2..9 replaced before their turn
        // The second ends: the latest record, and only it.
        QVERIFY(QMetaObject::invokeMethod(gateway.publishTimer(), "timeout"));
        QTRY_COMPARE_WITH_TIMEOUT(payloads.size(), 2, kWait);
        QCOMPARE(QJsonDocument::fromJson(payloads[1]).object().value("soc").toDouble(), 10.0);
        // A second with nothing new sends nothing.
        QVERIFY(QMetaObject::invokeMethod(gateway.publishTimer(), "timeout"));
        QTest::qWait(300);
        QCOMPARE(payloads.size(), 2);
        QCOMPARE(gateway.recordsPublished(), quint64(2));
        monitor.disconnectFromBroker();
    }

    void publishesWhatTheSerialLinkApplied_data() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("TLS") << true;
    }
    void publishesWhatTheSerialLinkApplied() {
        QFETCH(bool, tls);
        MosquittoBroker broker;
        broker.setVerboseLog(false);
        QVERIFY2(broker.start(tls), qPrintable(broker.lastError()));
        EmulatorProcess emulator;
        QVERIFY2(emulator.start({"--rate", "5", "--current", "-12.5", "--cells", "8"}),
                 qPrintable(emulator.lastError()));

        // The module side: the serial link as the window uses it.
        SerialLink serial(emulator.portPath());
        QList<BmsFrame::Live> direct;
        MqttGateway gateway;
        connect(&serial, &Link::frameReceived, this, [&](const QByteArray& frame) {
            if (frame.size() > 4 && quint8(frame[3]) == BmsFrame::Cmd::Live) {
                direct.append(BmsFrame::parseLive(frame));
                gateway.publishLive(direct.last());
            }
        });
        serial.open();

        MqttGateway::Config config;
        config.broker = accountSettings(broker, MosquittoBroker::gatewayAccount());
        config.extraCa = broker.caCertificates();
        config.id = QStringLiteral("pts/7");
        config.discovery = true;
        config.deviceName = QStringLiteral("Pack under test");
        QSignalSpy states(&gateway, &MqttGateway::stateChanged);
        gateway.start(config);
        QCOMPARE(gateway.dataTopic(), QStringLiteral("kestrelon/bms/pts-7/data"));
        QCOMPARE(gateway.statusTopic(), QStringLiteral("kestrelon/bms/pts-7/status"));

        // The monitor's MQTT source on the data topic.
        MqttSettings monitorSettings = accountSettings(broker, MosquittoBroker::appAccount());
        monitorSettings.topic = gateway.dataTopic();
        MqttLink monitor(monitorSettings, broker.caCertificates());
        QList<BmsFrame::Live> viaBroker;
        connect(&monitor, &Link::recordReceived, this, [&](const BmsFrame::Live& r) { viaBroker.append(r); });
        monitor.open();

        QTRY_VERIFY_WITH_TIMEOUT(gateway.state() == MqttGateway::State::Online, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(viaBroker.size() >= 3, kWait);
        for (const BmsFrame::Live& r : std::as_const(viaBroker)) {
            const bool found = std::any_of(direct.cbegin(), direct.cend(),
                                           [&r](const BmsFrame::Live& d) { return sameRecord(d, r); });
            QVERIFY2(found, "a record through the broker that the serial link never applied");
            QCOMPARE(r.cells.size(), 8);
            QCOMPARE(r.current, -12.5);
        }
        // Five records a second in, at most one a second out: the others were replaced.
        QVERIFY(gateway.recordsSkipped() > 0);
        QVERIFY(gateway.recordsPublished() < quint64(direct.size()));

        // Discovery: every config retained and valid; the status retained "online".
        const auto ha = MosquittoBroker::homeAssistantAccount();
        const int entities = int(HaDiscovery::entities().size());
        QList<MosquittoBroker::Message> configs = broker.retained(ha, "homeassistant/#", entities);
        QCOMPARE(configs.size(), entities);
        for (const auto& m : configs) {
            QVERIFY(m.retained);
            const QString problem = HaDiscoverySchema::validate(m.topic, m.payload);
            QVERIFY2(problem.isEmpty(), qPrintable(m.topic + ": " + problem));
        }
        const auto status = broker.retained(ha, gateway.statusTopic(), 1);
        QCOMPARE(status.size(), 1);
        QCOMPARE(status[0].payload, QByteArray("online"));

        // Home Assistant announces itself: the configs come again.
        QCOMPARE(gateway.discoveryRounds(), 1);
        MqttClient haClient;
        QList<QByteArray> seen;
        connect(&haClient, &MqttClient::message, this,
                [&](const QByteArray& topic, const QByteArray&) { seen.append(topic); });
        MqttSettings haSettings = accountSettings(broker, ha);
        haSettings.topic = QStringLiteral("homeassistant/+/+/+/config");
        haClient.setExtraCaCertificates(broker.caCertificates());
        haClient.connectToBroker(haSettings);
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), entities, kWait);  // the retained ones
        QVERIFY(broker.publishAs(ha, HaDiscovery::kBirthTopic, "online"));
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2 * entities, kWait);
        QCOMPARE(gateway.discoveryRounds(), 2);
        // Anything else on the birth topic changes nothing.
        QVERIFY(broker.publishAs(ha, HaDiscovery::kBirthTopic, "offline"));
        QTest::qWait(300);
        QCOMPARE(gateway.discoveryRounds(), 2);
        haClient.disconnectFromBroker();

        // The broker restarts and forgets every retained message; the gateway comes back and says all
        // again. The retry is fired rather than waited for.
        QVERIFY2(broker.restart(), qPrintable(broker.lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(gateway.state() == MqttGateway::State::Waiting, kWait);
        QCOMPARE(gateway.retryTimer()->interval(), MqttGateway::kFirstRetryMs);
        QVERIFY(QMetaObject::invokeMethod(gateway.retryTimer(), "timeout"));
        QTRY_VERIFY_WITH_TIMEOUT(gateway.state() == MqttGateway::State::Online, kWait);
        // Online comes with the broker's acknowledgement, the configs just after it. A reader that
        // subscribes in between receives them as new messages, which carry no retain flag, and stops
        // there: so the round is waited for, and the broker asked until it holds them all.
        QTRY_COMPARE_WITH_TIMEOUT(gateway.discoveryRounds(), 3, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(configCount(broker.retained(ha, "homeassistant/#", entities, 5000)),
                                  entities, kWait);

        // Switched off for good: the configs are removed and the status says offline.
        QSignalSpy retired(&gateway, &MqttGateway::retired);
        gateway.retire();
        QTRY_COMPARE_WITH_TIMEOUT(retired.size(), 1, kWait);
        QCOMPARE(retired[0].at(0).toBool(), true);
        QCOMPARE(gateway.state(), MqttGateway::State::Off);
        QVERIFY(broker.retained(ha, "homeassistant/#", 1, 2000).isEmpty());
        const auto after = broker.retained(ha, gateway.statusTopic(), 1);
        QCOMPARE(after.size(), 1);
        QCOMPARE(after[0].payload, QByteArray("offline"));
        serial.close();
        monitor.close();
        QVERIFY(emulator.stop());
    }

    // A lost module turns the retained status to "offline" while the broker connection stands, and the
    // next record turns it back.
    void statusFollowsTheModule() {
        MosquittoBroker broker;
        broker.setVerboseLog(false);
        QVERIFY2(broker.start(false), qPrintable(broker.lastError()));
        MqttGateway gateway;
        MqttGateway::Config config;
        config.broker = accountSettings(broker, MosquittoBroker::gatewayAccount());
        config.id = QStringLiteral("pack-1");
        gateway.start(config);
        QTRY_VERIFY_WITH_TIMEOUT(gateway.state() == MqttGateway::State::Online, kWait);
        const auto app = MosquittoBroker::appAccount();
        auto status = [&] {
            const auto m = broker.retained(app, gateway.statusTopic(), 1);
            return m.isEmpty() ? QByteArray() : m[0].payload;
        };
        QCOMPARE(status(), QByteArray("offline"));  // connected, but no module data yet
        BmsFrame::Live record;
        record.cells = {3.3, 3.4};
        gateway.publishLive(record);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QByteArray("online"), kWait);
        gateway.setModuleUp(false);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QByteArray("offline"), kWait);
        // Nothing of the lost module goes out when the second ends.
        const quint64 published = gateway.recordsPublished();
        QVERIFY(QMetaObject::invokeMethod(gateway.publishTimer(), "timeout"));
        QCOMPARE(gateway.recordsPublished(), published);
        // A stop on purpose says offline itself and keeps the configs.
        gateway.publishLive(record);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QByteArray("online"), kWait);
        gateway.stop();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QByteArray("offline"), kWait);
        QCOMPARE(gateway.state(), MqttGateway::State::Off);

        // A gateway destroyed with its owner (the window closing) says offline too: its clean
        // disconnection keeps the broker from sending the will.
        auto owned = std::make_unique<MqttGateway>();
        config.id = QStringLiteral("pack-2");
        owned->start(config);
        QTRY_VERIFY_WITH_TIMEOUT(owned->state() == MqttGateway::State::Online, kWait);
        owned->publishLive(record);
        const QString ownedStatus = owned->statusTopic();
        QTRY_COMPARE_WITH_TIMEOUT(broker.retained(app, ownedStatus, 1).value(0).payload, QByteArray("online"),
                                  kWait);
        owned.reset();
        QTRY_COMPARE_WITH_TIMEOUT(broker.retained(app, ownedStatus, 1).value(0).payload,
                                  QByteArray("offline"), kWait);
    }

    // The fleet layout of docs/gateway.md: a gateway on a site broker whose bridge, configured with the
    // lines the document gives, carries telemetry, status and discovery to a central broker and Home
    // Assistant's birth message back.
    void bridgeOfTheDocumentation() {
        QFile doc(QStringLiteral(KBMS_DOCS_DIR "/gateway.md"));
        QVERIFY(doc.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(doc.readAll());
        const qsizetype intro = text.indexOf(QStringLiteral("bridge.conf`:"));
        QVERIFY(intro > 0);
        const qsizetype open = text.indexOf(QStringLiteral("```\n"), intro) + 4;
        const qsizetype close = text.indexOf(QStringLiteral("```"), open);
        QVERIFY(open > 4 && close > open);

        MosquittoBroker central;
        central.setVerboseLog(false);
        QVERIFY2(central.start(false), qPrintable(central.lastError()));
        // The document's bridge with this machine's central broker and account, without TLS.
        QByteArray bridge;
        for (const QString& line : text.mid(open, close - open).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("address ")))
                bridge += QStringLiteral("address 127.0.0.1:%1\n").arg(central.port()).toUtf8();
            else if (line.startsWith(QLatin1String("remote_username ")))
                bridge += "remote_username " + MosquittoBroker::gatewayAccount().name.toUtf8() + "\n";
            else if (line.startsWith(QLatin1String("remote_password ")))
                bridge += "remote_password " + MosquittoBroker::gatewayAccount().password.toUtf8() + "\n";
            else if (!line.startsWith(QLatin1String("bridge_cafile ")))
                bridge += line.toUtf8() + "\n";
        }
        QVERIFY(bridge.contains("topic kestrelon/bms/# out"));
        MosquittoBroker site;
        site.setVerboseLog(false);
        site.setExtraConfig(bridge);
        QVERIFY2(site.start(false), qPrintable(site.lastError()));

        MqttGateway gateway;
        MqttGateway::Config config;
        config.broker = accountSettings(site, MosquittoBroker::gatewayAccount());
        config.id = QStringLiteral("site-a-pack-1");
        config.discovery = true;
        gateway.start(config);
        QTRY_VERIFY_WITH_TIMEOUT(gateway.state() == MqttGateway::State::Online, kWait);
        BmsFrame::Live record;
        record.soc = 55;
        record.cells = {3.3, 3.31};
        gateway.publishLive(record);

        // On the central broker: the retained configs and status, and the data.
        const auto ha = MosquittoBroker::homeAssistantAccount();
        const int entities = int(HaDiscovery::entities().size());
        QList<MosquittoBroker::Message> configs;
        QTRY_VERIFY_WITH_TIMEOUT(
            (configs = central.retained(ha, "homeassistant/#", entities, 3000)).size() == entities, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(central.retained(ha, gateway.statusTopic(), 1, 3000).value(0).payload,
                                  QByteArray("online"), kWait);
        MqttClient monitor;
        QList<QByteArray> data;
        connect(&monitor, &MqttClient::message, this,
                [&](const QByteArray&, const QByteArray& p) { data.append(p); });
        MqttSettings ms = accountSettings(central, MosquittoBroker::appAccount());
        ms.topic = gateway.dataTopic();
        monitor.connectToBroker(ms);
        QTRY_VERIFY_WITH_TIMEOUT(monitor.isLoggedIn(), kWait);
        QTest::qWait(500);  // the subscription is in place
        record.soc = 56;
        gateway.publishLive(record);
        QVERIFY(QMetaObject::invokeMethod(gateway.publishTimer(), "timeout"));
        QTRY_VERIFY_WITH_TIMEOUT(!data.isEmpty(), kWait);
        QCOMPARE(mqttPayloadToLive(data.last()).soc, 56.0);

        // Home Assistant on the central broker announces itself: the site's gateway hears it.
        QVERIFY(central.publishAs(ha, HaDiscovery::kBirthTopic, "online"));
        QTRY_COMPARE_WITH_TIMEOUT(gateway.discoveryRounds(), 2, kWait);
        monitor.disconnectFromBroker();
        gateway.stop();
    }

    void retireWithoutBrokerSaysSo() {
        MqttGateway gateway;
        QSignalSpy retired(&gateway, &MqttGateway::retired);
        gateway.retire();
        QCOMPARE(retired.size(), 1);
        QCOMPARE(retired[0].at(0).toBool(), false);
    }
};

QTEST_GUILESS_MAIN(TestMqttGateway)
#include "tst_mqttgateway.moc"
