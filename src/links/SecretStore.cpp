// SPDX-License-Identifier: MIT
#include "SecretStore.h"

#include <QLoggingCategory>

#include <qt6keychain/keychain.h>

// Names operations and qtkeychain error codes only; the password itself never reaches a log line.
Q_LOGGING_CATEGORY(lcSecret, "bms.link.secret", QtWarningMsg)

SecretStore::SecretStore(QObject* parent)
    : SecretStore(QString::fromLatin1(kServiceName), Backend::CredentialStore, parent) {}

SecretStore::SecretStore(const QString& serviceName, Backend backend, QObject* parent)
    : QObject(parent), m_service(serviceName), m_persistent(backend == Backend::CredentialStore) {
    m_jobTimer.setParent(this);
    m_jobTimer.setSingleShot(true);
    m_jobTimer.setInterval(kJobTimeoutMs);
    connect(&m_jobTimer, &QTimer::timeout, this, [this] {
        qCDebug(lcSecret) << "credential store did not answer in time";
        finish(m_ticket, true, {});
    });
    m_memoryAnswer.setParent(this);
    m_memoryAnswer.setSingleShot(true);
    m_memoryAnswer.setInterval(0);
    connect(&m_memoryAnswer, &QTimer::timeout, this, [this] { finish(m_ticket, false, m_password); });
}

// Jobs still running are not parented to the store: they finish on their own and delete themselves,
// and their answer is dropped because the connection's context object is gone.
SecretStore::~SecretStore() = default;

void SecretStore::readPassword() { enqueue(Kind::Read); }

void SecretStore::writePassword(const QString& password) { enqueue(Kind::Write, password); }

void SecretStore::deletePassword() { enqueue(Kind::Delete); }

void SecretStore::enqueue(Kind kind, const QString& value) {
    m_queue.push_back(Operation{kind, value});
    if (!m_running) startNext();
}

void SecretStore::startNext() {
    if (m_queue.empty()) return;
    m_running = true;
    const quint64 ticket = ++m_ticket;
    if (!m_persistent) {
        // Memory only: still answered from the event loop, so callers see one behaviour either way.
        m_memoryAnswer.start();
        return;
    }
    startJob(m_queue.front(), ticket);
}

void SecretStore::startJob(const Operation& operation, quint64 ticket) {
    QKeychain::Job* job = nullptr;
    switch (operation.kind) {
        case Kind::Read:
            job = new QKeychain::ReadPasswordJob(m_service);
            break;
        case Kind::Write: {
            auto* write = new QKeychain::WritePasswordJob(m_service);
            write->setTextData(operation.value);
            job = write;
            break;
        }
        case Kind::Delete:
            job = new QKeychain::DeletePasswordJob(m_service);
            break;
    }
    job->setAutoDelete(true);
    // qtkeychain's insecure fallback writes the secret into a plain settings file: exactly what the
    // memory fallback exists to avoid.
    job->setInsecureFallback(false);
    job->setKey(QString::fromLatin1(kPasswordKey));
    const Kind kind = operation.kind;
    connect(job, &QKeychain::Job::finished, this, [this, ticket, kind](QKeychain::Job* done) {
        const QKeychain::Error error = done->error();
        // A missing entry is an answer, not a failure, except when writing.
        const bool failed =
            error != QKeychain::NoError && !(error == QKeychain::EntryNotFound && kind != Kind::Write);
        QString value;
        if (kind == Kind::Read && error == QKeychain::NoError) {
            value = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
        }
        qCDebug(lcSecret) << "operation" << int(kind) << "ended with qtkeychain error" << int(error);
        finish(ticket, failed, value);
    });
    m_jobTimer.start();
    job->start();
}

void SecretStore::finish(quint64 ticket, bool failed, const QString& readValue) {
    if (!m_running || ticket != m_ticket || m_queue.empty()) return;  // an abandoned job answering late
    m_jobTimer.stop();
    const Operation operation = m_queue.front();
    m_queue.pop_front();
    m_running = false;

    const bool wasPersistent = m_persistent;
    if (failed && m_persistent) fallBackToMemory();
    switch (operation.kind) {
        case Kind::Read:
            // After a failure the memory copy is the best there is: what was written earlier this run.
            if (wasPersistent && !failed) m_password = readValue;
            emit passwordRead(m_password);
            break;
        case Kind::Write:
            m_password = operation.value;
            emit passwordWritten();
            break;
        case Kind::Delete:
            m_password.clear();
            emit passwordDeleted();
            break;
    }
    // A slot above may already have queued and started the next operation.
    if (!m_running) startNext();
}

void SecretStore::fallBackToMemory() {
    qCDebug(lcSecret) << "no credential store answered; the password is kept for this run only";
    m_persistent = false;
    emit persistentChanged(false);
}
