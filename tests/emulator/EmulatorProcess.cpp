// SPDX-License-Identifier: MIT
#include "EmulatorProcess.h"

#include <QEventLoop>
#include <QTimer>

// Drives an emulator child process through its standard input and output. readOutput cuts the
// output into lines, stores what they say and then emits lineRead. The waiting methods go through
// waitUntil, which retests a condition on that signal, so commands and their answers meet in the
// shared line list. start must succeed before commands are sent.
EmulatorProcess::EmulatorProcess(QObject* parent) : QObject(parent) {
    // The emulator's stderr (sanitizer reports included) goes straight into the test's output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &EmulatorProcess::readOutput);
}

EmulatorProcess::~EmulatorProcess() { stop(); }

QString EmulatorProcess::executablePath() { return QStringLiteral(KBMS_EMULATOR_PATH); }

bool EmulatorProcess::start(const QStringList& arguments, int timeoutMs) {
    m_process.start(executablePath(), arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("emulator did not start: %1").arg(m_process.errorString());
        return false;
    }
    if (!waitUntil([this] { return !m_port.isEmpty(); }, timeoutMs)) {
        m_error = QStringLiteral("no PORT line from the emulator");
        return false;
    }
    return true;
}

void EmulatorProcess::readOutput() {
    // A read can end in the middle of a line, so the unfinished tail stays in m_partial until its
    // newline arrives.
    m_partial += m_process.readAllStandardOutput();
    qsizetype eol;
    while ((eol = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(eol);
        m_partial.remove(0, eol + 1);
        m_lines.append(line);
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2 && words[0] == "PORT") m_port = QString::fromLocal8Bit(words[1]);
        if (words.size() == 4 && words[0] == "RX") {
            bool ok = false;
            const int code = words[2] == "modbus" ? -1 : words[2].toInt(&ok, 16);
            m_received.append(Rx{words[1].toLongLong(), code, QByteArray::fromHex(words[3])});
        }
        // Emitted last because waitUntil tests its condition inside this signal and must find the
        // port, line and request lists already updated.
        emit lineRead(line);
    }
}

bool EmulatorProcess::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    // Tested first, since a condition that already holds may get no further line to wake the loop.
    if (done()) return true;
    if (m_process.state() == QProcess::NotRunning) return false;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // With the loop as context object, the connection ends with it, so the lambda cannot run after
    // its captured references are gone.
    connect(this, &EmulatorProcess::lineRead, &loop, [&] {
        if (done()) loop.quit();
    });
    // An emulator that exits early ends the wait at once instead of using up the timeout.
    connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    return done();
}

qsizetype EmulatorProcess::waitForLine(const std::function<bool(const QByteArray&)>& match, int timeoutMs,
                                       qsizetype from) {
    qsizetype found = -1;
    // Kept between scans so that each line is matched once; after a hit, a repeated scan just
    // returns true again.
    qsizetype next = qMax<qsizetype>(from, 0);
    const auto scan = [&] {
        for (; next < m_lines.size() && found < 0; ++next) {
            if (match(m_lines[next])) found = next;
        }
        return found >= 0;
    };
    (void)waitUntil(scan, timeoutMs);  // `found` tells the result
    return found;
}

bool EmulatorProcess::command(const QByteArray& line, int timeoutMs) {
    // Taken before writing, so an older OK or ERR line cannot pass for this command's answer.
    const qsizetype from = m_lines.size();
    m_process.write(line + '\n');
    const qsizetype at = waitForLine(
        [](const QByteArray& l) { return l.startsWith("OK ") || l.startsWith("ERR "); }, timeoutMs, from);
    if (at < 0) {
        m_error = QStringLiteral("no answer to %1").arg(QString::fromUtf8(line));
        return false;
    }
    if (m_lines[at].startsWith("ERR ")) {
        m_error = QString::fromUtf8(m_lines[at]);
        return false;
    }
    return true;
}

qint64 EmulatorProcess::stat(const QByteArray& key, int timeoutMs) {
    const qsizetype from = m_lines.size();
    if (!command("stats", timeoutMs)) return -1;
    for (qsizetype i = from; i < m_lines.size(); ++i) {
        // The space keeps a key from matching a longer one: for TX-COUNT, "TX-COUNT 12" is cut at
        // 9 and gives 12.
        if (m_lines[i].startsWith(key + ' ')) return m_lines[i].mid(key.size() + 1).toLongLong();
    }
    return -1;
}

int EmulatorProcess::receivedCount(int code) const {
    int n = 0;
    for (const Rx& r : m_received) n += r.code == code ? 1 : 0;
    return n;
}

bool EmulatorProcess::waitForReceived(int code, int count, int timeoutMs) {
    return waitUntil([&] { return receivedCount(code) >= count; }, timeoutMs);
}

bool EmulatorProcess::stop(int timeoutMs) {
    // A second call, such as the destructor's after an explicit stop, only reports how the process
    // ended.
    if (m_process.state() == QProcess::NotRunning) {
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(timeoutMs)) {
        m_process.kill();
        // kill does not wait, so this gives the process time to be gone.
        m_process.waitForFinished(timeoutMs);
        return false;
    }
    readOutput();
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}
