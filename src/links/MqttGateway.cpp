// SPDX-License-Identifier: MIT
#include "MqttGateway.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include "MqttPayload.h"

// Keeps one broker connection alive for one module and sends over two separate paths. Live records
// go straight to the client at QoS 0, paced by m_rate, with only the newest one kept while it
// waits. Retained messages, the status and the discovery configs, pass through m_queue, which
// pump() drains at QoS 1 and every acknowledgement drains further. The client's signals drive
// m_state: live data flows only in Online, a lost connection leads through Waiting to a timed
// retry, and each login rebuilds the queue instead of resuming the old one. start() fixes the id,
// prefix and will that the topics depend on before it connects.
Q_LOGGING_CATEGORY(lcGateway, "bms.link.gateway", QtWarningMsg)

namespace {

const QByteArray kOnline = QByteArrayLiteral("online");
const QByteArray kOffline = QByteArrayLiteral("offline");

}  // namespace

MqttGateway::MqttGateway(QObject* parent) : QObject(parent), m_client(this) {
    // As children the timers follow the gateway if it is moved to another thread. As members they
    // are destroyed before the QObject base deletes its children, so nothing deletes them twice.
    m_rate.setParent(this);
    m_retry.setParent(this);
    m_retireDeadline.setParent(this);
    m_rate.setSingleShot(true);
    m_rate.setInterval(kPublishIntervalMs);
    m_retry.setSingleShot(true);
    m_retireDeadline.setSingleShot(true);
    m_retireDeadline.setInterval(kRetireTimeoutMs);
    connect(&m_rate, &QTimer::timeout, this, &MqttGateway::flushLive);
    connect(&m_retry, &QTimer::timeout, this, &MqttGateway::connectNow);
    connect(&m_retireDeadline, &QTimer::timeout, this, [this] { finishRetire(false); });
    connect(&m_client, &MqttClient::loggedIn, this, &MqttGateway::onLoggedIn);
    connect(&m_client, &MqttClient::ended, this, &MqttGateway::onEnded);
    connect(&m_client, &MqttClient::message, this, &MqttGateway::onMessage);
    connect(&m_client, &MqttClient::status, this, &MqttGateway::onBrokerStatus);
    connect(&m_client, &MqttClient::acknowledged, this, [this] {
        pump();
        if (m_state == State::Retiring && m_queue.isEmpty() && m_client.inFlight() == 0) finishRetire(true);
    });
}

MqttGateway::~MqttGateway() {
    // Unhooked first, so that what the client reports while closing reaches no slot of a gateway
    // being destroyed.
    m_client.disconnect(this);
    // A clean DISCONNECT suppresses the will: a gateway that goes away with its owner (the window
    // closing) says "offline" itself, or the retained "online" would outlive it.
    if (m_client.isLoggedIn()) (void)m_client.publish(statusTopic(), kOffline, 0, true);
    m_client.disconnectFromBroker();
}

QString MqttGateway::dataTopic() const { return m_config.prefix + QLatin1Char('/') + m_id + "/data"; }

QString MqttGateway::statusTopic() const { return m_config.prefix + QLatin1Char('/') + m_id + "/status"; }

QString MqttGateway::stateText() const {
    switch (m_state) {
        case State::Off:
            return QCoreApplication::translate("MqttGateway", "网关未启用");
        case State::Connecting:
            return QCoreApplication::translate("MqttGateway", "网关连接 MQTT…");
        case State::Online:
            return m_moduleUp
                       ? QCoreApplication::translate("MqttGateway", "网关在线：发布到 %1").arg(dataTopic())
                       : QCoreApplication::translate("MqttGateway", "网关已连接 MQTT，等待模块数据");
        case State::Waiting:
            return QCoreApplication::translate("MqttGateway", "网关与 MQTT 的连接中断（%1），稍后重试")
                .arg(m_brokerText);
        case State::Retiring:
            return QCoreApplication::translate("MqttGateway", "网关正在移除 Home Assistant 设备…");
    }
    return {};
}

void MqttGateway::start(const Config& config) {
    m_config = config;
    while (m_config.prefix.endsWith(QLatin1Char('/'))) m_config.prefix.chop(1);
    // Tested after the trim, so a prefix made only of slashes also takes the default.
    if (m_config.prefix.isEmpty()) m_config.prefix = QStringLiteral("kestrelon/bms");
    m_id = HaDiscovery::topicSafeId(config.id);
    // The client subscribes to a single topic. The gateway needs one only to hear Home Assistant
    // announce itself, so without discovery the empty topic means no subscription.
    m_config.broker.topic = m_config.discovery ? QString::fromLatin1(HaDiscovery::kBirthTopic) : QString();
    // Whatever happens to this process, the broker tells subscribers that the pack is no longer watched.
    m_client.setWill({statusTopic(), kOffline, 1, true});
    m_client.setExtraCaCertificates(m_config.extraCa);
    m_retried = false;
    m_retireDeadline.stop();
    connectNow();
}

void MqttGateway::connectNow() {
    m_retry.stop();
    m_queue.clear();
    // Set before the call, so a signal raised inside connectToBroker() finds Connecting and the
    // state it sets is not overwritten.
    setState(State::Connecting);
    qCDebug(lcGateway) << "connecting to" << m_config.broker.host << m_config.broker.port;
    // The client forgets the password after each CONNECT; the gateway keeps it for the next attempt.
    m_client.connectToBroker(m_config.broker);
}

void MqttGateway::stop() {
    m_retry.stop();
    m_rate.stop();
    m_retireDeadline.stop();
    m_queue.clear();
    if (m_client.isLoggedIn()) {
        // A stop on purpose is no death: the will would not be sent, so the gateway says it itself.
        (void)m_client.publish(statusTopic(), kOffline, 0, true);
    }
    m_client.disconnectFromBroker();
    m_config.broker.password.clear();
    setState(State::Off);
}

void MqttGateway::retire() {
    m_retry.stop();
    m_rate.stop();
    if (!m_client.isLoggedIn()) {
        stop();
        emit retired(false);
        return;
    }
    // Configs still waiting must not go out among the removals.
    m_queue.clear();
    for (const HaDiscovery::Message& m : HaDiscovery::removals(m_id)) m_queue.append({m.topic, m.payload});
    // Appended by hand, because queueStatus() would put the status ahead of the removals and could
    // still say "online".
    m_queue.append({statusTopic(), kOffline});
    setState(State::Retiring);
    m_retireDeadline.start();
    pump();
}

// Reached from the last acknowledgement, the deadline or a lost connection. Whichever comes first
// leaves Retiring, so the others return here and `retired` is emitted once.
void MqttGateway::finishRetire(bool removed) {
    if (m_state != State::Retiring) return;
    m_retireDeadline.stop();
    m_queue.clear();
    m_client.disconnectFromBroker();
    m_config.broker.password.clear();
    setState(State::Off);
    emit retired(removed);
}

// With records at 0, 0.4 and 0.8 s while online, the first goes out at once and starts m_rate, the
// second waits, the third replaces it and counts one skip, and the timeout at 1 s sends the third.
void MqttGateway::publishLive(const BmsFrame::Live& record) {
    if (m_fresh) ++m_recordsSkipped;
    m_latest = record;
    m_fresh = true;
    // Comes before the flush, so "online" is offered to the client ahead of the first data.
    if (!m_moduleUp) setModuleUp(true);
    if (!m_rate.isActive()) flushLive();
}

void MqttGateway::setWorkStatus(const BmsFrame::WorkStatus& work) { m_work = work; }

void MqttGateway::setModuleUp(bool up) {
    if (m_moduleUp == up) return;
    m_moduleUp = up;
    if (!up) {
        // Values of a module that is gone are not the pack's present state.
        m_latest.reset();
        m_work.reset();
        m_fresh = false;
    }
    if (m_state == State::Online) {
        queueStatus();
        pump();
    }
    // Emitted although m_state is unchanged, because stateText() words Online differently with and
    // without a module.
    emit stateChanged();
}

void MqttGateway::flushLive() {
    // Outside Online the record stays fresh, so the newest one is sent by the flush in
    // onLoggedIn().
    if (!m_fresh || !m_latest || m_state != State::Online) return;
    if (m_client.publish(dataTopic(), liveToMqttPayload(*m_latest, m_work), 0, false)) {
        ++m_recordsPublished;
    } else {
        ++m_recordsSkipped;  // the socket's bound is full: the broker is not keeping up
    }
    m_fresh = false;
    // Restarted only after an attempt to send. If a second passes without a new record, the timer
    // rests and the next record goes out at once.
    m_rate.start();
}

void MqttGateway::onLoggedIn() {
    m_retried = false;
    setState(State::Online);
    queueStatus();
    if (m_config.discovery) queueDiscovery();
    pump();
    flushLive();
}

void MqttGateway::onEnded() {
    if (m_state == State::Off) return;
    if (m_state == State::Retiring) {
        finishRetire(false);
        return;
    }
    m_queue.clear();
    m_rate.stop();
    setState(State::Waiting);
    // The first loss after a login waits 1500 ms, and each failed attempt after it 3000 ms, until
    // onLoggedIn() clears m_retried.
    m_retry.start(m_retried ? kRetryMs : kFirstRetryMs);
    m_retried = true;
}

void MqttGateway::onBrokerStatus(const QString& text) {
    // The client reports its status before `ended`, so this text is already current when
    // stateText() quotes it in Waiting.
    m_brokerText = text;
    qCDebug(lcGateway) << "broker:" << text;
}

// The check for Online also keeps an announcement during Retiring from queueing again the configs
// that are being removed.
void MqttGateway::onMessage(const QByteArray& topic, const QByteArray& payload) {
    // Home Assistant lost its retained configs with a restart of its own broker, or starts fresh: it
    // announces itself, and everything is said again.
    if (m_config.discovery && topic == HaDiscovery::kBirthTopic && payload == HaDiscovery::kBirthOnline &&
        m_state == State::Online) {
        queueDiscovery();
        queueStatus();
        pump();
    }
}

void MqttGateway::queueDiscovery() {
    HaDiscovery::Device device{
        m_id, m_config.deviceName.isEmpty() ? QStringLiteral("Kestrelon BMS ") + m_id : m_config.deviceName,
        m_config.model, m_config.swVersion};
    const QList<HaDiscovery::Message> configs = HaDiscovery::configs(device, dataTopic(), statusTopic());
    // A round still waiting is replaced, not doubled.
    m_queue.removeIf([](const Retained& r) { return r.topic.startsWith(QLatin1String("homeassistant/")); });
    for (const HaDiscovery::Message& m : configs) m_queue.append({m.topic, m.payload});
    ++m_discoveryRounds;
}

void MqttGateway::queueStatus() {
    const QString topic = statusTopic();
    m_queue.removeIf([&topic](const Retained& r) { return r.topic == topic; });
    // Put at the front so the status does not wait behind a whole discovery round. With the older
    // entry removed, a module that flips while the window is full leaves only its last state
    // queued.
    m_queue.prepend({topic, m_moduleUp ? kOnline : kOffline});
}

// With the default window of 32 and nothing in flight, a queue of 40 sends 32 now if the socket
// keeps up, and the other 8 as acknowledgements call this again.
void MqttGateway::pump() {
    while (!m_queue.isEmpty() && m_client.canPublishAcknowledged()) {
        const Retained next = m_queue.takeFirst();
        if (!m_client.publish(next.topic, next.payload, 1, true)) break;
    }
}

void MqttGateway::setState(State state) {
    if (m_state == state) return;
    m_state = state;
    emit stateChanged();
}
