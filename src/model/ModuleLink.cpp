// SPDX-License-Identifier: MIT
// The link as the window sees it: the status text and its log lines, the stale watch (a connected
// source that has delivered no live sample for kStaleAfterMs), the state for the header pill, the
// health figures published once a second, and the settings of the source and the broker (kept in the
// settings store, except the password, which lives in the platform's credential store).
#include "ModuleLink.h"

#include <QCoreApplication>
#include <QSettings>
#include <cmath>
#include <memory>
#include <utility>

#include "CommandPath.h"
#include "LinkFactory.h"
#include "LinkState.h"
#include "SaveScheduler.h"
#include "SecretStore.h"
#include "SettingsStore.h"

namespace {

constexpr char kSourceMode[] = "source/mode";
constexpr char kSerialPort[] = "source/serialPort";
constexpr char kBleDevice[] = "source/bleDevice";
constexpr char kHostKey[] = "mqtt/host";
constexpr char kPortKey[] = "mqtt/port";
constexpr char kTopicKey[] = "mqtt/topic";
constexpr char kUserKey[] = "mqtt/user";
constexpr char kTlsKey[] = "mqtt/tls";

QString simulationStatus() { return QCoreApplication::translate("BmsModel", "模拟数据"); }

}  // namespace

ModuleLink::ModuleLink(const Clock& clock, EventLog& log, const CommandPath& commands, SaveScheduler& saver,
                       const QString& keyPrefix, Hooks hooks, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_log(log),
      m_commands(commands),
      m_saver(saver),
      m_keyPrefix(keyPrefix),
      m_hooks(std::move(hooks)),
      m_commStatus(simulationStatus()) {
    loadBroker();
    m_healthTimer.setParent(this);
    m_healthTimer.setInterval(kHealthTickMs);
    connect(&m_healthTimer, &QTimer::timeout, this, [this] {
        checkStale();
        publishHealth();
    });
    m_healthTimer.start();
    publishHealth();
}

// ---- Source and port ----------------------------------------------------------------------------------

QStringList ModuleLink::serialPorts() const { return LinkFactory::serialPorts(); }

void ModuleLink::setSerialPort(const QString& name) {
    m_serialPortName = name;
    m_saver.request();
    emit srcChanged();
    if (m_srcMode == QLatin1String("serial") && m_hooks.portChosen) m_hooks.portChosen();
}

void ModuleLink::setSrcMode(const QString& mode) {
    if (mode == m_srcMode) return;
    if (m_hooks.switchSource) m_hooks.switchSource(mode);
}

void ModuleLink::enterSource(const QString& mode) {
    m_srcMode = mode;
    m_log.setSource(mode);
    m_linkUp = false;
    // The next start brings back a module source or the simulation; a replay is chosen each time.
    if (mode != QLatin1String("replay") && mode != m_startSource) {
        m_startSource = mode;
        m_saver.request();
    }
}

void ModuleLink::load(const QSettings& store) {
    // The source of the last run, and its port: a technician should not retype them at every start.
    m_startSource = store.value(key(kSourceMode)).toString();
    m_serialPortName = store.value(key(kSerialPort)).toString();
    m_bleDevice = store.value(key(kBleDevice)).toString();
}

void ModuleLink::save(QSettings& store) const {
    if (!m_startSource.isEmpty()) store.setValue(key(kSourceMode), m_startSource);
    store.setValue(key(kSerialPort), m_serialPortName);
    store.setValue(key(kBleDevice), m_bleDevice);
}

void ModuleLink::rememberBleDevice(const QString& name) {
    if (name.isEmpty() || name == m_bleDevice) return;
    m_bleDevice = name;
    m_saver.request();
}

void ModuleLink::setCurrent(Link* link) { m_current = link; }

// ---- Status -------------------------------------------------------------------------------------------

QString ModuleLink::linkState() const {
    return LinkState::of(m_srcMode, m_commKind, m_linkUp, m_stale, m_linkDown,
                         m_current && m_current->replays());
}

bool ModuleLink::canCommand() const { return m_commands.canSend(); }

bool ModuleLink::demonstrating() const {
    if (m_current) return m_current->replays();
    return simulating();
}

bool ModuleLink::keepsHistory() const {
    return m_current && !m_current->replays() && m_linkUp && !m_stale && !m_linkDown;
}

void ModuleLink::setCommStatus(const QString& text, const QString& detail, LinkStatus::Kind kind) {
    if (text != m_commStatus || detail != m_commDetail || kind != m_commKind) {
        m_commStatus = text;
        m_commDetail = detail;
        m_commKind = kind;
        emit srcChanged();
    }
    // A link repeating its status fills the log once; alternating texts are logged each time. The
    // system's own words go into the log with it, never into the pill.
    const QString line = detail.isEmpty() ? text
                                          : text + QCoreApplication::translate("BmsModel", "（") + detail +
                                                QCoreApplication::translate("BmsModel", "）");
    if (line != m_lastStatusText) {
        m_lastStatusText = line;
        m_log.log(line, kind);
    }
}

void ModuleLink::showSimulationStatus() {
    if (m_commStatus == simulationStatus()) return;
    m_commStatus = simulationStatus();
    m_commKind = LinkStatus::Kind::Info;
    emit srcChanged();
}

void ModuleLink::retranslate() {
    // A link's status is replaced by its next one; the simulation has no link to say it again.
    if (!simulating()) return;
    m_commStatus = simulationStatus();
    emit srcChanged();
}

void ModuleLink::markUp() {
    m_linkUp = true;
    m_linkUpAt = m_clock.nowMs();
}

void ModuleLink::noteDropped(const QString& kind) {
    m_linkUp = false;
    // The values are shown as the last ones received, since the moment it went down.
    m_stale = false;
    m_staleSince.clear();
    noteDown(kind);
}

void ModuleLink::noteDown(const QString& kind) {
    // Since the first failure: attempts that fail again while it lasts change only the reason (a link
    // that dropped stays "dropped" while its reconnections fail).
    if (!m_linkDown) {
        m_downSince = Clock::hhmmss(m_clock.nowMs());
        m_downKind = kind;
    }
    m_linkDown = true;
    m_downReason = m_commStatus;
    emit srcChanged();
}

// ---- Stale watch and health ---------------------------------------------------------------------------

void ModuleLink::noteLiveSample() {
    if (simulating()) return;
    const qint64 now = m_clock.nowMs();
    if (m_linkDown) {
        // Bright again only with a sample: the link is back.
        m_linkDown = false;
        m_downSince.clear();
        m_downReason.clear();
        m_downKind.clear();
        emit srcChanged();
    }
    if (m_stale) {
        // Counted from where the stall was counted from: a link that came up and sent no sample before
        // it stalled has no last sample to count from.
        const qint64 gap = (now - qMax(m_lastSampleAt, m_linkUpAt)) / 1000;
        m_stale = false;
        m_staleSince.clear();
        m_log.log(QCoreApplication::translate("BmsModel", "数据恢复：停滞 %1 秒后收到新数据").arg(gap),
                  EventLog::Level::Warn);
        emit srcChanged();
    }
    m_lastSampleAt = now;
}

void ModuleLink::checkStale() {
    if (m_stale || !m_linkUp || simulating()) return;
    const qint64 since = qMax(m_lastSampleAt, m_linkUpAt);
    if (m_clock.nowMs() - since <= kStaleAfterMs) return;
    m_stale = true;
    m_staleSince = Clock::hhmmss(since);
    m_log.log(QCoreApplication::translate("BmsModel", "数据停滞：%1 后超过 %2 秒未收到新数据")
                  .arg(m_staleSince)
                  .arg(kStaleAfterMs / 1000),
              EventLog::Level::Warn);
    emit srcChanged();
}

void ModuleLink::resetHealth() {
    const bool wasStale = m_stale || m_linkDown;
    m_stale = false;
    m_staleSince.clear();
    m_linkDown = false;
    m_downSince.clear();
    m_downReason.clear();
    m_downKind.clear();
    m_commDetail.clear();
    m_lastSampleAt = 0;
    m_linkUpAt = 0;
    m_bleReconnects = 0;
    m_rateWindow.clear();
    if (wasStale) emit srcChanged();
    publishHealth();
}

void ModuleLink::publishHealth() {
    const LinkCounters counters = m_current ? m_current->counters() : LinkCounters{};
    const qint64 now = m_clock.nowMs();
    // Units of data per second over the last few seconds: frames, register blocks and records alike.
    const quint64 units = counters.framesAccepted + counters.modbusAccepted + counters.mqttAccepted;
    m_rateWindow.append({now, units});
    while (m_rateWindow.size() > kRateWindowTicks) m_rateWindow.removeFirst();
    double perSecond = 0;
    const auto& first = m_rateWindow.constFirst();
    const auto& last = m_rateWindow.constLast();
    if (last.atMs > first.atMs && last.units >= first.units)
        perSecond = double(last.units - first.units) * 1000.0 / double(last.atMs - first.atMs);

    const auto count = [](quint64 v) { return QVariant::fromValue<qulonglong>(v); };
    QVariantMap health{
        {QStringLiteral("bytes"), count(counters.bytesReceived)},
        {QStringLiteral("frames"), count(counters.framesAccepted)},
        {QStringLiteral("crcFailures"), count(counters.crcFailures)},
        {QStringLiteral("discarded"), count(counters.discardedBytes)},
        {QStringLiteral("modbusOk"), count(counters.modbusAccepted)},
        {QStringLiteral("modbusRejected"), count(counters.modbusRejected)},
        {QStringLiteral("mqttOk"), count(counters.mqttAccepted)},
        {QStringLiteral("mqttDropped"), count(counters.mqttDropped)},
        {QStringLiteral("bleReconnects"), m_bleReconnects},
        // Seconds since the last live sample; -1 before the first.
        {QStringLiteral("sampleAge"),
         m_lastSampleAt > 0 ? double(qMax<qint64>(0, now - m_lastSampleAt)) / 1000.0 : -1.0},
        {QStringLiteral("perSecond"), std::round(perSecond * 10) / 10},
    };
    // Unchanged figures (the simulation, a quiet link) rebuild nothing in the window.
    if (health == m_linkHealth) return;
    m_linkHealth = std::move(health);
    emit healthChanged();
}

// ---- Broker -------------------------------------------------------------------------------------------

void ModuleLink::loadBroker() {
    const MqttSettings defaults;
    {
        const std::unique_ptr<QSettings> opened = SettingsStore::open();
        const QSettings& store = *opened;
        m_mqtt.host = store.value(key(kHostKey), defaults.host).toString();
        const int port = store.value(key(kPortKey), defaults.port).toInt();
        m_mqtt.port = quint16(port > 0 && port <= 65535 ? port : defaults.port);
        m_mqtt.topic = store.value(key(kTopicKey), defaults.topic).toString();
        m_mqtt.userName = store.value(key(kUserKey), defaults.userName).toString();
        m_mqtt.tls = store.value(key(kTlsKey), defaults.tls).toBool();
    }

    m_secrets = new SecretStore(this);
    connect(m_secrets, &SecretStore::passwordRead, this, [this] {
        m_mqttPasswordSet = m_secrets->hasPassword();
        emit metaChanged();
    });
    const auto answered = [this] {
        if (!m_secrets->busy()) emit credentialsAnswered();
    };
    connect(m_secrets, &SecretStore::passwordRead, this, answered);
    connect(m_secrets, &SecretStore::passwordWritten, this, answered);
    connect(m_secrets, &SecretStore::passwordDeleted, this, answered);
    connect(m_secrets, &SecretStore::persistentChanged, this, [this] { emit metaChanged(); });
    m_secrets->readPassword();
}

bool ModuleLink::mqttPasswordPersistent() const { return m_secrets && m_secrets->persistent(); }

MqttSettings ModuleLink::brokerWithPassword() const {
    MqttSettings settings = m_mqtt;
    settings.password = m_secrets ? m_secrets->password() : QString();
    return settings;
}

bool ModuleLink::credentialsBusy() const { return m_secrets && m_secrets->busy(); }

void ModuleLink::setMqttBroker(const QString& host, int port, const QString& topic, const QString& user,
                               bool tls) {
    MqttSettings next = m_mqtt;
    next.host = host.trimmed();
    next.port = quint16(port > 0 && port <= 65535 ? port : m_mqtt.port);
    next.topic = topic.trimmed().isEmpty() ? m_mqtt.topic : topic.trimmed();
    next.userName = user.trimmed();
    next.tls = tls;
    if (next == m_mqtt) return;
    m_mqtt = next;
    const std::unique_ptr<QSettings> opened = SettingsStore::open();
    QSettings& store = *opened;
    store.setValue(key(kHostKey), next.host);
    store.setValue(key(kPortKey), int(next.port));
    store.setValue(key(kTopicKey), next.topic);
    store.setValue(key(kUserKey), next.userName);
    store.setValue(key(kTlsKey), next.tls);
    store.sync();
    emit metaChanged();
    if (m_srcMode == QLatin1String("mqtt") && m_hooks.brokerChanged) m_hooks.brokerChanged();
}

void ModuleLink::setMqttPassword(const QString& password) {
    // The secret goes to the credential store (or memory) only: never the settings file or a text.
    if (password.isEmpty()) {
        m_secrets->deletePassword();
    } else {
        m_secrets->writePassword(password);
    }
    m_mqttPasswordSet = !password.isEmpty();
    emit metaChanged();
    if (m_srcMode == QLatin1String("mqtt") && m_hooks.brokerChanged) m_hooks.brokerChanged();
}
