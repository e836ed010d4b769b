// SPDX-License-Identifier: MIT
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

// Runs one openssl command and blocks until it ends. True needs a normal exit with code 0;
// otherwise m_error holds the reason.
bool TestCertificates::openssl(const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("openssl is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    // Also false when the program could not be started, so that case gets the same message.
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished(5000);
        m_error = QStringLiteral("openssl did not finish");
        return false;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        // With the channels merged, readAll() includes what openssl wrote to stderr.
        m_error = QStringLiteral("openssl failed: %1").arg(QString::fromLocal8Bit(tool.readAll()));
        return false;
    }
    return true;
}

// The folder must already exist, since nothing here creates it. It is stored first because path()
// and the file getters build on it, and the getters are useful only after make() has returned
// true.
bool TestCertificates::make(const QString& folder) {
    m_folder = folder;
    // Elliptic-curve keys: generated in milliseconds, so every run gets fresh ones.
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // -x509 gives a self-signed certificate at once, and -nodes leaves the key without a
    // passphrase, so nothing prompts and key() can read it.
    if (!openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                 QStringList{QStringLiteral("-keyout"), path(QStringLiteral("ca.key")),
                             QStringLiteral("-out"), caFile(), QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-subj"), QStringLiteral("/CN=Kestrelon Test CA")})) {
        return false;
    }
    // Writes the server's key and a signing request; the certificate itself comes from the last
    // step.
    if (!openssl(QStringList{QStringLiteral("req")} + ecKey +
                 QStringList{QStringLiteral("-keyout"), keyFile(), QStringLiteral("-out"),
                             path(QStringLiteral("server.csr")), QStringLiteral("-subj"),
                             QStringLiteral("/CN=localhost")})) {
        return false;
    }
    QFile extensions(path(QStringLiteral("server.ext")));
    const QByteArray text =
        "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    if (!extensions.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        extensions.write(text) != text.size()) {
        m_error = QStringLiteral("cannot write %1").arg(extensions.fileName());
        return false;
    }
    // The text may still sit in QFile's buffer. Closing writes it out before openssl reads the
    // file, and fileName() stays valid afterwards.
    extensions.close();
    // Needs the files of all the steps above: the request, the CA pair and the extensions.
    // -CAcreateserial supplies a serial number file when none exists.
    return openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    path(QStringLiteral("server.csr")), QStringLiteral("-CA"), caFile(),
                    QStringLiteral("-CAkey"), path(QStringLiteral("ca.key")),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), certificateFile(),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                    extensions.fileName()});
}

// Read from disk on each call, so the list is empty before make() has run.
QList<QSslCertificate> TestCertificates::caCertificates() const {
    return QSslCertificate::fromPath(caFile());
}

QSslCertificate TestCertificates::certificate() const {
    // fromPath() returns a list even for one file; an empty list turns into a null certificate.
    const QList<QSslCertificate> all = QSslCertificate::fromPath(certificateFile());
    return all.isEmpty() ? QSslCertificate() : all.first();
}

QSslKey TestCertificates::key() const {
    QFile file(keyFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    // QSslKey has to be told the algorithm, so Ec must match the key type that make() asks for. A
    // missing file gives a null key.
    return QSslKey(file.readAll(), QSsl::Ec);
}
