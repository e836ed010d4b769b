// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <optional>

#include "MqttSettings.h"

// The command line, parsed and checked: which command, which source, and the few settings each command
// takes. Everything that can be refused without a module is refused here, before any link is opened.
struct CliOptions {
    enum class Command { Monitor, Status, ReadConfig, ReadProt, SaveProfile, WriteProt, Gateway };
    enum class Source { Serial, Mqtt, Capture, Ble };
    enum class Format { Json, Csv };

    Command command = Command::Monitor;
    Source source = Source::Serial;
    QString serialPort;
    MqttSettings mqtt;  // carries the password read from its file or the environment
    QList<QSslCertificate> extraCa;
    QString capturePath;
    int speed = 1;  // 0: as fast as possible

    Format format = Format::Json;
    QString outputPath;  // empty: standard output
    int count = 0;       // 0: no limit
    int durationMs = 0;  // 0: no limit
    int timeoutMs = 15000;

    // gateway: the module comes from `source` (serial or BLE), the records go to the broker in `mqtt`.
    QString bleName;  // BLE: the device name to look for; empty: the first module found
    QString gatewayPrefix = QStringLiteral("kestrelon/bms");
    QString gatewayId;    // --id; empty: derived from the port or device
    QString gatewayName;  // --name: the device name Home Assistant shows
    bool discovery = false;
    bool removeDiscovery = false;

    QString profilePath;
    bool force = false;
    bool yes = false;

    // Whether the command needs a source that carries commands to the module.
    [[nodiscard]] bool needsCommands() const {
        return command != Command::Monitor && command != Command::Status && command != Command::Gateway;
    }
};

struct ParsedCommandLine {
    std::optional<CliOptions> options;  // empty when the program should end at once with `exitCode`
    int exitCode = 0;
    QString output;        // for standard output (--help, --version)
    QString error;         // for standard error; the reason of a usage error
    QStringList warnings;  // for standard error, the program goes on
};

// `arguments` as QCoreApplication::arguments() gives them (program name first). The MQTT password comes
// from --password-file or, failing that, KBMS_MQTT_PASSWORD in `environment`.
[[nodiscard]] ParsedCommandLine parseCommandLine(const QStringList& arguments,
                                                 const QProcessEnvironment& environment);

// The --help text: commands, options and exit codes.
[[nodiscard]] QString helpText();
