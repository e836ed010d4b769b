// SPDX-License-Identifier: MIT
// The MQTT client against a scripted broker on a loopback socket inside the test: every byte the
// client writes is checked, and the broker side sends exactly what a case needs (refusals, QoS 1,
// malformed lengths, oversized packets), which a real broker would never do on request.
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "MqttClient.h"

namespace {

// An upper bound, not a delay: the QTRY macros spin the event loop and return as soon as their
// condition holds, so a passing run doesn't wait this long.
constexpr int kWait = 30000;  // generous: sanitizer builds on a busy machine are slow

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Builds a PUBLISH as a broker would send it. The caller keeps header and packetId consistent: a
// QoS 1 header such as 0x32 needs the two identifier bytes, a QoS 0 header needs none, and nothing
// here checks it. Topic "t/2" with payload "second" gives a rest of 2 + 3 + 6 = 11 bytes, so the
// packet starts 30 0B 00 03.
QByteArray publishPacket(quint8 header, const QByteArray& topic, const QByteArray& payload,
                         const QByteArray& packetId = {}) {
    QByteArray rest;
    // The topic length goes first as two bytes, high byte first: the 32 characters of kTopic
    // become 00 20.
    rest.append(char(topic.size() >> 8)).append(char(topic.size() & 0xFF)).append(topic);
    rest.append(packetId).append(payload);
    // The remaining length counts everything behind itself, so it can only be encoded once the
    // rest is complete.
    return QByteArray(1, char(header)) + Mqtt::encodeRemainingLength(quint32(rest.size())) + rest;
}

// The broker side of one connection: records every byte and packet the client sends.
class ScriptedBroker : public QObject {
public:
    // Everything runs on the test's own thread, so these handlers fire only while the test spins
    // the event loop, as the QTRY macros do. A plain QCOMPARE right after a client call therefore
    // sees none of that call's bytes here.
    ScriptedBroker() {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* next = m_server.nextPendingConnection();
            // One broker serves one connection in its lifetime. m_peer stays set after the peer
            // disconnects, so a later connection is aborted too; a test that needs a second
            // session creates a second broker.
            if (m_peer) {
                next->abort();
                return;
            }
            m_peer = next;
            ++connections;
            QObject::connect(m_peer, &QTcpSocket::readyRead, this, [this] {
                const QByteArray bytes = m_peer->readAll();
                // The raw bytes are kept beside the parsed packets, so a case can compare exact
                // output, and can still see data that is not MQTT at all, such as a TLS hello.
                received += bytes;
                (void)m_reader.append(bytes);
                // One read may hold several packets or only part of one. The loop takes out each
                // complete packet, and the reader keeps an unfinished tail for the next read.
                Mqtt::Packet packet;
                while (m_reader.next(&packet) == Mqtt::PacketReader::Result::Packet) packets.append(packet);
            });
            // Latches: once the connection has ended the flag stays true. Cases wait on it to know
            // that the client's side of the socket is really gone.
            QObject::connect(m_peer, &QTcpSocket::disconnected, this, [this] { peerClosed = true; });
        });
    }

    // Port 0 lets the system pick a free port, so tests running side by side don't collide. port()
    // is meaningful only after this has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    bool hasPeer() const { return !m_peer.isNull(); }
    // Needs a connected peer, since m_peer is used unchecked. Callers first wait for the client's
    // CONNECT to show up in packets, which proves the connection was accepted.
    void send(const QByteArray& bytes) {
        m_peer->write(bytes);
        // Hands the bytes to the system now instead of at the next pass of the event loop, which
        // keeps separate send() calls separate writes.
        m_peer->flush();
    }
    // Closes in an orderly way: bytes still waiting to be written go out before the connection
    // ends.
    void close() { m_peer->disconnectFromHost(); }

    QByteArray received;
    QList<Mqtt::Packet> packets;
    bool peerClosed = false;
    int connections = 0;

private:
    QTcpServer m_server;
    // Owned by m_server, as sockets from nextPendingConnection() are its children; the QPointer
    // turns null if the socket is destroyed.
    QPointer<QTcpSocket> m_peer;
    Mqtt::PacketReader m_reader;
};

const QString kTopic = QStringLiteral("kestrelon/bms/SN20260601001/data");

// Leaves the topic at the default of MqttSettings. The cases rely on that default being equal to
// kTopic, because they expect a SUBSCRIBE for kTopic after logging in with these settings.
MqttSettings plainSettings(quint16 port) {
    MqttSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.tls = false;
    settings.password = QStringLiteral("pw-123456");
    return settings;
}

// Takes the first argument of each recorded emission, in order, so a whole status history can be
// compared as one list.
QStringList texts(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& args : spy) out.append(args.at(0).toString());
    return out;
}

// Emits timeout by name through the meta-object, because the signal is private to QTimer. Directly
// connected handlers run before this returns, and they run even when the timer is stopped, which
// is how cases imitate a late tick. The timer's own state is not changed by it.
void fireTimer(QTimer* timer) { QVERIFY(QMetaObject::invokeMethod(timer, "timeout")); }

}  // namespace

// Each case builds its own broker and client, so no connection state passes between cases. The
// usual path is logIn(), then a scripted send() or a fired timer, then checks on what the client
// reported through its signals and what bytes the broker recorded.
class TestMqttClient : public QObject {
    Q_OBJECT

private:
    // Brings `client` to the logged-in state against `broker` and checks every step on the way.
    void logIn(MqttClient& client, ScriptedBroker& broker, QSignalSpy& status) {
        // Expects a listening broker that has seen no packets yet, as the counts below are
        // absolute. It leaves exactly CONNECT and SUBSCRIBE in broker.packets and the SUBSCRIBE
        // unanswered, so callers find two status texts and the next one is the third.
        client.connectToBroker(plainSettings(broker.port()));
        QTRY_COMPARE_WITH_TIMEOUT(broker.packets.size(), 1, kWait);
        QCOMPARE(broker.packets[0].type(), Mqtt::kConnect);
        // CONNACK with two body bytes: session flag 0 and return code 0, login accepted.
        broker.send(hex("20020000"));
        // The client subscribes only in response to the CONNACK, so once this packet is here the
        // login has been processed and the checks below need no wait of their own.
        QTRY_COMPARE_WITH_TIMEOUT(broker.packets.size(), 2, kWait);
        QCOMPARE(broker.packets[1].type(), Mqtt::kSubscribe);
        QVERIFY(client.isLoggedIn());
        QVERIFY(texts(status).contains(MqttClient::connectedText(false)));
    }

private slots:
    // Pins the wording literally. The other cases compare against these functions, so without this
    // one a changed text would go unnoticed.
    void statusTexts() {
        QCOMPARE(MqttClient::connectingText(), QStringLiteral("连接 MQTT…"));
        QCOMPARE(MqttClient::connectedText(true), QStringLiteral("MQTT 已连接（等待数据…）"));
        QCOMPARE(MqttClient::connectedText(false), QStringLiteral("MQTT 已连接（等待数据…） · 未加密"));
        QCOMPARE(MqttClient::subscribedText(QStringLiteral("a/b")), QStringLiteral("已订阅 a/b"));
        QCOMPARE(MqttClient::refusedText(5), QStringLiteral("MQTT 拒绝 code=5"));
        QCOMPARE(MqttClient::disconnectedText(), QStringLiteral("MQTT 断开"));
    }

    void connectSendsCredentials() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        MqttSettings settings = plainSettings(broker.port());
        settings.userName = QStringLiteral("kestrelon-app");
        client.connectToBroker(settings);
        // Checked without spinning the event loop: the connecting text is emitted before
        // connectToBroker() returns.
        QCOMPARE(texts(status), QStringList{MqttClient::connectingText()});
        QTRY_COMPARE_WITH_TIMEOUT(broker.packets.size(), 1, kWait);

        // The client identifier is the one free part; the rest is fixed byte for byte.
        const QByteArray body = broker.packets[0].body;
        // In the CONNECT body, bytes 0 to 5 hold the protocol name with its length, 6 the protocol
        // level, 7 the flags and 8 to 9 the keep-alive. The identifier's length is therefore at 10
        // and 11, high byte first, and its text starts at 12.
        const int idLength = (quint8(body[10]) << 8) | quint8(body[11]);
        const QString id = QString::fromLatin1(body.mid(12, idLength));
        QVERIFY2(QRegularExpression(QStringLiteral("^ks-qt-[0-9]{1,5}$")).match(id).hasMatch(),
                 qPrintable(id));
        // The identifier read from the packet is fed back into the builder, so the comparison
        // covers every other byte, including the absence of anything sent after CONNECT.
        QCOMPARE(broker.received,
                 Mqtt::buildConnect(id, QStringLiteral("kestrelon-app"), QStringLiteral("pw-123456")));
        QCOMPARE(quint8(body[7]), quint8(0xC2));               // user name, password, clean session
        QCOMPARE(body.mid(8, 2), hex("001E"));                 // keep-alive 30 s
        QCOMPARE(client.keepAliveTimer()->interval(), 24000);  // four fifths of it
        QVERIFY(!client.keepAliveTimer()->isActive());         // not before CONNACK
        QCOMPARE(client.connectTimer()->interval(), MqttClient::kConnectTimeoutMs);
        // Still running although the TCP connection is up: the time-out covers the wait for
        // CONNACK as well.
        QVERIFY(client.connectTimer()->isActive());
    }

    void acceptedLoginSubscribesAndPings() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        logIn(client, broker, status);

        QCOMPARE(texts(status),
                 (QStringList{MqttClient::connectingText(), MqttClient::connectedText(false)}));
        // Splits the recorded bytes by subtracting the last packet. Its fixed header is 2 bytes as
        // long as the body stays under 128: here the body is 2 + 2 + 32 + 1 = 37 bytes, so
        // SUBSCRIBE is the final 39.
        const QByteArray connectBytes =
            broker.received.left(broker.received.size() - broker.packets[1].body.size() - 2);
        QCOMPARE(broker.received.mid(connectBytes.size()), Mqtt::buildSubscribe(kTopic));
        QVERIFY(!client.connectTimer()->isActive());

        // SUBACK for packet identifier 1 with return code 0, which grants QoS 0. Only this answer,
        // not the sending of SUBSCRIBE, produces the subscribed text.
        broker.send(hex("9003000100"));
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 3, kWait);
        QCOMPARE(status.last().at(0).toString(), MqttClient::subscribedText(kTopic));

        // PINGREQ on every keep-alive tick while logged in.
        QVERIFY(client.keepAliveTimer()->isActive());
        QCOMPARE(client.keepAliveTimer()->interval(), Mqtt::kPingIntervalMs);
        // Baseline for the pings: each PINGREQ is two bytes, so one tick must add exactly 2 and
        // two ticks 4.
        const qsizetype before = broker.received.size();
        fireTimer(client.keepAliveTimer());
        QTRY_COMPARE_WITH_TIMEOUT(broker.received.size(), before + 2, kWait);
        QCOMPARE(broker.received.mid(before), hex("C000"));
        // The first ping is still unanswered at this point; the next tick must send another one
        // all the same.
        fireTimer(client.keepAliveTimer());
        QTRY_COMPARE_WITH_TIMEOUT(broker.received.size(), before + 4, kWait);
        QCOMPARE(broker.received.mid(before), hex("C000C000"));

        // One PINGRESP after two pings counts as one: the counter follows answers received, not
        // pings sent.
        broker.send(hex("D000"));
        QTRY_COMPARE_WITH_TIMEOUT(client.pingResponses(), 1, kWait);
    }

    void publishesAreDeliveredWithoutAcknowledgement() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        QSignalSpy messages(&client, &MqttClient::message);
        logIn(client, broker, status);
        const qsizetype afterSubscribe = broker.received.size();

        // A QoS 1 PUBLISH split over two segments, then two packets in one segment.
        const QByteArray qos1 = publishPacket(0x32, kTopic.toUtf8(), R"({"soc":1})", hex("4242"));
        // Seven bytes cut the packet inside its topic: header, length, two topic length bytes and
        // the first three characters.
        broker.send(qos1.left(7));
        // Without this wait both halves could arrive in a single read and the split would not be
        // tested. Before it the client has received only the 4-byte CONNACK, so a peak of 7 can't
        // have been reached earlier.
        QTRY_VERIFY_WITH_TIMEOUT(client.peakBufferSize() >= 7, kWait);  // the first part has been read
        QCOMPARE(messages.size(), 0);
        broker.send(qos1.mid(7));
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, kWait);
        // The second packet has 2 + 3 + 200 = 205 bytes behind its header, more than one length
        // byte can express, so it also covers the two-byte form CD 01.
        broker.send(publishPacket(0x30, "t/2", "second") + publishPacket(0x30, "t/3", QByteArray(200, 'x')));
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 3, kWait);

        QCOMPARE(messages[0].at(0).toByteArray(), kTopic.toUtf8());
        // The payload must start after the packet identifier; the bytes 42 42 would show up in
        // front of it if they were not skipped.
        QCOMPARE(messages[0].at(1).toByteArray(), QByteArray(R"({"soc":1})"));
        QCOMPARE(messages[1].at(1).toByteArray(), QByteArray("second"));
        QCOMPARE(messages[2].at(0).toByteArray(), QByteArray("t/3"));
        QCOMPARE(messages[2].at(1).toByteArray(), QByteArray(200, 'x'));

        // Whatever the client writes next follows SUBSCRIBE directly: no PUBACK went out in between.
        fireTimer(client.keepAliveTimer());
        QTRY_COMPARE_WITH_TIMEOUT(broker.received.size(), afterSubscribe + 2, kWait);
        QCOMPARE(broker.received.mid(afterSubscribe), hex("C000"));
    }

    void refusedLogin_data() {
        QTest::addColumn<int>("code");
        QTest::newRow("bad user name or password") << 4;
        QTest::newRow("not authorised") << 5;
    }
    void refusedLogin() {
        QFETCH(int, code);
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        client.connectToBroker(plainSettings(broker.port()));
        QTRY_COMPARE_WITH_TIMEOUT(broker.packets.size(), 1, kWait);
        // The code is the second CONNACK body byte, so code 5 gives 20 02 00 05.
        broker.send(QByteArray::fromHex("200200") + char(code));
        QTRY_VERIFY_WITH_TIMEOUT(broker.peerClosed, kWait);

        // The refusal is the last word: no SUBSCRIBE, no pings, and no "MQTT 断开" over it.
        QCOMPARE(texts(status), (QStringList{MqttClient::connectingText(), MqttClient::refusedText(code)}));
        QCOMPARE(broker.packets.size(), 1);
        QVERIFY(!client.isLoggedIn());
        QVERIFY(!client.keepAliveTimer()->isActive());
        // The timer is stopped, yet its handler is run anyway: it must hold back by itself when
        // there is no login.
        fireTimer(client.keepAliveTimer());
        QCOMPARE(broker.packets.size(), 1);
    }

    void subscriptionRefused() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        logIn(client, broker, status);
        // Return code 0x80 in a SUBACK means failure. The login itself stands, so this is reported
        // as its own text and not as a refused connection.
        broker.send(hex("9003000180"));
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 3, kWait);
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("MQTT 订阅被拒绝 ") + kTopic);
    }

    void hostileStreamsClose_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("expected");
        const QString badLength = QStringLiteral("MQTT 数据包长度字段无效，已断开");
        const QString tooLarge = QStringLiteral("MQTT 数据包超过 1 MiB，已断开");
        // A remaining length has at most four bytes. Here the fourth, FF, still has its
        // continuation bit set, which makes the field invalid whatever follows.
        QTest::newRow("five-byte remaining length") << hex("30FFFFFFFF01") << badLength;
        // Only the header is sent: 2097152 encodes as 80 80 80 01. The client must decide from the
        // announced size alone, as no body ever comes.
        QTest::newRow("announces 2 MiB") << (hex("30") + Mqtt::encodeRemainingLength(2 << 20)) << tooLarge;
        // The announcement is refused before its body could pile up: 1.5 MiB follow it.
        QTest::newRow("announces and sends 1.5 MiB")
            << (hex("30") + Mqtt::encodeRemainingLength(3 << 19) + QByteArray(3 << 19, 'z')) << tooLarge;
    }
    void hostileStreamsClose() {
        QFETCH(QByteArray, stream);
        QFETCH(QString, expected);
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        QSignalSpy messages(&client, &MqttClient::message);
        logIn(client, broker, status);
        broker.send(stream);
        // The client does the closing here; the script only sends. Once the flag is set, the
        // status history is complete enough to check that the reason stayed the last text.
        QTRY_VERIFY_WITH_TIMEOUT(broker.peerClosed, kWait);
        QCOMPARE(status.last().at(0).toString(), expected);
        QVERIFY(!texts(status).contains(MqttClient::disconnectedText()));
        QCOMPARE(messages.size(), 0);
        QVERIFY(!client.isLoggedIn());
        // The peak is a high-water mark, so it also catches a buffer that grew past the limit and
        // was then emptied.
        QVERIFY(client.peakBufferSize() <= Mqtt::kMaxPacketBytes);
    }

    // Packets a broker may not send at that point: the client says so and closes at once, instead of
    // reporting a connection or subscription that never happened or waiting for its connect time-out.
    void protocolViolationsClose_data() {
        QTest::addColumn<bool>("loggedIn");  // whether the broker has accepted the login first
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("expected");
        // Well formed in itself, so only the moment of its arrival can be the reason for closing.
        const QByteArray publish = publishPacket(0x30, kTopic.toUtf8(), R"({"soc":1})");
        const QString early = QStringLiteral("MQTT 协议错误：连接确认前收到消息，已断开");
        const QString badConnack = QStringLiteral("MQTT 协议错误：连接确认长度无效，已断开");
        QTest::newRow("PUBLISH before CONNACK") << false << publish << early;
        // The valid CONNACK directly behind must not rescue the session: after the violation the
        // rest of the segment has to be ignored.
        QTest::newRow("PUBLISH then CONNACK in one segment") << false << publish + hex("20020000") << early;
        QTest::newRow("SUBACK before CONNACK")
            << false << hex("9003000100") << QStringLiteral("MQTT 协议错误：连接确认前收到订阅确认，已断开");
        QTest::newRow("PINGRESP before CONNACK")
            << false << hex("D000") << QStringLiteral("MQTT 协议错误：连接确认前收到其他数据包，已断开");
        // A CONNACK body has exactly two bytes. Shorter ones lack the return code; the three-byte
        // row carries zeros throughout, so a client that looked only at the code would take it for
        // an accepted login.
        QTest::newRow("empty CONNACK") << false << hex("2000") << badConnack;
        QTest::newRow("one-byte CONNACK") << false << hex("200100") << badConnack;
        QTest::newRow("three-byte CONNACK") << false << hex("2003000000") << badConnack;
        QTest::newRow("second CONNACK")
            << true << hex("20020000") << QStringLiteral("MQTT 协议错误：重复的连接确认，已断开");
    }
    void protocolViolationsClose() {
        QFETCH(bool, loggedIn);
        QFETCH(QByteArray, stream);
        QFETCH(QString, expected);
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        QSignalSpy messages(&client, &MqttClient::message);
        if (loggedIn) {
            logIn(client, broker, status);
        } else {
            client.connectToBroker(plainSettings(broker.port()));
            QTRY_COMPARE_WITH_TIMEOUT(broker.packets.size(), 1, kWait);
        }
        // Either 1 (CONNECT) or 2 (CONNECT and SUBSCRIBE), depending on the row.
        const qsizetype packetsBefore = broker.packets.size();
        broker.send(stream);
        QTRY_VERIFY_WITH_TIMEOUT(broker.peerClosed, kWait);

        QCOMPARE(status.last().at(0).toString(), expected);
        // Closing the socket raises further events in the client; none of them may report the same
        // reason again.
        QCOMPARE(texts(status).count(expected), 1);
        QVERIFY(!texts(status).contains(MqttClient::disconnectedText()));
        QVERIFY(!texts(status).contains(MqttClient::subscribedText(kTopic)));
        // The connected text is present exactly in the rows that logged in first, where it is left
        // over from logIn().
        QCOMPARE(texts(status).contains(MqttClient::connectedText(false)), loggedIn);
        QCOMPARE(messages.size(), 0);
        QCOMPARE(broker.packets.size(), packetsBefore);  // no SUBSCRIBE, no PUBACK, no PINGREQ
        QVERIFY(!client.isLoggedIn());
        QVERIFY(!client.connectTimer()->isActive());
        QVERIFY(!client.keepAliveTimer()->isActive());
        QVERIFY(!client.pingResponseTimer()->isActive());
    }

    // A connection that died without a close: PINGREQ goes out and nothing ever comes back.
    void unansweredPingEndsTheConnection() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        logIn(client, broker, status);

        // The keep-alive period plus half of it, from the first unanswered PINGREQ on.
        QCOMPARE(client.pingResponseTimer()->interval(), 45000);
        QVERIFY(client.pingResponseTimer()->isSingleShot());
        // Idle until a ping is out: the check measures the wait for an answer, not the silence
        // between pings.
        QVERIFY(!client.pingResponseTimer()->isActive());
        const qsizetype before = broker.received.size();
        fireTimer(client.keepAliveTimer());
        QTRY_COMPARE_WITH_TIMEOUT(broker.received.size(), before + 2, kWait);
        QCOMPARE(broker.received.mid(before), hex("C000"));
        QVERIFY(client.pingResponseTimer()->isActive());

        // Stands in for 45 seconds without an answer. The status is checked right after, since the
        // handler reports before it returns.
        fireTimer(client.pingResponseTimer());
        QCOMPARE(status.last().at(0).toString(), MqttClient::disconnectedText());
        QCOMPARE(texts(status).count(MqttClient::disconnectedText()), 1);
        QVERIFY(!client.isLoggedIn());
        QVERIFY(!client.keepAliveTimer()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(broker.peerClosed, kWait);

        // Late ticks of either timer neither write nor say anything.
        const qsizetype said = status.size();
        const qsizetype written = broker.received.size();
        fireTimer(client.keepAliveTimer());
        fireTimer(client.pingResponseTimer());
        QCOMPARE(status.size(), said);
        QCOMPARE(broker.received.size(), written);
    }

    // Counterpart to the unanswered case: the PINGRESP stops only the response timer, while the
    // keep-alive timer goes on for the next ping.
    void answeredPingKeepsTheConnection() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        logIn(client, broker, status);
        fireTimer(client.keepAliveTimer());
        QVERIFY(client.pingResponseTimer()->isActive());
        broker.send(hex("D000"));
        QTRY_COMPARE_WITH_TIMEOUT(client.pingResponses(), 1, kWait);
        QVERIFY(!client.pingResponseTimer()->isActive());
        QVERIFY(client.isLoggedIn());
        QVERIFY(client.keepAliveTimer()->isActive());
        QVERIFY(!broker.peerClosed);
    }

    void largePublishWithinTheLimit() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        QSignalSpy messages(&client, &MqttClient::message);
        logIn(client, broker, status);
        // 921600 bytes, below the limit of 1048576 but far more than one read usually delivers, so
        // the packet has to be assembled from many pieces. The small packet behind it shows that
        // the leftover after a large one is still parsed.
        const QByteArray payload(900 * 1024, 'y');
        broker.send(publishPacket(0x30, "big", payload) + publishPacket(0x30, "small", "s"));
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 2, kWait);
        QCOMPARE(messages[0].at(1).toByteArray(), payload);
        QVERIFY(client.isLoggedIn());
        QVERIFY(client.peakBufferSize() <= Mqtt::kMaxPacketBytes);
    }

    void brokerCloses() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        QSignalSpy ended(&client, &MqttClient::ended);
        logIn(client, broker, status);
        broker.close();
        QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toString(), MqttClient::disconnectedText(), kWait);
        // The owner learns that a connection it had was lost, not merely a text.
        QCOMPARE(ended.size(), 1);
        // The argument tells whether a login had been reached. A failed connection attempt emits
        // the same signal with false, as socketErrorsAreReported() checks.
        QCOMPARE(ended.first().at(0).toBool(), true);
        QVERIFY(!client.isLoggedIn());
        QVERIFY(!client.keepAliveTimer()->isActive());
        QVERIFY(!client.pingResponseTimer()->isActive());
        const qsizetype count = status.size();
        fireTimer(client.keepAliveTimer());  // a late tick sends nothing and says nothing
        QCOMPARE(status.size(), count);
    }

    void disconnectWritesDisconnectAndReportsAtOnce() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        QSignalSpy ended(&client, &MqttClient::ended);
        logIn(client, broker, status);
        const qsizetype before = broker.received.size();
        client.disconnectFromBroker();
        // Reported before the call returns, so an owner that deletes the client next loses nothing.
        QCOMPARE(status.last().at(0).toString(), MqttClient::disconnectedText());
        QVERIFY(ended.isEmpty());  // the owner's own choice is no loss
        QVERIFY(!client.keepAliveTimer()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(broker.peerClosed, kWait);
        // Only the two bytes of DISCONNECT follow the login traffic, and the wait above shows that
        // the socket is closed afterwards.
        QCOMPARE(broker.received.mid(before), hex("E000"));
    }

    void disconnectWhileIdleDoesNothing() {
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        client.disconnectFromBroker();
        QCOMPARE(status.size(), 0);
    }

    void ownerDropsClientInsideMessage() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        // On the heap because the handler below disposes of it; the QPointer turns null once that
        // has happened.
        auto* client = new MqttClient;
        QPointer<MqttClient> guard(client);
        QSignalSpy status(client, &MqttClient::status);
        logIn(*client, broker, status);
        int delivered = 0;
        connect(client, &MqttClient::message, this, [&] {
            ++delivered;
            client->disconnectFromBroker();
            // Deferred on purpose: the handler runs inside the client's own signal emission, so
            // deleting it here would destroy an object whose method is still on the call stack.
            client->deleteLater();
        });
        // Both packets go out in one write, so the second is probably already buffered when the
        // first is delivered. After disconnectFromBroker() the client must drop it, which keeps
        // the count at 1.
        broker.send(publishPacket(0x30, "a", "1") + publishPacket(0x30, "b", "2"));
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kWait);
        QCOMPARE(delivered, 1);
    }

    void noHostConnectsNowhere() {
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        MqttSettings settings;
        // Blanks alone count as no host. The call then gives one text and starts no attempt, so
        // there is nothing for the connect timer to watch.
        settings.host = QStringLiteral("  ");
        client.connectToBroker(settings);
        QCOMPARE(texts(status), QStringList{MqttClient::noHostText()});
        QVERIFY(!client.connectTimer()->isActive());
    }

    void connectTimeout() {
        // With TLS on, a peer that never answers the handshake keeps the attempt pending.
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        MqttSettings settings = plainSettings(broker.port());
        settings.tls = true;
        client.connectToBroker(settings);
        QTRY_VERIFY_WITH_TIMEOUT(!broker.received.isEmpty(), kWait);  // the TLS client hello
        QCOMPARE(texts(status), QStringList{MqttClient::connectingText()});
        QVERIFY(client.connectTimer()->isActive());
        QCOMPARE(client.connectTimer()->interval(), 15000);
        // Ends the attempt as 15 seconds of silence would. The time-out text must remain the last
        // one even after the socket has closed, hence the second count at the end.
        fireTimer(client.connectTimer());
        QCOMPARE(texts(status), (QStringList{MqttClient::connectingText(), QStringLiteral("MQTT 连接超时")}));
        QTRY_VERIFY_WITH_TIMEOUT(broker.peerClosed, kWait);
        QCOMPARE(status.size(), 2);
    }

    void socketErrorsAreReported_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("expected");
        QTest::newRow("connection refused")
            << QStringLiteral("127.0.0.1") << QStringLiteral("MQTT 连接失败：服务器拒绝连接");
        QTest::newRow("host not found")
            << QStringLiteral("no-such-broker.invalid") << QStringLiteral("MQTT 连接失败：找不到服务器");
    }
    void socketErrorsAreReported() {
        QFETCH(QString, host);
        QFETCH(QString, expected);
        quint16 closedPort = 0;
        {
            QTcpServer probe;  // a port that was free a moment ago: nobody listens there now
            // The inner scope matters: the probe's destructor closes the listener, and only then
            // does a connection to this port get refused.
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        QSignalSpy ended(&client, &MqttClient::ended);
        MqttSettings settings = plainSettings(closedPort);
        settings.host = host;
        client.connectToBroker(settings);
        // Twice the usual limit, because one row depends on a name lookup, whose duration is up to
        // the system's resolver. Names under .invalid are reserved and don't resolve.
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 60000);
        QCOMPARE(status.last().at(0).toString(), expected);
        QVERIFY(!client.connectTimer()->isActive());
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(0).toBool(), false);  // never logged in: nothing was reached
    }

    // ---- publishing -----------------------------------------------------------------------------------

    void publishBeforeLoginRefused() {
        MqttClient client;
        // Without a login a message is refused with false and not counted, at either QoS.
        QVERIFY(!client.publish(QStringLiteral("a/b"), "x", 0, false));
        QVERIFY(!client.publish(QStringLiteral("a/b"), "x", 1, true));
        QVERIFY(!client.canPublishAcknowledged());
        QCOMPARE(client.publishedCount(), quint64(0));
    }

    void publishesWithFlagsAndAcknowledgement_data() {
        QTest::addColumn<int>("qos");
        QTest::addColumn<bool>("retain");
        // The expected first byte is 0x30 plus the QoS shifted left by one plus the retain bit:
        // QoS 1 retained gives 0x30 + 0x02 + 0x01 = 0x33.
        QTest::addColumn<int>("header");
        QTest::newRow("QoS 0") << 0 << false << 0x30;
        QTest::newRow("QoS 0 retained") << 0 << true << 0x31;
        QTest::newRow("QoS 1") << 1 << false << 0x32;
        QTest::newRow("QoS 1 retained") << 1 << true << 0x33;
    }
    void publishesWithFlagsAndAcknowledgement() {
        QFETCH(int, qos);
        QFETCH(bool, retain);
        QFETCH(int, header);
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        QSignalSpy acks(&client, &MqttClient::acknowledged);
        logIn(client, broker, status);
        QVERIFY(client.publish(QStringLiteral("k/1/status"), "online", qos, retain));
        QTRY_COMPARE_WITH_TIMEOUT(broker.packets.size(), 3, kWait);
        // Index 2, behind CONNECT and SUBSCRIBE. This is a reference into the list, so it must not
        // be used after another packet has been appended.
        const Mqtt::Packet& sent = broker.packets[2];
        QCOMPARE(int(sent.header), header);
        Mqtt::Publish publish;
        QVERIFY(Mqtt::parsePublish(sent, &publish));
        QCOMPARE(publish.topic, QByteArray("k/1/status"));
        QCOMPARE(publish.payload, QByteArray("online"));
        // Works for both levels: a QoS 0 message occupies no slot in the window, a QoS 1 message
        // occupies one.
        QCOMPARE(client.inFlight(), qos);
        if (qos == 0) return;
        // Zero is not a valid packet identifier. The foreign PUBACK below flips all bits of the
        // high byte, so it can't match whatever identifier was chosen: 00 01 would become FF 01.
        QVERIFY(publish.packetId != 0);
        // A PUBACK for another identifier changes nothing; the right one empties the window once.
        broker.send(hex("4002") + QByteArray(1, char(publish.packetId >> 8 ^ 0xFF)) + QByteArray(1, '\x01'));
        const QByteArray ack = hex("4002") + QByteArray(1, char(publish.packetId >> 8)) +
                               QByteArray(1, char(publish.packetId & 0xFF));
        // The duplicate must be ignored: one signal, one counted acknowledgement, and a window
        // that stops at 0 instead of going below it.
        broker.send(ack + ack);
        QTRY_COMPARE_WITH_TIMEOUT(acks.size(), 1, kWait);
        QCOMPARE(acks[0].at(0).value<quint16>(), publish.packetId);
        QCOMPARE(client.inFlight(), 0);
        QCOMPARE(client.acknowledgedCount(), quint64(1));
        QVERIFY(client.isLoggedIn());
    }

    void inFlightWindowBounded() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        client.setMaxInFlight(3);
        QSignalSpy status(&client, &MqttClient::status);
        logIn(client, broker, status);
        for (int i = 0; i < 3; ++i) QVERIFY(client.publish(QStringLiteral("a/b"), "x", 1, true));
        QVERIFY(!client.canPublishAcknowledged());
        // A full window refuses the message instead of queueing it, so the caller has to try again
        // later. The counts below show that it was neither sent nor counted.
        QVERIFY(!client.publish(QStringLiteral("a/b"), "refused", 1, true));
        // Telemetry at QoS 0 is not held back by the window.
        QVERIFY(client.publish(QStringLiteral("a/data"), "{}", 0, false));
        QTRY_COMPARE_WITH_TIMEOUT(broker.packets.size(), 2 + 4, kWait);
        // Collects the identifiers of the three QoS 1 packets at indexes 2 to 4. They must differ,
        // or an acknowledgement could not be matched to its message.
        QList<quint16> ids;
        for (int i = 2; i < 5; ++i) {
            Mqtt::Publish p;
            QVERIFY(Mqtt::parsePublish(broker.packets[i], &p));
            QVERIFY(!ids.contains(p.packetId));
            ids.append(p.packetId);
        }
        // Three at QoS 1 and one at QoS 0.
        QCOMPARE(client.publishedCount(), quint64(4));
        // One acknowledgement makes room for exactly one more.
        broker.send(hex("4002") + QByteArray(1, char(ids[1] >> 8)) + QByteArray(1, char(ids[1] & 0xFF)));
        QTRY_VERIFY_WITH_TIMEOUT(client.canPublishAcknowledged(), kWait);
        QVERIFY(client.publish(QStringLiteral("a/b"), "next", 1, true));
        QVERIFY(!client.publish(QStringLiteral("a/b"), "over", 1, true));
        QTRY_COMPARE_WITH_TIMEOUT(broker.packets.size(), 7, kWait);
        Mqtt::Publish next;
        QVERIFY(Mqtt::parsePublish(broker.packets[6], &next));
        // The identifier just acknowledged is free again and may be reused; the other two are
        // still in flight and may not.
        QVERIFY(!ids.contains(next.packetId) || next.packetId == ids[1]);
        QCOMPARE(next.payload, QByteArray("next"));
        // A new connection starts with an empty window: the session is clean.
        client.connectToBroker(plainSettings(broker.port()));
        // The window is emptied inside connectToBroker() itself, before any answer. That is all
        // this can check, because the scripted broker turns a second connection away.
        QCOMPARE(client.inFlight(), 0);
    }

    void willGoesOutInConnect() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        // Topic, payload, QoS and retain. It must be set before connecting, since the will travels
        // inside CONNECT.
        client.setWill({QStringLiteral("kestrelon/bms/pts-3/status"), "offline", 1, true});
        client.connectToBroker(plainSettings(broker.port()));
        QTRY_COMPARE_WITH_TIMEOUT(broker.packets.size(), 1, kWait);
        const QByteArray body = broker.packets[0].body;
        // 0xEE: user name, password, will retain, will QoS 1, will flag and clean session.
        QCOMPARE(int(quint8(body[7])), 0x80 | 0x40 | 0x20 | 0x08 | 0x04 | 0x02);
        // Will topic and payload must be adjacent, each behind its two-byte length: 2 + 26 + 2 + 7
        // = 37. The size is given explicitly because the literal contains zero bytes, at which it
        // would otherwise end.
        QVERIFY(body.contains(QByteArray("\x00\x1akestrelon/bms/pts-3/status\x00\x07offline", 37)));
    }

    void emptyTopicSubscribesNothing() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        // The usual sign of a finished login is the SUBSCRIBE, which doesn't come here, so this
        // case waits for the signal.
        QSignalSpy loggedIn(&client, &MqttClient::loggedIn);
        MqttSettings settings = plainSettings(broker.port());
        settings.topic.clear();
        client.connectToBroker(settings);
        QTRY_COMPARE_WITH_TIMEOUT(broker.packets.size(), 1, kWait);
        broker.send(hex("20020000"));
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.size(), 1, kWait);
        // What follows CONNECT is the first ping, not a SUBSCRIBE.
        fireTimer(client.keepAliveTimer());
        QTRY_COMPARE_WITH_TIMEOUT(broker.packets.size(), 2, kWait);
        QCOMPARE(broker.packets[1].type(), Mqtt::kPingreq);
    }

    void endedOnlyWhenTheConnectionEndsByItself() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        QSignalSpy ended(&client, &MqttClient::ended);
        logIn(client, broker, status);
        client.disconnectFromBroker();
        // Waits until the socket has closed before looking at ended, so an emission caused by the
        // closing itself would be caught as well.
        QTRY_VERIFY_WITH_TIMEOUT(broker.peerClosed, kWait);
        QCOMPARE(texts(status).constLast(), MqttClient::disconnectedText());
        QCOMPARE(ended.size(), 0);
    }

    void endedAfterBrokerCloses() {
        ScriptedBroker broker;
        QVERIFY(broker.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        QSignalSpy ended(&client, &MqttClient::ended);
        logIn(client, broker, status);
        // Leaves an unacknowledged message in flight when the connection goes. After the loss even
        // a QoS 0 message is refused.
        QVERIFY(client.publish(QStringLiteral("a/b"), "x", 1, true));
        broker.close();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, kWait);
        QCOMPARE(texts(status).constLast(), MqttClient::disconnectedText());
        QVERIFY(!client.publish(QStringLiteral("a/b"), "x", 0, false));
    }

    void reconnectStartsClean() {
        ScriptedBroker first;
        ScriptedBroker second;
        QVERIFY(first.listen());
        QVERIFY(second.listen());
        MqttClient client;
        QSignalSpy status(&client, &MqttClient::status);
        logIn(client, first, status);
        // Drops the first session's texts, so the comparison below covers just the second attempt.
        status.clear();
        // Called while still logged in to the first broker: the client itself has to close the old
        // connection, and without the disconnected text.
        client.connectToBroker(plainSettings(second.port()));
        QTRY_VERIFY_WITH_TIMEOUT(first.peerClosed, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(second.packets.size(), 1, kWait);
        // The old connection ends quietly; only the new attempt speaks.
        QCOMPARE(texts(status), QStringList{MqttClient::connectingText()});
        QVERIFY(!client.isLoggedIn());
        QVERIFY(!client.keepAliveTimer()->isActive());
    }
};

// Creates an application object without a GUI: sockets and timers need its event loop, but no
// display.
QTEST_GUILESS_MAIN(TestMqttClient)
#include "tst_mqttclient.moc"
