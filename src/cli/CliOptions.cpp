// SPDX-License-Identifier: MIT
#include "CliOptions.h"

#include <QCommandLineParser>
#include <QFile>
#include <QHostAddress>
#include <algorithm>
#include <cmath>

#include "Console.h"
#include "ExitCode.h"
#include "InputFile.h"
#include "bmsframe.h"

namespace {

// The port for a broker given without one when --no-tls is set; with TLS the default comes from
// `MqttSettings`.
constexpr quint16 kPlainMqttPort = 1883;

struct CommandName {
    const char* name;
    CliOptions::Command command;
};
// The names as typed on the command line. `parseCommandLine` compares them exactly, so case
// matters and shortened names are not accepted.
constexpr CommandName kCommands[] = {
    {"monitor", CliOptions::Command::Monitor},          {"status", CliOptions::Command::Status},
    {"read-config", CliOptions::Command::ReadConfig},   {"read-prot", CliOptions::Command::ReadProt},
    {"save-profile", CliOptions::Command::SaveProfile}, {"write-prot", CliOptions::Command::WriteProt},
    {"gateway", CliOptions::Command::Gateway},
};

// The result for every refused command line: an error text, the usage exit code and no options. It
// is a fresh object, so warnings gathered before the refusal are not carried along.
ParsedCommandLine usage(const QString& why) {
    ParsedCommandLine r;
    r.exitCode = ExitCode::kUsage;
    r.error = why + QStringLiteral("\nTry 'kestrelon-bms-cli --help'.");
    return r;
}

// For --help and --version: the text to print, with neither an error nor options set.
ParsedCommandLine finished(const QString& output) {
    ParsedCommandLine r;
    r.output = output;
    return r;
}

// A positive number of seconds as milliseconds; nothing for a text that is no such number.
std::optional<int> secondsToMs(const QString& text) {
    // The negated comparison turns away NaN as well as zero and negative numbers, and the limit of
    // one year turns away infinity.
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > 24.0 * 3600 * 365) return std::nullopt;
    // Rounding up keeps a tiny time from becoming zero: 0.0004 s gives 1 ms. An int of
    // milliseconds ends at about 24.8 days, so 30 days pass the check above but are cut to that
    // maximum.
    return int(std::min(std::ceil(seconds * 1000), double(std::numeric_limits<int>::max())));
}

// `toInt` fails on fractions, on trailing text and on numbers beyond int, so "1.5" and "10x" give
// nothing, just as a number below `lo` does.
std::optional<int> wholeNumber(const QString& text, int lo) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo) return std::nullopt;
    return v;
}

// HOST, HOST:PORT, [IPv6] or [IPv6]:PORT.
bool splitHostPort(const QString& text, QString* host, std::optional<quint16>* port) {
    // Collects the text after the colon. While it stays empty, `port` is left untouched and the
    // caller picks the default.
    QString rest;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0) return false;
        *host = text.mid(1, close - 1);
        // For "[::1]:1884" the bracket closes at index 4, the host is "::1" and the rest is
        // ":1884". Anything but a colon after the bracket is refused, and the colon itself is
        // dropped below.
        rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':'))) return false;
        rest = rest.mid(1);
    } else if (text.count(QLatin1Char(':')) == 1) {
        *host = text.section(QLatin1Char(':'), 0, 0);
        // Exactly one colon separates host and port. An address such as "fe80::1" has more and
        // goes to the last branch, which is why IPv6 with a port needs brackets.
        rest = text.section(QLatin1Char(':'), 1);
        if (rest.isEmpty()) return false;
    } else {
        *host = text;  // a bare IPv6 address has no port
    }
    if (host->isEmpty()) return false;
    if (!rest.isEmpty()) {
        bool ok = false;
        const uint p = rest.toUInt(&ok);
        // Port 0 and numbers above 65535 are refused before the cast, which would otherwise wrap
        // them: 65537 would become 1.
        if (!ok || p == 0 || p > 65535) return false;
        *port = quint16(p);
    }
    return true;
}

// What is wrong with a file argument that is not the kind of file it should be, or empty.
QString wrongKind(const QString& what, const QString& path, InputFile::Kind kind) {
    // A missing file gets its own sentence, because "is missing, not a regular file" would read
    // oddly. The caller adds whatever follows from it.
    if (kind == InputFile::Kind::Missing)
        return QStringLiteral("%1 %2 does not exist").arg(what, Console::quoted(path));
    return QStringLiteral("%1 %2 is %3, not a regular file")
        .arg(what, Console::quoted(path), InputFile::kindText(kind));
}

// Reads a file argument whole: a regular file, or a pipe where `accept` allows one (read once, for at
// most `waitMs`). Nothing when it cannot, with `error` saying why.
std::optional<QByteArray> readArgumentFile(const QString& what, const QString& path, InputFile::Accept accept,
                                           qint64 maxBytes, int waitMs, QString* error) {
    QFile file;
    // A failed opening has two reasons. With a system error its text is passed on; without one the
    // path leads to the wrong kind of file, and `wrongKind` words that.
    const InputFile::Opened opened = InputFile::openForReading(file, path, accept);
    if (!opened.ok) {
        *error = opened.systemError.isEmpty() ? wrongKind(what, path, opened.kind)
                                              : QStringLiteral("cannot read %1 %2: %3")
                                                    .arg(what, Console::quoted(path), opened.systemError);
        return std::nullopt;
    }
    QByteArray bytes;
    // Each outcome but `Whole` sets its own message and returns nothing, so a caller never works
    // with part of a file. The wait in the message is shown in seconds: 15000 ms reads as 15 s.
    switch (InputFile::readWhole(file, maxBytes, waitMs, &bytes)) {
        case InputFile::Read::Whole:
            break;
        case InputFile::Read::TooLong:
            *error = QStringLiteral("%1 %2 is longer than %3 bytes")
                         .arg(what, Console::quoted(path))
                         .arg(maxBytes);
            return std::nullopt;
        case InputFile::Read::TimedOut:
            *error = QStringLiteral("%1 %2: the pipe did not end within %3 s")
                         .arg(what, Console::quoted(path))
                         .arg(waitMs / 1000.0);
            return std::nullopt;
        case InputFile::Read::Failed:
            *error =
                QStringLiteral("cannot read %1 %2: %3").arg(what, Console::quoted(path), file.errorString());
            return std::nullopt;
    }
    // An empty pipe usually means that the command feeding it failed, so it is reported. An empty
    // regular file is returned as empty bytes, and the caller judges it.
    if (opened.kind == InputFile::Kind::Pipe && bytes.isEmpty()) {
        *error = QStringLiteral("%1 %2: nothing came through the pipe").arg(what, Console::quoted(path));
        return std::nullopt;
    }
    return bytes;
}

// The password file holds the password alone; one line end after it is not part of it.
std::optional<QString> readPasswordFile(const QString& path, int waitMs, QString* error) {
    // Far beyond any password; a device file such as /dev/zero would otherwise be read for ever.
    constexpr qint64 kMaxPasswordBytes = 4096;
    std::optional<QByteArray> bytes =
        readArgumentFile(QStringLiteral("the password file"), path, InputFile::Accept::RegularOrPipe,
                         kMaxPasswordBytes, waitMs, error);
    if (!bytes) return std::nullopt;
    // The newline goes first, then a carriage return before it, so "pw\r\n" gives "pw". Of two
    // newlines only the last is removed, and spaces are kept, since they may belong to the
    // password.
    if (bytes->endsWith('\n')) bytes->chop(1);
    if (bytes->endsWith('\r')) bytes->chop(1);
    return QString::fromUtf8(*bytes);
}

}  // namespace

QString helpText() {
    // %1 and %2 are the default topic and user name, filled in by one `arg` call so that a percent
    // sign in the first cannot be taken for the place of the second. Any new percent sign followed
    // by a digit in this text would be taken as a place too.
    return QStringLiteral(
               "Usage: kestrelon-bms-cli <command> [options]\n"
               "\n"
               "Reads a Kestrelon BMS module from the command line, without the window.\n"
               "\n"
               "Commands:\n"
               "  monitor        print every live record until --count, --duration or Ctrl-C / SIGTERM\n"
               "  status         print one live record and exit\n"
               "  read-config    print the pack configuration the module holds (serial only)\n"
               "  read-prot      print the twelve protection thresholds the module holds (serial only)\n"
               "  save-profile   save the module's configuration and thresholds to --profile FILE (serial "
               "only)\n"
               "  write-prot     compare --profile FILE with the module; with --yes write it and verify the\n"
               "                 read-back (serial only)\n"
               "  gateway        publish the module on --serial PATH or --ble [NAME] to the broker of "
               "--mqtt\n"
               "                 until Ctrl-C / SIGTERM, reconnecting to both on its own (docs/gateway.md)\n"
               "\n"
               "Sources (exactly one):\n"
               "  --serial PATH, --port PATH   the module on a serial port\n"
               "  --mqtt HOST[:PORT]           telemetry records from a broker (port 8883, 1883 with "
               "--no-tls)\n"
               "    --topic T                  topic to subscribe to (default %1)\n"
               "    --user U                   user name (default %2)\n"
               "    --password-file FILE       file holding the password; otherwise KBMS_MQTT_PASSWORD.\n"
               "                               A password is never taken from the command line.\n"
               "    --ca-file PEM              also trust the CA certificates in PEM\n"
               "    --no-tls                   plain TCP: the link is not encrypted\n"
               "  --capture FILE               play a capture file (.kbcap)\n"
               "    --speed N                  times the recorded pace; 0 = as fast as possible (default 1)\n"
               "  MQTT and capture sources carry no commands: only monitor and status work with them.\n"
               "\n"
               "Gateway (the module from --serial PATH or --ble [NAME], the broker from --mqtt HOST[:PORT]\n"
               "with --user, --password-file, --ca-file, --no-tls as above; --tls is the default):\n"
               "  --prefix P          topics P/<id>/data and P/<id>/status (default kestrelon/bms)\n"
               "  --id ID             the module's id in topics (default usb-<USB serial number>, the port\n"
               "                      name, or ble-<NAME>)\n"
               "  --name NAME         the device name Home Assistant shows\n"
               "  --discovery         announce the pack to Home Assistant (MQTT discovery)\n"
               "  --remove-discovery  remove the announced pack (empty retained configs) and exit\n"
               "\n"
               "Options:\n"
               "  --format json|csv   output of monitor and status (default json: one object per line)\n"
               "  --output FILE       monitor with --format csv: append the records to FILE (a cell\n"
               "                      export, or new) instead of standard output\n"
               "  --count N           monitor: stop after N records\n"
               "  --duration SECONDS  monitor: stop after this time\n"
               "  --timeout SECONDS   time allowed for reaching the module and for each reply, and in\n"
               "                      monitor the longest silence once data flows (default 15)\n"
               "  --profile FILE      save-profile, write-prot: the profile file\n"
               "  --force             save-profile: overwrite an existing profile file\n"
               "  --yes               write-prot: write the differences to the module\n"
               "  -h, --help          this text\n"
               "  -v, --version       the program's version\n"
               "\n"
               "Exit codes:\n"
               "  0  success (gateway: stopped by Ctrl-C / SIGTERM)\n"
               "  1  output could not be written (or --output names a file that is no cell export)\n"
               "  2  usage error\n"
               "  3  link failure: cannot open the source, no data or no reply in time, data stopped\n"
               "     for --timeout while monitoring, link lost; gateway --remove-discovery: the broker\n"
               "     was not reached or did not confirm within --timeout\n"
               "  4  refused: bad profile file, differences not confirmed with --yes, a value the checks\n"
               "     refuse, or the module reported a failure status\n"
               "  5  verification mismatch: the read-back after a write differs from what was written\n"
               "\n"
               "Data goes to standard output, messages to standard error. See docs/cli.md for examples.\n")
        .arg(QString::fromLatin1(MqttSettings::kDefaultTopic),
             QString::fromLatin1(MqttSettings::kDefaultUserName));
}

// Goes from cheap checks to costly ones: the command, the syntax, which options go together, their
// values, and last the files that must be read. The first problem found ends it through `usage`.
// Nothing here exits the program or prints; the caller gets the text and the exit code.
ParsedCommandLine parseCommandLine(const QStringList& arguments, const QProcessEnvironment& environment) {
    // Drops the program's name. `mid` on an empty list is an empty list, so a call without any
    // argument ends in the usage error below.
    const QStringList args = arguments.mid(1);
    if (args.isEmpty()) return usage(QStringLiteral("no command given"));
    // Help and version are answered before a command is looked for, so they work alone. Help after
    // a command is handled once the parser has run.
    const QString first = args.first();
    if (first == QLatin1String("-h") || first == QLatin1String("--help") || first == QLatin1String("help"))
        return finished(helpText());
    if (first == QLatin1String("-v") || first == QLatin1String("--version"))
        return finished(
            QStringLiteral("kestrelon-bms-cli %1\n").arg(QString::fromLatin1(BmsFrame::kAppVersion)));

    CliOptions o;
    bool known = false;
    for (const CommandName& c : kCommands) {
        if (first == QLatin1String(c.name)) {
            o.command = c.command;
            known = true;
        }
    }
    if (!known) {
        // An option in first place most likely means that the command stands later, so the message
        // names the order instead of calling the option an unknown command.
        if (first.startsWith(QLatin1Char('-')))
            return usage(QStringLiteral("the command comes first, before %1").arg(first));
        return usage(QStringLiteral("unknown command '%1'").arg(first));
    }

    QCommandLineParser parser;
    // Makes -count mean the same as --count instead of a row of single letters. This is why the
    // checks for --password and --port below also look for the forms with one dash.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Help is an ordinary option here, and `parse` is used below rather than `process`, which
    // would print and end the program by itself.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    // Two names for one option: `isSet(serial)` is true for either, and the parser does not tell
    // which was typed.
    const QCommandLineOption serial(QStringList{QStringLiteral("serial"), QStringLiteral("port")}, {},
                                    QStringLiteral("PATH"));
    const QCommandLineOption mqtt(QStringLiteral("mqtt"), QString(), QStringLiteral("HOST"));
    const QCommandLineOption topic(QStringLiteral("topic"), QString(), QStringLiteral("T"));
    const QCommandLineOption user(QStringLiteral("user"), QString(), QStringLiteral("U"));
    const QCommandLineOption password(QStringLiteral("password"), QString(), QStringLiteral("P"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption noTls(QStringLiteral("no-tls"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"), QString(), QStringLiteral("PEM"));
    const QCommandLineOption capture(QStringLiteral("capture"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption speed(QStringLiteral("speed"), QString(), QStringLiteral("N"));
    const QCommandLineOption format(QStringLiteral("format"), QString(), QStringLiteral("json|csv"));
    const QCommandLineOption output(QStringLiteral("output"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption count(QStringLiteral("count"), QString(), QStringLiteral("N"));
    const QCommandLineOption duration(QStringLiteral("duration"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QString(), QStringLiteral("SECONDS"));
    const QCommandLineOption profile(QStringLiteral("profile"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption force(QStringLiteral("force"));
    const QCommandLineOption yes(QStringLiteral("yes"));
    const QCommandLineOption ble(QStringLiteral("ble"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption tlsOn(QStringLiteral("tls"));
    const QCommandLineOption prefix(QStringLiteral("prefix"), QString(), QStringLiteral("P"));
    const QCommandLineOption gatewayId(QStringLiteral("id"), QString(), QStringLiteral("ID"));
    const QCommandLineOption gatewayName(QStringLiteral("name"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption discovery(QStringLiteral("discovery"));
    const QCommandLineOption removeDiscovery(QStringLiteral("remove-discovery"));
    parser.addOptions({help,      serial,         mqtt,  topic,  user,   password, passwordFile, noTls,
                       caFile,    capture,        speed, format, output, count,    duration,     timeout,
                       profile,   force,          yes,   ble,    tlsOn,  prefix,   gatewayId,    gatewayName,
                       discovery, removeDiscovery});

    // The command is taken out, because the parser would report it as a positional argument, and
    // those are refused further down.
    QStringList forParser = args.mid(1);
    // --ble takes an optional name: a bare --ble (last, or before another option) is the empty name.
    for (qsizetype i = 0; i < forParser.size(); ++i) {
        if (forParser[i] == QLatin1String("--ble") &&
            (i + 1 == forParser.size() || forParser[i + 1].startsWith(QLatin1Char('-'))))
            forParser[i] = QStringLiteral("--ble=");
    }
    // `QCommandLineParser` skips the first entry as the program's name, so one is put back;
    // without it the first option would be lost.
    forParser.prepend(arguments.value(0, QStringLiteral("kestrelon-bms-cli")));
    // A password typed on the command line is visible to every user of the machine (ps, /proc) and
    // stays in the shell history; it is refused before anything else is looked at.
    for (const QString& a : std::as_const(forParser)) {
        // Each argument is compared as text, wherever it stands, so --password is refused even in
        // the place of another option's value. --password-file passes, because only the exact word
        // or the word with "=" matches.
        if (a == QLatin1String("--password") || a.startsWith(QLatin1String("--password=")) ||
            a == QLatin1String("-password") || a.startsWith(QLatin1String("-password="))) {
            return usage(QStringLiteral(
                "--password is not accepted: a password on the command line is visible to other users "
                "and kept in the shell history. Use --password-file FILE or the environment variable "
                "KBMS_MQTT_PASSWORD."));
        }
    }
    // Catches unknown options and options without their value. It comes before the help check, so
    // help next to a mistyped option shows the error.
    if (!parser.parse(forParser)) return usage(parser.errorText());
    if (parser.isSet(help)) return finished(helpText());
    // No command takes arguments of its own, so a leftover word is a mistake, often a path whose
    // option was forgotten.
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    const bool gateway = o.command == CliOptions::Command::Gateway;
    ParsedCommandLine result;
    // The broker, as the gateway publishes to it and the monitor reads it; an empty text when it is fine.
    const auto brokerOptions = [&]() -> QString {
        // Stays empty when the text names no port, which lets the default depend on TLS below.
        std::optional<quint16> port;
        if (!splitHostPort(parser.value(mqtt), &o.mqtt.host, &port))
            return QStringLiteral("--mqtt needs HOST or HOST:PORT (got '%1')").arg(parser.value(mqtt));
        // Decided before the port and the --ca-file check, as both depend on it. A host alone gets
        // port 1883 with --no-tls and the TLS default otherwise; a port typed by the user wins in
        // both cases.
        o.mqtt.tls = !parser.isSet(noTls);
        o.mqtt.port = port.value_or(o.mqtt.tls ? MqttSettings::kDefaultPort : kPlainMqttPort);
        // Without --user the default user name already in the settings stays.
        if (parser.isSet(user)) o.mqtt.userName = parser.value(user);
        // The password file is read once the time-out is known, which also bounds a pipe's wait.
        if (!parser.isSet(passwordFile))
            o.mqtt.password = environment.value(QStringLiteral("KBMS_MQTT_PASSWORD"));
        if (parser.isSet(caFile) && !o.mqtt.tls) return QStringLiteral("--ca-file has no use with --no-tls");
        // A warning, not an error: the command goes on. It is kept in `result`, which is returned
        // only when every later check passes too.
        if (!o.mqtt.tls) {
            result.warnings.append(QStringLiteral(
                "warning: --no-tls: the link to the broker is not encrypted; the password and the data "
                "can be read and changed on the way"));
        }
        return {};
    };
    if (gateway) {
        // The broker is where the gateway publishes, not a source; the module is on a port or BLE.
        if (parser.isSet(capture) || parser.isSet(topic) || parser.isSet(speed))
            return usage(
                QStringLiteral("gateway takes --serial PATH or --ble [NAME], not --capture or --topic"));
        // For the gateway --mqtt names the target, so it is required in addition to the module and
        // does not count as a source.
        if (!parser.isSet(mqtt)) return usage(QStringLiteral("gateway needs --mqtt HOST[:PORT]"));
        if (parser.isSet(tlsOn) && parser.isSet(noTls))
            return usage(QStringLiteral("give only one of --tls and --no-tls"));
        // The typed arguments are searched because the parser treats --port and --serial as one
        // option. The search starts after the program's name.
        const bool portGiven = std::any_of(forParser.cbegin() + 1, forParser.cend(), [](const QString& a) {
            return a == QLatin1String("--port") || a.startsWith(QLatin1String("--port=")) ||
                   a == QLatin1String("-port") || a.startsWith(QLatin1String("-port="));
        });
        if (portGiven)
            return usage(QStringLiteral(
                "gateway: --port is ambiguous (the module's port or the broker's); use --serial PATH for "
                "the module and --mqtt HOST:PORT for the broker"));
        // Normally exactly one module must be named. --remove-discovery may go without one, as it
        // can work from --id alone, but two are refused there as well by the second check.
        const int modules = int(parser.isSet(serial)) + int(parser.isSet(ble));
        if (modules != 1 && !parser.isSet(removeDiscovery))
            return usage(QStringLiteral("gateway needs exactly one of --serial PATH and --ble [NAME]"));
        if (modules > 1) return usage(QStringLiteral("give only one of --serial and --ble"));
    } else {
        // The list holds the options only the gateway understands. A new gateway option must be
        // added here too, or the other commands would accept it and silently ignore it.
        for (const QCommandLineOption* gatewayOnly :
             {&ble, &tlsOn, &prefix, &gatewayId, &gatewayName, &discovery, &removeDiscovery}) {
            if (parser.isSet(*gatewayOnly))
                return usage(
                    QStringLiteral("--%1 goes with gateway only").arg(gatewayOnly->names().constFirst()));
        }
    }
    // The gateway's module was checked above, so it counts as one source and passes both tests
    // below. For the other commands these tests make sure that exactly one source is set.
    const int sources =
        gateway ? 1 : int(parser.isSet(serial)) + int(parser.isSet(mqtt)) + int(parser.isSet(capture));
    if (sources == 0)
        return usage(QStringLiteral("no source given: use --serial PATH, --mqtt HOST or --capture FILE"));
    if (sources > 1) return usage(QStringLiteral("give only one of --serial, --mqtt and --capture"));

    if (gateway) {
        if (parser.isSet(ble)) {
            o.source = CliOptions::Source::Ble;
            o.bleName = parser.value(ble);
        } else {
            // Also reached with no module at all, which only --remove-discovery with --id allows;
            // the port then stays empty. The `isSet` test tells this from an empty path typed
            // after --serial, which is refused.
            o.source = CliOptions::Source::Serial;
            o.serialPort = parser.value(serial);
            if (o.serialPort.isEmpty() && parser.isSet(serial))
                return usage(QStringLiteral("--serial needs a port path"));
        }
        if (parser.isSet(prefix)) {
            // Topics are built as prefix, slash, id, so slashes at the end are removed:
            // "home/bms//" becomes "home/bms". A prefix made only of slashes ends up empty and is
            // refused. The wildcards + and # are not allowed in a topic one publishes to.
            o.gatewayPrefix = parser.value(prefix);
            while (o.gatewayPrefix.endsWith(QLatin1Char('/'))) o.gatewayPrefix.chop(1);
            if (o.gatewayPrefix.isEmpty() || o.gatewayPrefix.contains(QLatin1Char('+')) ||
                o.gatewayPrefix.contains(QLatin1Char('#')))
                return usage(QStringLiteral("--prefix needs a topic without the wildcards + and #"));
        }
        if (parser.isSet(gatewayId)) {
            o.gatewayId = parser.value(gatewayId);
            // Trimmed for the test alone, so an id of spaces is refused while any other id is
            // stored as typed.
            if (o.gatewayId.trimmed().isEmpty()) return usage(QStringLiteral("--id needs an id"));
        }
        // Empty when --name was not given.
        o.gatewayName = parser.value(gatewayName);
        o.discovery = parser.isSet(discovery);
        o.removeDiscovery = parser.isSet(removeDiscovery);
        // One announces the pack and the other takes the announcement back, so together they have
        // no clear meaning.
        if (o.removeDiscovery && o.discovery)
            return usage(QStringLiteral("give only one of --discovery and --remove-discovery"));
        // The announcement is found by the module's id. This comes from --id, or from the port or
        // the BLE name, so at least one of the three is needed.
        if (o.removeDiscovery && o.gatewayId.isEmpty() && !parser.isSet(serial) && !parser.isSet(ble))
            return usage(QStringLiteral("--remove-discovery needs --id ID, --serial PATH or --ble [NAME]"));
        // The gateway publishes and does not subscribe, so the default topic is removed from the
        // settings.
        o.mqtt.topic.clear();
        if (const QString why = brokerOptions(); !why.isEmpty()) return usage(why);
    } else if (parser.isSet(serial)) {
        o.source = CliOptions::Source::Serial;
        o.serialPort = parser.value(serial);
        if (o.serialPort.isEmpty()) return usage(QStringLiteral("--serial needs a port path"));
    } else if (parser.isSet(capture)) {
        o.source = CliOptions::Source::Capture;
        o.capturePath = parser.value(capture);
        if (parser.isSet(speed)) {
            // The lower bound is 0, since 0 is a valid speed that plays the capture as fast as
            // possible.
            const std::optional<int> s = wholeNumber(parser.value(speed), 0);
            if (!s) return usage(QStringLiteral("--speed needs a whole number of 0 or more"));
            o.speed = *s;
        }
    } else {
        // Exactly one source is set and it is neither serial nor capture, so it must be --mqtt.
        o.source = CliOptions::Source::Mqtt;
        if (const QString why = brokerOptions(); !why.isEmpty()) return usage(why);
        // Without --topic the default stays in place, so the test below refuses only a topic that
        // is left empty.
        if (parser.isSet(topic)) o.mqtt.topic = parser.value(topic);
        if (o.mqtt.topic.isEmpty()) return usage(QStringLiteral("--topic needs a topic"));
    }
    // The gateway is left out because its source is a port or BLE although it uses most of these
    // options; the one it does not take, --topic, was refused above.
    if (o.source != CliOptions::Source::Mqtt && !gateway) {
        for (const QCommandLineOption* mqttOnly : {&topic, &user, &passwordFile, &noTls, &caFile}) {
            if (parser.isSet(*mqttOnly))
                return usage(
                    QStringLiteral("--%1 goes with --mqtt only").arg(mqttOnly->names().constFirst()));
        }
    }
    // Here for the serial and MQTT sources; the gateway has refused --speed already.
    if (parser.isSet(speed) && o.source != CliOptions::Source::Capture)
        return usage(QStringLiteral("--speed goes with --capture only"));

    // Checked once the source is known. The message starts with the command as typed, so it tells
    // which one needs the serial port.
    if (o.needsCommands() && o.source != CliOptions::Source::Serial) {
        return usage(
            QStringLiteral("%1 needs --serial: MQTT and capture sources carry no commands to the module")
                .arg(first));
    }
    if (o.source == CliOptions::Source::Capture) {
        // Told here in English; the replay itself opens it only once, a pipe included.
        const InputFile::Kind kind = InputFile::kindOf(o.capturePath);
        // Unlike a profile, a capture may come through a pipe. That is why only a missing file
        // uses the wording of `wrongKind`, which would name a regular file as the sole choice.
        if (kind != InputFile::Kind::Regular && kind != InputFile::Kind::Pipe)
            return usage(kind == InputFile::Kind::Missing
                             ? wrongKind(QStringLiteral("the capture"), o.capturePath, kind)
                             : QStringLiteral("the capture %1 is %2, not a regular file or a pipe")
                                   .arg(Console::quoted(o.capturePath), InputFile::kindText(kind)));
    }

    if (parser.isSet(format)) {
        // The value is checked before the command, so a mistyped format is reported as such even
        // where --format does not belong. The comparison is exact: "CSV" is refused.
        const QString f = parser.value(format);
        if (f == QLatin1String("json")) {
            o.format = CliOptions::Format::Json;
        } else if (f == QLatin1String("csv")) {
            o.format = CliOptions::Format::Csv;
        } else {
            return usage(QStringLiteral("--format is json or csv (got '%1')").arg(f));
        }
        if (o.command != CliOptions::Command::Monitor && o.command != CliOptions::Command::Status)
            return usage(QStringLiteral("--format goes with monitor and status only"));
    }
    if (parser.isSet(output)) {
        if (o.command != CliOptions::Command::Monitor)
            return usage(QStringLiteral("--output goes with monitor only"));
        // Relies on the format having been settled just above. The default is json, so --output
        // without --format csv is refused too.
        if (o.format != CliOptions::Format::Csv) return usage(QStringLiteral("--output needs --format csv"));
        o.outputPath = parser.value(output);
        if (o.outputPath.isEmpty()) return usage(QStringLiteral("--output needs a file name"));
    }
    if (parser.isSet(count)) {
        // The lower bound of 1 refuses "--count 0", which would ask for a monitor run without a
        // single record.
        const std::optional<int> n = wholeNumber(parser.value(count), 1);
        if (!n) return usage(QStringLiteral("--count needs a whole number of 1 or more"));
        o.count = *n;
    }
    if (parser.isSet(duration)) {
        // Fractions are allowed: "1.5" gives 1500 ms.
        const std::optional<int> ms = secondsToMs(parser.value(duration));
        if (!ms) return usage(QStringLiteral("--duration needs a number of seconds above 0"));
        o.durationMs = *ms;
    }
    if ((parser.isSet(count) || parser.isSet(duration)) && o.command != CliOptions::Command::Monitor)
        return usage(QStringLiteral("--count and --duration go with monitor only"));
    // Must be settled before the files are read at the end, because `timeoutMs` limits how long a
    // pipe may keep the password waiting.
    if (parser.isSet(timeout)) {
        const std::optional<int> ms = secondsToMs(parser.value(timeout));
        if (!ms) return usage(QStringLiteral("--timeout needs a number of seconds above 0"));
        o.timeoutMs = *ms;
    }

    // The two commands that work with a profile file: one writes it, the other reads it. For both
    // the path is required, and for the rest --profile is refused.
    const bool usesProfile =
        o.command == CliOptions::Command::SaveProfile || o.command == CliOptions::Command::WriteProt;
    if (usesProfile) {
        o.profilePath = parser.value(profile);
        if (o.profilePath.isEmpty()) return usage(QStringLiteral("%1 needs --profile FILE").arg(first));
        // The kind is looked up once and judged by command. Reading needs a regular file that
        // exists, so a missing one is an error for write-prot, while save-profile leaves the
        // decision to `replaceable`.
        const InputFile::Kind kind = InputFile::kindOf(o.profilePath);
        if (o.command == CliOptions::Command::WriteProt && kind != InputFile::Kind::Regular)
            return usage(wrongKind(QStringLiteral("the profile file"), o.profilePath, kind));
        // Even --force replaces only a regular file: never a device node, a pipe or a folder.
        if (o.command == CliOptions::Command::SaveProfile && !InputFile::replaceable(kind))
            return usage(wrongKind(QStringLiteral("the profile file"), o.profilePath, kind) +
                         QStringLiteral("; nothing is saved over it"));
    } else if (parser.isSet(profile)) {
        return usage(QStringLiteral("--profile goes with save-profile and write-prot only"));
    }
    // Both flags confirm something that changes data, so they are refused with commands where they
    // would do nothing. Here they are only recorded; the command acts on them.
    o.force = parser.isSet(force);
    o.yes = parser.isSet(yes);
    if (o.force && o.command != CliOptions::Command::SaveProfile)
        return usage(QStringLiteral("--force goes with save-profile only"));
    if (o.yes && o.command != CliOptions::Command::WriteProt)
        return usage(QStringLiteral("--yes goes with write-prot only"));

    // Read this late because a pipe can be read only once and may keep the program waiting: a
    // mistake in another option is reported before the pipe is touched. With this option the
    // environment variable is not consulted.
    if (parser.isSet(passwordFile)) {
        QString why;
        // An empty regular file gives an empty password, which is not an error here; only a failed
        // read or an empty pipe returns nothing.
        const std::optional<QString> secret = readPasswordFile(parser.value(passwordFile), o.timeoutMs, &why);
        if (!secret) return usage(why);
        o.mqtt.password = *secret;
    }
    if (parser.isSet(caFile)) {
        // A bundle of a few hundred certificates stays far below this.
        constexpr qint64 kMaxCaBytes = 4 << 20;
        QString why;
        // Only a regular file is accepted here, unlike for the password, so a pipe is turned away
        // with the message from `wrongKind`.
        const std::optional<QByteArray> pem =
            readArgumentFile(QStringLiteral("the CA file"), parser.value(caFile), InputFile::Accept::Regular,
                             kMaxCaBytes, o.timeoutMs, &why);
        if (!pem) return usage(why);
        // `fromData` returns an empty list for text without a certificate instead of reporting an
        // error, so the list is tested. Otherwise a wrong file would go unnoticed until the
        // connection to the broker failed.
        o.extraCa = QSslCertificate::fromData(*pem, QSsl::Pem);
        if (o.extraCa.isEmpty())
            return usage(
                QStringLiteral("no PEM certificate found in %1").arg(Console::quoted(parser.value(caFile))));
    }

    // The only place where options are set, so a result carries them only after all checks have
    // passed. `result` also brings along the warning that `brokerOptions` may have added.
    result.options = o;
    return result;
}
