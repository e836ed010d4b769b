// SPDX-License-Identifier: MIT
// The MQTT source: making the link once the password is at hand, and again when the broker changed.
#include "ModuleSession.h"

void ModuleSession::reconnectMqttIfActive() {
    // New broker settings are meant to take effect now, not at the next source switch. The values of the
    // old connection are cleared as on a switch: they must not pass for the new broker's.
    if (m_linkView->srcMode() != QLatin1String("mqtt")) return;
    dropLink();
    ++m_linkGeneration;
    resetLinkHealth();
    clearLiveData(false);
    createMqttClient();
}

void ModuleSession::createMqttClient() {
    // A password still on its way from the credential store would make the broker refuse the login: the
    // link is made once the store has answered.
    if (m_linkView->credentialsBusy()) {
        m_mqttConnectPending = true;
        return;
    }
    connectMqtt();
}

void ModuleSession::connectMqtt() {
    m_mqttConnectPending = false;
    if (m_linkView->srcMode() != QLatin1String("mqtt") || m_link) return;
    adoptLink(m_linkFactory.mqtt(m_linkView->brokerWithPassword(), m_linkView->trustedCertificates(), this));
}
