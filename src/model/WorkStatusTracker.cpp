// SPDX-License-Identifier: MIT
#include "WorkStatusTracker.h"

#include <QCoreApplication>

namespace {

// Folds each work-status reply into a debounced MOS state and a balancing flag. apply() takes a
// reply through ordered stages: log the raw bits, store them in a five-slot ring, weigh the pack
// current, settle pending commands, switch bits on, confirm bits going off, and last judge
// balancing on its own ring. noteCommand() supplies the pending mask and the times that change how
// later replies are judged. No timer runs here, so a wait can end only when a reply arrives.
QString hex2(int value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')); }
QString hex4(int value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')); }

}  // namespace

void WorkStatusTracker::reset() { *this = WorkStatusTracker(); }

void WorkStatusTracker::settle() {
    // A full ring of 0x03 means a single off reading is outvoted four to one; it takes three of
    // five before a bit loses its majority.
    m_mosHistory.fill(0x03);
    m_mosPos = 0;
    m_mosCount = kHistory;
    m_balanceHistory.fill(false);
    m_balancePos = 0;
    m_balanceCount5 = kHistory;
    m_stableMos = 0x03;
    m_balancingStable = false;
    m_mosCandidate = kNone;
    m_balanceOffPending = false;
    // A masked raw reading is at most 0x07, so it differs from kNone and is logged as soon as the
    // throttle allows.
    m_lastLoggedMos = kNone;
    m_balanceCount = 0;
}

void WorkStatusTracker::noteCommand(int which, bool on, qint64 nowMs) {
    if (which < 0 || which > 2) return;
    const quint8 bit = quint8(1u << which);
    m_pendingMask |= bit;
    if (on) {
        m_commandedOnMask |= bit;
    } else {
        m_commandedOnMask &= quint8(~bit);
    }
    m_lastCommandAt = nowMs;
    // Only outputs 0 and 1 start the blackout, since the current is evidence for those two bits
    // alone.
    if (!on && which <= 1) m_lastOffCommandAt = nowMs;
}

// Drops the older readings so that a state just accepted starts with a unanimous ring instead of
// being judged by what came before it.
void WorkStatusTracker::refillMosHistory(quint8 raw) {
    m_mosHistory.fill(raw);
    m_mosPos = 0;
    m_mosCount = kHistory;
}

WorkStatusTracker::Log WorkStatusTracker::apply(const BmsFrame::WorkStatus& ws, double currentA,
                                                qint64 nowMs) {
    Log log;
    const bool first = !m_reported;
    if (first) {
        m_reported = true;
        log.diagnostics << QCoreApplication::translate(
                               "BmsModel",
                               "工况 0x15 已应答：MOS 0x%1 · 工况 0x%2 · 异常码 0x%3 · 循环 %4 次")
                               .arg(hex2(ws.mosBits), hex2(ws.workByte), hex4(ws.exceptionCode),
                                    ws.cyclesValid ? QString::number(ws.cycles) : QStringLiteral("—"));
    }

    const quint8 raw = ws.mosBits & 0x07;
    if (raw != m_lastLoggedMos && nowMs - m_lastMosLogAt > kRawLogThrottleMs) {
        log.diagnostics << QCoreApplication::translate(
                               "BmsModel", "0x15 原始 MOS 位=0x%1（充/放/GCD=%2%3%4）· 稳定显示=0x%5")
                               .arg(hex2(raw))
                               .arg(raw & 1)
                               .arg((raw >> 1) & 1)
                               .arg((raw >> 2) & 1)
                               .arg(hex2(m_stableMos));
        m_lastLoggedMos = raw;
        m_lastMosLogAt = nowMs;
    }

    m_mosHistory[size_t(m_mosPos)] = raw;
    m_mosPos = (m_mosPos + 1) % kHistory;
    m_mosCount = qMin(m_mosCount + 1, kHistory);

    // A bit is in the majority when at least half of the readings have it; a tie counts as set.
    quint8 maj = 0;
    for (int bit = 0; bit < 3; ++bit) {
        int set = 0;
        for (int i = 0; i < m_mosCount; ++i) set += (m_mosHistory[size_t(i)] >> bit) & 1;
        if (2 * set >= m_mosCount) maj |= quint8(1u << bit);
    }

    // A current through a MOSFET proves it conducts, whatever a single reply says.
    quint8 flow = 0;
    if (currentA > kCurrentEvidenceA) flow |= 0x01;
    if (currentA < -kCurrentEvidenceA) flow |= 0x02;

    if (m_pendingMask != 0 && nowMs - m_lastCommandAt > kCommandWindowMs) {
        m_pendingMask = 0;
    } else {
        flow &= quint8(~m_pendingMask);
    }

    // Just after a manual off the current is still decaying and proves nothing.
    const bool inBlackout = nowMs - m_lastOffCommandAt < kOffBlackoutMs;
    const bool strong = ws.exceptionCode != 0 || inBlackout;
    if (inBlackout) flow = 0;

    if (first) {
        m_stableMos = flow | raw;
        m_mosCandidate = kNone;
    }

    if (m_pendingMask != 0) {
        const quint8 before = m_stableMos;
        quint8 stillDiffering = 0;
        for (int bit = 0; bit < 3; ++bit) {
            const quint8 mask = quint8(1u << bit);
            if (!(m_pendingMask & mask)) continue;
            if ((raw & mask) == (m_commandedOnMask & mask)) {
                m_stableMos = quint8((m_stableMos & ~mask) | (raw & mask));
            } else {
                stillDiffering |= mask;
            }
        }
        if (m_stableMos != before) {
            log.events << QCoreApplication::translate(
                              "BmsModel", "运行控制生效：MOS 0x%1 → 0x%2（命令回读一致，立即采信）")
                              .arg(hex2(before), hex2(m_stableMos));
            refillMosHistory(raw);
            m_mosCandidate = kNone;
        }
        m_pendingMask = stillDiffering;
    }

    maj |= raw;
    const quint8 evidence = flow | raw;

    bool turnedOn = false;
    if (evidence & ~m_stableMos & 0x07) {
        m_stableMos |= evidence;
        m_mosCandidate = kNone;
        refillMosHistory(raw);
        turnedOn = true;
    }

    const quint8 off = m_stableMos & quint8(~(flow | maj)) & 0x07;
    if (off == 0) {
        m_mosCandidate = kNone;
    } else {
        const quint8 proposed = m_stableMos & quint8(~off);
        const bool quick = (off & 0x03) == 0 || strong;
        const qint64 window = quick ? kOffConfirmMs : kOffWithoutEvidenceMs;
        if (turnedOn || proposed != m_mosCandidate) {
            m_mosCandidate = proposed;
            m_mosCandidateSince = nowMs;
        } else if (nowMs - m_mosCandidateSince >= window) {
            log.events << QCoreApplication::translate(
                              "BmsModel", "工况稳定变化：MOS 0x%1 → 0x%2（%3 确认，原始 0x%4，I=%5A）")
                              .arg(hex2(m_stableMos), hex2(proposed),
                                   quick ? QStringLiteral("1.5s")
                                         : QCoreApplication::translate("BmsModel", "30s 无证据关断"),
                                   hex2(raw))
                              .arg(currentA, 0, 'f', 1);
            m_stableMos = proposed;
            m_mosCandidate = kNone;
        }
    }

    m_balanceCount = qPopulationCount(ws.balanceMask);
    const bool balanceEvidence = m_balanceCount != 0 || (ws.workByte & 0x04) != 0;
    m_balanceHistory[size_t(m_balancePos)] = balanceEvidence;
    m_balancePos = (m_balancePos + 1) % kHistory;
    m_balanceCount5 = qMin(m_balanceCount5 + 1, kHistory);
    int trues = 0;
    for (int i = 0; i < m_balanceCount5; ++i) trues += m_balanceHistory[size_t(i)] ? 1 : 0;
    if (2 * trues >= m_balanceCount5) {
        m_balancingStable = true;
        m_balanceOffPending = false;
    } else if (!m_balancingStable) {
        m_balanceOffPending = false;
    } else if (!m_balanceOffPending) {
        m_balanceOffPending = true;
        m_balanceOffSince = nowMs;
    } else if (nowMs - m_balanceOffSince >= kBalanceOffMs) {
        m_balancingStable = false;
        m_balanceOffPending = false;
    }
    return log;
}
