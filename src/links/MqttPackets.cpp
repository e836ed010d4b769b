// SPDX-License-Identifier: MIT
#include "MqttPackets.h"

#include <QRandomGenerator>

namespace Mqtt {

namespace {

constexpr quint32 kLargestRemainingLength = 268435455;  // four length bytes of seven bits
constexpr int kMaxStringBytes = 0xFFFF;

void appendU16(QByteArray& out, quint16 value) {
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

QByteArray withFixedHeader(quint8 first, const QByteArray& rest) {
    QByteArray packet;
    packet.reserve(rest.size() + 5);
    packet.append(char(first));
    packet.append(encodeRemainingLength(quint32(rest.size())));
    packet.append(rest);
    return packet;
}

}  // namespace

QByteArray encodeRemainingLength(quint32 length) {
    length = qMin(length, kLargestRemainingLength);
    QByteArray out;
    do {
        quint8 digit = length & 0x7F;
        length >>= 7;
        if (length > 0) digit |= 0x80;
        out.append(char(digit));
    } while (length > 0);
    return out;
}

bool appendString(QByteArray& out, QByteArrayView utf8) {
    if (utf8.size() > kMaxStringBytes) return false;
    appendU16(out, quint16(utf8.size()));
    out.append(utf8.data(), utf8.size());
    return true;
}

QString makeClientId() {
    // A fresh identifier per CONNECT keeps two monitors on one account from taking over each other's
    // session; the broker only needs it unique among connected clients.
    const quint32 number = QRandomGenerator::system()->generate() % 99999u;
    return QLatin1String(kClientIdPrefix) + QString::number(number);
}

QByteArray buildConnect(const QString& clientId, const QString& userName, const QString& password,
                        quint16 keepAliveSeconds) {
    return buildConnect(clientId, userName, password, Will{}, keepAliveSeconds);
}

QByteArray buildConnect(const QString& clientId, const QString& userName, const QString& password,
                        const Will& will, quint16 keepAliveSeconds) {
    const bool hasUser = !userName.isEmpty();
    const bool hasPassword = hasUser && !password.isEmpty();
    const bool hasWill = !will.topic.isEmpty();
    quint8 flags = 0x02;  // clean session: nothing is queued for the monitor while it is away
    if (hasUser) flags |= 0x80;
    if (hasPassword) flags |= 0x40;
    if (hasWill) {
        flags |= 0x04;
        flags |= quint8(qBound(0, will.qos, 1) << 3);
        if (will.retain) flags |= 0x20;
    }

    QByteArray rest;
    (void)appendString(rest, "MQTT");
    rest.append(char(4));  // protocol level of MQTT 3.1.1
    rest.append(char(flags));
    appendU16(rest, keepAliveSeconds);
    if (!appendString(rest, clientId.toUtf8())) return {};
    if (hasWill && (!appendString(rest, will.topic.toUtf8()) || !appendString(rest, will.payload))) return {};
    if (hasUser && !appendString(rest, userName.toUtf8())) return {};
    if (hasPassword && !appendString(rest, password.toUtf8())) return {};
    return withFixedHeader(quint8(kConnect << 4), rest);
}

QByteArray buildSubscribe(const QString& topic, quint16 packetId) {
    QByteArray rest;
    appendU16(rest, packetId);
    if (!appendString(rest, topic.toUtf8())) return {};
    rest.append(char(0));  // requested QoS 0: telemetry is a stream of snapshots, a lost one is replaced
    return withFixedHeader(quint8(kSubscribe << 4 | 0x02), rest);
}

QByteArray buildPublish(const QString& topic, QByteArrayView payload, int qos, bool retain,
                        quint16 packetId) {
    const QByteArray name = topic.toUtf8();
    // A topic name (unlike a filter) may hold no wildcard; a broker would drop the connection for it.
    if (name.isEmpty() || name.contains('+') || name.contains('#')) return {};
    const bool acknowledged = qos > 0;
    if (acknowledged && packetId == 0) return {};
    QByteArray rest;
    rest.reserve(name.size() + payload.size() + 4);
    if (!appendString(rest, name)) return {};
    if (acknowledged) appendU16(rest, packetId);
    if (quint64(rest.size()) + quint64(payload.size()) > kLargestRemainingLength) return {};
    rest.append(payload.data(), payload.size());
    quint8 first = quint8(kPublish << 4);
    if (acknowledged) first |= 0x02;
    if (retain) first |= 0x01;
    return withFixedHeader(first, rest);
}

QByteArray buildPingreq() { return QByteArray::fromRawData("\xC0\x00", 2); }

QByteArray buildDisconnect() { return QByteArray::fromRawData("\xE0\x00", 2); }

bool parsePublish(const Packet& packet, Publish* out) {
    const QByteArray& body = packet.body;
    if (body.size() < 2) return false;
    const qsizetype topicLength = (quint8(body[0]) << 8) | quint8(body[1]);
    qsizetype at = 2 + topicLength;
    if (packet.header & 0x06) at += 2;  // packet identifier of QoS 1 and 2
    if (at > body.size()) return false;
    out->topic = body.mid(2, topicLength);
    out->payload = body.mid(at);
    out->packetId = (packet.header & 0x06) ? quint16((quint8(body[at - 2]) << 8) | quint8(body[at - 1])) : 0;
    out->retain = (packet.header & 0x01) != 0;
    return true;
}

int pubackId(const Packet& packet) {
    if (packet.body.size() != 2) return -1;
    return (quint8(packet.body[0]) << 8) | quint8(packet.body[1]);
}

int connackCode(const Packet& packet) { return packet.body.size() < 2 ? -1 : quint8(packet.body[1]); }

int subackGrant(const Packet& packet) { return packet.body.size() < 3 ? -1 : quint8(packet.body[2]); }

// The first byte and a full length field must fit, or a limit below that would leave the reader waiting
// for length bytes it has no room to take.
PacketReader::PacketReader(qsizetype maxPacketBytes)
    : m_max(qMax<qsizetype>(maxPacketBytes, 1 + kMaxLengthBytes)) {}

qsizetype PacketReader::room() const { return m_max - buffered(); }

qsizetype PacketReader::append(QByteArrayView bytes) {
    // Drop what earlier passes consumed first, so the buffer itself, not only its unread part, stays
    // within the limit.
    if (m_read > 0) {
        m_buffer.remove(0, m_read);
        m_read = 0;
    }
    const qsizetype take = qMin(bytes.size(), room());
    m_buffer.append(bytes.data(), take);
    m_peak = qMax(m_peak, m_buffer.size());
    return take;
}

PacketReader::Result PacketReader::next(Packet* out) {
    if (m_failure != Result::NeedMore) return m_failure;
    const qsizetype available = buffered();
    const auto* p = reinterpret_cast<const quint8*>(m_buffer.constData() + m_read);

    quint32 remaining = 0;
    int lengthBytes = 0;
    for (;;) {
        if (lengthBytes == kMaxLengthBytes) {
            m_failure = Result::LengthTooLong;
            return m_failure;
        }
        if (1 + lengthBytes >= available) return Result::NeedMore;
        const quint8 digit = p[1 + lengthBytes];
        remaining |= quint32(digit & 0x7F) << (7 * lengthBytes);
        ++lengthBytes;
        if (!(digit & 0x80)) break;
    }

    const qsizetype total = 1 + lengthBytes + qsizetype(remaining);
    if (total > m_max) {
        m_failure = Result::TooLarge;
        return m_failure;
    }
    if (available < total) return Result::NeedMore;

    out->header = p[0];
    out->body = QByteArray(reinterpret_cast<const char*>(p + 1 + lengthBytes), qsizetype(remaining));
    m_read += total;
    if (m_read == m_buffer.size()) {
        m_buffer.truncate(0);  // keeps the allocation for the next segment
        m_read = 0;
    }
    return Result::Packet;
}

void PacketReader::clear() {
    m_buffer.clear();
    m_read = 0;
    m_failure = Result::NeedMore;
}

}  // namespace Mqtt
