// SPDX-License-Identifier: MIT
// The MQTT client against a real mosquitto started by the test, once on plain TCP and once with TLS
// (CA and server certificate made for this run), with a password file and an ACL.
#include <QSignalSpy>
#include <QTest>

#include "MosquittoBroker.h"
#include "MqttClient.h"
#include "MqttPayload.h"

namespace {

constexpr int kWait = 30000;  // generous: sanitizer builds on a busy machine are slow

const QString kTopic = QStringLiteral("kestrelon/bms/SN20260601001/data");

QStringList texts(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& args : spy) out.append(args.at(0).toString());
    return out;
}

MqttSettings settingsFor(const MosquittoBroker& broker, const QString& password) {
    MqttSettings settings;
    settings.host = broker.host();
    settings.port = broker.port();
    settings.tls = broker.tls();
    settings.topic = kTopic;
    settings.userName = MosquittoBroker::appAccount().name;
    settings.password = password;
    return settings;
}

}  // namespace

class TestMqttBroker : public QObject {
    Q_OBJECT

private:
    // Starts `broker` as the row's `tls` column says; fails the test with the reason when it cannot.
    bool startBroker(MosquittoBroker& broker, bool tls) {
        if (MosquittoBroker::findProgram(QStringLiteral("mosquitto")).isEmpty()) {
            qWarning("mosquitto is not installed: run scripts/install-deps.sh");
            return false;
        }
        if (!broker.start(tls)) {
            qWarning("%s", qPrintable(broker.lastError()));
            return false;
        }
        return true;
    }

    // A client trusting the broker's CA (when it has one), logged in and subscribed.
    void logIn(MosquittoBroker& broker, MqttClient& client, QSignalSpy& status) {
        client.setExtraCaCertificates(broker.caCertificates());
        client.connectToBroker(settingsFor(broker, MosquittoBroker::appAccount().password));
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 3, kWait);
        QCOMPARE(texts(status),
                 (QStringList{MqttClient::connectingText(), MqttClient::connectedText(broker.tls()),
                              MqttClient::subscribedText(kTopic)}));
    }

    static void addTransportRows() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("tls") << true;
    }

private slots:
    void initTestCase() {
        QVERIFY2(!MosquittoBroker::findProgram(QStringLiteral("mosquitto")).isEmpty(),
                 "mosquitto is not installed: run scripts/install-deps.sh");
        QVERIFY2(!MosquittoBroker::findProgram(QStringLiteral("mosquitto_pub")).isEmpty(),
                 "mosquitto_pub is not installed (package mosquitto-clients)");
        QVERIFY2(!MosquittoBroker::findProgram(QStringLiteral("openssl")).isEmpty(),
                 "openssl is not installed");
    }

    void loginAccepted_data() { addTransportRows(); }
    void loginAccepted() {
        QFETCH(bool, tls);
        MosquittoBroker broker;
        QVERIFY(startBroker(broker, tls));
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        logIn(broker, client, status);
        QVERIFY(client.isLoggedIn());
        // Only a link without TLS is marked as unencrypted.
        QCOMPARE(status.at(1).at(0).toString().contains(QStringLiteral("未加密")), !tls);
        // The broker saw our identifier form and the 30-second keep-alive.
        QTRY_VERIFY_WITH_TIMEOUT(broker.log().contains("k30, u'kestrelon-app'"), kWait);
        QVERIFY(broker.log().contains(" as ks-qt-"));
    }

    void wrongPasswordRefused_data() { addTransportRows(); }
    void wrongPasswordRefused() {
        QFETCH(bool, tls);
        MosquittoBroker broker;
        QVERIFY(startBroker(broker, tls));
        MqttClient client;
        client.setExtraCaCertificates(broker.caCertificates());
        QSignalSpy status(&client, &MqttClient::status);
        client.connectToBroker(settingsFor(broker, QStringLiteral("wrong-password")));
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, kWait);
        // mosquitto answers a bad password on MQTT 3.1.1 with return code 5, "not authorised".
        QCOMPARE(texts(status), (QStringList{MqttClient::connectingText(), MqttClient::refusedText(5)}));
        QTRY_VERIFY_WITH_TIMEOUT(broker.log().contains("not authorised"), kWait);
        QVERIFY(!broker.log().contains("Received SUBSCRIBE"));
        QVERIFY(!client.isLoggedIn());
        QVERIFY(!client.keepAliveTimer()->isActive());
    }

    void publishedJsonArrives_data() { addTransportRows(); }
    void publishedJsonArrives() {
        QFETCH(bool, tls);
        MosquittoBroker broker;
        QVERIFY(startBroker(broker, tls));
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        QSignalSpy messages(&client, &MqttClient::message);
        logIn(broker, client, status);

        const QByteArray json =
            R"({"soc":87.5,"soh":98,"current":-12.3,"voltage":52.1,"temp":28,"tempMax":31,)"
            R"("mode":"dis","cycles":120,"capMah":4500,"cells":[3.26,3.27]})";
        QVERIFY2(broker.publish(kTopic, json), qPrintable(broker.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, kWait);
        QCOMPARE(messages[0].at(0).toByteArray(), kTopic.toUtf8());
        QCOMPARE(messages[0].at(1).toByteArray(), json);

        bool ok = false;
        const BmsFrame::Live live = mqttPayloadToLive(messages[0].at(1).toByteArray(), &ok);
        QVERIFY(ok);
        QCOMPARE(live.mode, 2);
        QCOMPARE(live.capAh, 4.5);
        QVERIFY(live.cyclesReported);
        QCOMPARE(live.cells, (QList<double>{3.26, 3.27}));

        // Published at QoS 1, delivered at the QoS 0 we asked for: same payload.
        QVERIFY2(broker.publish(kTopic, R"({"soc":12})", 1), qPrintable(broker.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, kWait);
        QCOMPARE(mqttPayloadToLive(messages[1].at(1).toByteArray()).soc, 12.0);
        QVERIFY(client.isLoggedIn());
    }

    void keepAlive_data() { addTransportRows(); }
    void keepAlive() {
        QFETCH(bool, tls);
        MosquittoBroker broker;
        QVERIFY(startBroker(broker, tls));
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        QSignalSpy messages(&client, &MqttClient::message);
        logIn(broker, client, status);

        // Pings every 24 s, inside the 30 s announced; checked by the timer, not by waiting.
        QVERIFY(client.keepAliveTimer()->isActive());
        QCOMPARE(client.keepAliveTimer()->interval(), 24000);
        QVERIFY(QMetaObject::invokeMethod(client.keepAliveTimer(), "timeout"));
        QVERIFY(client.pingResponseTimer()->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(client.pingResponses(), 1, kWait);
        QVERIFY(!client.pingResponseTimer()->isActive());  // answered: the half-open check stands down
        QVERIFY(QMetaObject::invokeMethod(client.keepAliveTimer(), "timeout"));
        QTRY_COMPARE_WITH_TIMEOUT(client.pingResponses(), 2, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(broker.log().contains("Received PINGREQ from ks-qt-"), kWait);

        // The session is still the same one: data keeps arriving, and nothing else was said.
        QVERIFY2(broker.publish(kTopic, R"({"soc":1})"), qPrintable(broker.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, kWait);
        QCOMPARE(status.size(), 3);
    }

    void brokerStopped_data() { addTransportRows(); }
    void brokerStopped() {
        QFETCH(bool, tls);
        MosquittoBroker broker;
        QVERIFY(startBroker(broker, tls));
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        logIn(broker, client, status);
        broker.stop();
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 4, kWait);
        QCOMPARE(status.last().at(0).toString(), MqttClient::disconnectedText());
        QVERIFY(!client.isLoggedIn());
        QVERIFY(!client.keepAliveTimer()->isActive());
    }

    void disconnectFromBroker_data() { addTransportRows(); }
    void disconnectFromBroker() {
        QFETCH(bool, tls);
        MosquittoBroker broker;
        QVERIFY(startBroker(broker, tls));
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        logIn(broker, client, status);
        client.disconnectFromBroker();
        QCOMPARE(status.last().at(0).toString(), MqttClient::disconnectedText());
        // A clean goodbye: the broker logs the client as disconnected, not as a lost connection.
        QTRY_VERIFY_WITH_TIMEOUT(broker.log().contains("Received DISCONNECT from ks-qt-"), kWait);
    }

    void untrustedCertificate() {
        MosquittoBroker broker;
        QVERIFY(startBroker(broker, true));
        MqttClient client;  // without the test CA: the broker's certificate chains to nothing it trusts
        QSignalSpy status(&client, &MqttClient::status);
        client.connectToBroker(settingsFor(broker, MosquittoBroker::appAccount().password));
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, kWait);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("MQTT 证书验证失败：证书不受信任，已断开"));
        QVERIFY(!client.connectTimer()->isActive());
        // The client hung up during the handshake; nothing more is said and no login ever happened.
        QTRY_VERIFY_WITH_TIMEOUT(broker.log().contains("Client <unknown> disconnected"), kWait);
        QCOMPARE(status.size(), 2);
        QVERIFY(!client.isLoggedIn());
        QVERIFY(!broker.log().contains("New client connected"));
    }

    void tlsClientAgainstPlainBroker() {
        MosquittoBroker broker;
        QVERIFY(startBroker(broker, false));
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        MqttSettings settings = settingsFor(broker, MosquittoBroker::appAccount().password);
        settings.tls = true;  // the broker speaks plain MQTT: the handshake cannot succeed
        client.connectToBroker(settings);
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, kWait);
        const QString last = status.last().at(0).toString();
        QVERIFY2(last.startsWith(QStringLiteral("MQTT 加密握手失败")) ||
                     last.startsWith(QStringLiteral("MQTT 连接失败")),
                 qPrintable(last));
        QVERIFY(!client.isLoggedIn());
    }
};

QTEST_GUILESS_MAIN(TestMqttBroker)
#include "tst_mqttbroker.moc"
