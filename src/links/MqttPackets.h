// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// The few MQTT 3.1.1 packets the monitor needs, built and read without a socket so that every byte can
// be checked on plain buffers. MqttClient is the thin socket shell around these.
namespace Mqtt {

// Control packet types (high four bits of the first byte).
inline constexpr int kConnect = 1;
inline constexpr int kConnack = 2;
inline constexpr int kPublish = 3;
inline constexpr int kPuback = 4;
inline constexpr int kSubscribe = 8;
inline constexpr int kSuback = 9;
inline constexpr int kPingreq = 12;
inline constexpr int kPingresp = 13;
inline constexpr int kDisconnect = 14;

// Keep-alive announced in CONNECT; PINGREQ goes out at four fifths of it, well inside the broker's
// one-and-a-half-times grace.
inline constexpr quint16 kKeepAliveSeconds = 30;
inline constexpr int kPingIntervalMs = 24000;

// MQTT 3.1.1 allows at most four remaining-length bytes.
inline constexpr int kMaxLengthBytes = 4;
// Largest whole packet (fixed header included) the monitor accepts. Telemetry is a few hundred bytes,
// so a bigger announcement is a faulty or hostile peer and must not make the receive buffer grow.
inline constexpr qsizetype kMaxPacketBytes = qsizetype(1) << 20;

inline constexpr char kClientIdPrefix[] = "ks-qt-";

// 7 bits per byte, least significant group first, bit 7 set on all but the last byte. `length` must be
// below 268,435,456 (four bytes); larger values are clamped to that limit.
[[nodiscard]] QByteArray encodeRemainingLength(quint32 length);

// Two-byte big-endian length, then the bytes. False (and nothing appended) when longer than 65535 bytes.
[[nodiscard]] bool appendString(QByteArray& out, QByteArrayView utf8);

// "ks-qt-" and a fresh number below 99999 from the system random generator.
[[nodiscard]] QString makeClientId();

// The message a broker publishes for a client whose connection ends without DISCONNECT (a killed
// process, a cut cable, a missed keep-alive): how a gateway says "offline" when it cannot say it itself.
struct Will {
    QString topic;  // empty: no will
    QByteArray payload;
    int qos = 0;  // 0 or 1
    bool retain = false;
};

// CONNECT with clean session and the keep-alive above. The user-name flag is set only for a non-empty
// user name and the password flag only for a non-empty password that follows a user name (the protocol
// forbids a password without a user name). Empty result when a field does not fit a protocol string.
[[nodiscard]] QByteArray buildConnect(const QString& clientId, const QString& userName,
                                      const QString& password, quint16 keepAliveSeconds = kKeepAliveSeconds);
// The same with a will: flag 0x04, its QoS in bits 3-4, retain in bit 5, and topic and message after the
// client identifier. An empty will topic builds the plain CONNECT. Empty result when a field does not fit.
[[nodiscard]] QByteArray buildConnect(const QString& clientId, const QString& userName,
                                      const QString& password, const Will& will,
                                      quint16 keepAliveSeconds = kKeepAliveSeconds);
// PUBLISH at QoS 0 or 1 (anything above 1 is sent as 1), with the retain flag; the packet identifier goes
// out only at QoS 1 and must not be 0 there. Empty result for an empty topic, one that does not fit a
// protocol string, one holding a wildcard, or a packet over 268,435,455 bytes.
[[nodiscard]] QByteArray buildPublish(const QString& topic, QByteArrayView payload, int qos, bool retain,
                                      quint16 packetId = 0);
// SUBSCRIBE to one topic filter at QoS 0. Empty result when the topic does not fit a protocol string.
[[nodiscard]] QByteArray buildSubscribe(const QString& topic, quint16 packetId = 1);
[[nodiscard]] QByteArray buildPingreq();
[[nodiscard]] QByteArray buildDisconnect();

// One whole packet: its first byte and the bytes after the remaining-length field.
struct Packet {
    quint8 header = 0;
    QByteArray body;

    [[nodiscard]] int type() const { return header >> 4; }
};

// Topic and application payload of a PUBLISH. With QoS 1 or 2 the packet identifier after the topic is
// read into `packetId` (0 otherwise); the subscriber asks for QoS 0 and never acknowledges. False when
// the body is shorter than its topic length says.
struct Publish {
    QByteArray topic;
    QByteArray payload;
    quint16 packetId = 0;
    bool retain = false;
};
[[nodiscard]] bool parsePublish(const Packet& packet, Publish* out);

// CONNACK return code, or -1 when the body is shorter than two bytes.
[[nodiscard]] int connackCode(const Packet& packet);

// Packet identifier a PUBACK acknowledges, or -1 unless the body is exactly two bytes (MQTT 3.1.1).
[[nodiscard]] int pubackId(const Packet& packet);

// First granted QoS of a SUBACK (0x80 is a refusal), or -1 when the body holds none.
[[nodiscard]] int subackGrant(const Packet& packet);

// Cuts whole packets from a byte stream. The buffer is bounded: append() takes no more than room(), and
// a packet that could not fit (over-long length field or announced size above the limit) is reported
// as an error instead of waited for. Consumed bytes are dropped once per append, not once per packet.
class PacketReader {
public:
    enum class Result {
        Packet,         // `out` holds the next packet
        NeedMore,       // the buffer ends inside a packet
        LengthTooLong,  // a remaining-length field of more than four bytes
        TooLarge,       // a packet announcing more than the limit
    };

    explicit PacketReader(qsizetype maxPacketBytes = kMaxPacketBytes);

    // Bytes append() accepts now without the buffer passing the limit.
    [[nodiscard]] qsizetype room() const;
    // Appends up to room() bytes of `bytes` and returns how many it took.
    qsizetype append(QByteArrayView bytes);
    // The next packet, or why there is none. After an error the reader stays failed until clear().
    [[nodiscard]] Result next(Packet* out);
    void clear();

    [[nodiscard]] qsizetype buffered() const { return m_buffer.size() - m_read; }
    [[nodiscard]] qsizetype peakBuffered() const { return m_peak; }
    [[nodiscard]] qsizetype maxPacketBytes() const { return m_max; }

private:
    QByteArray m_buffer;
    qsizetype m_read = 0;  // start of the first unconsumed byte in m_buffer
    qsizetype m_peak = 0;
    qsizetype m_max;
    Result m_failure = Result::NeedMore;  // NeedMore while healthy
};

}  // namespace Mqtt
