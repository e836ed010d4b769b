// SPDX-License-Identifier: MIT
#include "Gateway.h"

#include <QEventLoop>
#include <QTimer>

#include "CliSession.h"
#include "Console.h"
#include "ExitCode.h"
#include "HaDiscovery.h"
#include "MqttGateway.h"
#include "SignalWatcher.h"
#include "bmsframe.h"

namespace {

// The window's work-status poll: MOSFET and balancing states for the published record.
constexpr int kStatusPollMs = 2000;

QString brokerName(const CliOptions& o) {
    return QStringLiteral("%1:%2 (%3)").arg(o.mqtt.host).arg(o.mqtt.port).arg(o.mqtt.tls ? "TLS" : "plain");
}

// One line per state the gateway is in, as a log reader wants it.
QString stateLine(MqttGateway& gw, const CliOptions& o) {
    // The slot in runGateway() drops a line equal to the one before it, so a wording here may hold
    // only what should count as a change. Online has two wordings because a reachable broker says
    // nothing about the module.
    switch (gw.state()) {
        case MqttGateway::State::Off:
            return QStringLiteral("gateway: stopped");
        case MqttGateway::State::Connecting:
            return QStringLiteral("gateway: connecting to %1").arg(brokerName(o));
        case MqttGateway::State::Online:
            return gw.moduleUp() ? QStringLiteral("gateway: online, publishing %1").arg(gw.dataTopic())
                                 : QStringLiteral(
                                       "gateway: connected to %1; %2 says offline until the "
                                       "module delivers")
                                       .arg(brokerName(o), gw.statusTopic());
        case MqttGateway::State::Waiting:
            return QStringLiteral("gateway: broker connection ended (%1); retrying")
                .arg(Console::quoted(gw.brokerText()));
        case MqttGateway::State::Retiring:
            return QStringLiteral("gateway: removing the Home Assistant device");
    }
    return {};
}

// Runs the event loop for `ms`; false when a signal came first.
bool pauseUnlessStopped(int ms, SignalWatcher& watcher, const bool& stopping) {
    // A signal that came before the loop existed will not be sent again, so without this test the
    // full delay would pass before the stop is noticed.
    if (stopping) return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms);
    const QMetaObject::Connection c =
        QObject::connect(&watcher, &SignalWatcher::received, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return !stopping;
}

// Both the publishing run and the removal start from this, so the same options lead both to the
// same prefix and module id.
MqttGateway::Config configOf(const CliOptions& o) {
    MqttGateway::Config c;
    c.broker = o.mqtt;
    c.extraCa = o.extraCa;
    c.prefix = o.gatewayPrefix;
    c.id = gatewayModuleId(o);
    c.discovery = o.discovery;
    c.deviceName = o.gatewayName;
    c.swVersion = QStringLiteral("kestrelon-bms-cli ") + QString::fromLatin1(BmsFrame::kAppVersion);
    return c;
}

int removeDiscovery(const CliOptions& o, MqttGateway& gw, SignalWatcher& watcher) {
    QEventLoop loop;
    bool removed = false;
    bool done = false;
    // Connected before start(), so the change to Online that triggers retire() is not missed. The
    // loop ends on the retired() answer, a broker that went to Waiting, a signal or the deadline.
    QObject::connect(&gw, &MqttGateway::stateChanged, &loop, [&] {
        if (gw.state() == MqttGateway::State::Online) gw.retire();
        // A broker that cannot be reached leaves nothing to remove now.
        if (gw.state() == MqttGateway::State::Waiting) loop.quit();
    });
    QObject::connect(&gw, &MqttGateway::retired, &loop, [&](bool ok) {
        removed = ok;
        done = true;
        loop.quit();
    });
    QObject::connect(&watcher, &SignalWatcher::received, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(o.timeoutMs);
    gw.start(configOf(o));
    loop.exec();
    // `done` tells that retired() came, whatever its verdict, while `removed` holds the verdict.
    // Without an answer the gateway is still at work and is stopped here, before the message and
    // the return.
    if (!done) gw.stop();
    if (removed) {
        Console::err(QStringLiteral("gateway: the Home Assistant device %1 was removed").arg(gw.id()));
        return ExitCode::kOk;
    }
    Console::err(QStringLiteral("gateway: the removal was not confirmed by %1 (%2)")
                     .arg(brokerName(o), Console::quoted(gw.brokerText())));
    return ExitCode::kLink;
}

}  // namespace

QString gatewayModuleId(const CliOptions& o) {
    // The user's own id goes through the same conversion as the derived ones, so the id in the
    // topics can differ from what was typed.
    if (!o.gatewayId.isEmpty()) return HaDiscovery::topicSafeId(o.gatewayId);
    if (o.source == CliOptions::Source::Ble)
        return HaDiscovery::topicSafeId(QStringLiteral("ble-") +
                                        (o.bleName.isEmpty() ? QStringLiteral("any") : o.bleName));
    // A USB adapter's serial number follows the pack from port to port; the port's name is the fallback.
    const QString usb = LinkFactory::serialNumberOf(o.serialPort);
    if (!usb.isEmpty()) return HaDiscovery::topicSafeId(QStringLiteral("usb-") + usb);
    QString name = o.serialPort;
    // "/dev/" is five characters: /dev/ttyUSB0 gives ttyUSB0, while /dev/pts/3 gives pts/3, whose
    // slash is left to topicSafeId().
    if (name.startsWith(QLatin1String("/dev/"))) name = name.mid(5);
    return HaDiscovery::topicSafeId(name);
}

int runGateway(const CliOptions& options, const LinkFactory& factory, SignalWatcher& watcher) {
    MqttGateway gw;
    bool stopping = false;
    // Connected ahead of the session's interrupt() slot, and Qt calls slots in the order of
    // connection, so `stopping` is already true when an interrupted wait returns.
    QObject::connect(&watcher, &SignalWatcher::received, &gw, [&stopping] { stopping = true; });
    QString lastLine;
    QObject::connect(&gw, &MqttGateway::stateChanged, &gw, [&] {
        const QString line = stateLine(gw, options);
        if (line != lastLine) Console::err(line);
        lastLine = line;
    });
    if (options.removeDiscovery) return removeDiscovery(options, gw, watcher);

    gw.start(configOf(options));
    bool retried = false;
    while (!stopping) {
        // Each attempt gets a new session, destroyed at the end of the turn together with its
        // connections. The gateway object stays outside the loop, so the broker connection does
        // not depend on the module's.
        CliSession session(options, factory);
        QObject::connect(&watcher, &SignalWatcher::received, &session, [&session] { session.interrupt(); });
        quint64 records = 0;
        // The count goes up before changed() is emitted, because that signal makes waitUntil()
        // test its condition again.
        QObject::connect(&session, &CliSession::live, &session, [&](const BmsFrame::Live& live) {
            gw.publishLive(live);
            ++records;
            emit session.changed();
        });
        QObject::connect(&session, &CliSession::workStatusReceived, &gw, &MqttGateway::setWorkStatus);
        QTimer poll;
        poll.setInterval(kStatusPollMs);
        QObject::connect(&poll, &QTimer::timeout, &session, [&session] {
            // The result is dropped on purpose: a link that no longer carries commands shows up in
            // the wait below as a failure or as silence.
            if (session.linkUp()) (void)session.send(BmsFrame::statusQuery());
        });
        poll.start();

        QString why;
        if (!session.open()) {
            why = QStringLiteral("cannot open: %1").arg(session.failureText());
        } else {
            for (;;) {
                // Waiting for one more than the count so far starts the time-out afresh after a
                // record, so it measures silence and not the length of the run. With 41 records
                // seen, the 42nd ends the wait.
                const quint64 seen = records;
                const CliSession::Wait w =
                    session.waitUntil([&] { return records > seen; }, options.timeoutMs);
                if (w == CliSession::Wait::Done) {
                    // True only for a wait that began without a record, so the line is not
                    // repeated for later records. Clearing `retried` here, and not after open(),
                    // keeps the longer delay for a port that opens but stays silent.
                    if (seen == 0) {
                        Console::err(
                            QStringLiteral("module: delivering on the %1 link").arg(session.sourceName()));
                        retried = false;
                    }
                    continue;
                }
                if (w == CliSession::Wait::Interrupted) break;
                why = w == CliSession::Wait::TimedOut
                          ? QStringLiteral("no data for %1 s").arg(options.timeoutMs / 1000.0)
                          : QStringLiteral("lost: %1").arg(session.failureText());
                break;
            }
        }
        poll.stop();
        // Reached after a failed open, a silence, a loss and a signal alike, so the module is
        // marked down before the pause or the final stop.
        gw.setModuleUp(false);
        session.close();
        if (stopping) break;
        // A drop followed by two failed attempts waits kFirstRetryMs, kRetryMs, kRetryMs; the next
        // record received brings the short delay back.
        const int delay = retried ? MqttGateway::kRetryMs : MqttGateway::kFirstRetryMs;
        retried = true;
        Console::err(QStringLiteral("module: %1; trying again in %2 s").arg(why).arg(delay / 1000.0));
        if (!pauseUnlessStopped(delay, watcher, stopping)) break;
    }
    gw.stop();
    // A signal is the regular end of a gateway, so outages of the module or the broker along the
    // way do not change the exit code.
    return ExitCode::kOk;
}
