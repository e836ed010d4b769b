// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QSslCertificate>

#include "Link.h"
#include "MqttClient.h"
#include "MqttSettings.h"

// The MQTT source as a link: one subscription whose messages are telemetry records. The module is never
// commanded over the broker, so send() drops every frame. A lost broker connection is reported through
// `status` only; the source does not reconnect by itself.
class MqttLink final : public Link {
    Q_OBJECT

public:
    // `settings` carries the password for the moment of connecting; it lives no longer than the link.
    MqttLink(const MqttSettings& settings, const QList<QSslCertificate>& extraCa, QObject* parent = nullptr);

    void open() override;
    void close() override;
    void send(const QByteArray& frame) override { Q_UNUSED(frame) }
    [[nodiscard]] bool carriesCommands() const override { return false; }
    [[nodiscard]] bool readOnly() const override { return true; }
    [[nodiscard]] bool fullLiveLayout() const override { return true; }

    [[nodiscard]] MqttClient* client() { return &m_client; }

private:
    void onStatus(const QString& text, const QString& detail, LinkStatus::Kind kind);
    void onEnded(bool established);
    void onMessage(const QByteArray& topic, const QByteArray& payload);

    MqttClient m_client;
    MqttSettings m_settings;
};
