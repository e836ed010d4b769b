// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>
#include <csignal>

// Runs the real kestrelon-bms-cli for a test. run() waits for the program to end; start() leaves it
// running so a test can read its lines while it works and then interrupt it. Every wait runs the event
// loop, and the destructor kills a program still running.
class CliRunner final {
public:
    struct Result {
        int exitCode = -1;
        bool crashed = false;
        QByteArray out;
        QByteArray err;
    };

    // Generous: a loaded two-core machine under the sanitizers.
    static constexpr int kWait = 120000;

    [[nodiscard]] static QString executablePath() { return QStringLiteral(KBMS_CLI_PATH); }

    CliRunner() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("KBMS_MQTT_PASSWORD"));
        m_process.setProcessEnvironment(env);
    }
    ~CliRunner() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    CliRunner(const CliRunner&) = delete;
    CliRunner& operator=(const CliRunner&) = delete;

    void setEnvironmentValue(const QString& name, const QString& value) {
        QProcessEnvironment env = m_process.processEnvironment();
        env.insert(name, value);
        m_process.setProcessEnvironment(env);
    }

    [[nodiscard]] bool start(const QStringList& arguments) {
        m_out.clear();
        m_err.clear();
        m_process.start(executablePath(), arguments);
        return m_process.waitForStarted(kWait);
    }

    // Waits until standard output holds `lines` whole lines; false when the program ended first.
    [[nodiscard]] bool waitForLines(int lines, int timeoutMs = kWait) {
        return QTest::qWaitFor(
                   [&] {
                       collect();
                       return outLines().size() >= lines || m_process.state() == QProcess::NotRunning;
                   },
                   timeoutMs) &&
               (collect(), outLines().size() >= lines);
    }
    // Waits until standard error contains `text`.
    [[nodiscard]] bool waitForError(const QString& text, int timeoutMs = kWait) {
        return QTest::qWaitFor(
                   [&] {
                       collect();
                       return QString::fromUtf8(m_err).contains(text) ||
                              m_process.state() == QProcess::NotRunning;
                   },
                   timeoutMs) &&
               QString::fromUtf8(m_err).contains(text);
    }

    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }

    // Standard error so far, the program still running.
    [[nodiscard]] QByteArray errorSoFar() {
        collect();
        return m_err;
    }

    // Waits for the end and returns everything the program wrote.
    [[nodiscard]] Result finish(int timeoutMs = kWait) {
        // A program still running then is killed and reported as crashed below.
        const bool ended =
            QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
        Result r;
        r.crashed = !ended;
        if (!ended) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
        collect();
        r.crashed = r.crashed || m_process.exitStatus() != QProcess::NormalExit;
        r.exitCode = m_process.exitCode();
        r.out = m_out;
        r.err = m_err;
        return r;
    }

    [[nodiscard]] static Result run(const QStringList& arguments, int timeoutMs = kWait) {
        CliRunner runner;
        if (!runner.start(arguments)) return {};
        return runner.finish(timeoutMs);
    }

    [[nodiscard]] QList<QByteArray> outLines() const {
        QList<QByteArray> lines = m_out.split('\n');
        lines.removeLast();  // the part after the last line end is no whole line yet
        return lines;
    }

    // A compact JSON line as an object; empty when it is none.
    [[nodiscard]] static QJsonObject object(const QByteArray& line) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
    }

private:
    void collect() {
        m_out += m_process.readAllStandardOutput();
        m_err += m_process.readAllStandardError();
    }

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};
