// SPDX-License-Identifier: MIT
// bms-emulator: stands in for the battery-management module on a pseudo-terminal.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "Emulator.h"
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Runs the emulator as a command-line process. main() turns the arguments into an EmulatorOptions,
// starts an Emulator with it and stays in the event loop until the emulator finishes or a signal
// arrives. A signal crosses from its handler into the loop through the socket pair held here.
// Option values refused by parseOptions() end the process with status 2, a failed start with
// status 1.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where few calls are allowed; write() is one of them, while
// QCoreApplication::quit() is not. One byte is enough to make the other end readable, and its
// value carries no meaning.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop normally, so the symlink is removed on the way out. The handler
// only writes a byte; the loop does the rest.
void quitOnSignals(QCoreApplication& app) {
    // The pair has to exist before the handlers are installed, since onSignal() writes to it. If
    // it can't be made, both signals keep their default action and end the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    // Called from the event loop, not from the handler, so ordinary Qt code may run here.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // System calls that can be restarted resume after the handler instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

// std::exit() does not unwind the stack, so destructors of local objects don't run. That suits
// parseOptions(), which is called before the Emulator is built.
[[noreturn]] void fail(const QString& message) {
    std::fprintf(stderr, "bms-emulator: %s\n", qPrintable(message));
    std::exit(2);
}

// Returns only when the whole command line is acceptable; otherwise the process ends in here.
EmulatorOptions parseOptions(const QCoreApplication& app) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Stands in for the battery-management module: opens a pseudo-terminal, prints\n"
        "\"PORT /dev/pts/N\" (the port to open in the monitor) as its first line, streams 0x01 live\n"
        "frames paced to 115200 8N1 and answers requests and the Modbus-RTU poll.\n"
        "Reads control commands line by line on standard input (\"help\" lists them) and exits at the\n"
        "end of its input; logs every request received as \"RX <ms> <code> <hex>\"."));
    p.addHelpOption();
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Also place a symlink to the port at <path>."),
                                  QStringLiteral("path"));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Live frames per second, 0.1..1000, or max (default 1)."),
                                  QStringLiteral("hz|max"), QStringLiteral("1"));
    const QCommandLineOption cells(QStringLiteral("cells"),
                                   QStringLiteral("Number of cells, 1..32 (default 16)."),
                                   QStringLiteral("n"), QStringLiteral("16"));
    const QCommandLineOption senseFault(
        QStringLiteral("sense-fault"),
        QStringLiteral("Broken sense wire: cell <cell> (1-based) reads 0 V, the pack voltage stays true "
                       "(default off)."),
        QStringLiteral("cell|off"), QStringLiteral("off"));
    const QCommandLineOption version(
        QStringLiteral("protocol-version"),
        QStringLiteral("Protocol version in the heartbeat reply, hex (default 0201)."), QStringLiteral("hex"),
        QStringLiteral("0201"));
    const QCommandLineOption current(
        QStringLiteral("current"),
        QStringLiteral("Hold the pack current in A (charging > 0), or auto (default)."),
        QStringLiteral("amps|auto"), QStringLiteral("auto"));
    const QCommandLineOption unconfigured(
        QStringLiteral("unconfigured"),
        QStringLiteral("Start with the pack base parameters not configured."));
    const QCommandLineOption noCycles(
        QStringLiteral("no-cycles"),
        QStringLiteral("Send 0x15 work-status replies without the cycle count."));
    const QCommandLineOption modbusOnly(
        QStringLiteral("modbus-only"), QStringLiteral("Never send frames; only answer Modbus-RTU requests."));
    const QCommandLineOption noModbus(QStringLiteral("no-modbus"),
                                      QStringLiteral("Do not answer Modbus-RTU requests."));
    const QCommandLineOption noise(
        QStringLiteral("noise"),
        QStringLiteral("Noise events per byte sent, 0..0.5: garbage, false AA 55 headers, bit flips."),
        QStringLiteral("rate"), QStringLiteral("0"));
    const QCommandLineOption flakyMos(
        QStringLiteral("flaky-mos"),
        QStringLiteral("Fraction 0..1 of 0x15 replies that show one MOSFET bit wrong (default 0)."),
        QStringLiteral("p"), QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the noise and of --flaky-mos (default 1)."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption muted(QStringLiteral("muted"),
                                   QStringLiteral("Start as a dead module: log requests, send nothing."));
    const QCommandLineOption noStdin(QStringLiteral("no-stdin"),
                                     QStringLiteral("Read no commands; run until SIGINT or SIGTERM."));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"), QStringLiteral("Also log every reply sent as \"TX <ms> <code> <hex>\"."));
    p.addOptions({link, rate, cells, senseFault, version, current, unconfigured, noCycles, modbusOnly,
                  noModbus, noise, flakyMos, seed, muted, noStdin, verbose});
    // Handles --help and unknown options by itself and exits, so the code below sees only declared
    // options.
    p.process(app);
    if (!p.positionalArguments().isEmpty())
        fail(QStringLiteral("unexpected argument %1 (see --help)").arg(p.positionalArguments().first()));

    // The option values go through the same checks as the control commands.
    const auto checked = [&](const char* verb, const QCommandLineOption& option) {
        // Builds a command such as "cells 16" from the verb and the value. The verb can differ
        // from the option name: --protocol-version 0201 becomes "version 0201", while an error
        // still names the option as typed. An omitted option sends its default text through the
        // same parse.
        const ControlCommand c = ControlCommand::parse(QByteArray(verb) + ' ' + p.value(option).toUtf8());
        if (!c.valid()) fail(QStringLiteral("--%1: %2").arg(option.names().first(), c.error));
        return c;
    };
    EmulatorOptions o;
    o.linkPath = p.value(link);
    const ControlCommand r = checked("rate", rate);
    o.rateMax = r.automatic;
    // For "max" there is no number to take, so the rate gets a fixed 1.0 and rateMax carries the
    // choice.
    o.rateHz = r.automatic ? 1.0 : r.number;
    o.cells = checked("cells", cells).integer;
    o.senseFaultCell = checked("sense-fault", senseFault).integer;  // "off" parses as 0
    // Each value was parsed on its own, so the two are compared here: --sense-fault 9 with --cells
    // 8 stops, while --cells 9 lets it through.
    if (o.senseFaultCell > o.cells) {
        fail(QStringLiteral("--sense-fault: there is no cell %1 among the %2 (--cells)")
                 .arg(o.senseFaultCell)
                 .arg(o.cells));
    }
    o.protocolVersion = quint16(checked("version", version).integer);
    const ControlCommand a = checked("current", current);
    o.currentAuto = a.automatic;
    o.current = a.number;
    o.noiseRate = checked("noise", noise).number;
    o.flakyMos = checked("flaky-mos", flakyMos).number;
    bool ok = false;
    o.seed = p.value(seed).toUInt(&ok);
    // toUInt() returns 0 on failure, so only ok tells a valid --seed 0 from text such as "1x",
    // "-1" or a number above 4294967295.
    if (!ok) fail(QStringLiteral("--seed: not a number: %1").arg(p.value(seed)));
    // Several switches are negative while their fields are positive, hence the inversions: with no
    // switch given, the pack is configured, cycles are sent, Modbus is answered and commands are
    // read.
    o.configured = !p.isSet(unconfigured);
    o.cyclesInWorkStatus = !p.isSet(noCycles);
    o.modbusOnly = p.isSet(modbusOnly);
    o.modbusEnabled = !p.isSet(noModbus);
    o.muted = p.isSet(muted);
    o.readCommands = !p.isSet(noStdin);
    o.verbose = p.isSet(verbose);
    return o;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bms-emulator"));
    std::signal(SIGPIPE, SIG_IGN);  // a reader of our log that goes away must not kill us mid-write
    // Parsed before the Emulator exists, so a bad option ends the process before start() is
    // reached.
    const EmulatorOptions options = parseOptions(app);

    Emulator emulator(options);
    // Queued because quit() has no effect before exec() runs. If finished is emitted during
    // start(), the call waits in the event queue and ends the loop as soon as it begins.
    QObject::connect(&emulator, &Emulator::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QString error;
    if (!emulator.start(&error)) {
        std::fprintf(stderr, "bms-emulator: %s\n", qPrintable(error));
        return 1;
    }
    quitOnSignals(app);
    // Once the loop ends, the emulator is destroyed before app, in reverse order of declaration,
    // so its cleanup still has a live application object.
    return app.exec();
}
