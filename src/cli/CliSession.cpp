// SPDX-License-Identifier: MIT
#include "CliSession.h"

#include <QEventLoop>
#include <utility>

#include "CaptureFile.h"
#include "CellRecordRing.h"
#include "Console.h"
#include "MqttClient.h"
#include "MqttLink.h"
#include "ReplayLink.h"

namespace {

// The window's handshake: heartbeat and pack query at once, the protection query a little later so the
// replies do not crowd the line.
constexpr int kHandshakeProtDelayMs = 250;
// How often an unanswered query is repeated, as the window's status poll.
constexpr int kRepeatMs = 2000;

}  // namespace

CliSession::CliSession(const CliOptions& options, LinkFactory factory, QObject* parent)
    : QObject(parent),
      m_options(options),
      m_factory(std::move(factory)),
      m_commands(this),
      m_linkPoll(this),
      m_handshakeProt(this) {
    m_handshakeProt.setSingleShot(true);
    m_handshakeProt.setInterval(kHandshakeProtDelayMs);
    connect(&m_handshakeProt, &QTimer::timeout, this, [this] { send(BmsFrame::protQuery()); });
    m_linkPoll.setInterval(kRepeatMs);
    connect(&m_linkPoll, &QTimer::timeout, this, [this] {
        if (!m_linkUp) send(BmsFrame::heartbeatQuery());
    });
}

CliSession::~CliSession() { close(); }

QString CliSession::sourceName() const {
    switch (m_options.source) {
        case CliOptions::Source::Serial:
            return QStringLiteral("serial");
        case CliOptions::Source::Mqtt:
            return QStringLiteral("mqtt");
        case CliOptions::Source::Capture:
            return QStringLiteral("capture");
        case CliOptions::Source::Ble:
            return QStringLiteral("ble");
    }
    return {};
}

quint8 CliSession::recordSource() const {
    // A replayed record is labelled with the link that recorded it, so a CSV made from a capture reads
    // like the one the live session would have given.
    Capture::Source recorded = Capture::Source::Serial;
    const auto* replay = qobject_cast<const ReplayLink*>(m_link.data());
    if (!replay || !replay->recordedSource(&recorded)) return m_recordSource;
    switch (recorded) {
        case Capture::Source::Mqtt:
            return CellRecord::kSourceMqtt;
        case Capture::Source::Ble:
            return CellRecord::kSourceBle;
        case Capture::Source::Serial:
            break;
    }
    return CellRecord::kSourceSerial;
}

bool CliSession::open() {
    close();
    Link* link = nullptr;
    switch (m_options.source) {
        case CliOptions::Source::Serial:
            m_recordSource = CellRecord::kSourceSerial;
            link = m_factory.serial(m_options.serialPort, this);
            break;
        case CliOptions::Source::Mqtt:
            m_recordSource = CellRecord::kSourceMqtt;
            link = m_factory.mqtt(m_options.mqtt, m_options.extraCa, this);
            // The link keeps its own copy for the moment of connecting; none is kept here.
            m_options.mqtt.password.clear();
            break;
        case CliOptions::Source::Ble:
            m_recordSource = CellRecord::kSourceBle;
            link = m_factory.ble(m_options.bleName, this);
            break;
        case CliOptions::Source::Capture: {
            // Labelled from what the replay read (recordSource()): the capture is opened once only, as
            // a pipe can be read only once.
            m_recordSource = CellRecord::kSourceSerial;
            link = m_factory.replay(m_options.capturePath, m_options.speed, this);
            break;
        }
    }
    m_link = link;
    m_commands.setLink(link);
    connect(link, &Link::status, this, &CliSession::onStatusText);
    connect(link, &Link::opened, this, [this] {
        m_opened = true;
        m_linkPoll.start();
        send(BmsFrame::heartbeatQuery());
        emit changed();
    });
    connect(link, &Link::frameReceived, this, [this](const QByteArray& frame) {
        onData();
        onFrame(frame);
    });
    connect(link, &Link::registersReceived, this, [this](const QList<quint16>& registers) {
        onData();
        emit live(BmsFrame::parseRegisters(registers, 16));
    });
    connect(link, &Link::recordReceived, this, [this](const BmsFrame::Live& record) {
        onData();
        emit live(record);
    });
    connect(link, &Link::down, this, [this] {
        if (m_options.source == CliOptions::Source::Capture) {
            m_ended = true;
            emit changed();
            return;
        }
        fail(QStringLiteral("link lost: %1").arg(m_lastStatus));
    });
    connect(link, &Link::unreachable, this, [this] { fail(m_lastStatus); });
    link->open();
    // The serial port opens, or fails to, within open(): no "opened" by now is a port that will not open.
    if (m_options.source == CliOptions::Source::Serial && !m_opened && !failed())
        fail(m_lastStatus.isEmpty()
                 ? QStringLiteral("cannot open %1").arg(Console::quoted(m_options.serialPort))
                 : m_lastStatus);
    return !failed();
}

void CliSession::close() {
    m_linkPoll.stop();
    m_handshakeProt.stop();
    if (!m_link) return;
    Link* old = m_link;
    m_link = nullptr;
    m_commands.setLink(nullptr);
    old->disconnect(this);
    old->close();
    old->deleteLater();
}

void CliSession::onStatusText(const QString& text, const QString& detail) {
    // The link's own words on standard error, as the window's status line shows them, with the system's
    // words behind a failure; a repeat adds nothing. They carry names and messages from outside (a
    // file's, a broker's), so they are quoted.
    const QString shown =
        Console::quoted(detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + QLatin1Char(')'));
    if (shown != m_lastStatus) Console::err(QStringLiteral("link: ") + shown);
    m_lastStatus = shown;
    if (m_options.source != CliOptions::Source::Mqtt) return;
    // The MQTT link ends an attempt with a status text only: anything but "connecting" said while not
    // logged in is the end of it, and so is a refused subscription.
    auto* mqtt = qobject_cast<MqttLink*>(m_link.data());
    if (!mqtt) return;
    const bool refusedTopic = text.startsWith(QStringLiteral("MQTT 订阅被拒绝"));
    if (refusedTopic || (!mqtt->client()->isLoggedIn() && text != MqttClient::connectingText())) fail(text);
}

void CliSession::fail(const QString& text) {
    if (failed()) return;
    m_failure = text.isEmpty() ? QStringLiteral("link failure") : text;
    emit changed();
}

bool CliSession::send(const QByteArray& frame) { return m_commands.send(frame); }

void CliSession::onData() {
    if (m_linkUp) return;
    m_linkUp = true;
    m_linkPoll.stop();
    if (m_options.source == CliOptions::Source::Serial) {
        send(BmsFrame::heartbeatQuery());
        send(BmsFrame::packQuery());
        m_handshakeProt.start();
    }
    emit changed();
}

void CliSession::onFrame(const QByteArray& frame) {
    // LEN 0 passes extraction with a valid CRC but carries no command.
    if (frame.size() < BmsFrame::kFrameOverhead + 1 || static_cast<uchar>(frame[2]) == 0) return;
    const auto byteAt = [&frame](int i) { return static_cast<uchar>(frame[i]); };
    const qsizetype payloadSize = frame.size() - 4 - 2;
    switch (byteAt(3)) {
        case BmsFrame::Cmd::Live:
            emit live(m_link && m_link->fullLiveLayout() ? BmsFrame::parseLive(frame)
                                                         : BmsFrame::parseLiveCompact(frame));
            return;
        case BmsFrame::Cmd::PackReport:
            if (payloadSize >= 8) {
                m_pack = BmsFrame::decodePackReport(QByteArrayView(frame).sliced(4, payloadSize));
                emit packReportReceived(*m_pack);
                emit changed();
            }
            return;
        case BmsFrame::Cmd::ProtQuery:
            if (payloadSize >= 22) {
                ProtReport r;
                r.userDefined = byteAt(4) == 1;
                r.backup = byteAt(5) != 0;
                r.params = BmsFrame::decodeProtBlock(frame.mid(4, payloadSize), 2);
                m_prot = r;
                emit protReportReceived(r.params);
                emit changed();
            }
            return;
        case BmsFrame::Cmd::Status:
            if (payloadSize >= 2) {
                m_statusReplies.append({byteAt(4), byteAt(5)});
                emit statusReplyReceived(byteAt(4), byteAt(5));
                emit changed();
            }
            return;
        case BmsFrame::Cmd::WorkStatus: {
            BmsFrame::WorkStatus ws;
            if (BmsFrame::parseWorkStatus(frame, ws)) emit workStatusReceived(ws);
            return;
        }
        case BmsFrame::Cmd::Heartbeat:
            if (payloadSize >= 3) {
                m_heartbeat = Heartbeat{(byteAt(4) << 8) | byteAt(5), (byteAt(6) & 0x01) == 0};
                emit changed();
            }
            return;
        default:
            return;
    }
}

QList<CliSession::StatusReply> CliSession::statusReplies(int cmd) const {
    QList<StatusReply> out;
    for (const StatusReply& r : m_statusReplies)
        if (r.cmd == cmd) out.append(r);
    return out;
}

void CliSession::forgetStatus(int cmd) {
    m_statusReplies.removeIf([cmd](const StatusReply& r) { return r.cmd == cmd; });
}

CliSession::Wait CliSession::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto state = [&]() -> std::optional<Wait> {
        if (m_interrupted) return Wait::Interrupted;
        if (done()) return Wait::Done;
        if (failed()) return Wait::Failed;
        return std::nullopt;
    };
    if (const std::optional<Wait> now = state()) return *now;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    Wait result = Wait::TimedOut;
    connect(&deadline, &QTimer::timeout, &loop, [&] { loop.quit(); });
    const QMetaObject::Connection watch = connect(this, &CliSession::changed, &loop, [&] {
        if (const std::optional<Wait> now = state()) {
            result = *now;
            loop.quit();
        }
    });
    if (timeoutMs >= 0) deadline.start(timeoutMs);
    loop.exec();
    disconnect(watch);
    return result;
}

CliSession::Wait CliSession::pause(int ms) {
    const Wait w = waitUntil([] { return false; }, ms);
    return w == Wait::TimedOut ? Wait::Done : w;
}

void CliSession::interrupt() {
    m_interrupted = true;
    emit changed();
}

CliSession::Wait CliSession::waitForLink(int timeoutMs) {
    return waitUntil([this] { return m_linkUp; }, timeoutMs);
}

CliSession::Wait CliSession::request(const QByteArray& query, const std::function<bool()>& done,
                                     int timeoutMs) {
    QTimer repeat;
    repeat.setInterval(kRepeatMs);
    connect(&repeat, &QTimer::timeout, this, [this, query] { send(query); });
    send(query);
    repeat.start();
    return waitUntil(done, timeoutMs);
}

CliSession::Wait CliSession::requestPack(int timeoutMs) {
    m_pack.reset();
    return request(
        BmsFrame::packQuery(), [this] { return m_pack.has_value(); }, timeoutMs);
}

CliSession::Wait CliSession::requestProt(int timeoutMs) {
    m_prot.reset();
    return request(
        BmsFrame::protQuery(), [this] { return m_prot.has_value(); }, timeoutMs);
}

CliSession::Wait CliSession::requestHeartbeat(int timeoutMs) {
    m_heartbeat.reset();
    return request(
        BmsFrame::heartbeatQuery(), [this] { return m_heartbeat.has_value(); }, timeoutMs);
}
