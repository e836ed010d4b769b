// SPDX-License-Identifier: MIT
// kestrelon-bms-cli gateway as a program: the emulator on a pseudo-terminal, a real mosquitto (plain and
// TLS), Home Assistant played by a client on its own account, and the monitor's MQTT source played by
// kestrelon-bms-cli monitor --mqtt. Also the usage errors and their exit code.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <memory>

#include "CliRunner.h"
#include "EmulatorProcess.h"
#include "HaDiscovery.h"
#include "HaDiscoverySchema.h"
#include "MosquittoBroker.h"
#include "MqttClient.h"
#include "MqttPayload.h"

namespace {

// In milliseconds. The waits end as soon as their condition holds, so this length is spent by
// failing tests alone.
constexpr int kWait = 120000;

// Takes host, port and TLS from the running broker, so the same test code serves the plain and the
// TLS broker.
MqttSettings accountSettings(const MosquittoBroker& broker, const MosquittoBroker::Account& account,
                             const QString& topic) {
    MqttSettings s;
    s.host = broker.host();
    s.port = broker.port();
    s.tls = broker.tls();
    s.userName = account.name;
    s.password = account.password;
    s.topic = topic;
    return s;
}

// Messages of one subscription, in order.
struct Observer {
    // The handlers connected in start() use the client as their context object and hold a pointer
    // to this observer, so the observer has to stay where it is while the client is alive.
    MqttClient client;
    QList<QPair<QByteArray, QByteArray>> messages;
    QStringList status;

    // Both signals are connected before the client is told to connect, so not even the first
    // status is missed. The call returns at once; wait for subscribed() before causing a message
    // that must not be lost.
    void start(const MosquittoBroker& broker, const MosquittoBroker::Account& account, const QString& topic) {
        QObject::connect(&client, &MqttClient::message, &client,
                         [this](const QByteArray& t, const QByteArray& p) {
                             messages.append({t, p});
                         });
        QObject::connect(&client, &MqttClient::status, &client,
                         [this](const QString& s) { status.append(s); });
        // Given before connecting, because the TLS handshake needs the test broker's certificates
        // to accept it.
        client.setExtraCaCertificates(broker.caCertificates());
        client.connectToBroker(accountSettings(broker, account, topic));
    }
    // Looks at the latest status alone, so it turns false again when another status follows, such
    // as the end of the connection. The emptiness check protects last().
    bool subscribed() const {
        return !status.isEmpty() && status.last().startsWith(QStringLiteral("已订阅"));
    }
    // Counts over everything received since start(), retained messages included. Nothing is ever
    // reset, so the tests wait for totals: a second "offline" is a count of 2.
    int count(const QByteArray& payload) const {
        int n = 0;
        for (const auto& m : messages) n += m.second == payload ? 1 : 0;
        return n;
    }
};

}  // namespace

// The gateway runs as a separate program between an emulator and a real broker, and the tests
// watch it from both ends: observers on its topics, and its standard error through CliRunner. Each
// account has its own part, with the gateway publishing, the app account reading data and status,
// and Home Assistant's account reading the discovery configs. Observers are subscribed before the
// gateway starts, since the expected counts depend on seeing its first message.
class TstCliGateway : public QObject {
    Q_OBJECT

    QStringList brokerArguments(const MosquittoBroker& broker) const {
        // The password is missing on purpose: the command line refuses one, so each caller puts it
        // in the KBMS_MQTT_PASSWORD environment variable.
        QStringList a{"--mqtt", QStringLiteral("%1:%2").arg(broker.host()).arg(broker.port()), "--user",
                      MosquittoBroker::gatewayAccount().name};
        if (broker.tls()) {
            a << "--ca-file" << broker.caFile();
        } else {
            a << "--no-tls";
        }
        return a;
    }

private slots:
    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        // Complete and valid on its own and appended to most rows, so that each of those rows has
        // one mistake and the message can be tied to it. The ports named in the rows need not
        // exist, because the arguments are judged first.
        const QStringList mqtt{"--mqtt", "127.0.0.1", "--no-tls"};
        QTest::newRow("no broker") << QStringList{"gateway", "--serial", "/dev/null"} << "needs --mqtt";
        QTest::newRow("no module") << QStringList{"gateway"} + mqtt << "exactly one of --serial";
        QTest::newRow("serial and BLE")
            << QStringList{"gateway", "--serial", "/dev/x", "--ble"} + mqtt << "exactly one of --serial";
        QTest::newRow("--port is ambiguous")
            << QStringList{"gateway", "--port", "1883", "--serial", "/dev/x"} + mqtt << "--port is ambiguous";
        QTest::newRow("a capture") << QStringList{"gateway", "--capture", "x.kbcap"} + mqtt
                                   << "not --capture";
        QTest::newRow("a topic") << QStringList{"gateway", "--serial", "/dev/x", "--topic", "t"} + mqtt
                                 << "not --capture or --topic";
        QTest::newRow("--tls and --no-tls")
            << QStringList{"gateway", "--serial", "/dev/x", "--tls"} + mqtt << "--tls and --no-tls";
        QTest::newRow("wildcard prefix")
            << QStringList{"gateway", "--serial", "/dev/x", "--prefix", "a/#"} + mqtt
            << "without the wildcards";
        // The id is a single space, not an empty argument, so an id made of blanks has to be
        // refused too.
        QTest::newRow("empty id") << QStringList{"gateway", "--serial", "/dev/x", "--id", " "} + mqtt
                                  << "--id needs an id";
        QTest::newRow("discovery both ways")
            << QStringList{"gateway", "--serial", "/dev/x", "--discovery", "--remove-discovery"} + mqtt
            << "only one of --discovery";
        QTest::newRow("removal without id")
            << QStringList{"gateway", "--remove-discovery"} + mqtt << "--remove-discovery needs";
        QTest::newRow("gateway option on monitor")
            << QStringList{"monitor", "--serial", "/dev/x", "--discovery"}
            << "--discovery goes with gateway only";
        QTest::newRow("password on the command line")
            << QStringList{"gateway", "--serial", "/dev/x", "--password", "pw"} + mqtt << "is not accepted";
        // The row brings its own --mqtt, an IPv6 address whose bracket is never closed, and
        // therefore leaves the shared list out.
        QTest::newRow("bad broker") << QStringList{"gateway", "--serial", "/dev/x", "--mqtt", "[::1"}
                                    << "--mqtt needs";
    }
    // All rows share exit code 2 and an empty standard output; what tells them apart is the
    // message.
    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const CliRunner::Result r = CliRunner::run(arguments);
        QVERIFY(!r.crashed);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(QString::fromUtf8(r.err).contains(says), r.err.constData());
        QVERIFY(r.out.isEmpty());
    }

    void helpNamesTheGateway() {
        const CliRunner::Result r = CliRunner::run({"--help"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains("gateway"));
        QVERIFY(r.out.contains("--remove-discovery"));
    }

    void publishesTheEmulator_data() {
        // The whole life of a gateway is run twice, because the reconnect and the broker's last
        // message depend on the connection that TLS wraps.
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("TLS") << true;
    }
    // Follows one gateway from its first record to the removal of its configs, and each stage
    // builds on the broker state the one before it left. The stages are live data, a second
    // reader, discovery, Home Assistant's announcement, a broker restart, a killed gateway and the
    // final clean-up.
    void publishesTheEmulator() {
        QFETCH(bool, tls);
        MosquittoBroker broker;
        broker.setVerboseLog(false);
        QVERIFY2(broker.start(tls), qPrintable(broker.lastError()));
        EmulatorProcess emu;
        // Values that are easy to recognise later: a negative current with a fraction shows that
        // sign and decimals survive, and 12 cells differ from the emulator's usual 16.
        QVERIFY2(emu.start({"--rate", "4", "--current", "-7.5", "--cells", "12"}),
                 qPrintable(emu.lastError()));
        // No --id is passed below, so the gateway derives one from the port. The test repeats that
        // derivation to know the topics in advance.
        const QString id = HaDiscovery::topicSafeId(emu.portPath().mid(5));  // "/dev/pts/N" → "pts-N"
        const QString data = QStringLiteral("kestrelon/bms/%1/data").arg(id);
        const QString statusTopic = QStringLiteral("kestrelon/bms/%1/status").arg(id);

        Observer statusWatch;
        statusWatch.start(broker, MosquittoBroker::appAccount(), statusTopic);
        // The subscription must stand before the gateway starts, or its first messages could pass
        // unseen.
        QTRY_VERIFY_WITH_TIMEOUT(statusWatch.subscribed(), kWait);
        Observer dataWatch;
        dataWatch.start(broker, MosquittoBroker::appAccount(), data);
        QTRY_VERIFY_WITH_TIMEOUT(dataWatch.subscribed(), kWait);

        CliRunner gateway;
        // Set before start(), because a process takes its environment when it starts. CliRunner
        // has removed any value inherited from the shell.
        gateway.setEnvironmentValue("KBMS_MQTT_PASSWORD", MosquittoBroker::gatewayAccount().password);
        QVERIFY(gateway.start(
            QStringList{"gateway", "--serial", emu.portPath(), "--discovery", "--name", "Pack under test"} +
            brokerArguments(broker)));
        // The awaited text includes the data topic, so this also confirms that the gateway derived
        // the same id as the test.
        QVERIFY2(gateway.waitForError(QStringLiteral("gateway: online, publishing ") + data), "never online");
        QTRY_VERIFY_WITH_TIMEOUT(statusWatch.count("online") >= 1, kWait);

        // The state topic carries the emulator's values, as the MQTT source reads them.
        QTRY_VERIFY_WITH_TIMEOUT(dataWatch.messages.size() >= 2, kWait);
        // as_const keeps the loop from detaching the list, which would copy it.
        for (const auto& m : std::as_const(dataWatch.messages)) {
            bool ok = false;
            const BmsFrame::Live r = mqttPayloadToLive(m.second, &ok);
            QVERIFY(ok);
            QCOMPARE(r.current, -7.5);
            QCOMPARE(r.cells.size(), 12);
            QCOMPARE(r.mode, 2);
            for (double v : r.cells) QVERIFY(v > 2.0 && v < 4.5);
        }

        // A second monitor through the MQTT source applies what the gateway published.
        CliRunner monitor;
        // This program logs in as the app, not as the gateway, so it reads with the rights of an
        // ordinary subscriber.
        monitor.setEnvironmentValue("KBMS_MQTT_PASSWORD", MosquittoBroker::appAccount().password);
        QStringList monitorArgs{
            "monitor",       "--count", "2",
            "--topic",       data,      "--user",
            "kestrelon-app", "--mqtt",  QStringLiteral("%1:%2").arg(broker.host()).arg(broker.port())};
        monitorArgs += tls ? QStringList{"--ca-file", broker.caFile()} : QStringList{"--no-tls"};
        QVERIFY(monitor.start(monitorArgs));
        const CliRunner::Result seen = monitor.finish();
        QCOMPARE(seen.exitCode, 0);
        const QList<QByteArray> lines = seen.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        for (const QByteArray& line : lines) {
            const QJsonObject o = CliRunner::object(line);
            QCOMPARE(o.value("source").toString(), QStringLiteral("mqtt"));
            QCOMPARE(o.value("current").toDouble(), -7.5);
            const QJsonArray cells = o.value("cells").toArray();
            QCOMPARE(cells.size(), 12);
            // The same cells as one of the records the gateway published.
            bool matched = false;
            // Which two records the monitor received is not known, so each line is compared with
            // all that the observer holds and one match is enough. The limit of 5e-4 V is half a
            // millivolt: 3.3004 matches 3.300, 3.301 does not.
            for (const auto& m : std::as_const(dataWatch.messages)) {
                const BmsFrame::Live r = mqttPayloadToLive(m.second);
                bool same = true;
                for (int i = 0; i < 12; ++i) same = same && qAbs(cells[i].toDouble() - r.cells[i]) < 5e-4;
                matched = matched || same;
            }
            QVERIFY2(matched, line.constData());
        }

        // Discovery: retained and valid.
        const auto ha = MosquittoBroker::homeAssistantAccount();
        // The expected number comes from the gateway's own entity table, so a new entity needs no
        // change here.
        const int entities = int(HaDiscovery::entities().size());
        const auto configs = broker.retained(ha, "homeassistant/#", entities);
        QCOMPARE(configs.size(), entities);
        for (const auto& m : configs) {
            QVERIFY(m.retained);
            // The validator answers with an empty text when the config is in order, otherwise with
            // the problem.
            const QString problem = HaDiscoverySchema::validate(m.topic, m.payload);
            QVERIFY2(problem.isEmpty(), qPrintable(m.topic + ": " + problem));
            const QJsonObject c = QJsonDocument::fromJson(m.payload).object();
            // Ties each config to the topic the data really appears on; a valid config that
            // pointed elsewhere would leave Home Assistant without values.
            QCOMPARE(c.value("state_topic").toString(), data);
            QCOMPARE(c.value("device").toObject().value("name").toString(),
                     QStringLiteral("Pack under test"));
        }

        // Home Assistant announces itself: every config again.
        Observer haWatch;
        // Each plus sign stands for one topic level, so just topics of this depth ending in
        // "config" are counted. The retained configs arrive first, once each, and the birth
        // message must bring the same number again, which makes twice that in total.
        haWatch.start(broker, ha, QStringLiteral("homeassistant/+/+/+/config"));
        QTRY_COMPARE_WITH_TIMEOUT(haWatch.messages.size(), entities, kWait);
        QVERIFY(broker.publishAs(ha, HaDiscovery::kBirthTopic, "online"));
        QTRY_COMPARE_WITH_TIMEOUT(haWatch.messages.size(), 2 * entities, kWait);
        haWatch.client.disconnectFromBroker();

        // The broker restarts and forgets everything: the gateway reconnects and says it all again.
        statusWatch.client.disconnectFromBroker();
        dataWatch.client.disconnectFromBroker();
        QVERIFY2(broker.restart(), qPrintable(broker.lastError()));
        QVERIFY(gateway.waitForError(QStringLiteral("gateway: broker connection ended")));
        // The first "gateway: online" line is still in the collected text, so waiting for that
        // text would succeed at once. The count taken here has to grow instead.
        const int onlineLines =
            QString::fromUtf8(gateway.errorSoFar()).count(QStringLiteral("gateway: online"));
        QTRY_VERIFY_WITH_TIMEOUT(
            QString::fromUtf8(gateway.errorSoFar()).count(QStringLiteral("gateway: online")) > onlineLines,
            kWait);
        // The restarted broker holds no retained messages, so every config found now was published
        // again by the gateway.
        QCOMPARE(broker.retained(ha, "homeassistant/#", entities).size(), entities);

        // Killed without a word: the broker says "offline" for it.
        Observer last;
        last.start(broker, MosquittoBroker::appAccount(), statusTopic);
        // A new subscriber gets the retained status right away, which gives a known starting point
        // before the kill.
        QTRY_VERIFY_WITH_TIMEOUT(last.count("online") == 1, kWait);  // the retained status
        // SIGKILL cannot be handled, so the gateway has no chance to say goodbye. The "offline"
        // that follows is the will message it left with the broker when it connected.
        gateway.signal(SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(last.count("offline") == 1, kWait);
        last.client.disconnectFromBroker();

        // Switched off for good: the configs go.
        CliRunner remover;
        remover.setEnvironmentValue("KBMS_MQTT_PASSWORD", MosquittoBroker::gatewayAccount().password);
        // No module is named: the id alone tells which configs to remove. The gateway was killed
        // above, so it cannot publish them again meanwhile.
        QVERIFY(remover.start(QStringList{"gateway", "--remove-discovery", "--id", id} +
                              brokerArguments(broker)));
        const CliRunner::Result removed = remover.finish();
        QVERIFY2(removed.exitCode == 0, removed.err.constData());
        // An empty list is expected, and a single leftover config is enough to fail.
        QVERIFY(broker.retained(ha, "homeassistant/#", 1, 2000).isEmpty());
        QVERIFY(emu.stop());
    }

    // A module that goes silent is given up after --timeout and reopened; the status follows, and
    // SIGTERM ends the run with 0 and "offline".
    void silentModuleAndStop() {
        MosquittoBroker broker;
        broker.setVerboseLog(false);
        QVERIFY2(broker.start(false), qPrintable(broker.lastError()));
        EmulatorProcess emu;
        QVERIFY2(emu.start({"--rate", "4"}), qPrintable(emu.lastError()));
        // The gateway gets the id "pack/7" below. The slash would open another topic level, so it
        // becomes a hyphen, and the topic is "pack-7".
        const QString statusTopic = QStringLiteral("kestrelon/bms/pack-7/status");
        Observer statusWatch;
        statusWatch.start(broker, MosquittoBroker::appAccount(), statusTopic);
        QTRY_VERIFY_WITH_TIMEOUT(statusWatch.subscribed(), kWait);

        CliRunner gateway;
        gateway.setEnvironmentValue("KBMS_MQTT_PASSWORD", MosquittoBroker::gatewayAccount().password);
        QVERIFY(gateway.start(
            QStringList{"gateway", "--serial", emu.portPath(), "--id", "pack/7", "--timeout", "2"} +
            brokerArguments(broker)));
        // Logged in before the first record: "offline" until the module delivers, then "online".
        QTRY_VERIFY_WITH_TIMEOUT(statusWatch.count("online") == 1, kWait);
        // Exactly one "offline" came before the first "online": the one published at login, while
        // no record had arrived yet.
        QCOMPARE(statusWatch.count("offline"), 1);
        QVERIFY(emu.command("mute on"));
        // The silence limit of 2 s comes from --timeout, the 1.5 s is the pause before the first
        // new attempt.
        QVERIFY(gateway.waitForError(QStringLiteral("module: no data for 2 s; trying again in 1.5 s")));
        QTRY_VERIFY_WITH_TIMEOUT(statusWatch.count("offline") == 2, kWait);
        // The gateway is not restarted, so the second "online" can only come from its own
        // reopening of the port.
        QVERIFY(emu.command("mute off"));
        QTRY_VERIFY_WITH_TIMEOUT(statusWatch.count("online") == 2, kWait);
        gateway.signal(SIGTERM);
        const CliRunner::Result r = gateway.finish();
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!r.crashed);
        QVERIFY(r.err.contains("gateway: stopped"));
        // The third "offline" belongs to the stop. At least three are asked for, so one more
        // attempt that failed in between does not matter.
        QTRY_VERIFY_WITH_TIMEOUT(statusWatch.count("offline") >= 3, kWait);
        // Checks what a later subscriber would see. value(0) gives a default entry when the list
        // is empty, so a missing retained message fails the comparison instead of reading past the
        // end.
        QCOMPARE(broker.retained(MosquittoBroker::appAccount(), statusTopic, 1).value(0).payload,
                 QByteArray("offline"));
        statusWatch.client.disconnectFromBroker();
        QVERIFY(emu.stop());
    }

    // Bluetooth LE on a machine without an adapter: the module is never reached, the gateway keeps
    // trying, the status stays "offline" under the BLE id, and SIGTERM still ends it with 0.
    void bleWithoutAdapterKeepsTrying() {
        MosquittoBroker broker;
        broker.setVerboseLog(false);
        QVERIFY2(broker.start(false), qPrintable(broker.lastError()));
        Observer statusWatch;
        // The id comes from the name "Pack 7" given to --ble: a "ble-" prefix in front, and a
        // hyphen for the space.
        statusWatch.start(broker, MosquittoBroker::appAccount(),
                          QStringLiteral("kestrelon/bms/ble-Pack-7/status"));
        QTRY_VERIFY_WITH_TIMEOUT(statusWatch.subscribed(), kWait);
        CliRunner gateway;
        gateway.setEnvironmentValue("KBMS_MQTT_PASSWORD", MosquittoBroker::gatewayAccount().password);
        QVERIFY(gateway.start(QStringList{"gateway", "--ble", "Pack 7", "--timeout", "2"} +
                              brokerArguments(broker)));
        QVERIFY(gateway.waitForError(QStringLiteral("trying again in 1.5 s")));
        // The pause doubles from 1.5 s to 3 s, so this line proves a second failed attempt and not
        // a repeated message about the first.
        QVERIFY(gateway.waitForError(QStringLiteral("trying again in 3 s")));
        QTRY_VERIFY_WITH_TIMEOUT(statusWatch.count("offline") >= 1, kWait);
        // Checked after both attempts, so the gateway had its chance to report "online" wrongly.
        QCOMPARE(statusWatch.count("online"), 0);
        // Sent while the gateway is between attempts or in one; neither may keep it from ending
        // with 0.
        gateway.signal(SIGTERM);
        const CliRunner::Result r = gateway.finish();
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!r.crashed);
        statusWatch.client.disconnectFromBroker();
    }

    // Removal counts as done when the broker has confirmed it. With no broker to be reached at
    // that port, the run gives up within its --timeout and reports a connection failure, 3, not a
    // usage error.
    void removalWithoutBrokerFails() {
        const CliRunner::Result r = CliRunner::run({"gateway", "--remove-discovery", "--id", "x", "--mqtt",
                                                    "127.0.0.1:1", "--no-tls", "--timeout", "3"});
        QCOMPARE(r.exitCode, 3);
        QVERIFY(r.err.contains("not confirmed"));
    }
};

QTEST_GUILESS_MAIN(TstCliGateway)
#include "tst_cligateway.moc"
