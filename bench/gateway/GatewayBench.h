// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cstdio>

#include "MosquittoBroker.h"
#include "MqttGateway.h"
#include "SerialLink.h"
#include "bmsframe.h"
#include <sys/resource.h>

// What both gateway benchmarks share: the emulator streaming 32-cell frames at the 115200-baud line
// rate, read by the serial link as the gateway reads it, every record handed to a gateway on a quiet
// local mosquitto.
namespace GatewayBench {

// User plus system time since the process began, so callers subtract two readings. The emulator is
// a separate process and is not included.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A real event loop: it sleeps between events, as the gateway's own does.
inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls about every 20 ms with the event loop running in between. The condition is tested before
// the first wait and once more at the end, so one that comes true in the last slice still counts.
template <typename Done>
bool runUntil(Done done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) runFor(20);
    return done();
}

// Owns the whole chain from emulator to broker. Call `start` first and give up if it returns
// false; the counters keep running, so measure by differences.
class Rig {
public:
    bool start() {
        m_broker.setVerboseLog(false);
        if (!m_broker.start(false)) return fail(qPrintable(m_broker.lastError()));
        m_emulator.start(QStringLiteral(KBMS_EMULATOR_PATH),
                         {QStringLiteral("--rate"), QStringLiteral("max"), QStringLiteral("--cells"),
                          QStringLiteral("32"), QStringLiteral("--no-modbus")});
        if (!m_emulator.waitForStarted(30000)) return fail("the emulator did not start");
        // The emulator announces its port on standard output, and the serial link cannot be
        // created before that.
        const QByteArray port = waitForLine("PORT ", 30000);
        if (port.isEmpty()) return fail("the emulator printed no port");

        m_serial = new SerialLink(QString::fromLocal8Bit(port), &m_owner);
        // With `m_owner` as context the connection ends when it is destroyed, which is before
        // `recordsIn` and `gateway`, declared earlier, go away.
        QObject::connect(m_serial, &Link::frameReceived, &m_owner, [this](const QByteArray& frame) {
            // The command is byte 3, after the two header bytes and the length; the size test
            // guards that access.
            if (frame.size() > 4 && quint8(frame[3]) == BmsFrame::Cmd::Live) {
                ++recordsIn;
                gateway.publishLive(BmsFrame::parseLive(frame));
            }
        });
        // Opened after the handler is connected, so the first frame is not missed.
        m_serial->open();

        MqttGateway::Config config;
        config.broker.host = m_broker.host();
        config.broker.port = m_broker.port();
        config.broker.tls = false;
        config.broker.userName = MosquittoBroker::gatewayAccount().name;
        config.broker.password = MosquittoBroker::gatewayAccount().password;
        config.id = QStringLiteral("bench");
        gateway.start(config);
        // Being online is not enough: a live record must also have come through the serial link.
        if (!runUntil([this] { return gateway.state() == MqttGateway::State::Online && recordsIn > 0; },
                      30000))
            return fail("the gateway did not come online with records");
        return true;
    }

    // Works from the gateway back to the broker, so the gateway stops while its broker is still
    // up. The emulator gets 30 seconds to quit before it is killed.
    void stop() {
        gateway.stop();
        if (m_serial) m_serial->close();
        m_emulator.write("quit\n");
        if (!m_emulator.waitForFinished(30000)) m_emulator.kill();
        m_broker.stop();
    }

    // Only queues the command for the emulator; run the event loop afterwards so that it is sent
    // and takes effect.
    void stream(bool on) { m_emulator.write(on ? "stream on\n" : "stream off\n"); }

    MosquittoBroker& broker() { return m_broker; }

    MqttGateway gateway;
    // Live frames received since `start`, counted before the gateway decides what to publish.
    quint64 recordsIn = 0;

private:
    bool fail(const char* why) {
        std::fprintf(stderr, "gateway bench: %s\n", why);
        return false;
    }

    // Returns the text after `prefix`, or an empty array on timeout. Lines that do not match are
    // discarded.
    QByteArray waitForLine(const QByteArray& prefix, int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            // Output can arrive cut anywhere, so a partial line waits in `m_pending` until its
            // newline comes.
            m_pending += m_emulator.readAllStandardOutput();
            qsizetype nl;
            while ((nl = m_pending.indexOf('\n')) >= 0) {
                const QByteArray line = m_pending.left(nl).trimmed();
                m_pending.remove(0, nl + 1);
                if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed();
            }
            m_emulator.waitForReadyRead(100);
            QCoreApplication::processEvents();
        }
        return {};
    }

    QObject m_owner;
    MosquittoBroker m_broker;
    QProcess m_emulator;
    QByteArray m_pending;
    // Null until `start` has a port, which is why `stop` tests it.
    SerialLink* m_serial = nullptr;
};

}  // namespace GatewayBench
