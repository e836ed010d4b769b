// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

// A throw-away certificate authority and a server certificate for 127.0.0.1 and localhost signed by
// it, made with openssl in a folder the caller owns: "ca.crt", "ca.key", "server.crt", "server.key".
// Fresh keys every run; trusted by nobody but the test that hands caCertificates() to its client.
class TestCertificates {
public:
    // False with lastError() when openssl is missing or fails.
    [[nodiscard]] bool make(const QString& folder);

    [[nodiscard]] QString lastError() const { return m_error; }
    [[nodiscard]] QString caFile() const { return path(QStringLiteral("ca.crt")); }
    [[nodiscard]] QString certificateFile() const { return path(QStringLiteral("server.crt")); }
    [[nodiscard]] QString keyFile() const { return path(QStringLiteral("server.key")); }
    [[nodiscard]] QList<QSslCertificate> caCertificates() const;
    [[nodiscard]] QSslCertificate certificate() const;
    [[nodiscard]] QSslKey key() const;

private:
    [[nodiscard]] bool openssl(const QStringList& arguments);
    [[nodiscard]] QString path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }

    QString m_folder;
    QString m_error;
};
