// SPDX-License-Identifier: MIT
#include "MqttLink.h"

#include "MqttPayload.h"

MqttLink::MqttLink(const MqttSettings& settings, const QList<QSslCertificate>& extraCa, QObject* parent)
    : Link(parent), m_client(this), m_settings(settings) {
    m_client.setExtraCaCertificates(extraCa);
}

void MqttLink::open() {
    connect(&m_client, &MqttClient::status, this, &MqttLink::onStatus, Qt::UniqueConnection);
    connect(&m_client, &MqttClient::message, this, &MqttLink::onMessage, Qt::UniqueConnection);
    connect(&m_client, &MqttClient::ended, this, &MqttLink::onEnded, Qt::UniqueConnection);
    m_client.connectToBroker(m_settings);
}

void MqttLink::close() {
    // Unhooked first: the farewell ("MQTT 断开") must not land in the next source's status and log.
    m_client.disconnect(this);
    m_client.disconnectFromBroker();
    m_settings.password.clear();
}

void MqttLink::onStatus(const QString& text, const QString& detail, LinkStatus::Kind kind) {
    emit status(text, detail, kind);
}

// A broker that closes or stops answering is a dropped link like a pulled cable: the owner stops keeping
// what it shows and marks it; an attempt that never logged in reached nothing.
void MqttLink::onEnded(bool established) {
    if (established)
        emit down();
    else
        emit unreachable();
}

void MqttLink::onMessage(const QByteArray& topic, const QByteArray& payload) {
    Q_UNUSED(topic)
    // A message that is no JSON object is no sample: it neither brings the link up nor zeroes the values.
    m_counters.bytesReceived += static_cast<quint64>(payload.size());
    emit received(payload);
    bool ok = false;
    const BmsFrame::Live record = mqttPayloadToLive(payload, &ok);
    if (!ok) {
        ++m_counters.mqttDropped;
        return;
    }
    ++m_counters.mqttAccepted;
    emit recordReceived(record);
}
