// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <optional>

#include "HaDiscovery.h"
#include "MqttClient.h"
#include "MqttSettings.h"
#include "bmsframe.h"

// Publishes one module's live records to a broker: `<prefix>/<id>/data` carries the JSON the MQTT source
// reads (QoS 0, not retained, at most once per second, the latest record winning), `<prefix>/<id>/status`
// says "online" (retained) while the broker connection stands and the module delivers, "offline"
// otherwise, and "offline" is also the will, so a gateway that dies says so through the broker. With
// discovery on, Home Assistant's configs go out retained after every login and whenever Home Assistant
// announces itself; retire() removes them.
//
// The broker connection is kept: a lost or refused one is retried after 1.5 s and then every 3 s, the
// schedule of the BLE reconnection. Retained messages go out at QoS 1 through a queue drained as the
// broker acknowledges, within the client's in-flight window.
//
// For the owner: start() with a configuration, feed publishLive(), setWorkStatus() and setModuleUp()
// from the module's link, and stop() or retire() at the end.
class MqttGateway final : public QObject {
    Q_OBJECT

public:
    enum class State {
        Off,         // not started, stopped or retired
        Connecting,  // an attempt to reach the broker is under way
        Online,      // logged in: publishing
        Waiting,     // the broker was lost or refused; the next attempt is scheduled
        Retiring,    // removing the discovery configs before the end
    };

    struct Config {
        MqttSettings broker;  // host, port, TLS, user name and password; its topic is not used
        QList<QSslCertificate> extraCa;
        QString prefix = QStringLiteral("kestrelon/bms");
        // The module's stable id; made topic-safe. The protocol reports no serial number, so the owner
        // derives it from the port or device (see docs/gateway.md).
        QString id;
        bool discovery = false;
        QString deviceName;  // empty: "Kestrelon BMS <id>"
        QString model;
        QString swVersion;
    };

    static constexpr int kPublishIntervalMs = 1000;
    static constexpr int kFirstRetryMs = 1500;
    static constexpr int kRetryMs = 3000;
    // How long retire() waits for the broker to acknowledge the removals.
    static constexpr int kRetireTimeoutMs = 5000;

    explicit MqttGateway(QObject* parent = nullptr);
    ~MqttGateway() override;

    // Starts (or restarts with a new configuration) and keeps the broker connection from now on.
    void start(const Config& config);
    // Says "offline" (retained) when connected and disconnects; the discovery configs stay, so Home
    // Assistant shows the pack as unavailable rather than forgetting it.
    void stop();
    // Publishes empty retained configs and "offline", waits for their acknowledgement (at most
    // kRetireTimeoutMs) and disconnects; `retired` says whether the broker took the removals. Without
    // a broker connection nothing can be removed and `retired(false)` comes at once.
    void retire();

    // One live record of the module. Published at once when none went out within the last second,
    // otherwise kept until the second is over; a newer record replaces it.
    void publishLive(const BmsFrame::Live& record);
    // The module's last work-status reply, for the MOSFET and balancing values of the next record.
    void setWorkStatus(const BmsFrame::WorkStatus& work);
    // Whether the module link delivers: the status topic follows it while the broker connection stands.
    void setModuleUp(bool up);

    [[nodiscard]] State state() const { return m_state; }
    // The state for the window: one fixed text per state, with the broker's words when it was lost.
    [[nodiscard]] QString stateText() const;
    // The broker's last status text (a refusal, a certificate problem, a loss).
    [[nodiscard]] QString brokerText() const { return m_brokerText; }
    [[nodiscard]] QString id() const { return m_id; }
    [[nodiscard]] QString dataTopic() const;
    [[nodiscard]] QString statusTopic() const;
    [[nodiscard]] bool moduleUp() const { return m_moduleUp; }

    [[nodiscard]] quint64 recordsPublished() const { return m_recordsPublished; }
    // Records replaced by a newer one before their second came, or refused by a full socket.
    [[nodiscard]] quint64 recordsSkipped() const { return m_recordsSkipped; }
    [[nodiscard]] int discoveryRounds() const { return m_discoveryRounds; }

    [[nodiscard]] MqttClient* client() { return &m_client; }
    // The timers, so a test reads their settings and fires them instead of waiting.
    [[nodiscard]] QTimer* publishTimer() { return &m_rate; }
    [[nodiscard]] QTimer* retryTimer() { return &m_retry; }

signals:
    void stateChanged();
    void retired(bool removed);

private:
    struct Retained {
        QString topic;
        QByteArray payload;
    };
    void connectNow();
    void onLoggedIn();
    void onEnded();
    void onMessage(const QByteArray& topic, const QByteArray& payload);
    void onBrokerStatus(const QString& text);
    void setState(State state);
    void queueDiscovery();
    void queueStatus();
    void pump();
    void flushLive();
    void finishRetire(bool removed);

    MqttClient m_client;
    QTimer m_rate;
    QTimer m_retry;
    QTimer m_retireDeadline;
    Config m_config;
    QString m_id;
    State m_state = State::Off;
    QString m_brokerText;
    bool m_retried = false;  // the next retry after a loss is not the first
    bool m_moduleUp = false;
    std::optional<BmsFrame::Live> m_latest;
    bool m_fresh = false;  // m_latest has not been published yet
    std::optional<BmsFrame::WorkStatus> m_work;
    QList<Retained> m_queue;
    quint64 m_recordsPublished = 0;
    quint64 m_recordsSkipped = 0;
    int m_discoveryRounds = 0;
};
