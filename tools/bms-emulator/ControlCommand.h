// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// One line of the emulator's control language (standard input), parsed and range-checked. Executing it
// is the shell's job; parsing lives here so tests can check every verb and every refusal on text.
struct ControlCommand {
    enum class Verb {
        Invalid,
        Rate,        // rate <hz|max>
        Cells,       // cells <1..32>
        Current,     // current <amps|auto>
        Soc,         // soc <0..100>
        Alarm,       // alarm <hex mask>
        Cycles,      // cycles <0..65535>
        Mute,        // mute on|off
        Stream,      // stream on|off
        Modbus,      // modbus on|off
        ModbusOnly,  // modbus-only on|off
        WorkCycles,  // workcycles on|off
        Configured,  // configured on|off
        LoseWrites,  // lose-writes on|off
        Noise,       // noise <0..0.5>
        FlakyMos,    // flaky-mos <0..1>
        SenseFault,  // sense-fault <1..32|off>
        Version,     // version <hex>
        Raw,         // raw <hex bytes>
        Hangup,
        Replug,
        Stats,
        Help,
        Quit,
    };

    Verb verb = Verb::Invalid;
    QByteArray name;         // the verb as written, echoed in the acknowledgement
    double number = 0;       // rate, current, soc, noise, flaky-mos
    int integer = 0;         // cells, alarm mask, cycles, protocol version, sense-fault cell
    bool on = false;         // on/off switches
    bool automatic = false;  // the word instead of a number: "rate max", "current auto", "sense-fault off"
    QByteArray bytes;        // raw
    QString error;           // why the line was refused

    [[nodiscard]] bool valid() const { return verb != Verb::Invalid; }

    // A blank line or a line starting with '#' parses as Invalid with an empty error: nothing to do.
    [[nodiscard]] static ControlCommand parse(QByteArrayView line);
    // One line per verb: its syntax and what it does.
    [[nodiscard]] static QStringList helpLines();
};
