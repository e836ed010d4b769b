// SPDX-License-Identifier: MIT
// The MQTT packets on plain byte buffers: what the monitor sends, byte for byte, and how the reader
// cuts what the broker sends, including streams it must refuse.
#include <QRegularExpression>
#include <QTest>

#include "MqttPackets.h"

using Mqtt::Packet;
using Mqtt::PacketReader;
using Result = Mqtt::PacketReader::Result;

namespace {

// Bytes that are spelled as text stay outside the hex string, as in hex("0005") + "abc": fromHex
// would read the letters a, b and c as digits and give different bytes.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Assembles a PUBLISH by hand so that the reader and parsePublish are tested against bytes that
// buildPublish did not make. The topic length goes out high byte first, and the remaining length
// counts everything after itself: topic "t/x" with a 32-byte payload gives 2 + 3 + 32 = 37.
// Nothing checks packetId against the QoS bits in header, so the caller must pass two bytes for
// QoS 1 or 2 and none for QoS 0.
QByteArray publishPacket(quint8 header, const QByteArray& topic, const QByteArray& payload,
                         const QByteArray& packetId = {}) {
    QByteArray rest;
    rest.append(char(topic.size() >> 8)).append(char(topic.size() & 0xFF)).append(topic);
    rest.append(packetId).append(payload);
    return QByteArray(1, char(header)) + Mqtt::encodeRemainingLength(quint32(rest.size())) + rest;
}

// Everything the reader yields for `stream` delivered in pieces of `chunk` bytes.
QList<Packet> readAll(const QByteArray& stream, int chunk, QList<int>* yieldedAfterByte = nullptr) {
    // The reader lives across the whole stream, because a packet may begin in one piece and end in
    // a later one. chunk must be positive, or the loop would never advance.
    PacketReader reader;
    QList<Packet> packets;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        const QByteArray piece = stream.mid(at, chunk);
        // A short append means that the reader had no room for the piece. The empty list then
        // makes the caller's check on the packet count fail.
        if (reader.append(piece) != piece.size()) return {};
        Packet packet;
        // One piece can complete several packets, so the reader is drained before the next append.
        // NeedMore and the refusals both end this loop and look alike to the caller;
        // refusedStreams calls next() itself to tell them apart.
        while (reader.next(&packet) == Result::Packet) {
            packets.append(packet);
            // The last piece may be shorter than chunk, so the position is capped: a 39-byte
            // stream in 7-byte pieces ends with the piece at 35, recorded as 39 and not 42.
            if (yieldedAfterByte) yieldedAfterByte->append(int(qMin<qsizetype>(at + chunk, stream.size())));
        }
    }
    return packets;
}

}  // namespace

// Two directions are tested here. Builder results are compared with literal bytes, so an error
// shared by builder and parser cannot hide, while incoming streams go through PacketReader first
// and then through the parser for their type. Qt Test runs each private slot as a test and takes
// its rows from the slot of the same name ending in _data, where values must be streamed in the
// order of the addColumn calls.
class TestMqttPackets : public QObject {
    Q_OBJECT

private slots:
    // Seven bits go into each byte, lowest group first, and the high bit says that another byte
    // follows. So 321 = 2 * 128 + 65 becomes 0x41 with the high bit set, C1, and then 02. The
    // other rows sit on the edges where the encoding grows by a byte, up to the four-byte maximum
    // 268435455.
    void remainingLength_data() {
        QTest::addColumn<quint32>("length");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("0") << 0u << hex("00");
        QTest::newRow("127") << 127u << hex("7F");
        QTest::newRow("128") << 128u << hex("8001");
        QTest::newRow("321") << 321u << hex("C102");
        QTest::newRow("16383") << 16383u << hex("FF7F");
        QTest::newRow("16384") << 16384u << hex("808001");
        QTest::newRow("2097152") << 2097152u << hex("80808001");
        QTest::newRow("268435455") << 268435455u << hex("FFFFFF7F");
    }
    void remainingLength() {
        QFETCH(quint32, length);
        QFETCH(QByteArray, encoded);
        QCOMPARE(Mqtt::encodeRemainingLength(length), encoded);

        // And the reader decodes it back: a packet of that announced length with nothing after it is
        // waited for, not refused, as long as it is within the limit.
        PacketReader reader(qsizetype(1) << 30);
        // The reader cuts by length alone, so a PUBLISH header serves here even with an empty body
        // that parsePublish could not use.
        const QByteArray header = QByteArray(1, char(0x30)) + encoded;
        QCOMPARE(reader.append(header), header.size());
        Packet packet;
        // With length 0 the two header bytes are already the whole packet. The raised limit above
        // keeps the largest row at NeedMore; under the default limit it would be TooLarge.
        QCOMPARE(reader.next(&packet), length == 0 ? Result::Packet : Result::NeedMore);
    }

    // The remaining length adds up from the parts: 7 bytes of protocol name and level, 1 of flags,
    // 2 of keep-alive and 10 of client id make 20, or 0x14, for the anonymous row. User "u" adds
    // 3, giving 0x17; the 13-byte user and 6-byte password with their prefixes add 23, giving
    // 0x2B. In the flags, 0x80 announces a user name, 0x40 a password and 0x02 a clean session.
    void connectBytes_data() {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("expected");
        // 10 | length | 00 04 "MQTT" | 04 | flags | 00 1E | client id | user | password
        const QByteArray head =
            hex("00044D515454"
                "04");
        const QByteArray id = hex("0008") + "ks-qt-42";
        QTest::newRow("user and password") << "kestrelon-app"
                                           << "abc123"
                                           << hex("102B") + head +
                                                  hex("C2"
                                                      "001E") +
                                                  id + hex("000D") + "kestrelon-app" + hex("0006") + "abc123";
        QTest::newRow("user only") << "u"
                                   << ""
                                   << hex("1017") + head +
                                          hex("82"
                                              "001E") +
                                          id + hex("0001") + "u";
        // A password needs a user name (MQTT 3.1.1), so without one neither goes out.
        QTest::newRow("anonymous") << ""
                                   << "ignored"
                                   << hex("1014") + head +
                                          hex("02"
                                              "001E") +
                                          id;
    }
    void connectBytes() {
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(QByteArray, expected);
        const QByteArray packet = Mqtt::buildConnect(QStringLiteral("ks-qt-42"), userName, password);
        // Comparing hex text makes a failure show the differing bytes in readable form.
        QCOMPARE(packet.toHex(' '), expected.toHex(' '));
        // Reading the length from a single byte works because these packets stay below 128 bytes
        // after the header.
        QCOMPARE(int(quint8(packet[1])), packet.size() - 2);
    }

    void connectUtf8Credentials() {
        // Lengths count UTF-8 bytes, not characters.
        const QByteArray packet =
            Mqtt::buildConnect(QStringLiteral("ks-qt-1"), QStringLiteral("网关"), QStringLiteral("密码"));
        // Both words are two characters of three UTF-8 bytes each, hence the length 6. The
        // explicit size 2 is needed because the prefix starts with a zero byte, which would end a
        // plain C string.
        QVERIFY(packet.endsWith(QByteArray("\x00\x06", 2) + QStringLiteral("网关").toUtf8() +
                                QByteArray("\x00\x06", 2) + QStringLiteral("密码").toUtf8()));
    }

    // The 32-byte topic (0x20) with its two-byte prefix, the two-byte identifier 1 and the
    // requested QoS 0 at the end make 37, or 0x25. The low bits of 0x82 are fixed by the protocol
    // for SUBSCRIBE.
    void subscribeBytes() {
        const QByteArray packet = Mqtt::buildSubscribe(QStringLiteral("kestrelon/bms/SN20260601001/data"));
        const QByteArray topic = "kestrelon/bms/SN20260601001/data";
        QCOMPARE(packet, hex("8225"
                             "0001"
                             "0020") +
                             topic + hex("00"));
    }

    // Both packets are a type byte and a remaining length of zero, with no body.
    void fixedPackets() {
        QCOMPARE(Mqtt::buildPingreq(), hex("C000"));
        QCOMPARE(Mqtt::buildDisconnect(), hex("E000"));
    }

    // A string's length prefix has two bytes, so 65535 is the largest size it can state. A refused
    // appendString leaves the output untouched, and the builders answer with an empty array
    // instead of a packet cut short, so callers have to check for empty before sending.
    void overlongStringsRefused() {
        QByteArray out;
        QVERIFY(!Mqtt::appendString(out, QByteArray(65536, 'a')));
        QVERIFY(out.isEmpty());
        QVERIFY(Mqtt::appendString(out, QByteArray(65535, 'a')));
        // 65535 bytes of text plus the two-byte prefix.
        QCOMPARE(out.size(), 65537);
        QVERIFY(Mqtt::buildSubscribe(QString(70000, QLatin1Char('t'))).isEmpty());
        QVERIFY(Mqtt::buildConnect(QStringLiteral("ks-qt-1"), QStringLiteral("u"),
                                   QString(70000, QLatin1Char('p')))
                    .isEmpty());
    }

    // The number is written without leading zeros and stays at 99998 or below, so five digits are
    // enough. The pattern alone would let 99999 through, which is why the value is checked as
    // well. Many identifiers are drawn because one call would say little about the range.
    void clientIdentifier() {
        const QRegularExpression form(QStringLiteral("^ks-qt-(0|[1-9][0-9]{0,4})$"));
        for (int i = 0; i < 2000; ++i) {
            const QString id = Mqtt::makeClientId();
            const QRegularExpressionMatch match = form.match(id);
            QVERIFY2(match.hasMatch(), qPrintable(id));
            QVERIFY(match.captured(1).toUInt() < 99999u);
        }
    }

    // Single bytes part the type byte from the length and the topic prefix in the middle. The 4096
    // row is larger than the stream, so it arrives in one append.
    void splitPublish_data() {
        QTest::addColumn<int>("chunk");
        QTest::newRow("byte at a time") << 1;
        QTest::newRow("2-byte pieces") << 2;
        QTest::newRow("7-byte pieces") << 7;
        QTest::newRow("whole") << 4096;
    }
    void splitPublish() {
        QFETCH(int, chunk);
        const QByteArray payload = R"({"soc":87.5,"cells":[3.26,3.27]})";
        const QByteArray stream = publishPacket(0x30, "t/x", payload);
        QList<int> yieldedAfter;
        const QList<Packet> packets = readAll(stream, chunk, &yieldedAfter);
        QCOMPARE(packets.size(), 1);
        // Emitted exactly when its last byte has arrived.
        QCOMPARE(yieldedAfter, QList<int>{int(stream.size())});
        Mqtt::Publish publish;
        QVERIFY(Mqtt::parsePublish(packets[0], &publish));
        QCOMPARE(publish.topic, QByteArray("t/x"));
        QCOMPARE(publish.payload, payload);
    }

    // One append holds a SUBACK, two PUBLISH packets and a ping response. They have to come out
    // separately and in order, with no byte of one leaking into the next.
    void twoPacketsInOneSegment() {
        const QByteArray stream = hex("90030001"
                                      "00") +
                                  publishPacket(0x30, "a", "first") + publishPacket(0x30, "b", "second") +
                                  hex("D000");
        const QList<Packet> packets = readAll(stream, int(stream.size()));
        QCOMPARE(packets.size(), 4);
        QCOMPARE(packets[0].type(), Mqtt::kSuback);
        QCOMPARE(packets[3].type(), Mqtt::kPingresp);
        Mqtt::Publish first;
        Mqtt::Publish second;
        QVERIFY(Mqtt::parsePublish(packets[1], &first));
        QVERIFY(Mqtt::parsePublish(packets[2], &second));
        QCOMPARE(first.payload, QByteArray("first"));
        QCOMPARE(second.payload, QByteArray("second"));
    }

    // QoS sits in bits 1 and 2 of the header and retain in bit 0, so 0x33 is QoS 1 retained and
    // 0x34 is QoS 2. The rows with QoS above 0 carry two identifier bytes between topic and
    // payload.
    void publishQos_data() {
        QTest::addColumn<quint8>("header");
        QTest::addColumn<QByteArray>("packetId");
        QTest::newRow("QoS 0") << quint8(0x30) << QByteArray();
        QTest::newRow("QoS 1") << quint8(0x32) << hex("1234");
        QTest::newRow("QoS 1 retained") << quint8(0x33) << hex("0007");
        QTest::newRow("QoS 2") << quint8(0x34) << hex("0001");
    }
    void publishQos() {
        QFETCH(quint8, header);
        QFETCH(QByteArray, packetId);
        const QList<Packet> packets = readAll(publishPacket(header, "kestrelon/x", "{}", packetId), 5);
        QCOMPARE(packets.size(), 1);
        Mqtt::Publish publish;
        QVERIFY(Mqtt::parsePublish(packets[0], &publish));
        QCOMPARE(publish.topic, QByteArray("kestrelon/x"));
        QCOMPARE(publish.payload, QByteArray("{}"));  // the identifier is not part of the payload
    }

    // Packets are filled in directly here, since the reader checks just the outer length and would
    // pass such bodies on. parsePublish has to compare the lengths inside the body with what is
    // there before it reads.
    void truncatedPublishIgnored() {
        Packet packet;
        packet.header = 0x32;
        packet.body = hex("0005") + "abc";  // topic claims five bytes, identifier missing
        Mqtt::Publish publish;
        QVERIFY(!Mqtt::parsePublish(packet, &publish));
        packet.body = hex("0003") + "abc";  // QoS 1 without its identifier
        QVERIFY(!Mqtt::parsePublish(packet, &publish));
    }

    // Two bytes of prefix, 5 of topic and 200 of payload make 207 = 128 + 79, encoded as CF 01.
    // Pieces of three bytes put the first break right behind the length, so the reader has to
    // remember a header whose body has not begun.
    void twoByteRemainingLength() {
        const QByteArray payload(200, 'p');
        const QByteArray stream = publishPacket(0x30, "topic", payload);
        QCOMPARE(stream.mid(1, 2), Mqtt::encodeRemainingLength(207));
        QVERIFY(quint8(stream[1]) & 0x80);
        QVERIFY(!(quint8(stream[2]) & 0x80));
        const QList<Packet> packets = readAll(stream, 3);
        QCOMPARE(packets.size(), 1);
        Mqtt::Publish publish;
        QVERIFY(Mqtt::parsePublish(packets[0], &publish));
        QCOMPARE(publish.payload, payload);
    }

    void refusedStreams_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("expected");
        // Refused as soon as the fourth length byte still says "more", without waiting for a fifth.
        QTest::newRow("five-byte length") << hex("30FFFFFFFF01") << int(Result::LengthTooLong);
        QTest::newRow("five-byte length, fifth not yet here")
            << hex("30FFFFFFFF") << int(Result::LengthTooLong);
        // Both oversized rows contain nothing but a header: the announced length is enough to
        // refuse, before any body is stored.
        QTest::newRow("announces 1 MiB body")
            << (hex("30") + Mqtt::encodeRemainingLength(1 << 20)) << int(Result::TooLarge);
        QTest::newRow("announces 256 MiB") << hex("30FFFFFF7F") << int(Result::TooLarge);
        // The ping response in front must still be delivered; the failure belongs to the packet
        // behind it.
        QTest::newRow("good packet, then a bad one")
            << (hex("D000") + hex("30FFFFFFFF01")) << int(Result::LengthTooLong);
    }
    void refusedStreams() {
        QFETCH(QByteArray, stream);
        QFETCH(int, expected);
        PacketReader reader;
        // append takes the bytes even of a bad stream, as they fit the room. The verdict comes
        // from next().
        QCOMPARE(reader.append(stream), stream.size());
        Packet packet;
        Result result;
        // Takes out good packets until the first other result, which is the one under test.
        while ((result = reader.next(&packet)) == Result::Packet) {
        }
        QCOMPARE(int(result), expected);
        // The reader stays failed: the connection is to be closed, not resynchronised.
        QCOMPARE(int(reader.next(&packet)), expected);
        QVERIFY(reader.peakBuffered() <= Mqtt::kMaxPacketBytes);
    }

    void bufferNeverPassesTheLimit() {
        // The largest acceptable packet fills the buffer exactly and comes out whole.
        const qsizetype limit = Mqtt::kMaxPacketBytes;
        // The limit covers the whole packet, so the type byte and the length bytes come off the
        // body. The size check on the four header bytes below confirms that three length bytes was
        // right.
        const quint32 body = quint32(limit - 1 - 3);  // three length bytes for this size
        QByteArray stream = hex("30") + Mqtt::encodeRemainingLength(body);
        QCOMPARE(stream.size(), 4);
        stream.append(hex("0001") + "t");
        // The topic field already used three bytes of the body, two for its prefix and one for
        // "t".
        stream.append(QByteArray(qsizetype(body) - 3, 'x'));
        QCOMPARE(stream.size(), limit);
        stream.append(hex("D000"));  // and a ping response behind it

        PacketReader reader;
        Packet packet;
        QList<int> types;
        qsizetype at = 0;
        while (at < stream.size()) {
            // After draining there must be room again; without it a caller would be stuck with
            // data it can neither hand over nor get out.
            QVERIFY(reader.room() > 0);
            const qsizetype taken = reader.append(stream.mid(at, 300000));
            QVERIFY(taken > 0);
            // Advances by what was taken, not by what was offered, so refused bytes are offered
            // again. The PUBLISH alone fills the buffer, so the ping response behind it has to
            // wait until next() has removed the PUBLISH.
            at += taken;
            QVERIFY(reader.buffered() <= limit);
            Result result;
            while ((result = reader.next(&packet)) == Result::Packet) types.append(packet.type());
            QCOMPARE(result, Result::NeedMore);
        }
        QCOMPARE(types, (QList<int>{Mqtt::kPublish, Mqtt::kPingresp}));
        QCOMPARE(reader.peakBuffered(), limit);

        // More than the room is simply not taken.
        PacketReader small;
        // append reports a partial take through its return value, and the caller must keep the
        // remaining 100 bytes.
        QCOMPARE(small.append(QByteArray(limit + 100, '\0')), limit);
        QCOMPARE(small.room(), 0);
    }

    // PUBLISH as the gateway sends it: flags from QoS and retain, the identifier only at QoS 1.
    void publishBytes_data() {
        QTest::addColumn<int>("qos");
        QTest::addColumn<bool>("retain");
        QTest::addColumn<int>("packetId");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray topic = hex("0003") + "a/b";
        QTest::newRow("QoS 0") << 0 << false << 0 << hex("3007") + topic + "on";
        QTest::newRow("QoS 0 retained") << 0 << true << 0 << hex("3107") + topic + "on";
        QTest::newRow("QoS 0 ignores an identifier") << 0 << false << 7 << hex("3007") + topic + "on";
        QTest::newRow("QoS 1") << 1 << false << 0x1234 << hex("3209") + topic + hex("1234") + "on";
        QTest::newRow("QoS 1 retained") << 1 << true << 1 << hex("3309") + topic + hex("0001") + "on";
        QTest::newRow("QoS 2 is sent as 1") << 2 << false << 5 << hex("3209") + topic + hex("0005") + "on";
    }
    void publishBytes() {
        QFETCH(int, qos);
        QFETCH(bool, retain);
        QFETCH(int, packetId);
        QFETCH(QByteArray, expected);
        const QByteArray packet =
            Mqtt::buildPublish(QStringLiteral("a/b"), "on", qos, retain, quint16(packetId));
        QCOMPARE(packet.toHex(' '), expected.toHex(' '));
        // And read back as a subscriber reads it.
        const QList<Packet> packets = readAll(packet, 3);
        QCOMPARE(packets.size(), 1);
        Mqtt::Publish out;
        QVERIFY(Mqtt::parsePublish(packets[0], &out));
        QCOMPARE(out.topic, QByteArray("a/b"));
        QCOMPARE(out.payload, QByteArray("on"));
        QCOMPARE(out.retain, retain);
        // The QoS 2 row expects its identifier 5 back, since it was sent as QoS 1; the QoS 0 row
        // given 7 reads back 0.
        QCOMPARE(int(out.packetId), qos > 0 ? packetId : 0);
    }

    // Wildcards belong to subscription filters and may not appear in a published topic, and MQTT
    // reserves identifier 0 as invalid. A refusal is an empty array, as with the other builders.
    void publishRefused_data() {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<int>("qos");
        QTest::addColumn<int>("packetId");
        QTest::newRow("empty topic") << "" << 0 << 0;
        QTest::newRow("wildcard +") << "a/+/b" << 0 << 0;
        QTest::newRow("wildcard #") << "a/#" << 0 << 0;
        QTest::newRow("QoS 1 without identifier") << "a/b" << 1 << 0;
        QTest::newRow("topic over 64 KiB") << QString(65536, QLatin1Char('t')) << 0 << 0;
    }
    void publishRefused() {
        QFETCH(QString, topic);
        QFETCH(int, qos);
        QFETCH(int, packetId);
        QVERIFY(Mqtt::buildPublish(topic, "x", qos, false, quint16(packetId)).isEmpty());
    }

    void publishLargePayloadLength() {
        // 200 bytes of payload need a two-byte remaining length.
        const QByteArray packet = Mqtt::buildPublish(QStringLiteral("t"), QByteArray(200, 'p'), 0, false);
        // The remaining length is 2 + 1 + 200 = 203 = 128 + 75, encoded as CB 01.
        QCOMPARE(packet.left(3), hex("30CB01"));
        QCOMPARE(packet.size(), 3 + 3 + 200);
    }

    // The body must be exactly two bytes; -1 lies outside the 16-bit range and so cannot be
    // mistaken for an identifier. 0xBEEF has its top bit set and would turn negative if the bytes
    // were read as signed.
    void puback_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("id");
        QTest::newRow("identifier 1") << hex("40020001") << 1;
        QTest::newRow("identifier 0xBEEF") << hex("4002BEEF") << 0xBEEF;
        QTest::newRow("short body") << hex("400100") << -1;
        QTest::newRow("long body") << hex("4003000100") << -1;
    }
    void puback() {
        QFETCH(QByteArray, stream);
        QFETCH(int, id);
        const QList<Packet> packets = readAll(stream, 1);
        QCOMPARE(packets.size(), 1);
        QCOMPARE(packets[0].type(), Mqtt::kPuback);
        QCOMPARE(Mqtt::pubackId(packets[0]), id);
    }

    // The will sits after the client identifier, before user name and password; its flags are 0x04,
    // QoS in bits 3-4 and retain in bit 5.
    void connectWithWill_data() {
        QTest::addColumn<int>("qos");
        QTest::addColumn<bool>("retain");
        QTest::addColumn<int>("flags");
        QTest::newRow("QoS 1 retained, user and password") << 1 << true << 0xEE;
        QTest::newRow("QoS 0 not retained") << 0 << false << 0xC6;
        QTest::newRow("QoS 2 asked, 1 given") << 2 << true << 0xEE;
    }
    void connectWithWill() {
        QFETCH(int, qos);
        QFETCH(bool, retain);
        QFETCH(int, flags);
        const Mqtt::Will will{QStringLiteral("k/1/status"), "offline", qos, retain};
        const QByteArray packet =
            Mqtt::buildConnect(QStringLiteral("ks-qt-42"), QStringLiteral("gw"), QStringLiteral("pw"), will);
        const QByteArray expectedRest = hex("00044D51545404") + QByteArray(1, char(flags)) + hex("001E") +
                                        hex("0008") + "ks-qt-42" + hex("000A") + "k/1/status" + hex("0007") +
                                        "offline" + hex("0002") + "gw" + hex("0002") + "pw";
        QCOMPARE(packet.toHex(' '),
                 (hex("10") + Mqtt::encodeRemainingLength(quint32(expectedRest.size())) + expectedRest)
                     .toHex(' '));
        // No will topic: the plain CONNECT.
        QCOMPARE(Mqtt::buildConnect(QStringLiteral("ks-qt-42"), QStringLiteral("gw"), QStringLiteral("pw"),
                                    Mqtt::Will{}),
                 Mqtt::buildConnect(QStringLiteral("ks-qt-42"), QStringLiteral("gw"), QStringLiteral("pw")));
        // A will message that is no protocol string builds nothing.
        const Mqtt::Will huge{QStringLiteral("t"), QByteArray(65536, 'x'), 0, false};
        // The will topic is valid and there are no credentials, so the 65536-byte message alone
        // causes the refusal.
        QVERIFY(Mqtt::buildConnect(QStringLiteral("id"), QString(), QString(), huge).isEmpty());
    }

    // The code is the second body byte. The first holds the session-present flag, which must not
    // change the result, and a body without a second byte gives -1.
    void connack_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("code");
        QTest::newRow("accepted") << hex("20020000") << 0;
        QTest::newRow("session present") << hex("20020100") << 0;
        QTest::newRow("bad user name or password") << hex("20020004") << 4;
        QTest::newRow("not authorised") << hex("20020005") << 5;
        QTest::newRow("body too short") << hex("200100") << -1;
    }
    void connack() {
        QFETCH(QByteArray, stream);
        QFETCH(int, code);
        const QList<Packet> packets = readAll(stream, 1);
        QCOMPARE(packets.size(), 1);
        QCOMPARE(packets[0].type(), Mqtt::kConnack);
        QCOMPARE(Mqtt::connackCode(packets[0]), code);
    }

    // The granted QoS follows the two identifier bytes. The broker's refusal 0x80 has to come back
    // as 128, distinct from the -1 for a body that ends too early.
    void suback() {
        Packet packet;
        packet.header = 0x90;
        packet.body = hex("000100");
        QCOMPARE(Mqtt::subackGrant(packet), 0);
        packet.body = hex("000180");
        QCOMPARE(Mqtt::subackGrant(packet), 0x80);
        packet.body = hex("0001");
        QCOMPARE(Mqtt::subackGrant(packet), -1);
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMqttPackets)
#include "tst_mqttpackets.moc"
