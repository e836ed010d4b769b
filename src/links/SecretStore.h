// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>

// Keeps the MQTT broker password in the platform's credential store (through qtkeychain), never in the
// settings file. Where no credential store answers, the password is held in memory for this run only
// and persistent() turns false, so the settings page can say that it will be asked for again.
//
// Operations are asynchronous and run one at a time in the order called; each ends with its signal.
// The password is never logged: debug lines name operations and error codes only.
class SecretStore final : public QObject {
    Q_OBJECT

public:
    enum class Backend {
        CredentialStore,  // the platform's store, falling back to memory when it fails
        MemoryOnly,       // this run only, from the start (no credential store wanted or present)
    };

    static constexpr char kServiceName[] = "Kestrelon BMS";
    static constexpr char kPasswordKey[] = "mqtt/password";
    // A store that has not answered by then (a locked keyring nobody unlocks, a hung service) counts
    // as absent, so a read never leaves the MQTT source waiting for good.
    static constexpr int kJobTimeoutMs = 30000;

    explicit SecretStore(QObject* parent = nullptr);
    SecretStore(const QString& serviceName, Backend backend, QObject* parent = nullptr);
    ~SecretStore() override;

    // Reads the stored password; ends with passwordRead (empty when none is stored).
    void readPassword();
    // Stores `password`; ends with passwordWritten.
    void writePassword(const QString& password);
    // Removes the stored password; ends with passwordDeleted.
    void deletePassword();

    // False once the credential store failed (or with Backend::MemoryOnly): the password then lasts
    // until the program ends.
    [[nodiscard]] bool persistent() const { return m_persistent; }
    [[nodiscard]] bool busy() const { return !m_queue.empty(); }
    // The last password read or written in this run, for connecting; empty when unknown or none.
    [[nodiscard]] QString password() const { return m_password; }
    [[nodiscard]] bool hasPassword() const { return !m_password.isEmpty(); }
    [[nodiscard]] QString serviceName() const { return m_service; }
    // The per-operation watchdog, so a test can check it and fire it instead of waiting.
    [[nodiscard]] QTimer* jobTimer() { return &m_jobTimer; }

signals:
    void passwordRead(const QString& password);
    void passwordWritten();
    void passwordDeleted();
    void persistentChanged(bool persistent);

private:
    enum class Kind { Read, Write, Delete };
    struct Operation {
        Kind kind;
        QString value;
    };

    void enqueue(Kind kind, const QString& value = {});
    void startNext();
    void startJob(const Operation& operation, quint64 ticket);
    // Ends the front operation: `failed` means the credential store did not do it.
    void finish(quint64 ticket, bool failed, const QString& readValue);
    void fallBackToMemory();

    QString m_service;
    QString m_password;
    std::deque<Operation> m_queue;
    QTimer m_jobTimer;
    QTimer m_memoryAnswer;  // zero-interval: answers a memory-only operation from the event loop
    quint64 m_ticket = 0;   // identifies the running operation; late answers of abandoned jobs differ
    bool m_running = false;
    bool m_persistent = true;
};
