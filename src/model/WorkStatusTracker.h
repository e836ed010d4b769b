// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QtGlobal>
#include <array>

#include "bmsframe.h"

// Turns the module's 0x15 work-status replies into a steady view of its outputs. Single replies may
// show a MOSFET bit wrong; an output is shown on as soon as the module or the current says so, and
// off only once the off reading has held (1.5 s, or 30 s for a charge or discharge MOSFET that drops
// while nothing explains it). A manual command is believed at once when the reading agrees with it.
class WorkStatusTracker final {
public:
    static constexpr int kHistory = 5;
    static constexpr qint64 kRawLogThrottleMs = 3000;
    static constexpr qint64 kCommandWindowMs = 8000;
    static constexpr qint64 kOffBlackoutMs = 12000;
    static constexpr qint64 kOffConfirmMs = 1500;
    static constexpr qint64 kOffWithoutEvidenceMs = 30000;
    static constexpr qint64 kBalanceOffMs = 1500;
    static constexpr double kCurrentEvidenceA = 1.0;
    static constexpr quint8 kNone = 0xFF;

    // Everything back to the start of a link.
    void reset();
    // The settled state the simulation reports: charge and discharge on, nothing else, no balancing.
    // Commands, their windows and the raw-line throttle's time are left as they are.
    void settle();
    // A manual command for output 0 (charge), 1 (discharge) or 2 (GCD); balancing is never pending.
    void noteCommand(int which, bool on, qint64 nowMs);
    // What a reply is worth saying: changes a person acts on (an output that took a command or changed
    // state), and the protocol's own lines (the first reply's contents, raw readings) for diagnosis.
    struct Log {
        QStringList events;
        QStringList diagnostics;
        [[nodiscard]] QStringList all() const { return diagnostics + events; }
    };
    // Digests one reply at `nowMs` with the pack current `currentA`; returns the lines to log, in order.
    [[nodiscard]] Log apply(const BmsFrame::WorkStatus& ws, double currentA, qint64 nowMs);

    [[nodiscard]] bool reported() const { return m_reported; }
    [[nodiscard]] quint8 stableMos() const { return m_stableMos; }
    [[nodiscard]] bool balancing() const { return m_balancingStable; }
    [[nodiscard]] int balanceCount() const { return m_balanceCount; }
    [[nodiscard]] quint8 pendingMask() const { return m_pendingMask; }
    [[nodiscard]] quint8 commandedOnMask() const { return m_commandedOnMask; }
    [[nodiscard]] quint8 candidate() const { return m_mosCandidate; }

private:
    void refillMosHistory(quint8 raw);

    bool m_reported = false;
    quint8 m_stableMos = 0;
    std::array<quint8, kHistory> m_mosHistory{};
    int m_mosPos = 0;
    int m_mosCount = 0;
    quint8 m_mosCandidate = kNone;
    qint64 m_mosCandidateSince = 0;
    quint8 m_lastLoggedMos = kNone;
    qint64 m_lastMosLogAt = 0;
    std::array<bool, kHistory> m_balanceHistory{};
    int m_balancePos = 0;
    int m_balanceCount5 = 0;
    bool m_balancingStable = false;
    bool m_balanceOffPending = false;
    qint64 m_balanceOffSince = 0;
    int m_balanceCount = 0;
    quint8 m_pendingMask = 0;
    quint8 m_commandedOnMask = 0;
    qint64 m_lastCommandAt = 0;
    qint64 m_lastOffCommandAt = 0;
};
