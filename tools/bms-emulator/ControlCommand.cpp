// SPDX-License-Identifier: MIT
#include "ControlCommand.h"

#include <QList>
#include <algorithm>
#include <cctype>

namespace {

using Verb = ControlCommand::Verb;

// The kind of value a verb takes. It selects the branch in parse() and the number of words: None
// allows no value, the others need exactly one.
enum class Arg { None, OnOff, Number, Integer, Hex16, HexBytes };

// One row of the verb table that drives both parsing and help. The bounds lo and hi are inclusive.
// For HexBytes they limit the number of decoded bytes; None, OnOff and Hex16 do not read them.
struct VerbRule {
    const char* name;
    Verb verb;
    Arg arg;
    double lo;
    double hi;
    const char* keyword;  // a word accepted instead of the value, sets `automatic`
    // The syntax, at least two spaces, then the description. The usage messages cut at the first
    // double space, so a single space there would pull the description into them.
    const char* help;
};

// clang-format off
constexpr VerbRule kVerbRules[] = {
    {"rate", Verb::Rate, Arg::Number, 0.1, 1000, "max", "rate <hz|max>           live frames per second; max keeps the line busy"},
    {"cells", Verb::Cells, Arg::Integer, 1, 32, nullptr, "cells <1..32>           number of cells in live frames and registers"},
    {"current", Verb::Current, Arg::Number, -3276.8, 3276.7, "auto", "current <amps|auto>     hold the pack current (charging > 0) or let it move"},
    {"soc", Verb::Soc, Arg::Number, 0, 100, nullptr, "soc <0..100>            set the state of charge in %"},
    {"alarm", Verb::Alarm, Arg::Hex16, 0, 0xFFFF, nullptr, "alarm <hex>             alarm mask in live frames and work status (0000 = none)"},
    {"cycles", Verb::Cycles, Arg::Integer, 0, 65535, nullptr, "cycles <n>              cycle count"},
    {"mute", Verb::Mute, Arg::OnOff, 0, 0, nullptr, "mute on|off             a dead module: logs requests, sends nothing"},
    {"stream", Verb::Stream, Arg::OnOff, 0, 0, nullptr, "stream on|off           send live frames or not"},
    {"modbus", Verb::Modbus, Arg::OnOff, 0, 0, nullptr, "modbus on|off           answer Modbus requests or not"},
    {"modbus-only", Verb::ModbusOnly, Arg::OnOff, 0, 0, nullptr, "modbus-only on|off      send no frames at all, answer Modbus only"},
    {"workcycles", Verb::WorkCycles, Arg::OnOff, 0, 0, nullptr, "workcycles on|off       0x15 replies with or without the cycle count"},
    {"configured", Verb::Configured, Arg::OnOff, 0, 0, nullptr, "configured on|off       pack base parameters configured (heartbeat flag)"},
    {"lose-writes", Verb::LoseWrites, Arg::OnOff, 0, 0, nullptr, "lose-writes on|off      acknowledge 0x20/0x23 with status 0 but keep the old values"},
    {"noise", Verb::Noise, Arg::Number, 0, 0.5, nullptr, "noise <0..0.5>          noise events per byte sent (garbage, false headers, bit flips)"},
    {"flaky-mos", Verb::FlakyMos, Arg::Number, 0, 1, nullptr, "flaky-mos <0..1>        fraction of 0x15 replies showing one MOSFET bit wrong"},
    {"sense-fault", Verb::SenseFault, Arg::Integer, 1, 32, "off", "sense-fault <cell|off>  broken sense wire: the cell reads 0 V, pack voltage stays true"},
    {"version", Verb::Version, Arg::Hex16, 0, 0xFFFF, nullptr, "version <hex>           protocol version in the heartbeat reply, e.g. 0201"},
    {"raw", Verb::Raw, Arg::HexBytes, 1, 1024, nullptr, "raw <hex>               queue these bytes as they are, as one piece (no noise, any mode)"},
    {"hangup", Verb::Hangup, Arg::None, 0, 0, nullptr, "hangup                  close the pseudo-terminal (adapter unplugged)"},
    {"replug", Verb::Replug, Arg::None, 0, 0, nullptr, "replug                  open a new pseudo-terminal, print PORT, re-point the link"},
    {"stats", Verb::Stats, Arg::None, 0, 0, nullptr, "stats                   print counters (TX-COUNT n and more)"},
    {"help", Verb::Help, Arg::None, 0, 0, nullptr, "help                    this list"},
    {"quit", Verb::Quit, Arg::None, 0, 0, nullptr, "quit                    hang up, remove the link and exit"},
};
// clang-format on

ControlCommand refuse(ControlCommand c, const QString& why) {
    // Works on a copy and keeps the name and whatever was parsed so far. The non-empty error is
    // what tells a refusal from a blank line, which is Invalid as well.
    c.verb = Verb::Invalid;
    c.error = why;
    return c;
}

}  // namespace

ControlCommand ControlCommand::parse(QByteArrayView line) {
    ControlCommand c;
    // Runs of whitespace shrink to one space, so no empty words appear between others. A blank
    // line still splits into one empty word, which makes first() valid.
    const QList<QByteArray> words = line.toByteArray().simplified().split(' ');
    if (words.first().isEmpty() || words.first().startsWith('#')) return c;
    c.name = words.first().toLower();

    const VerbRule* rule = nullptr;
    for (const VerbRule& s : kVerbRules) {
        if (c.name == s.name) rule = &s;
    }
    if (!rule)
        return refuse(c, QStringLiteral("unknown command %1 (try help)").arg(QString::fromUtf8(c.name)));

    const int wanted = rule->arg == Arg::None ? 0 : 1;
    // Surplus words are refused too: "raw 01 02" fails, while "raw 0102" passes.
    if (words.size() - 1 != wanted) {
        return refuse(c,
                      QStringLiteral("usage: %1").arg(QString::fromLatin1(rule->help).section("  ", 0, 0)));
    }
    c.verb = rule->verb;
    if (wanted == 0) return c;

    const QByteArray arg = words[1].toLower();
    // The keyword is tested before any number parsing, which would reject it. The number fields
    // keep their 0 in this case, so whoever executes the command has to look at automatic first.
    if (rule->keyword && arg == rule->keyword) {
        c.automatic = true;
        return c;
    }
    bool ok = false;
    switch (rule->arg) {
        case Arg::None:
            break;
        case Arg::OnOff:
            ok = arg == "on" || arg == "off";
            c.on = arg == "on";
            break;
        case Arg::Number:
            c.number = arg.toDouble(&ok);
            // The lower bound of "rate" also keeps the later division sound: 0.1 Hz gives a timer
            // interval of 10000 ms, 1000 Hz gives 1 ms.
            ok = ok && c.number >= rule->lo && c.number <= rule->hi;  // also refuses nan
            break;
        case Arg::Integer:
            // Base 10 is fixed, so "0x10" and "1.5" are refused, not converted.
            c.integer = arg.toInt(&ok, 10);
            ok = ok && c.integer >= rule->lo && c.integer <= rule->hi;
            break;
        case Arg::HexBytes: {
            // fromHex() skips characters that are not hex digits, so "zz01" would quietly become
            // one byte. The digits are therefore checked separately, and an odd number of them is
            // refused.
            const bool hexDigits =
                std::all_of(arg.cbegin(), arg.cend(), [](char ch) { return std::isxdigit(uchar(ch)); });
            c.bytes = QByteArray::fromHex(arg);
            ok = hexDigits && arg.size() % 2 == 0 && c.bytes.size() >= rule->lo && c.bytes.size() <= rule->hi;
            break;
        }
        case Arg::Hex16: {
            // The prefix is removed so that the length check counts digits only: "0x0201" leaves
            // "0201", which is 513. Four digits reach at most 65535, so the value fits the quint16
            // it is later cast to.
            const QByteArray digits = arg.startsWith("0x") ? arg.mid(2) : arg;
            c.integer = int(digits.toUInt(&ok, 16));
            ok = ok && !digits.isEmpty() && digits.size() <= 4;
            break;
        }
    }
    if (!ok) {
        // The value is echoed as typed, not in lower case. Both texts go into one arg() call, so a
        // "%2" inside the typed value is not taken for a placeholder.
        return refuse(
            c, QStringLiteral("bad value %1; usage: %2")
                   .arg(QString::fromUtf8(words[1]), QString::fromLatin1(rule->help).section("  ", 0, 0)));
    }
    return c;
}

// The lines come in table order, so a new row shows up in the help without further work.
QStringList ControlCommand::helpLines() {
    QStringList lines;
    for (const VerbRule& s : kVerbRules) lines.append(QString::fromLatin1(s.help));
    return lines;
}
