// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

// Runs the real bms-emulator for a test: starts it, waits for its PORT line, sends control commands and
// waits for their answers, and keeps every log line (RX lines parsed). All waits run the event loop, so
// a serial port in the same test keeps receiving meanwhile. The destructor always stops the process.
class EmulatorProcess final : public QObject {
    Q_OBJECT

public:
    // One request the emulator logged: "RX <ms> <code> <hex>"; code -1 for a Modbus request.
    struct Rx {
        qint64 ms = 0;
        int code = 0;
        QByteArray bytes;
    };

    explicit EmulatorProcess(QObject* parent = nullptr);
    ~EmulatorProcess() override;

    [[nodiscard]] static QString executablePath();

    // Starts the emulator with `arguments` and waits for its PORT line.
    [[nodiscard]] bool start(const QStringList& arguments = {}, int timeoutMs = 60000);
    // The port of the latest PORT line (a replug prints a new one).
    [[nodiscard]] QString portPath() const { return m_port; }
    [[nodiscard]] QString lastError() const { return m_error; }

    // Sends one command line and waits for its OK/ERR answer; true on OK.
    [[nodiscard]] bool command(const QByteArray& line, int timeoutMs = 60000);
    // Sends "stats" and returns the value printed for `key` (for example TX-COUNT), or -1.
    [[nodiscard]] qint64 stat(const QByteArray& key, int timeoutMs = 60000);

    [[nodiscard]] const QList<QByteArray>& lines() const { return m_lines; }
    [[nodiscard]] const QList<Rx>& received() const { return m_received; }
    [[nodiscard]] int receivedCount(int code) const;

    // Waits until a line from index `from` on satisfies `match`; returns its index or -1.
    [[nodiscard]] qsizetype waitForLine(const std::function<bool(const QByteArray&)>& match, int timeoutMs,
                                        qsizetype from = 0);
    // Waits until at least `count` requests with `code` were logged.
    [[nodiscard]] bool waitForReceived(int code, int count = 1, int timeoutMs = 60000);

    // Sends quit and waits; kills the process if it does not end. True when it ended by itself with
    // exit code 0 (a sanitizer report makes that false).
    bool stop(int timeoutMs = 30000);

signals:
    void lineRead(const QByteArray& line);

private:
    void readOutput();
    [[nodiscard]] bool waitUntil(const std::function<bool()>& done, int timeoutMs);

    QProcess m_process;
    QByteArray m_partial;
    QList<QByteArray> m_lines;
    QList<Rx> m_received;
    QString m_port;
    QString m_error;
};
