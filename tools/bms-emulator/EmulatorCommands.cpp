// SPDX-License-Identifier: MIT
// The control commands of the emulator shell: what each verb changes and what it prints.
#include "Emulator.h"

using Verb = ControlCommand::Verb;

// Applies one parsed command. On true executeLine() prints OK, on false it prints ERR with the
// text in error. Parsing has already checked the fixed ranges; what is left here are conditions
// that depend on the current state, such as the cell count or an open line.
bool Emulator::execute(const ControlCommand& c, QString* error) {
    PackSimulation& pack = m_state.pack();
    switch (c.verb) {
        // executeLine() answers invalid commands itself, before calling this method.
        case Verb::Invalid:
            *error = c.error;
            return false;
        case Verb::Rate:
            m_rateMax = c.automatic;
            // With "max" the previous rate stays stored but unused, since applyRate() looks at
            // m_rateMax first. Otherwise the timer restarts with the new interval: "rate 20" gives
            // 50 ms.
            if (!c.automatic) m_rateHz = c.number;
            applyRate();
            return true;
        case Verb::Cells:
            // The broken cell has to stay inside the pack. With a fault on cell 12, "cells 8" is
            // refused and "cells 12" is accepted. Without a fault the value is 0, which no cell
            // count falls below.
            if (c.integer < pack.senseFault()) {
                *error = QStringLiteral("cells: cell %1 has a broken sense wire (sense-fault off first)")
                             .arg(pack.senseFault());
                return false;
            }
            return pack.setCellCount(c.integer);
        case Verb::Current:
            if (c.automatic) {
                pack.setCurrentAuto();
            } else {
                pack.setCurrent(c.number);
            }
            return true;
        case Verb::Soc:
            return pack.setSoc(c.number);
        case Verb::Alarm:
            pack.setAlarm(quint16(c.integer));
            return true;
        case Verb::Cycles:
            pack.setCycles(c.integer);
            return true;
        case Verb::Mute:
            // A module that dies stops mid-frame; what was queued never reaches the line.
            if (c.on) m_pacer.clear();
            m_state.setMuted(c.on);
            // At the max rate no live timer runs, so this call is what gets live frames going
            // again after unmuting. The stream and modbus-only switches need it for the same
            // reason.
            applyRate();
            return true;
        case Verb::Stream:
            m_state.setStreaming(c.on);
            applyRate();
            return true;
        case Verb::Modbus:
            // This switch concerns replies only, so the live-frame timing is left alone.
            m_state.setModbusEnabled(c.on);
            return true;
        case Verb::ModbusOnly:
            m_state.setModbusOnly(c.on);
            applyRate();
            return true;
        case Verb::WorkCycles:
            m_state.setCyclesInWorkStatus(c.on);
            return true;
        case Verb::Configured:
            m_state.setPackConfigured(c.on);
            return true;
        case Verb::LoseWrites:
            m_state.setLosesWrites(c.on);
            return true;
        case Verb::Noise:
            return m_noise.setRate(c.number);
        case Verb::FlakyMos:
            return m_state.setFlakyMos(c.number);
        case Verb::SenseFault:
            // "off" becomes 0, the value for intact wires. The parser allows 1 to 32 whatever the
            // pack size, so "sense-fault 20" on a 16-cell pack is turned down here.
            if (!pack.setSenseFault(c.automatic ? 0 : c.integer)) {
                *error = QStringLiteral("sense-fault: there is no cell %1 among the %2")
                             .arg(c.integer)
                             .arg(pack.cellCount());
                return false;
            }
            return true;
        case Verb::Version:
            m_state.setProtocolVersion(quint16(c.integer));
            return true;
        case Verb::Raw:
            // A tester's explicit bytes: no noise, and sent whatever the mode, but only to a listener.
            if (!m_link.peerPresent()) {
                *error = QStringLiteral("raw: nobody has the port open");
                return false;
            }
            // Pushing straight to the pacer bypasses enqueue(), where noise is added. The pump()
            // call starts sending without waiting for a timer.
            m_pacer.push(c.bytes, LinePacer::Kind::Raw);
            pump();
            return true;
        case Verb::Hangup:
            if (!m_link.isOpen()) {
                *error = QStringLiteral("hangup: the line is not open");
                return false;
            }
            // The symlink stays, unlike with quit, and replug can open the line again.
            hangUp();
            return true;
        case Verb::Replug:
            // Replugging a plugged adapter is an unplug first.
            hangUp();
            // If opening fails, the old line is already closed and stays so; openLine() supplies
            // the error text.
            if (!openLine(error)) return false;
            applyRate();
            return true;
        case Verb::Stats:
            printStats();
            return true;
        case Verb::Help:
            for (const QString& line : ControlCommand::helpLines()) print("  " + line.toUtf8());
            return true;
        case Verb::Quit:
            // Only the line and the link go here. executeLine() prints OK first and then emits
            // finished(), so the answer is out before the shutdown begins.
            hangUp();
            m_link.removeSymlink();
            return true;
    }
    return false;
}

// One name and value per line, all printed before the OK line. RX-COUNT includes requests that got
// no reply, and LIVE-SKIPPED counts live frames dropped because too much was queued.
void Emulator::printStats() const {
    print("TX-COUNT " + QByteArray::number(m_pacer.framesSent()));
    print("TX-LIVE " + QByteArray::number(m_pacer.liveSent()));
    print("TX-DAMAGED " + QByteArray::number(m_pacer.damagedSent()));
    print("TX-BYTES " + QByteArray::number(m_pacer.bytesSent()));
    print("TX-QUEUED " + QByteArray::number(m_pacer.queued()));
    print("LIVE-SKIPPED " + QByteArray::number(m_liveSkipped));
    print("RX-COUNT " + QByteArray::number(m_rxCount));
    print("RX-JUNK " + QByteArray::number(m_scanner.junkBytes()));
    print("WORK-REPLIES " + QByteArray::number(m_state.workReplies()));
    print("TX-FLAKY " + QByteArray::number(m_state.workRepliesFalsified()));
}
