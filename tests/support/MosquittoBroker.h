// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real mosquitto for a test: its own configuration, password file (made with mosquitto_passwd) and
// ACL in a temporary folder, listening on a free loopback port, plain or with TLS (a CA and a server
// certificate for 127.0.0.1 and localhost made with openssl at start). Readiness means the port accepts
// a TCP connection. The destructor always stops the broker.
class MosquittoBroker final : public QObject {
    Q_OBJECT

public:
    struct Account {
        QString name;
        QString password;
    };

    // The monitor's account may read the telemetry topics, the gateway's may write them; nobody else
    // may do either.
    static Account appAccount() { return {QStringLiteral("kestrelon-app"), QStringLiteral("app-Secret-1")}; }
    static Account gatewayAccount() { return {QStringLiteral("gateway"), QStringLiteral("gw-Secret-2")}; }
    // Home Assistant's account: reads the telemetry and its own discovery tree, announces itself on
    // homeassistant/status. The gateway may also write discovery configs and read that announcement.
    static Account homeAssistantAccount() {
        return {QStringLiteral("homeassistant"), QStringLiteral("ha-Secret-3")};
    }
    static QString topicRoot() { return QStringLiteral("kestrelon/bms/"); }

    explicit MosquittoBroker(QObject* parent = nullptr);
    ~MosquittoBroker() override;

    // Finds a program on PATH or in the sbin folders where Debian puts mosquitto; empty when absent.
    [[nodiscard]] static QString findProgram(const QString& name);

    // Packet-level log lines (the default) or errors and warnings only; takes effect at start().
    void setVerboseLog(bool verbose) { m_verbose = verbose; }
    // Lines appended to the broker's configuration (a bridge, for instance); takes effect at start().
    void setExtraConfig(const QByteArray& lines) { m_extraConfig = lines; }

    // Writes the files and starts the broker; false with lastError() when anything is missing or the
    // port does not open within `timeoutMs`.
    [[nodiscard]] bool start(bool tls, int timeoutMs = 30000);
    // Terminates the broker (kills it if it lingers) and waits for it to end.
    void stop();
    // Stops the broker and starts it again on the same port with the same files; retained messages are
    // not kept (no persistence), as after a broker's crash.
    [[nodiscard]] bool restart(int timeoutMs = 30000);
    [[nodiscard]] bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    [[nodiscard]] QString host() const { return QStringLiteral("127.0.0.1"); }
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] bool tls() const { return m_tls; }
    [[nodiscard]] QList<QSslCertificate> caCertificates() const;
    [[nodiscard]] QString caFile() const;
    [[nodiscard]] QString lastError() const { return m_error; }
    // What the broker has written so far (its log goes to stderr).
    [[nodiscard]] QByteArray log();

    // Arguments that make mosquitto_pub or mosquitto_sub reach this broker as `account`.
    [[nodiscard]] QStringList clientArguments(const Account& account) const;
    // Publishes one message with mosquitto_pub as the gateway and waits until the tool has finished.
    [[nodiscard]] bool publish(const QString& topic, const QByteArray& payload, int qos = 0);
    // The same as `account`, retained or not.
    [[nodiscard]] bool publishAs(const Account& account, const QString& topic, const QByteArray& payload,
                                 bool retain = false);
    // One message as mosquitto_sub shows it.
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };
    // Subscribes to `filter` as `account` with mosquitto_sub and collects the retained messages the broker
    // holds (mosquitto_sub --retained-only), until `count` arrived or `timeoutMs` passed.
    [[nodiscard]] QList<Message> retained(const Account& account, const QString& filter, int count,
                                          int timeoutMs = 30000);

private:
    [[nodiscard]] bool run(const QString& program, const QStringList& arguments, int timeoutMs = 30000);
    [[nodiscard]] bool writeFile(const QString& name, const QByteArray& contents);
    [[nodiscard]] bool makeCertificates();
    [[nodiscard]] bool waitUntilListening(int timeoutMs);
    [[nodiscard]] bool launch(int timeoutMs);
    [[nodiscard]] QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_log;
    QString m_error;
    quint16 m_port = 0;
    bool m_tls = false;
    bool m_verbose = true;
    QByteArray m_extraConfig;
};
