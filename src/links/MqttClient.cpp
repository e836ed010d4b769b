// SPDX-License-Identifier: MIT
#include "MqttClient.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSslConfiguration>

// Debug lines name packet types, sizes and states only: CONNECT carries the password and is never dumped.
Q_LOGGING_CATEGORY(lcMqtt, "bms.link.mqtt", QtWarningMsg)

namespace {

// Qt's own socket buffer is kept small too, so neither buffer in front of the packet reader grows with
// what a peer sends faster than it is read.
constexpr qint64 kSocketReadBuffer = qint64(64) * 1024;
constexpr qint64 kReadChunk = qint64(16) * 1024;

QString certificateProblem(const QSslError& error) {
    switch (error.error()) {
        case QSslError::HostNameMismatch:
            return QCoreApplication::translate("MqttClient", "证书与服务器地址不符");
        case QSslError::CertificateExpired:
            return QCoreApplication::translate("MqttClient", "证书已过期");
        case QSslError::CertificateNotYetValid:
            return QCoreApplication::translate("MqttClient", "证书尚未生效");
        case QSslError::CertificateRevoked:
            return QCoreApplication::translate("MqttClient", "证书已吊销");
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            return QCoreApplication::translate("MqttClient", "证书不受信任");
        default:
            return error.errorString();
    }
}

}  // namespace

MqttClient::MqttClient(QObject* parent) : QObject(parent) {
    m_pingTimer.setParent(this);
    m_connectTimer.setParent(this);
    m_pingResponseTimer.setParent(this);
    m_pingTimer.setInterval(Mqtt::kPingIntervalMs);
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(kConnectTimeoutMs);
    m_pingResponseTimer.setSingleShot(true);
    m_pingResponseTimer.setInterval(kPingResponseTimeoutMs);

    connect(&m_pingTimer, &QTimer::timeout, this, &MqttClient::onPingTimeout);
    connect(&m_connectTimer, &QTimer::timeout, this, &MqttClient::onConnectTimeout);
    connect(&m_pingResponseTimer, &QTimer::timeout, this, &MqttClient::onPingResponseTimeout);
}

MqttClient::~MqttClient() {
    // The owner has normally called disconnectFromBroker(); a connection still open is cut without
    // letting the socket call back into a half-destroyed client.
    if (!m_socket) return;
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
}

QSslSocket& MqttClient::socket() {
    if (m_socket) return *m_socket;
    // Made at the first connection, not with the client: a TLS socket loads the TLS backend and its
    // libraries, which a gateway that stays off, or a plain connection, has no use for at start-up.
    m_socket = new QSslSocket(this);
    m_socket->setReadBufferSize(kSocketReadBuffer);
    // Over TLS the broker may only be spoken to once the handshake has verified it.
    connect(m_socket, &QSslSocket::connected, this, [this] {
        if (!m_settings.tls) onTransportReady();
    });
    connect(m_socket, &QSslSocket::encrypted, this, &MqttClient::onTransportReady);
    connect(m_socket, &QSslSocket::readyRead, this, &MqttClient::onReadyRead);
    connect(m_socket, &QSslSocket::disconnected, this, &MqttClient::onDisconnected);
    connect(m_socket, &QSslSocket::errorOccurred, this, &MqttClient::onSocketError);
    connect(m_socket, &QSslSocket::sslErrors, this, &MqttClient::onSslErrors);
    return *m_socket;
}

void MqttClient::abortSocket() {
    if (m_socket) m_socket->abort();
}

QString MqttClient::connectingText() { return QCoreApplication::translate("MqttClient", "连接 MQTT…"); }

QString MqttClient::connectedText(bool encrypted) {
    const QString text = QCoreApplication::translate("MqttClient", "MQTT 已连接（等待数据…）");
    return encrypted ? text : text + QCoreApplication::translate("MqttClient", " · 未加密");
}

QString MqttClient::subscribedText(const QString& topic) {
    return QCoreApplication::translate("MqttClient", "已订阅 ") + topic;
}

QString MqttClient::refusedText(int code) {
    return QCoreApplication::translate("MqttClient", "MQTT 拒绝 code=%1").arg(code);
}

QString MqttClient::disconnectedText() { return QCoreApplication::translate("MqttClient", "MQTT 断开"); }

QString MqttClient::noHostText() {
    return QCoreApplication::translate("MqttClient", "MQTT 未设置服务器地址");
}

QString MqttClient::protocolErrorText(const QString& what) {
    return QCoreApplication::translate("MqttClient", "MQTT 协议错误：%1，已断开").arg(what);
}

void MqttClient::setExtraCaCertificates(const QList<QSslCertificate>& certificates) {
    m_extraCa = certificates;
}

void MqttClient::connectToBroker(const MqttSettings& settings) {
    // A previous connection ends silently: the new attempt's texts are what the user needs to see.
    ++m_session;
    m_state = State::Closed;
    stopTimers();
    abortSocket();
    m_reader.clear();
    m_pingResponses = 0;
    m_inFlight.clear();

    m_settings = settings;
    m_settings.host = settings.host.trimmed();
    if (m_settings.host.isEmpty()) {
        emit status(noHostText(), QString(), LinkStatus::Kind::Failure);
        return;
    }

    m_state = State::Connecting;
    emit status(connectingText());
    m_connectTimer.start();
    qCDebug(lcMqtt) << "connecting to" << m_settings.host << m_settings.port
                    << (m_settings.tls ? "TLS" : "plain");
    if (m_settings.tls) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        // Setting CA certificates switches off on-demand loading of the system's, so both go in.
        if (!m_extraCa.isEmpty())
            config.setCaCertificates(QSslConfiguration::systemCaCertificates() + m_extraCa);
        socket().setSslConfiguration(config);
        socket().connectToHostEncrypted(m_settings.host, m_settings.port);
    } else {
        socket().connectToHost(m_settings.host, m_settings.port);
    }
}

void MqttClient::disconnectFromBroker() {
    ++m_session;
    stopTimers();
    const bool open = m_socket && m_socket->state() == QAbstractSocket::ConnectedState &&
                      (!m_settings.tls || m_socket->isEncrypted());
    if (open && m_state != State::Closed) {
        m_state = State::Closing;  // no longer logged in; the close below reports "MQTT 断开"
        m_socket->write(Mqtt::buildDisconnect());
        m_socket->flush();
        m_socket->disconnectFromHost();
        // The owner deletes the client right after this call: the close must finish now, so that its
        // status cannot arrive after the owner has moved on to another source.
        if (m_socket->state() != QAbstractSocket::UnconnectedState) m_socket->abort();
    } else {
        // Still connecting (or already closed): nothing to say goodbye to.
        m_state = State::Closed;
        abortSocket();
    }
    m_state = State::Closed;
}

void MqttClient::onTransportReady() {
    if (m_state != State::Connecting) return;
    const QByteArray connectPacket =
        Mqtt::buildConnect(Mqtt::makeClientId(), m_settings.userName, m_settings.password, m_will);
    // The client never logs in again by itself, so the secret need not outlive this packet.
    m_settings.password.clear();
    if (connectPacket.isEmpty()) {
        fail(QCoreApplication::translate("MqttClient", "MQTT 设置无效（用户名、密码或遗嘱过长）"));
        return;
    }
    m_state = State::AwaitingConnack;
    qCDebug(lcMqtt) << "transport ready, CONNECT of" << connectPacket.size() << "bytes";
    send(connectPacket);
}

void MqttClient::onReadyRead() {
    // Bytes that arrive after the attempt ended belong to no session.
    if (m_state == State::Closed || m_state == State::Idle) return;
    const quint32 session = m_session;
    char chunk[kReadChunk];
    while (m_socket->bytesAvailable() > 0) {
        // Only as much as the reader can hold: a complete packet always fits, so room is never zero
        // unless the peer announced more than the limit, which next() reports below.
        const qint64 want = qMin<qint64>(kReadChunk, m_reader.room());
        const qint64 got = want > 0 ? m_socket->read(chunk, want) : 0;
        if (got <= 0) break;
        (void)m_reader.append(QByteArrayView(chunk, got));
        Mqtt::Packet packet;
        for (;;) {
            const Mqtt::PacketReader::Result result = m_reader.next(&packet);
            if (result == Mqtt::PacketReader::Result::NeedMore) break;
            if (result == Mqtt::PacketReader::Result::LengthTooLong) {
                fail(QCoreApplication::translate("MqttClient", "MQTT 数据包长度字段无效，已断开"));
                return;
            }
            if (result == Mqtt::PacketReader::Result::TooLarge) {
                fail(QCoreApplication::translate("MqttClient", "MQTT 数据包超过 1 MiB，已断开"));
                return;
            }
            handlePacket(packet);
            // A slot behind `message` or `status` may have closed or restarted this client.
            if (session != m_session || m_state == State::Closed) return;
        }
    }
}

void MqttClient::handlePacket(const Mqtt::Packet& packet) {
    qCDebug(lcMqtt) << "packet type" << packet.type() << "body" << packet.body.size() << "bytes";
    // The broker's first packet must be CONNACK (MQTT 3.1.1, 3.2.0-1). Anything else before it means
    // the peer is no broker speaking to this client, and taking it at its word would report a
    // connection or a subscription that never happened.
    if (m_state != State::LoggedIn && packet.type() != Mqtt::kConnack) {
        switch (packet.type()) {
            case Mqtt::kPublish:
                fail(protocolErrorText(QCoreApplication::translate("MqttClient", "连接确认前收到消息")));
                return;
            case Mqtt::kSuback:
                fail(protocolErrorText(QCoreApplication::translate("MqttClient", "连接确认前收到订阅确认")));
                return;
            default:
                fail(
                    protocolErrorText(QCoreApplication::translate("MqttClient", "连接确认前收到其他数据包")));
                return;
        }
    }
    switch (packet.type()) {
        case Mqtt::kConnack: {
            if (m_state != State::AwaitingConnack) {
                fail(protocolErrorText(QCoreApplication::translate("MqttClient", "重复的连接确认")));
                return;
            }
            // Exactly two bytes: waiting for more would only end in the connect time-out.
            if (packet.body.size() != 2) {
                fail(protocolErrorText(QCoreApplication::translate("MqttClient", "连接确认长度无效")));
                return;
            }
            const int code = Mqtt::connackCode(packet);
            m_connectTimer.stop();
            if (code != 0) {
                fail(refusedText(code));
                return;
            }
            m_state = State::LoggedIn;
            const quint32 session = m_session;
            emit status(connectedText(m_settings.tls));
            // The owner may have dropped the client in its slot.
            if (m_state != State::LoggedIn || session != m_session) return;
            // A publisher that listens to nothing subscribes to nothing.
            if (!m_settings.topic.isEmpty()) {
                const QByteArray subscribe = Mqtt::buildSubscribe(m_settings.topic);
                if (subscribe.isEmpty()) {
                    fail(QCoreApplication::translate("MqttClient", "MQTT 主题过长"));
                    return;
                }
                send(subscribe);
            }
            m_pingTimer.start();
            emit loggedIn();
            return;
        }
        case Mqtt::kSuback:
            // 0x80 is the broker saying no (MQTT 3.1.1); anything else is a grant.
            if (Mqtt::subackGrant(packet) == 0x80) {
                emit status(QCoreApplication::translate("MqttClient", "MQTT 订阅被拒绝 ") + m_settings.topic,
                            QString(), LinkStatus::Kind::Failure);
            } else {
                emit status(subscribedText(m_settings.topic));
            }
            return;
        case Mqtt::kPublish: {
            Mqtt::Publish publish;
            if (Mqtt::parsePublish(packet, &publish)) emit message(publish.topic, publish.payload);
            return;
        }
        case Mqtt::kPuback: {
            // An identifier the client is not waiting for (a duplicate) changes nothing.
            const int id = Mqtt::pubackId(packet);
            if (id > 0 && m_inFlight.remove(quint16(id))) {
                ++m_acknowledged;
                emit acknowledged(quint16(id));
            }
            return;
        }
        case Mqtt::kPingresp:
            ++m_pingResponses;
            m_pingResponseTimer.stop();
            return;
        default:
            return;
    }
}

void MqttClient::onDisconnected() {
    stopTimers();
    if (m_state == State::Closed || m_state == State::Idle) return;
    const bool established = m_state == State::LoggedIn;
    const bool asked = m_state == State::Closing;  // the owner's own disconnectFromBroker()
    m_state = State::Closed;
    ++m_session;
    qCDebug(lcMqtt) << "disconnected";
    // A close the owner asked for is said, but is no end the owner must act on.
    if (asked) {
        emit status(disconnectedText(), QString(), LinkStatus::Kind::Warn);
        return;
    }
    reportEnd(disconnectedText(), QString(), established);
}

void MqttClient::onSocketError(QAbstractSocket::SocketError error) {
    if (m_state == State::Closed || m_state == State::Idle) return;
    qCDebug(lcMqtt) << "socket error" << error << m_socket->errorString();
    switch (error) {
        case QAbstractSocket::RemoteHostClosedError:
            // After the broker has been reached a close is an ordinary loss of connection, reported
            // by onDisconnected; before, it means the broker would not talk to us.
            if (m_state == State::Connecting)
                fail(QCoreApplication::translate("MqttClient", "MQTT 连接失败：服务器关闭了连接"));
            return;
        case QAbstractSocket::HostNotFoundError:
            fail(QCoreApplication::translate("MqttClient", "MQTT 连接失败：找不到服务器"));
            return;
        case QAbstractSocket::ConnectionRefusedError:
            fail(QCoreApplication::translate("MqttClient", "MQTT 连接失败：服务器拒绝连接"));
            return;
        case QAbstractSocket::SocketTimeoutError:
            fail(QCoreApplication::translate("MqttClient", "MQTT 连接超时"));
            return;
        case QAbstractSocket::SslHandshakeFailedError:
            fail(QCoreApplication::translate("MqttClient", "MQTT 加密握手失败"));
            return;
        default:
            fail(QCoreApplication::translate("MqttClient", "MQTT 连接失败：网络错误"),
                 m_socket->errorString());
            return;
    }
}

void MqttClient::onSslErrors(const QList<QSslError>& errors) {
    if (m_state == State::Closed || errors.isEmpty()) return;
    // Never ignored: the socket ends the handshake itself once this slot returns, so the client only
    // reports why. Cutting the socket from inside its own handshake is left to the socket.
    m_state = State::Closed;
    stopTimers();
    ++m_session;
    qCDebug(lcMqtt) << "certificate rejected:" << errors.first().errorString();
    reportEnd(QCoreApplication::translate("MqttClient", "MQTT 证书验证失败：%1，已断开")
                  .arg(certificateProblem(errors.first())),
              errors.first().errorString(), false);
}

void MqttClient::onPingTimeout() {
    if (m_state != State::LoggedIn) return;
    // The deadline runs from the oldest unanswered PINGREQ: restarting it with every ping would let a
    // dead connection live for ever, since pings come more often than the deadline.
    if (!m_pingResponseTimer.isActive()) m_pingResponseTimer.start();
    send(Mqtt::buildPingreq());
}

void MqttClient::onPingResponseTimeout() {
    if (m_state != State::LoggedIn) return;
    // Nothing tells a client that a connection died without a close: the socket stays "connected" and
    // the source would stay silent for good. Ended as any other loss of the connection.
    qCDebug(lcMqtt) << "no PINGRESP within" << kPingResponseTimeoutMs << "ms";
    fail(disconnectedText());
}

void MqttClient::onConnectTimeout() {
    if (m_state == State::Connecting || m_state == State::AwaitingConnack)
        fail(QCoreApplication::translate("MqttClient", "MQTT 连接超时"));
}

void MqttClient::fail(const QString& text, const QString& detail) {
    ++m_session;
    const bool established = m_state == State::LoggedIn;
    m_state = State::Closed;
    stopTimers();
    qCDebug(lcMqtt) << "attempt ended:" << text << detail;
    // Closed before the status goes out, so a slot that starts a new attempt finds a clean socket.
    abortSocket();
    reportEnd(text, detail, established);
}

void MqttClient::reportEnd(const QString& text, const QString& detail, bool established) {
    const quint32 session = m_session;
    emit status(text, detail, LinkStatus::Kind::Failure);
    // A slot on `status` may already have started the next attempt: that one is not ended.
    if (session == m_session) emit ended(established);
}

bool MqttClient::publish(const QString& topic, const QByteArray& payload, int qos, bool retain) {
    if (m_state != State::LoggedIn || pendingWriteBytes() >= kMaxPendingWriteBytes) return false;
    const bool acknowledged = qos > 0;
    if (acknowledged && m_inFlight.size() >= m_maxInFlight) return false;
    quint16 id = 0;
    if (acknowledged) {
        // Identifiers 1..65535 in turn, skipping any still in flight (the window keeps that short).
        do {
            id = m_nextPacketId;
            m_nextPacketId = m_nextPacketId == 0xFFFF ? 1 : m_nextPacketId + 1;
        } while (m_inFlight.contains(id));
    }
    const QByteArray packet = Mqtt::buildPublish(topic, payload, acknowledged ? 1 : 0, retain, id);
    if (packet.isEmpty()) return false;
    if (acknowledged) m_inFlight.insert(id);
    ++m_published;
    send(packet);
    return true;
}

void MqttClient::stopTimers() {
    m_pingTimer.stop();
    m_connectTimer.stop();
    m_pingResponseTimer.stop();
}

void MqttClient::send(const QByteArray& bytes) { socket().write(bytes); }
