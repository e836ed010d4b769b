// SPDX-License-Identifier: MIT
// The MQTT source through the model, against a real mosquitto on loopback, plain and with TLS.
#include <QDirIterator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include "LinkState.h"
#include "LinksMade.h"
#include "ModelTestSupport.h"
#include "MosquittoBroker.h"
#include "MqttClient.h"

namespace {

constexpr int kWait = 30000;
const QString kTopic = QStringLiteral("kestrelon/bms/SN20260601001/data");
const QByteArray kPayload =
    R"({"soc":87.5,"soh":98,"current":-12.3,"voltage":52.1,"temp":28,"tempMax":31,"cells":[3.25,3.26,3.27,3.28]})";

}  // namespace

class TstModelMqtt : public QObject {
    Q_OBJECT

    std::unique_ptr<MosquittoBroker> broker;
    std::unique_ptr<BmsModel> model;

    QStringList titles() const { return ModelTest::eventTitles(*model); }

    void useBroker(bool tls, const QString& password) {
        broker = std::make_unique<MosquittoBroker>();
        QVERIFY2(broker->start(tls), qPrintable(broker->lastError()));
        model->link()->setMqttBroker(broker->host(), broker->port(), kTopic,
                                     MosquittoBroker::appAccount().name, tls);
        model->link()->setMqttTrustedCertificates(broker->caCertificates());
        model->link()->setMqttPassword(password);
    }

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

    void loginSubscribeAndData_data() {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("tls") << true;
    }
    void loginSubscribeAndData() {
        QFETCH(bool, tls);
        useBroker(tls, MosquittoBroker::appAccount().password);
        model->link()->setSrcMode(QStringLiteral("mqtt"));
        QVERIFY(model->pack()->noData());
        const QString subscribed = MqttClient::subscribedText(kTopic);
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), subscribed, kWait);
        const QStringList log = titles();
        const qsizetype connected = log.indexOf(MqttClient::connectedText(tls));
        QVERIFY2(connected > log.indexOf(subscribed), qPrintable(log.join(" | ")));  // newest first
        QCOMPARE(MqttClient::connectedText(false).startsWith(QStringLiteral("MQTT 已连接（等待数据…）")),
                 true);
        QCOMPARE(MqttClient::connectedText(true), QStringLiteral("MQTT 已连接（等待数据…）"));

        QVERIFY(broker->publish(kTopic, kPayload));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), kWait);
        QCOMPARE(model->pack()->soc(), 87.5);
        QCOMPARE(model->pack()->voltage(), 52.1);
        QCOMPARE(model->pack()->current(), -12.3);
        QCOMPARE(model->pack()->cellCount(), 4);
        QVERIFY(!model->pack()->noData());

        QVERIFY(model->link()->keepsHistory());
        QVERIFY(!model->link()->linkDown());

        // A broker that goes away is a dropped link: marked at once, and nothing more is kept from it.
        broker->stop();
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), MqttClient::disconnectedText(), kWait);
        QVERIFY(model->link()->linkDown());
        QCOMPARE(model->link()->downReason(), MqttClient::disconnectedText());
        QVERIFY(!model->link()->keepsHistory());
    }

    // An attempt that never reaches a broker is a failed link, said as such.
    void unreachableBrokerLooksFailed() {
        quint16 closedPort = 0;
        {
            QTcpServer probe;  // a port that was free a moment ago: nobody listens there now
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        model->link()->setMqttBroker(QStringLiteral("127.0.0.1"), closedPort, kTopic, QStringLiteral("u"),
                                     false);
        model->link()->setSrcMode(QStringLiteral("mqtt"));
        QTRY_VERIFY_WITH_TIMEOUT(model->link()->linkDown(), kWait);
        QCOMPARE(model->link()->downReason(), QStringLiteral("MQTT 连接失败：服务器拒绝连接"));
        QCOMPARE(model->link()->linkState(), QStringLiteral("failed"));
    }

    // A payload that is no JSON object carries no values: applying it would show an all-zero pack. It is
    // dropped, and the link does not count as up because of it.
    void payloadThatIsNoObjectIsDropped_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("not JSON") << QByteArray("soc=87.5");
        QTest::newRow("truncated object") << kPayload.left(kPayload.size() / 2);
        QTest::newRow("array") << QByteArray("[87.5,98]");
        QTest::newRow("number") << QByteArray("42");
        QTest::newRow("string") << QByteArray(R"("soc")");
        QTest::newRow("null") << QByteArray("null");
    }
    void payloadThatIsNoObjectIsDropped() {
        QFETCH(QByteArray, payload);
        useBroker(false, MosquittoBroker::appAccount().password);
        model->link()->setSrcMode(QStringLiteral("mqtt"));
        const QString subscribed = MqttClient::subscribedText(kTopic);
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), subscribed, kWait);
        const quint64 applied = model->session()->liveRecordsApplied();

        // The good payload after the bad one proves the bad one has been handled by the time it shows.
        QVERIFY(broker->publish(kTopic, payload));
        QVERIFY(broker->publish(kTopic, kPayload));
        QTRY_COMPARE_WITH_TIMEOUT(model->session()->liveRecordsApplied(), applied + 1, kWait);
        QCOMPARE(model->link()->commStatus(), QStringLiteral("已连接"));
        QCOMPARE(model->pack()->soc(), 87.5);
        QCOMPARE(model->pack()->cellCount(), 4);
        const QStringList log = titles();
        QCOMPARE(log.count(QStringLiteral("已连接")), 1);
        QVERIFY2(log.indexOf(QStringLiteral("已连接")) < log.indexOf(subscribed),
                 qPrintable(log.join(" | ")));

        // Once up, a bad payload leaves the values of the last good one in place.
        QVERIFY(broker->publish(kTopic, payload));
        QVERIFY(broker->publish(kTopic, R"({"soc":55.5,"cells":[3.3,3.3,3.3,3.3]})"));
        QTRY_COMPARE_WITH_TIMEOUT(model->pack()->soc(), 55.5, kWait);
        QCOMPARE(model->session()->liveRecordsApplied(), applied + 2);
    }

    void wrongPasswordIsRefused() {
        useBroker(false, QStringLiteral("not-the-password"));
        model->link()->setSrcMode(QStringLiteral("mqtt"));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("MQTT 拒绝 code=5"), kWait);
        QVERIFY(!titles().contains(MqttClient::subscribedText(kTopic)));
    }

    void noHostConnectsNowhere() {
        QVERIFY(model->link()->mqttHost().isEmpty());
        QCOMPARE(model->link()->mqttPort(), 8883);
        QCOMPARE(model->link()->mqttTopic(), kTopic);
        QCOMPARE(model->link()->mqttUser(), QStringLiteral("kestrelon-app"));
        QVERIFY(model->link()->mqttTls());
        const LinksMade links(*model);
        model->link()->setSrcMode(QStringLiteral("mqtt"));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), MqttClient::noHostText(), kWait);
        // The source has its link, which ended its attempt before reaching anything: never logged in.
        QCOMPARE(links.mqttCount(), 1);
        QVERIFY(links.lastMqtt());
        QCOMPARE(model->link()->linkState(), LinkState::kFailed);
        QVERIFY(!titles().contains(MqttClient::connectingText()));
        QVERIFY(!titles().contains(MqttClient::connectedText(true)));
        QVERIFY(!titles().contains(MqttClient::connectedText(false)));
    }

    // Settings changed while the source is active take effect at once: a broker entered after the switch
    // connects, and a new password logs in again with it.
    void changedSettingsReconnectWhileActive() {
        model->link()->setSrcMode(QStringLiteral("mqtt"));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), MqttClient::noHostText(), kWait);
        useBroker(false, MosquittoBroker::appAccount().password);
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), MqttClient::subscribedText(kTopic), kWait);
        QVERIFY(broker->publish(kTopic, kPayload));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("已连接"), kWait);

        model->link()->setMqttPassword(QStringLiteral("not-the-password"));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), QStringLiteral("MQTT 拒绝 code=5"), kWait);
        // The old connection's values do not pass for the new one's.
        QVERIFY(model->pack()->noData());
        QCOMPARE(model->pack()->cellCount(), 0);
    }

    void leavingTheSourceDropsTheClientQuietly() {
        const LinksMade links(*model);
        useBroker(false, MosquittoBroker::appAccount().password);
        model->link()->setSrcMode(QStringLiteral("mqtt"));
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(), MqttClient::subscribedText(kTopic), kWait);
        const QPointer<Link> link = links.lastMqtt();
        QVERIFY(link);
        QVERIFY(!broker->log().contains("Received DISCONNECT from ks-qt-"));
        model->link()->setSrcMode(QStringLiteral("sim"));
        QCOMPARE(model->link()->commStatus(), QStringLiteral("模拟数据"));
        QVERIFY(!titles().contains(MqttClient::disconnectedText()));
        // The broker was told goodbye, and the link with its client is deleted later, not leaked.
        QTRY_VERIFY_WITH_TIMEOUT(broker->log().contains("Received DISCONNECT from ks-qt-"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(link.isNull(), kWait);
    }

    void brokerSettingsPersistButNotThePassword() {
        const QString secret =
            QStringLiteral("pw-%1-only-in-the-keyring").arg(QCoreApplication::applicationPid());
        model->link()->setMqttBroker(QStringLiteral("broker.lan"), 1883, QStringLiteral("site/a/data"),
                                     QStringLiteral("tech"), false);
        model->link()->setMqttPassword(secret);
        QVERIFY(model->link()->mqttPasswordSet());
        model.reset();

        model = std::make_unique<BmsModel>();
        QCOMPARE(model->link()->mqttHost(), QStringLiteral("broker.lan"));
        QCOMPARE(model->link()->mqttPort(), 1883);
        QCOMPARE(model->link()->mqttTopic(), QStringLiteral("site/a/data"));
        QCOMPARE(model->link()->mqttUser(), QStringLiteral("tech"));
        QVERIFY(!model->link()->mqttTls());

        // Nowhere under the home directory (settings file included) and in no text the model shows.
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
        }
        QVERIFY(!titles().join(QLatin1Char('\n')).contains(secret));
        QVERIFY(!model->link()->commStatus().contains(secret));
    }
};

QTEST_GUILESS_MAIN(TstModelMqtt)
#include "tst_modelmqtt.moc"
