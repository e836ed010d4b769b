// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <functional>
#include <optional>

#include "MqttGateway.h"
#include "MqttSettings.h"
#include "UiText.h"
#include "bmsframe.h"

// The window's gateway: publishes the module the window reads (serial or BLE, never the simulation, a
// replay or the broker itself) to the broker of the MQTT source form, through MqttGateway. Its
// preferences (on/off, prefix, discovery, id) are kept in the settings store; the broker's password is
// asked of the credential store each time the gateway starts. QML reaches it as `Bms.gateway`.
class GatewayControl final : public QObject {
    Q_OBJECT

    // What the card shows and edits.
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(QString prefix READ prefix NOTIFY changed)
    Q_PROPERTY(bool discovery READ discovery NOTIFY changed)
    // The id typed in the card; empty: derived from the port or device (moduleId).
    Q_PROPERTY(QString deviceId READ deviceId NOTIFY changed)
    Q_PROPERTY(QString moduleId READ moduleId NOTIFY changed)
    // A serial or BLE source is the current one: only then can the gateway run.
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    Q_PROPERTY(QString dataTopic READ dataTopic NOTIFY changed)

public:
    // What the owner knows and the gateway needs, asked at the moment it is needed.
    struct Hooks {
        std::function<MqttSettings()> broker;  // with the password
        std::function<QList<QSslCertificate>()> certificates;
        std::function<QString()> portId;     // the port's or device's own id (see docs/gateway.md)
        std::function<bool()> moduleSource;  // the source is serial or BLE
        std::function<bool()> delivering;    // its link is up and not stale
        std::function<std::optional<BmsFrame::WorkStatus>()> workStatus;
    };

    explicit GatewayControl(Hooks hooks, QObject* parent = nullptr);

    [[nodiscard]] bool enabled() const { return m_enabled; }
    [[nodiscard]] QString prefix() const { return m_prefix; }
    [[nodiscard]] bool discovery() const { return m_discovery; }
    [[nodiscard]] QString deviceId() const { return m_deviceId; }
    [[nodiscard]] QString moduleId() const;
    [[nodiscard]] bool available() const { return m_hooks.moduleSource(); }
    [[nodiscard]] bool running() const { return m_gateway.state() != MqttGateway::State::Off; }
    [[nodiscard]] QString stateText() const;
    [[nodiscard]] QString dataTopic() const;

    // Stored at once; a running gateway restarts with them.
    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void setOptions(const QString& prefix, bool discovery, const QString& deviceId);
    // Removes the device from Home Assistant (empty retained configs) and switches the gateway off.
    Q_INVOKABLE void removeDiscovery();

    // From the owner: one live record it applied, and whether the source or link changed.
    void onRecord(const BmsFrame::Live& record);
    void onLinkState();

    [[nodiscard]] MqttGateway* gateway() { return &m_gateway; }

    // The language changed: the state text is read again (the owner connects its language signal).
    void retranslate();

signals:
    void changed();

private:
    void startIfWanted();
    [[nodiscard]] MqttGateway::Config config() const;
    void store() const;

    Hooks m_hooks;
    MqttGateway m_gateway;
    bool m_enabled = false;
    QString m_prefix = QStringLiteral("kestrelon/bms");
    bool m_discovery = true;
    QString m_deviceId;
    UiText m_removal;  // the outcome of the last removal, shown until the next change
};
