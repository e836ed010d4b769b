// SPDX-License-Identifier: MIT
// The MQTT packet reader on arbitrary broker bytes, fed the way the client feeds it (never more than
// room(), draining after every append), in one piece and in reads of sizes taken from the input. Checks:
// each packet is exactly the bytes at its place in the stream (an independent reading of the
// remaining-length field says where), the buffer never holds more than the limit, the reader never
// stalls with bytes it could take, errors come exactly where the stream says they must, and the read
// sizes change nothing. The packet readers and builders are checked on the same bytes: PUBLISH, PUBACK,
// CONNACK and SUBACK bodies read as their layouts say, and built packets (PUBLISH at QoS 0 and 1 with
// retain, CONNECT with a will, SUBSCRIBE) read back to what went in.
//
// Input: one byte choosing the packet limit (top bit set: a small limit, else the client's 1 MiB), three
// read sizes, then the stream.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

#include "FuzzCheck.h"
#include "MqttPackets.h"

namespace {

using Fuzz::check;
using Result = Mqtt::PacketReader::Result;

uchar byteAt(const QByteArray& bytes, qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : 0; }

struct Run {
    qsizetype limit = 0;  // as the reader applies it
    QList<Mqtt::Packet> packets;
    Result end = Result::NeedMore;
    qsizetype taken = 0;  // stream bytes the reader accepted
};

Run feed(const QList<QByteArray>& reads, qsizetype limit) {
    Run run;
    Mqtt::PacketReader reader(limit);
    run.limit = limit = reader.maxPacketBytes();
    check(limit >= 5, "the limit leaves room for a first byte and a full length field");
    for (const QByteArray& read : reads) {
        QByteArrayView pending(read);
        while (!pending.isEmpty() && run.end == Result::NeedMore) {
            check(reader.room() > 0,
                  "a healthy reader always has room: a packet that fits is under the limit");
            const qsizetype took = reader.append(pending);
            check(took > 0 && took <= pending.size(), "append takes what fits");
            pending = pending.sliced(took);
            run.taken += took;
            check(reader.buffered() <= limit && reader.peakBuffered() <= limit, "the buffer stays bounded");
            Mqtt::Packet packet;
            for (;;) {
                const Result r = reader.next(&packet);
                if (r != Result::Packet) {
                    run.end = r;
                    break;
                }
                run.packets.append(packet);
            }
        }
        if (run.end != Result::NeedMore) break;
    }
    return run;
}

// Where the stream says the packets are, read independently of the reader.
void checkAgainstStream(const QByteArray& stream, const Run& run) {
    const qsizetype limit = run.limit;
    qsizetype at = 0;
    for (const Mqtt::Packet& p : run.packets) {
        check(at < stream.size() && uchar(stream[at]) == p.header, "a packet starts with its own first byte");
        quint64 length = 0;
        int n = 0;
        for (; n < 4; ++n) {
            const uchar digit = byteAt(stream, at + 1 + n);
            length |= quint64(digit & 0x7F) << (7 * n);
            if (!(digit & 0x80)) break;
        }
        check(n < 4, "no packet comes from an over-long length field");
        check(p.body.size() == qsizetype(length), "the body is as long as the length field says");
        check(1 + (n + 1) + qsizetype(length) <= limit, "no packet is above the limit");
        check(stream.mid(at + 2 + n, p.body.size()) == p.body, "the body is the stream's bytes");
        at += 2 + n + p.body.size();
    }
    // What follows the last packet decides the end.
    const QByteArray tail = stream.mid(at);
    Result expected = Result::NeedMore;
    quint64 length = 0;
    int n = 0;
    for (; n < 4 && 1 + n < tail.size(); ++n) {
        const uchar digit = uchar(tail[1 + n]);
        length |= quint64(digit & 0x7F) << (7 * n);
        if (!(digit & 0x80)) break;
    }
    if (n == 4) {
        expected = Result::LengthTooLong;
    } else if (1 + n < tail.size() && qsizetype(2 + n + length) > limit) {
        expected = Result::TooLarge;
    } else {
        check(qsizetype(2 + n + length) > tail.size() || tail.isEmpty(), "a whole packet is not left unread");
    }
    check(run.end == expected, "the reader ends where the stream says");
    if (expected == Result::NeedMore) check(run.taken == stream.size(), "a healthy reader takes everything");
}

void checkBodyReaders(const Mqtt::Packet& p) {
    const QByteArray& body = p.body;
    const int connack = Mqtt::connackCode(p);
    check(connack == (body.size() < 2 ? -1 : uchar(body[1])), "CONNACK code is body byte 1");
    const int puback = Mqtt::pubackId(p);
    check(puback == (body.size() == 2 ? (uchar(body[0]) << 8 | uchar(body[1])) : -1),
          "PUBACK identifier only from a two-byte body");
    const int grant = Mqtt::subackGrant(p);
    check(grant == (body.size() < 3 ? -1 : uchar(body[2])), "SUBACK grant follows the packet identifier");

    Mqtt::Publish publish;
    if (!Mqtt::parsePublish(p, &publish)) {
        const qsizetype need =
            body.size() < 2 ? 2 : 2 + ((uchar(body[0]) << 8) | uchar(body[1])) + ((p.header & 0x06) ? 2 : 0);
        check(body.size() < need, "only a short PUBLISH is refused");
        return;
    }
    const qsizetype topicLength = (uchar(body[0]) << 8) | uchar(body[1]);
    const qsizetype id = (p.header & 0x06) ? 2 : 0;
    check(publish.topic == body.mid(2, topicLength), "PUBLISH topic follows its length");
    check(2 + topicLength + id + publish.payload.size() == body.size(), "PUBLISH payload is the rest");
    check(publish.payload == body.mid(2 + topicLength + id), "PUBLISH payload skips the identifier");
    check(publish.packetId ==
              (id ? quint16(uchar(body[2 + topicLength]) << 8 | uchar(body[3 + topicLength])) : 0),
          "PUBLISH identifier read where QoS puts it");
    check(publish.retain == ((p.header & 0x01) != 0), "retain is bit 0 of the first byte");
}

// A PUBLISH as the gateway builds it reads back with its flags, identifier, topic and payload.
void checkBuiltPublish(const QByteArray& topic, const QByteArray& payload, quint32 value,
                       const QList<qsizetype>& sizes) {
    const int qos = int(value & 1);
    const bool retain = (value & 2) != 0;
    const quint16 id = quint16(value >> 8);
    const QString name = QString::fromUtf8(topic);
    const QByteArray built = Mqtt::buildPublish(name, payload, qos, retain, id);
    const QByteArray utf8 = name.toUtf8();
    const bool refusable = utf8.isEmpty() || utf8.contains('+') || utf8.contains('#') ||
                           utf8.size() > 0xFFFF || (qos == 1 && id == 0);
    if (built.isEmpty()) {
        check(refusable, "only a topic no PUBLISH can carry, or QoS 1 without identifier, builds nothing");
        return;
    }
    check(!refusable, "a topic no PUBLISH can carry is refused");
    const Run run = feed(Fuzz::chunks(built, sizes), Mqtt::kMaxPacketBytes);
    check(run.packets.size() == 1, "a built PUBLISH is one packet");
    const Mqtt::Packet& p = run.packets.first();
    check(p.type() == Mqtt::kPublish && ((p.header >> 1) & 3) == qos && ((p.header & 1) != 0) == retain,
          "PUBLISH flags carry QoS and retain");
    Mqtt::Publish out;
    check(Mqtt::parsePublish(p, &out), "a built PUBLISH parses");
    check(out.topic == utf8 && out.payload == payload, "topic and payload come back");
    check(out.packetId == (qos ? id : 0), "the identifier only at QoS 1");
}

// CONNECT with a will: the will's flags and fields sit where MQTT 3.1.1 puts them.
void checkConnectWill(const QByteArray& topic, const QByteArray& payload, quint32 value) {
    const Mqtt::Will will{QString::fromUtf8(topic), payload, int(value & 1), (value & 2) != 0};
    const QByteArray built = Mqtt::buildConnect(QStringLiteral("ks-qt-1"), QString(), QString(), will);
    const QByteArray willTopic = will.topic.toUtf8();
    if (willTopic.size() > 0xFFFF || payload.size() > 0xFFFF) {
        check(built.isEmpty(), "a will that is no protocol string builds nothing");
        return;
    }
    const Run run = feed({built}, Mqtt::kMaxPacketBytes);
    check(run.packets.size() == 1 && run.packets.first().type() == Mqtt::kConnect, "CONNECT is one packet");
    const QByteArray& body = run.packets.first().body;
    const uchar flags = uchar(body[7]);
    if (willTopic.isEmpty()) {
        check((flags & 0x3C) == 0, "no will, no will flags");
        return;
    }
    check((flags & 0x04) && ((flags >> 3) & 3) == (value & 1) && ((flags & 0x20) != 0) == ((value & 2) != 0),
          "will flag, QoS and retain");
    QByteArray expected;
    (void)Mqtt::appendString(expected, "ks-qt-1");
    (void)Mqtt::appendString(expected, willTopic);
    (void)Mqtt::appendString(expected, payload);
    check(body.mid(10) == expected, "client id, will topic and will message in order");
}

// A PUBLISH as a broker would send it, read back through the reader in the given reads.
void checkPublishRoundTrip(const QByteArray& topic, const QByteArray& payload, quint8 qos,
                           const QList<qsizetype>& sizes) {
    QByteArray rest;
    check(Mqtt::appendString(rest, topic), "a topic of under 64 KiB is a protocol string");
    if (qos) rest.append("\x12\x34", 2);
    rest.append(payload);
    QByteArray packet;
    packet.append(char(Mqtt::kPublish << 4 | (qos << 1)));
    packet.append(Mqtt::encodeRemainingLength(quint32(rest.size())));
    packet.append(rest);
    const Run run = feed(Fuzz::chunks(packet, sizes), Mqtt::kMaxPacketBytes);
    check(run.packets.size() == 1 && run.end == Result::NeedMore, "one PUBLISH in, one packet out");
    Mqtt::Publish out;
    check(Mqtt::parsePublish(run.packets.first(), &out), "a well-formed PUBLISH parses");
    check(out.topic == topic && out.payload == payload, "PUBLISH topic and payload come back whole");
}

void checkBuilders(const QByteArray& stream, const QList<qsizetype>& sizes) {
    // Remaining length from four stream bytes: decodes back to itself (clamped at four length bytes).
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byteAt(stream, i);
    const QByteArray encoded = Mqtt::encodeRemainingLength(value);
    check(encoded.size() >= 1 && encoded.size() <= 4, "a remaining length takes one to four bytes");
    quint32 decoded = 0;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        decoded |= quint32(uchar(encoded[i]) & 0x7F) << (7 * i);
        check(((uchar(encoded[i]) & 0x80) != 0) == (i + 1 < encoded.size()), "continuation bits");
    }
    check(decoded == qMin<quint32>(value, 268435455u), "remaining length round-trips");

    const qsizetype cut = stream.size() / 2;
    checkPublishRoundTrip(stream.left(cut), stream.mid(cut), quint8(value % 3), sizes);
    checkBuiltPublish(stream.left(cut), stream.mid(cut), value, sizes);
    checkConnectWill(stream.left(cut), stream.mid(cut), value);

    const QString topic = QString::fromUtf8(stream.left(cut));
    const QByteArray subscribe = Mqtt::buildSubscribe(topic, quint16(value));
    if (topic.toUtf8().size() > 0xFFFF) {
        // Invalid UTF-8 in the input grows into replacement characters.
        check(subscribe.isEmpty(), "a topic that is no protocol string builds nothing");
        return;
    }
    const Run sub = feed(Fuzz::chunks(subscribe, sizes), Mqtt::kMaxPacketBytes);
    check(sub.packets.size() == 1 && sub.packets.first().header == 0x82,
          "SUBSCRIBE is one packet, flags 0010");
    QByteArray body;
    body.append(char(value >> 8 & 0xFF)).append(char(value & 0xFF));
    (void)Mqtt::appendString(body, topic.toUtf8());
    body.append('\0');
    check(sub.packets.first().body == body, "SUBSCRIBE carries identifier, filter and QoS 0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    Fuzz::Input in(data, size);
    const uint8_t limitByte = in.byte();
    const qsizetype limit = (limitByte & 0x80) ? 2 + (limitByte & 0x7F) * 4 : Mqtt::kMaxPacketBytes;
    QList<qsizetype> sizes;
    for (int i = 0; i < 3; ++i) sizes.append(1 + in.byte() % 64);
    const QByteArray stream = in.rest();

    const Run whole = feed({stream}, limit);
    checkAgainstStream(stream, whole);
    for (const Mqtt::Packet& p : whole.packets) checkBodyReaders(p);

    const Run split = feed(Fuzz::chunks(stream, sizes), limit);
    check(split.end == whole.end && split.packets.size() == whole.packets.size(), "reads change nothing");
    for (qsizetype i = 0; i < whole.packets.size(); ++i) {
        check(split.packets[i].header == whole.packets[i].header &&
                  split.packets[i].body == whole.packets[i].body,
              "reads of any size give the same packets");
    }

    checkBuilders(stream, sizes);
    return 0;
}
