// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>

#include "Clock.h"
#include "EventLog.h"
#include "Link.h"
#include "LinkStatus.h"
#include "MqttSettings.h"

class CommandPath;
class QSettings;
class SaveScheduler;
class SecretStore;

// What the window knows of the link to the module: the source chosen and its port, the status text,
// whether data flows (link up, stale, down and why), the link's health figures, and the broker settings.
// It holds the state and its rules; the owner makes and drops the links, and tells it what happened
// (`enterSource`, `setCurrent`, `markUp`, `noteDown`, `noteLiveSample`). A choice the user makes here
// (another source, port or broker) is carried out by the owner through the hooks.
class ModuleLink : public QObject {
    Q_OBJECT

    // The data source and the communication status text.
    Q_PROPERTY(QString srcMode READ srcMode WRITE setSrcMode NOTIFY srcChanged)
    // The serial port chosen last (stored), shown in the picker at start.
    Q_PROPERTY(QString serialPort READ serialPort NOTIFY srcChanged)
    Q_PROPERTY(QString commStatus MEMBER m_commStatus READ commStatus NOTIFY srcChanged)
    // Whether data flows: "sim", "connecting", "live", "stale" or "failed"; and since when it stopped.
    Q_PROPERTY(QString linkState READ linkState NOTIFY srcChanged)
    Q_PROPERTY(bool stale READ stale NOTIFY srcChanged)
    Q_PROPERTY(QString staleSince READ staleSince NOTIFY srcChanged)
    // A command would reach a module now (a serial port open, a BLE connection ready); the pages enable
    // what sends on it.
    Q_PROPERTY(bool canCommand READ canCommand NOTIFY srcChanged)
    // The link failed or dropped: since when (HH:mm:ss), and the system's own words behind the status
    // text (for a details line; the status itself stays short). Cleared by the next sample.
    Q_PROPERTY(bool linkDown READ linkDown NOTIFY srcChanged)
    Q_PROPERTY(QString downSince READ downSince NOTIFY srcChanged)
    Q_PROPERTY(QString downReason READ downReason NOTIFY srcChanged)
    // How it ended, for the headline: "dropped" (a link that had been up), "failed" (an attempt that
    // reached nothing), "ended" (a replay that played to its end).
    Q_PROPERTY(QString downKind READ downKind NOTIFY srcChanged)
    Q_PROPERTY(QString commDetail READ commDetail NOTIFY srcChanged)
    // What is shown is a demonstration or a recording, never the pack's present state, and none of it
    // is kept (the simulation, a replay).
    Q_PROPERTY(bool demonstrating READ demonstrating NOTIFY srcChanged)
    // The current link's figures, refreshed every second (publishHealth for the keys).
    Q_PROPERTY(QVariantMap linkHealth READ linkHealth NOTIFY healthChanged)

    // MQTT broker settings; the password itself is never a property, only whether one is set.
    Q_PROPERTY(QString mqttHost READ mqttHost NOTIFY metaChanged)
    Q_PROPERTY(int mqttPort READ mqttPort NOTIFY metaChanged)
    Q_PROPERTY(QString mqttTopic READ mqttTopic NOTIFY metaChanged)
    Q_PROPERTY(QString mqttUser READ mqttUser NOTIFY metaChanged)
    Q_PROPERTY(bool mqttTls READ mqttTls NOTIFY metaChanged)
    Q_PROPERTY(bool mqttPasswordSet READ mqttPasswordSet NOTIFY metaChanged)
    Q_PROPERTY(bool mqttPasswordPersistent READ mqttPasswordPersistent NOTIFY metaChanged)

public:
    // What only the owner can do: switch to another source, open the port chosen, apply new broker
    // settings to a running MQTT source.
    struct Hooks {
        std::function<void(const QString&)> switchSource;
        std::function<void()> portChosen;
        std::function<void()> brokerChanged;
    };

    // A connected source without a live sample for this long shows its values as stale: five status
    // polls, long enough for a gateway that publishes every few seconds.
    static constexpr int kStaleAfterMs = 10000;
    static constexpr int kHealthTickMs = 1000;

    // The settings keys of the source and the broker begin with `keyPrefix` ("" for the one pack of
    // today).
    ModuleLink(const Clock& clock, EventLog& log, const CommandPath& commands, SaveScheduler& saver,
               const QString& keyPrefix, Hooks hooks, QObject* parent = nullptr);

    [[nodiscard]] QString srcMode() const { return m_srcMode; }
    [[nodiscard]] bool simulating() const { return m_srcMode == QLatin1String("sim"); }
    [[nodiscard]] QString serialPort() const { return m_serialPortName; }
    [[nodiscard]] QString commStatus() const { return m_commStatus; }
    [[nodiscard]] QString linkState() const;
    [[nodiscard]] bool stale() const { return m_stale; }
    [[nodiscard]] QString staleSince() const { return m_staleSince; }
    [[nodiscard]] bool canCommand() const;
    [[nodiscard]] bool linkDown() const { return m_linkDown; }
    [[nodiscard]] QString downSince() const { return m_downSince; }
    [[nodiscard]] QString downReason() const { return m_downReason; }
    [[nodiscard]] QString downKind() const { return m_downKind; }
    [[nodiscard]] QString commDetail() const { return m_commDetail; }
    [[nodiscard]] bool demonstrating() const;
    // A live sample now is the pack's own present state, from a real link that is up and flowing: only
    // such samples reach the archive, the record file, the stored alarms and the stored device values.
    [[nodiscard]] bool keepsHistory() const;
    [[nodiscard]] QVariantMap linkHealth() const { return m_linkHealth; }

    [[nodiscard]] QString mqttHost() const { return m_mqtt.host; }
    [[nodiscard]] int mqttPort() const { return m_mqtt.port; }
    [[nodiscard]] QString mqttTopic() const { return m_mqtt.topic; }
    [[nodiscard]] QString mqttUser() const { return m_mqtt.userName; }
    [[nodiscard]] bool mqttTls() const { return m_mqtt.tls; }
    [[nodiscard]] bool mqttPasswordSet() const { return m_mqttPasswordSet; }
    // False when no credential store answered: the password is then kept for this run only.
    [[nodiscard]] bool mqttPasswordPersistent() const;

    Q_INVOKABLE QStringList serialPorts() const;
    Q_INVOKABLE void setSerialPort(const QString& name);
    Q_INVOKABLE void setSrcMode(const QString& mode);
    // Host, port, topic, user name and TLS on/off of the broker; stored at once. While "mqtt" is the
    // source, a change reconnects (as does setMqttPassword).
    Q_INVOKABLE void setMqttBroker(const QString& host, int port, const QString& topic, const QString& user,
                                   bool tls);
    // Stored in the platform's credential store; an empty text removes it.
    Q_INVOKABLE void setMqttPassword(const QString& password);

    // ---- For the owner ---------------------------------------------------------------------------------
    // The source and the port of the last run, and the BLE module reached last.
    void load(const QSettings& store);
    void save(QSettings& store) const;
    [[nodiscard]] QString startSource() const { return m_startSource; }
    [[nodiscard]] QString bleDevice() const { return m_bleDevice; }
    // The module a BLE link reached: a start on BLE goes back to it.
    void rememberBleDevice(const QString& name);

    // `mode` is the source now (the owner has dropped the old link): the log names it, and the next start
    // brings it back unless it is a replay.
    void enterSource(const QString& mode);
    // The link of the current source, for its figures and what it is (a replay, read-only); null for none.
    void setCurrent(Link* link);
    [[nodiscard]] Link* current() const { return m_current; }
    // The link's first accepted data: up from now.
    void markUp();
    void markNotUp() { m_linkUp = false; }
    [[nodiscard]] bool linkUp() const { return m_linkUp; }
    // The only way link status texts reach the window; a text differing from the last logged one is
    // also entered into the event log, with its detail (the system's words) when there is one.
    void setCommStatus(const QString& text, const QString& detail = QString(),
                       LinkStatus::Kind kind = LinkStatus::Kind::Info);
    // The simulation's own status; set directly, since no link says it: nothing is logged.
    void showSimulationStatus();
    // The link that was open dropped ("dropped"), or the replay played to its end ("ended"): not up, and
    // not stale either, since the pill says what happened instead.
    void noteDropped(const QString& kind);
    // An attempt reached nothing ("failed").
    void noteUnreachable() { noteDown(QStringLiteral("failed")); }
    void noteLiveSample();
    void countBleReconnect() { ++m_bleReconnects; }
    // A new source or module: nothing the last one did (failed, dropped, went stale) is its.
    void resetHealth();
    void retranslate();

    // The broker settings with the password from the credential store; whether the store is still
    // answering (a connection made now would log in without the password).
    [[nodiscard]] MqttSettings brokerWithPassword() const;
    [[nodiscard]] bool credentialsBusy() const;
    void setMqttTrustedCertificates(const QList<QSslCertificate>& certificates) {
        m_certificates = certificates;
    }
    [[nodiscard]] QList<QSslCertificate> trustedCertificates() const { return m_certificates; }

    // The once-a-second stale check and health refresh, so that a test fires it on its own clock.
    [[nodiscard]] QTimer* healthTimer() { return &m_healthTimer; }

signals:
    void srcChanged();
    void metaChanged();
    void healthChanged();
    // The credential store answered its last job: a connection waiting for it may go ahead.
    void credentialsAnswered();

private:
    void loadBroker();
    [[nodiscard]] QString key(const char* name) const { return m_keyPrefix + QLatin1String(name); }
    void noteDown(const QString& kind);
    void checkStale();
    void publishHealth();

    const Clock& m_clock;
    EventLog& m_log;
    const CommandPath& m_commands;
    SaveScheduler& m_saver;
    QString m_keyPrefix;
    Hooks m_hooks;

    QString m_srcMode = QStringLiteral("sim");
    QString m_serialPortName;
    QString m_startSource;
    QString m_bleDevice;
    QPointer<Link> m_current;
    bool m_linkUp = false;

    QString m_commStatus;
    // What the status text says about the link (ok, failure, …): the pill and the event's level read
    // this, never the words.
    LinkStatus::Kind m_commKind = LinkStatus::Kind::Info;
    QString m_commDetail;
    QString m_lastStatusText;

    bool m_linkDown = false;
    QString m_downSince;
    QString m_downReason;
    QString m_downKind;

    QTimer m_healthTimer;
    bool m_stale = false;
    QString m_staleSince;
    qint64 m_lastSampleAt = 0;
    qint64 m_linkUpAt = 0;
    int m_bleReconnects = 0;
    struct RateSample {
        qint64 atMs = 0;
        quint64 units = 0;
    };
    static constexpr int kRateWindowTicks = 5;
    QList<RateSample> m_rateWindow;
    QVariantMap m_linkHealth;

    SecretStore* m_secrets = nullptr;
    MqttSettings m_mqtt;
    QList<QSslCertificate> m_certificates;
    bool m_mqttPasswordSet = false;
};
