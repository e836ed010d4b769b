// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QSslSocket>
#include <QString>
#include <QTimer>

#include "LinkStatus.h"
#include "MqttPackets.h"
#include "MqttSettings.h"

// A minimal MQTT 3.1.1 client: logs in to one broker, subscribes to one topic at QoS 0 (none when the
// topic is empty) and hands every PUBLISH on as `message`. It publishes at QoS 0 and 1 within bounds (at
// most maxInFlight() unacknowledged QoS 1 messages, at most kMaxPendingWriteBytes waiting in the
// socket): a publish beyond them is refused, never queued, so the owner decides what to drop. A will set
// before connecting goes out in CONNECT. It never reconnects by itself. TLS with peer
// verification is the default; plain TCP only when the settings turn TLS off, and then the connected
// status says so. Packets are cut by Mqtt::PacketReader; this class is the socket and timer shell.
// A broker that breaks the protocol (anything but a two-byte CONNACK first, a second CONNACK) is left
// with a "MQTT 协议错误：…，已断开" status, and one that stops answering PINGREQ is left as lost.
//
// For the owner: create it with a parent, connect `status` and `message`, call connectToBroker(); to
// drop the source call disconnectFromBroker() and then deleteLater().
class MqttClient final : public QObject {
    Q_OBJECT

    enum class State {
        Idle,
        Connecting,       // TCP connect and, with TLS, the handshake
        AwaitingConnack,  // CONNECT sent
        LoggedIn,         // CONNACK accepted: SUBSCRIBE sent, pings running
        Closing,          // DISCONNECT sent by the owner's request; the close reports "MQTT 断开"
        Closed,           // the attempt ended and said so; later socket signals add nothing
    };

public:
    // Covers TCP connect, TLS handshake and CONNACK, so an unreachable broker never leaves the status
    // at "connecting" for good.
    static constexpr int kConnectTimeoutMs = 15000;
    // How long a PINGREQ may go unanswered: the keep-alive period plus half of it, the same grace a
    // broker gives its clients. A connection that died without a close (a dropped Wi-Fi, a NAT that
    // forgot the flow) is then given up within 24 s + 45 s of its last sign of life.
    static constexpr int kPingResponseTimeoutMs = Mqtt::kKeepAliveSeconds * 1000 * 3 / 2;

    // Unacknowledged QoS 1 messages allowed at once: enough for a gateway's whole discovery set to be
    // on its way, small enough that a broker that stops acknowledging cannot make the client hold more.
    static constexpr int kDefaultMaxInFlight = 32;
    // Bytes that may wait in the socket before QoS 0 messages are refused: a stalled broker must not
    // make telemetry pile up in memory.
    static constexpr qint64 kMaxPendingWriteBytes = qint64(256) * 1024;

    explicit MqttClient(QObject* parent = nullptr);
    ~MqttClient() override;

    // Drops any previous connection quietly and starts a new one with `settings`. With an empty host it
    // reports that no broker is set and connects nowhere.
    void connectToBroker(const MqttSettings& settings);
    // Stops the timers; when connected writes DISCONNECT (E0 00) and closes, which then reports
    // "MQTT 断开"; an attempt still in progress is abandoned without writing anything.
    void disconnectFromBroker();

    // Certificates trusted in addition to the system's (a private broker's CA). Takes effect at the
    // next connectToBroker().
    void setExtraCaCertificates(const QList<QSslCertificate>& certificates);

    // The will announced by the next CONNECT; an empty topic announces none.
    void setWill(const Mqtt::Will& will) { m_will = will; }

    // Sends one PUBLISH. QoS 0 goes out as it is; QoS 1 takes a packet identifier and counts as in flight
    // until its PUBACK (`acknowledged`). False, with nothing sent, while not logged in, with the window
    // or the socket's bound full, or for a topic no PUBLISH can carry. Messages in flight when the
    // connection ends are forgotten: the session is clean, and the owner publishes again after the
    // next login.
    bool publish(const QString& topic, const QByteArray& payload, int qos = 0, bool retain = false);
    [[nodiscard]] int inFlight() const { return int(m_inFlight.size()); }
    [[nodiscard]] int maxInFlight() const { return m_maxInFlight; }
    void setMaxInFlight(int count) { m_maxInFlight = qMax(1, count); }
    // Whether a QoS 1 publish would be taken now.
    [[nodiscard]] bool canPublishAcknowledged() const {
        return isLoggedIn() && inFlight() < m_maxInFlight && pendingWriteBytes() < kMaxPendingWriteBytes;
    }
    [[nodiscard]] quint64 publishedCount() const { return m_published; }
    [[nodiscard]] quint64 acknowledgedCount() const { return m_acknowledged; }

    [[nodiscard]] bool isLoggedIn() const { return m_state == State::LoggedIn; }
    // Largest the receive buffer has been; never above Mqtt::kMaxPacketBytes.
    [[nodiscard]] qsizetype peakBufferSize() const { return m_reader.peakBuffered(); }
    // PINGRESP packets seen since the last connectToBroker(): evidence that the session is kept.
    [[nodiscard]] int pingResponses() const { return m_pingResponses; }

    // The timers, so that a test checks their intervals and fires them instead of waiting.
    [[nodiscard]] QTimer* keepAliveTimer() { return &m_pingTimer; }
    [[nodiscard]] QTimer* connectTimer() { return &m_connectTimer; }
    // Runs from a PINGREQ until its PINGRESP.
    [[nodiscard]] QTimer* pingResponseTimer() { return &m_pingResponseTimer; }

    // Status texts besides those of the broker dialogue, for the owner and its tests.
    [[nodiscard]] static QString connectingText();
    [[nodiscard]] static QString connectedText(bool encrypted);
    [[nodiscard]] static QString subscribedText(const QString& topic);
    [[nodiscard]] static QString refusedText(int code);
    [[nodiscard]] static QString disconnectedText();
    [[nodiscard]] static QString noHostText();
    // The broker broke the protocol (`what` says how); the client has closed the connection.
    [[nodiscard]] static QString protocolErrorText(const QString& what);

signals:
    // One PUBLISH: topic and application payload as received.
    void message(const QByteArray& topic, const QByteArray& payload);
    // CONNACK accepted: publishing may begin (after `status` has said so).
    void loggedIn();
    // The broker acknowledged the QoS 1 message with this packet identifier.
    void acknowledged(quint16 packetId);
    // The attempt or the connection ended by itself (a failure, a close by the broker, a lost
    // connection; never disconnectFromBroker() or a new connectToBroker()), after its `status`; the
    // owner may start a new one. `established` tells a connection that was logged in from an attempt
    // that never got there.
    void ended(bool established);
    // Connection state for the user, one fixed Chinese text per situation; `detail` carries the
    // system's own words behind a failure, for the log and a details line only.
    void status(const QString& s, const QString& detail = QString(),
                LinkStatus::Kind kind = LinkStatus::Kind::Info);

private:
    void onTransportReady();
    void onReadyRead();
    void onDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSslErrors(const QList<QSslError>& errors);
    void onPingTimeout();
    void onPingResponseTimeout();
    void onConnectTimeout();
    void stopTimers();
    void handlePacket(const Mqtt::Packet& packet);
    // Reports `text` as the end of this attempt and closes; the close that follows adds no second status.
    void fail(const QString& text, const QString& detail = QString());
    void send(const QByteArray& bytes);
    // Says `text` and then `ended`, unless a slot of `status` has already started over.
    void reportEnd(const QString& text, const QString& detail, bool established);

    // The connection's socket, made at the first connection (socket()); null until then.
    QSslSocket& socket();
    void abortSocket();
    [[nodiscard]] qint64 pendingWriteBytes() const { return m_socket ? m_socket->bytesToWrite() : 0; }

    QSslSocket* m_socket = nullptr;
    Mqtt::PacketReader m_reader;
    QTimer m_pingTimer;
    QTimer m_connectTimer;
    QTimer m_pingResponseTimer;
    QList<QSslCertificate> m_extraCa;
    MqttSettings m_settings;  // holds the password only while this client lives
    Mqtt::Will m_will;
    QSet<quint16> m_inFlight;  // packet identifiers of QoS 1 messages not yet acknowledged
    quint16 m_nextPacketId = 1;
    int m_maxInFlight = kDefaultMaxInFlight;
    quint64 m_published = 0;
    quint64 m_acknowledged = 0;
    State m_state = State::Idle;
    // Bumped whenever a connection is dropped on purpose, so a read loop that emitted a signal can tell
    // that its owner closed or restarted the client meanwhile.
    quint32 m_session = 0;
    int m_pingResponses = 0;
};
