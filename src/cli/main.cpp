// SPDX-License-Identifier: MIT
// kestrelon-bms-cli: the module's live data, configuration and thresholds from a shell or a script,
// through the same links and protocol code as the window but without its settings, record file or
// simulation.
#include <QCoreApplication>

#include "CliOptions.h"
#include "CliSession.h"
#include "Console.h"
#include "ExitCode.h"
#include "Gateway.h"
#include "LinkFactory.h"
#include "Monitor.h"
#include "ParameterCommands.h"
#include "SignalWatcher.h"
#include "bmsframe.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrelon-bms-cli"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BmsFrame::kAppVersion));

    ParsedCommandLine parsed =
        parseCommandLine(QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment());
    for (const QString& w : std::as_const(parsed.warnings)) Console::err(w);
    if (!parsed.output.isEmpty()) Console::out(parsed.output);
    if (!parsed.error.isEmpty()) Console::err(QStringLiteral("kestrelon-bms-cli: ") + parsed.error);
    if (!parsed.options) return parsed.exitCode;
    const CliOptions options = *parsed.options;
    parsed.options->mqtt.password.clear();

    CliSession session(options, LinkFactory::standard());
    // Ctrl-C and SIGTERM end every wait; monitor then flushes what it has and exits 0.
    SignalWatcher watcher;
    if (!watcher.install()) Console::err(QStringLiteral("warning: Ctrl-C will not end the program cleanly"));
    QObject::connect(&watcher, &SignalWatcher::received, &session, [&session] { session.interrupt(); });

    // The gateway runs a session per module attempt of its own; the watcher ends whichever is current.
    if (options.command == CliOptions::Command::Gateway)
        return runGateway(options, LinkFactory::standard(), watcher);

    switch (options.command) {
        case CliOptions::Command::Monitor:
            return runMonitor(session, options);
        case CliOptions::Command::Status:
            return runStatus(session, options);
        case CliOptions::Command::ReadConfig:
            return runReadConfig(session, options);
        case CliOptions::Command::ReadProt:
            return runReadProt(session, options);
        case CliOptions::Command::SaveProfile:
            return runSaveProfile(session, options);
        case CliOptions::Command::WriteProt:
            return runWriteProt(session, options);
        case CliOptions::Command::Gateway:
            break;
    }
    return ExitCode::kUsage;
}
