// SPDX-License-Identifier: MIT
#include "MosquittoBroker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Asks the system for a port nobody listens on. The broker binds it right after, so the window in
// which another process could take it is small, and a collision shows as a failed start, not a hang.
quint16 freeLoopbackPort() {
    // Port 0 lets the system choose. The probe closes on return, so the port is free again when
    // the broker binds it. A return of 0 means failure, and start() tests for it.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

}  // namespace

MosquittoBroker::MosquittoBroker(QObject* parent) : QObject(parent) {
    // The broker logs to stderr, so without merged channels readAllStandardOutput() would miss its
    // log.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // Each read takes the bytes out of the process, so this handler, log() and stop() can all
    // append to m_log without doubling a line.
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { m_log += m_process.readAllStandardOutput(); });
}

// Stopping here ends the broker while its files still exist. m_dir is declared before m_process,
// so the folder is removed after the process object is gone.
MosquittoBroker::~MosquittoBroker() { stop(); }

// PATH comes first. The second lookup searches only the listed folders, which an ordinary user's
// PATH often leaves out.
QString MosquittoBroker::findProgram(const QString& name) {
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) {
        found = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/sbin")});
    }
    return found;
}

// Runs a helper tool to its end and blocks meanwhile. True needs a normal exit with code 0; every
// other outcome puts its reason in m_error.
bool MosquittoBroker::run(const QString& program, const QStringList& arguments, int timeoutMs) {
    const QString executable = findProgram(program);
    if (executable.isEmpty()) {
        m_error = QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(program);
        return false;
    }
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(executable, arguments);
    // A tool that could not be started also ends here, because waitForFinished() returns false for
    // it as well.
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(5000);
        m_error = QStringLiteral("%1 did not finish").arg(program);
        return false;
    }
    // The exit code means nothing after a crash, so the exit status is tested first.
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        // Merged channels bring the tool's error text into the message. Passing both strings to
        // one arg() call keeps a percent sign in that text from being taken for a placeholder.
        m_error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(tool.readAll()));
        return false;
    }
    return true;
}

// Replaces any earlier file of that name. The QFile closes on return, so a program started
// afterwards reads the full contents.
bool MosquittoBroker::writeFile(const QString& name, const QByteArray& contents) {
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size()) {
        m_error = QStringLiteral("cannot write %1").arg(file.fileName());
        return false;
    }
    return true;
}

// The steps build on each other: the CA pair, the server key with its request, the extension file,
// then the signature that needs them all. The first failure ends the chain with m_error set.
bool MosquittoBroker::makeCertificates() {
    // Elliptic-curve keys: generated in milliseconds, so every run gets fresh ones.
    const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                               QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // With -x509, req writes a self-signed certificate instead of a request. -nodes leaves the key
    // unencrypted, so neither openssl nor the broker stops to ask for a passphrase.
    if (!run(
            QStringLiteral("openssl"),
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                QStringList{QStringLiteral("-keyout"), path(QStringLiteral("ca.key")), QStringLiteral("-out"),
                            path(QStringLiteral("ca.crt")), QStringLiteral("-days"), QStringLiteral("2"),
                            QStringLiteral("-subj"), QStringLiteral("/CN=Kestrelon Test CA")})) {
        return false;
    }
    // Without -x509 the result is only a signing request, which the CA turns into a certificate in
    // the last step.
    if (!run(QStringLiteral("openssl"),
             QStringList{QStringLiteral("req")} + ecKey +
                 QStringList{QStringLiteral("-keyout"), path(QStringLiteral("server.key")),
                             QStringLiteral("-out"), path(QStringLiteral("server.csr")),
                             QStringLiteral("-subj"), QStringLiteral("/CN=localhost")})) {
        return false;
    }
    if (!writeFile(QStringLiteral("server.ext"),
                   "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                   "basicConstraints=CA:FALSE\n"
                   "extendedKeyUsage=serverAuth\n")) {
        return false;
    }
    // -CAcreateserial makes the CA's serial number file when there is none yet. The extensions
    // come from server.ext, since the request carries none of them.
    return run(QStringLiteral("openssl"),
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                path(QStringLiteral("server.csr")), QStringLiteral("-CA"), path(QStringLiteral("ca.crt")),
                QStringLiteral("-CAkey"), path(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"),
                QStringLiteral("-out"), path(QStringLiteral("server.crt")), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-extfile"), path(QStringLiteral("server.ext"))});
}

// Makes the password file, ACL, certificates, port and configuration anew on each call, then
// launches. A client set up for an earlier start() must therefore read port() and the CA again.
bool MosquittoBroker::start(bool tls, int timeoutMs) {
    // Must come before m_log.clear(): stop() appends the old broker's last output, which would
    // otherwise open the new log.
    stop();
    m_tls = tls;
    m_log.clear();
    // Looked up early so that a missing broker is reported before the slower tools run; launch()
    // finds the path again for itself.
    const QString broker = findProgram(QStringLiteral("mosquitto"));
    if (broker.isEmpty()) {
        m_error = QStringLiteral("mosquitto is not installed (scripts/install-deps.sh installs it)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }

    const Account app = appAccount();
    const Account gateway = gatewayAccount();
    // -c creates the password file and would wipe an existing one, so only the first call has it;
    // the later calls add to the file. -b takes the password from the command line instead of
    // prompting.
    if (!run(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-b"), QStringLiteral("-c"),
                                                  path(QStringLiteral("passwd")), app.name, app.password}) ||
        !run(QStringLiteral("mosquitto_passwd"),
             {QStringLiteral("-b"), path(QStringLiteral("passwd")), gateway.name, gateway.password})) {
        return false;
    }
    const Account ha = homeAssistantAccount();
    if (!run(QStringLiteral("mosquitto_passwd"),
             {QStringLiteral("-b"), path(QStringLiteral("passwd")), ha.name, ha.password})) {
        return false;
    }
    // A topic line applies to the user line above it, so the order matters. topicRoot() ends in a
    // slash, giving "kestrelon/bms/#". Each + stands for exactly one level:
    // homeassistant/sensor/pack/voltage/config matches the gateway's rule,
    // homeassistant/sensor/voltage/config does not.
    const QByteArray acl = "user " + app.name.toUtf8() + "\ntopic read " + topicRoot().toUtf8() + "#\n" +
                           "user " + gateway.name.toUtf8() + "\ntopic write " + topicRoot().toUtf8() + "#\n" +
                           "topic write homeassistant/+/+/+/config\ntopic read homeassistant/status\n" +
                           "user " + ha.name.toUtf8() + "\ntopic read " + topicRoot().toUtf8() + "#\n" +
                           "topic readwrite homeassistant/#\n";
    if (!writeFile(QStringLiteral("acl"), acl)) return false;
    if (tls && !makeCertificates()) return false;

    // Chosen after the password and openssl runs to keep the time short between freeing the port
    // and the broker binding it. restart() uses the same number again.
    m_port = freeLoopbackPort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free loopback port");
        return false;
    }
    QByteArray config;
    // Run as root (a container), mosquitto would switch to its own user and lose access to this folder.
    config += "user root\n";
    config += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    // These options belong to the listener line above them, so they have to follow it.
    if (tls) {
        config += "cafile " + path(QStringLiteral("ca.crt")).toUtf8() + "\n";
        config += "certfile " + path(QStringLiteral("server.crt")).toUtf8() + "\n";
        config += "keyfile " + path(QStringLiteral("server.key")).toUtf8() + "\n";
        config += "tls_version tlsv1.2\n";
    }
    // Each client has to log in, which gives the ACL a user name to decide by.
    config += "allow_anonymous false\n";
    config += "password_file " + path(QStringLiteral("passwd")).toUtf8() + "\n";
    config += "acl_file " + path(QStringLiteral("acl")).toUtf8() + "\n";
    config += "persistence false\n";
    config += "log_dest stderr\n";
    // Tests read packet-level lines (SUBSCRIBE, PINGREQ, DISCONNECT); a benchmark wants a quiet broker.
    config += m_verbose ? "log_type all\n" : "log_type error\nlog_type warning\n";
    config += "connection_messages true\n";
    // Bridge sections must come last: every line after "connection" belongs to the bridge.
    config += m_extraConfig;
    if (!writeFile(QStringLiteral("mosquitto.conf"), config)) return false;
    return launch(timeoutMs);
}

// Writes no files, so an earlier start() must have got as far as mosquitto.conf. The log is not
// cleared and runs on across the restart.
bool MosquittoBroker::restart(int timeoutMs) {
    stop();
    return launch(timeoutMs);
}

// The timeout applies to each of the two waits, so 30000 can take about a minute in the worst
// case.
bool MosquittoBroker::launch(int timeoutMs) {
    const QString broker = findProgram(QStringLiteral("mosquitto"));
    m_process.start(broker, {QStringLiteral("-c"), path(QStringLiteral("mosquitto.conf"))});
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("mosquitto did not start: %1").arg(m_process.errorString());
        return false;
    }
    if (!waitUntilListening(timeoutMs)) {
        // A broker that rejects its configuration or finds the port taken says so only in its log,
        // so the log goes into the error text.
        m_error = QStringLiteral("mosquitto did not open port %1; its log:\n%2")
                      .arg(m_port)
                      .arg(QString::fromLocal8Bit(log()));
        stop();
        return false;
    }
    return true;
}

bool MosquittoBroker::waitUntilListening(int timeoutMs) {
    // Readiness is a question only the port can answer; each probe is a real connection attempt.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A broker that has already quit fails the start at once instead of using up the deadline.
        if (m_process.state() == QProcess::NotRunning) return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        // A refused connection returns early; 500 ms is only the upper limit for one probe. The
        // last pass can overrun the deadline by about that much.
        if (probe.waitForConnected(500)) {
            probe.abort();
            return true;
        }
        probe.abort();
        m_process.waitForFinished(50);  // paces the probes and notices an early exit
    }
    return false;
}

// Does nothing when no broker runs, so start(), restart() and the destructor can call it in any
// state.
void MosquittoBroker::stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    // On Unix this sends SIGTERM, which lets mosquitto close its connections and write its last
    // log lines. Only after ten seconds is it killed.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    // Read after the process has ended, so the shutdown lines are in the log too.
    m_log += m_process.readAllStandardOutput();
}

// Not const, because it first moves unread output into m_log. A test that has not returned to the
// event loop still sees what has arrived.
QByteArray MosquittoBroker::log() {
    if (m_process.state() != QProcess::NotRunning) m_log += m_process.readAllStandardOutput();
    return m_log;
}

// m_tls decides, not the file: the folder outlives a start(), so a ca.crt from an earlier TLS run
// may still be there.
QList<QSslCertificate> MosquittoBroker::caCertificates() const {
    return m_tls ? QSslCertificate::fromPath(caFile()) : QList<QSslCertificate>{};
}

QString MosquittoBroker::caFile() const { return path(QStringLiteral("ca.crt")); }

QStringList MosquittoBroker::clientArguments(const Account& account) const {
    QStringList arguments = {QStringLiteral("-h"), host(),
                             QStringLiteral("-p"), QString::number(m_port),
                             QStringLiteral("-u"), account.name,
                             QStringLiteral("-P"), account.password,
                             QStringLiteral("-V"), QStringLiteral("mqttv311")};
    // This option also makes the mosquitto tools speak TLS, so it must be left out for a plain
    // listener.
    if (m_tls) arguments << QStringLiteral("--cafile") << caFile();
    return arguments;
}

// True means the tool exited with 0, not that the ACL let the message through: MQTT 3.1.1 has no
// negative answer to a publish.
bool MosquittoBroker::publish(const QString& topic, const QByteArray& payload, int qos) {
    QStringList arguments = clientArguments(gatewayAccount());
    // The payload travels as a command-line argument, so it has to be UTF-8 text without NUL
    // bytes.
    arguments << QStringLiteral("-t") << topic << QStringLiteral("-q") << QString::number(qos)
              << QStringLiteral("-m") << QString::fromUtf8(payload);
    return run(QStringLiteral("mosquitto_pub"), arguments);
}

bool MosquittoBroker::publishAs(const Account& account, const QString& topic, const QByteArray& payload,
                                bool retain) {
    // No -q is passed, so the tool publishes with its default QoS of 0.
    QStringList arguments = clientArguments(account);
    arguments << QStringLiteral("-t") << topic << QStringLiteral("-m") << QString::fromUtf8(payload);
    if (retain) arguments << QStringLiteral("-r");
    return run(QStringLiteral("mosquitto_pub"), arguments);
}

// An empty list can mean that nothing was retained or that the tool did not start; m_error is not
// set here.
QList<MosquittoBroker::Message> MosquittoBroker::retained(const Account& account, const QString& filter,
                                                          int count, int timeoutMs) {
    QProcess sub;
    // -W takes whole seconds and needs at least 1: a timeoutMs of 1500 becomes 1, and 300 would
    // become 0 but is raised to 1.
    QStringList arguments = clientArguments(account);
    // %r the retain flag, %t the topic, %x the payload in hex: one line per message whatever it holds.
    arguments << QStringLiteral("-t") << filter << QStringLiteral("--retained-only") << QStringLiteral("-C")
              << QString::number(count) << QStringLiteral("-W") << QString::number(qMax(1, timeoutMs / 1000))
              << QStringLiteral("-F") << QStringLiteral("%r %t %x");
    sub.start(findProgram(QStringLiteral("mosquitto_sub")), arguments);
    if (!sub.waitForStarted(timeoutMs)) return {};
    // The ten extra seconds let the tool end by its own -W limit first, so killing it is the last
    // resort.
    sub.waitForFinished(timeoutMs + 10000);
    if (sub.state() != QProcess::NotRunning) {
        sub.kill();
        sub.waitForFinished();
    }
    QList<Message> out;
    // The line "1 kestrelon/bms/soc 3432" becomes that topic, the payload "42" and retained true.
    // Spaces separate the fields, so the topic must not contain any.
    for (const QByteArray& line : sub.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Skips the empty piece that split() leaves after the last newline.
        if (parts.size() < 2) continue;
        out.append({QString::fromUtf8(parts[1]),
                    parts.size() > 2 ? QByteArray::fromHex(parts[2]) : QByteArray(), parts[0] == "1"});
    }
    return out;
}
