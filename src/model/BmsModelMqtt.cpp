// SPDX-License-Identifier: MIT
// The MQTT source: broker settings (kept in the settings store, except the password, which lives in the
// platform's credential store), and making the link once the password is at hand.
#include <QSettings>

#include "BmsModel.h"
#include "SecretStore.h"
#include "SettingsStore.h"

namespace {

const QString kHostKey = QStringLiteral("mqtt/host");
const QString kPortKey = QStringLiteral("mqtt/port");
const QString kTopicKey = QStringLiteral("mqtt/topic");
const QString kUserKey = QStringLiteral("mqtt/user");
const QString kTlsKey = QStringLiteral("mqtt/tls");

}  // namespace

void BmsModel::setUpMqtt() {
    const MqttSettings defaults;
    const std::unique_ptr<QSettings> opened = SettingsStore::open();
    const QSettings& store = *opened;
    m_mqttSettings.host = store.value(kHostKey, defaults.host).toString();
    const int port = store.value(kPortKey, defaults.port).toInt();
    m_mqttSettings.port = quint16(port > 0 && port <= 65535 ? port : defaults.port);
    m_mqttSettings.topic = store.value(kTopicKey, defaults.topic).toString();
    m_mqttSettings.userName = store.value(kUserKey, defaults.userName).toString();
    m_mqttSettings.tls = store.value(kTlsKey, defaults.tls).toBool();

    m_secrets = new SecretStore(this);
    connect(m_secrets, &SecretStore::passwordRead, this, [this] {
        m_mqttPasswordSet = m_secrets->hasPassword();
        emit metaChanged();
    });
    // A connection waiting for the credential store goes ahead once its last job has answered.
    const auto connectIfWaiting = [this] {
        if (m_mqttConnectPending && !m_secrets->busy()) connectMqtt();
    };
    connect(m_secrets, &SecretStore::passwordRead, this, connectIfWaiting);
    connect(m_secrets, &SecretStore::passwordWritten, this, connectIfWaiting);
    connect(m_secrets, &SecretStore::passwordDeleted, this, connectIfWaiting);
    connect(m_secrets, &SecretStore::persistentChanged, this, [this] { emit metaChanged(); });
    m_secrets->readPassword();
}

bool BmsModel::mqttPasswordPersistent() const { return m_secrets && m_secrets->persistent(); }

void BmsModel::setMqttBroker(const QString& host, int port, const QString& topic, const QString& user,
                             bool tls) {
    MqttSettings next = m_mqttSettings;
    next.host = host.trimmed();
    next.port = quint16(port > 0 && port <= 65535 ? port : m_mqttSettings.port);
    next.topic = topic.trimmed().isEmpty() ? m_mqttSettings.topic : topic.trimmed();
    next.userName = user.trimmed();
    next.tls = tls;
    if (next == m_mqttSettings) return;
    m_mqttSettings = next;
    const std::unique_ptr<QSettings> opened = SettingsStore::open();
    QSettings& store = *opened;
    store.setValue(kHostKey, next.host);
    store.setValue(kPortKey, int(next.port));
    store.setValue(kTopicKey, next.topic);
    store.setValue(kUserKey, next.userName);
    store.setValue(kTlsKey, next.tls);
    store.sync();
    emit metaChanged();
    reconnectMqttIfActive();
}

void BmsModel::setMqttPassword(const QString& password) {
    // The secret goes to the credential store (or memory) only: never the settings file or a text.
    if (password.isEmpty()) {
        m_secrets->deletePassword();
    } else {
        m_secrets->writePassword(password);
    }
    m_mqttPasswordSet = !password.isEmpty();
    emit metaChanged();
    reconnectMqttIfActive();
}

void BmsModel::reconnectMqttIfActive() {
    // New broker settings are meant to take effect now, not at the next source switch. The values of the
    // old connection are cleared as on a switch: they must not pass for the new broker's.
    if (m_srcMode != QLatin1String("mqtt")) return;
    dropLink();
    ++m_linkGeneration;
    resetLinkHealth();
    clearLiveData(false);
    createMqttClient();
}

void BmsModel::setMqttTrustedCertificates(const QList<QSslCertificate>& certificates) {
    m_mqttCertificates = certificates;
}

void BmsModel::createMqttClient() {
    // A password still on its way from the credential store would make the broker refuse the login: the
    // link is made once the store has answered.
    if (m_secrets->busy()) {
        m_mqttConnectPending = true;
        return;
    }
    connectMqtt();
}

void BmsModel::connectMqtt() {
    m_mqttConnectPending = false;
    if (m_srcMode != QLatin1String("mqtt") || m_link) return;
    MqttSettings settings = m_mqttSettings;
    settings.password = m_secrets->password();
    adoptLink(m_linkFactory.mqtt(settings, m_mqttCertificates, this));
}
