// SPDX-License-Identifier: MIT
#include "ModuleState.h"

#include <QtAlgorithms>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

using namespace BmsFrame;

namespace {

void putU8(QByteArray& out, int v) { out.append(char(v & 0xFF)); }
void putU16(QByteArray& out, int v) {
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}
int u8At(QByteArrayView b, qsizetype at) { return static_cast<uchar>(b[at]); }
int u16At(QByteArrayView b, qsizetype at) { return (u8At(b, at) << 8) | u8At(b, at + 1); }

// The cell library's protection rows, chemistry 1..10: OV, OV recovery, UV, UV recovery (mV), charge and
// discharge over-temperature, charge and discharge under-temperature (°C), balancing start (mV).
struct LibraryRow {
    int ov, ovRec, uv, uvRec, otc, otd, utc, utd, balance;
};
// clang-format off
constexpr LibraryRow kLibrary[] = {
    {4250, 4100, 3000, 3200, 50, 60,   0, -20, 4150},
    {4250, 4100, 3000, 3200, 50, 60,   0, -20, 4150},
    {3700, 3600, 2500, 2800, 50, 65,   0, -20, 3600},
    {4850, 4700, 2750, 3000, 55, 60,   0, -20, 4600},
    {2900, 2800, 1800, 2100, 55, 70, -20, -30, 2800},
    {2850, 2600,  500,  800, 60, 70, -25, -40, 2600},
    {3700, 3600, 3000, 3200, 50, 70, -40, -55,    0},
    {3800, 3650, 1800, 2100, 50, 60,   0, -20, 3700},
    {2400, 2300, 1800, 2000, 50, 65,  -5, -15, 2250},
    {1500, 1400,  950, 1050, 50, 60,   0, -20, 1350},
};
// clang-format on
constexpr int kLibraryChargeOverCurrentA = 100;
constexpr int kLibraryDischargeOverCurrentA = 200;

bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }

// What the module accepts in a 0x23 write. It takes every set the monitor's own checks let through
// (recovery levels are only compared with their protection levels) and adds one rule of its own: the
// under-voltage level must lie below the over-voltage level.
bool acceptableProt(const ProtParams& p) {
    return within(p.ovMv, 2000, 4500) && p.ovRecoverMv < p.ovMv && within(p.uvMv, 1500, 3500) &&
           p.uvRecoverMv > p.uvMv && p.uvMv < p.ovMv && within(p.chgOverTemp, -40, 120) &&
           within(p.disOverTemp, -40, 120) && within(p.chgUnderTemp, -40, 120) &&
           within(p.disUnderTemp, -40, 120) && within(p.balanceStartMv, 1500, 4500) &&
           within(p.chgOverCurrentA, 1, 300) && within(p.disOverCurrentA, 1, 400) &&
           within(p.capDeciAh, 1, 6553);  // 100..655300 mAh
}

// Balancing needs this much difference between the highest and the lowest cell.
constexpr int kBalanceMinSpreadMv = 20;

}  // namespace

ModuleState::ModuleState() {
    m_prot.params = libraryDefaults(m_packConfig.chemistry, m_packConfig.capacityDeciAh);
    seedFlakyMos(1);
    m_pack.setChemistry(m_packConfig.chemistry);
    m_pack.setCapacityDeciAh(m_packConfig.capacityDeciAh);
}

ProtParams ModuleState::libraryDefaults(int chemistry, int capacityDeciAh) {
    const LibraryRow& row = kLibrary[within(chemistry, 1, int(std::size(kLibrary))) ? chemistry - 1 : 0];
    ProtParams p;
    p.ovMv = row.ov;
    p.ovRecoverMv = row.ovRec;
    p.uvMv = row.uv;
    p.uvRecoverMv = row.uvRec;
    p.chgOverTemp = row.otc;
    p.disOverTemp = row.otd;
    p.chgUnderTemp = row.utc;
    p.disUnderTemp = row.utd;
    p.balanceStartMv = row.balance;
    p.chgOverCurrentA = kLibraryChargeOverCurrentA;
    p.disOverCurrentA = kLibraryDischargeOverCurrentA;
    p.capDeciAh = capacityDeciAh;
    return p;
}

bool ModuleState::setFlakyMos(double fraction) {
    if (!(fraction >= 0 && fraction <= 1)) return false;
    m_flakyMos = fraction;
    m_flakyThreshold = quint64(std::llround(fraction * 4294967296.0));
    return true;
}

void ModuleState::seedFlakyMos(quint32 seed) {
    // Mixed with a constant of its own, so that it does not draw the same numbers as the line noise,
    // which is seeded with the same --seed.
    std::seed_seq sequence{seed, 0x15u};
    m_flakeRng.seed(sequence);
}

QByteArray ModuleState::respondToFrame(const QByteArray& frame) {
    if (m_muted || m_modbusOnly || frame.size() < 6) return {};
    const int len = static_cast<uchar>(frame[2]);
    const QByteArrayView payload(frame.constData() + 4, qMax(0, qMin<int>(len - 1, int(frame.size()) - 6)));
    switch (static_cast<uchar>(frame[3])) {
        case Cmd::Heartbeat:
            return heartbeatReply();
        case Cmd::PackQuery:
            return packReport();
        case Cmd::ProtQuery:
            return protReport();
        case Cmd::WorkStatus:
            return workStatusReply();
        case Cmd::Control:
            return statusReply(Cmd::Control, applyControl(payload));
        case Cmd::PackWrite:
            return statusReply(Cmd::PackWrite, applyPackWrite(payload));
        case Cmd::ProtWrite:
            return statusReply(Cmd::ProtWrite, applyProtWrite(payload));
        case Cmd::ProtRestore:
            return statusReply(Cmd::ProtRestore, applyProtRestore());
        default:
            return {};  // 0x10 and codes the module does not know get no answer
    }
}

QByteArray ModuleState::respondToModbus(const QByteArray& request) const {
    if (m_muted || !m_modbusEnabled || request.size() != 8) return {};
    if (crc16(request.constData(), 6) != quint16(u8At(request, 6) | (u8At(request, 7) << 8))) return {};
    if (u8At(request, 0) != kModbusAddress) return {};  // another slave's request, or a broadcast

    QByteArray reply;
    reply.append(char(kModbusAddress));
    const int function = u8At(request, 1);
    const int start = u16At(request, 2);
    const int count = u16At(request, 4);
    const auto exception = [&](int code) {
        putU8(reply, function | 0x80);
        putU8(reply, code);
    };
    if (function != 0x04) {
        exception(0x01);  // illegal function: the module has input registers only
    } else if (count < 1 || count > 125) {
        exception(0x03);  // illegal data value
    } else if (start + count > kRegisterCount) {
        exception(0x02);  // illegal data address
    } else {
        const QList<quint16> regs = registers();
        putU8(reply, 0x04);
        putU8(reply, count * 2);
        for (int i = start; i < start + count; ++i) putU16(reply, regs[i]);
    }
    const quint16 crc = crc16(reply);
    reply.append(char(crc & 0xFF));  // Modbus sends its CRC low byte first too
    reply.append(char(crc >> 8));
    return reply;
}

QByteArray ModuleState::liveFrame() const {
    const PackReading& r = m_pack.reading();
    QByteArray p;
    p.reserve(16 + 2 * r.cellsMv.size());
    putU16(p, r.socDeci);
    putU16(p, r.sohDeci);
    putU16(p, r.currentDeci);  // two's complement in 16 bits
    putU16(p, r.voltageCenti);
    putU16(p, r.tempMaxDeci);
    putU16(p, r.tempDeci);
    putU8(p, r.mode);
    putU8(p, int(r.cellsMv.size()));
    putU16(p, r.alarm);
    for (int mv : r.cellsMv) putU16(p, mv);
    return build(Cmd::Live, p);
}

QList<quint16> ModuleState::registers() const {
    const PackReading& r = m_pack.reading();
    QList<quint16> regs(kRegisterCount, 0);
    regs[0] = quint16(r.voltageCenti);
    regs[1] = quint16(r.currentDeci);
    regs[2] = quint16(r.socDeci);
    regs[3] = quint16(r.sohDeci);
    regs[4] = quint16(r.tempMaxDeci);
    regs[5] = quint16(r.tempDeci);
    regs[6] = quint16(r.cycles);
    regs[7] = quint16(r.cellsMv.size());
    for (int i = 0; i < r.cellsMv.size(); ++i) regs[16 + i] = quint16(r.cellsMv[i]);
    return regs;
}

quint8 ModuleState::mosBits() const {
    return quint8((m_chargeInhibit ? 0 : 0x01) | (m_dischargeInhibit ? 0 : 0x02) | (m_gcdOn ? 0x04 : 0));
}

bool ModuleState::balancingActive() const {
    const int mode = m_pack.reading().mode;
    switch (m_balancing) {
        case Balancing::ManualOn:
            return mode != 2;  // the module pauses balancing while the pack discharges
        case Balancing::Auto:
            return mode == 1 && m_pack.cellSpreadMv() >= kBalanceMinSpreadMv;
        case Balancing::ManualOff:
            break;
    }
    return false;
}

quint8 ModuleState::workByte() const {
    // Bit 2 is the one the monitor reads; the others are this module's own: charging, discharging,
    // and "some output is under manual control".
    const int mode = m_pack.reading().mode;
    const bool manual = m_chargeInhibit || m_dischargeInhibit || m_balancing != Balancing::Auto;
    return quint8((mode == 1 ? 0x01 : 0) | (mode == 2 ? 0x02 : 0) | (balancingActive() ? 0x04 : 0) |
                  (manual ? 0x08 : 0));
}

quint16 ModuleState::balanceMask() const {
    if (!balancingActive()) return 0;
    const QList<int>& cells = m_pack.reading().cellsMv;
    if (cells.isEmpty()) return 0;
    // Bleed the upper half of the spread; the mask has room for the first 16 cells only.
    const int lo = *std::min_element(cells.cbegin(), cells.cend());
    const int threshold = lo + qMax(1, m_pack.cellSpreadMv() / 2);
    quint16 mask = 0;
    for (int i = 0; i < qMin<int>(16, int(cells.size())); ++i) {
        if (cells[i] >= threshold) mask |= quint16(1u << i);
    }
    return mask;
}

QByteArray ModuleState::statusReply(quint8 cmd, quint8 status) const {
    const char payload[2] = {char(cmd), char(status)};
    return build(Cmd::Status, QByteArrayView(payload, 2));
}

QByteArray ModuleState::heartbeatReply() const {
    QByteArray p;
    putU16(p, m_protocolVersion);
    putU8(p, m_packConfig.configured ? 0x00 : 0x01);
    return build(Cmd::Heartbeat, p);
}

QByteArray ModuleState::packReport() const {
    QByteArray p;
    putU8(p, m_packConfig.configured ? 1 : 0);
    putU8(p, m_packConfig.chemistry);
    putU16(p, m_packConfig.capacityDeciAh);
    putU8(p, m_packConfig.series);
    putU8(p, m_packConfig.parallel);
    putU8(p, m_pack.cellCount());  // the cells the module actually sees
    putU8(p, 0);
    return build(Cmd::PackReport, p);
}

QByteArray ModuleState::protReport() const {
    QByteArray p;
    putU8(p, m_prot.source);
    putU8(p, m_hasBackup ? 1 : 0);
    p.append(encodeProtBlock(m_prot.params));
    return build(Cmd::ProtQuery, p);
}

quint8 ModuleState::reportedMosBits() {
    const quint8 bits = mosBits();
    ++m_workReplies;
    if (m_flakyThreshold == 0 || quint64(m_flakeRng()) >= m_flakyThreshold) return bits;
    ++m_workFalsified;
    // A conducting output reads off. The monitor shows an output on as soon as one reading says so and
    // off only once off readings persist, so drop-outs are what its debouncing is there to absorb. With
    // nothing on there is nothing to drop, and one output reads on instead.
    const quint8 candidates = (bits & 0x07) != 0 ? quint8(bits & 0x07) : quint8(0x07);
    int pick = int(m_flakeRng() % quint32(qPopulationCount(candidates)));
    for (int bit = 0; bit < 3; ++bit) {
        if ((candidates & (1 << bit)) != 0 && pick-- == 0) return quint8(bits ^ (1 << bit));
    }
    return bits;  // not reached: pick is below the number of candidates
}

QByteArray ModuleState::workStatusReply() {
    const PackReading& r = m_pack.reading();
    QByteArray p;
    putU8(p, workByte());
    putU8(p, reportedMosBits());
    putU16(p, balanceMask());
    putU16(p, r.alarm);
    putU16(p, (r.voltageCenti + 5) / 10);  // pack voltage in 0.1 V
    if (m_cyclesInWorkStatus) putU16(p, r.cycles);
    return build(Cmd::WorkStatus, p);
}

quint8 ModuleState::applyControl(QByteArrayView payload) {
    // Status 3 means "conditions not met" for run control, so a malformed request gets "not supported".
    if (payload.size() < 2 || payload[1] != 0) return kNotSupported;
    switch (static_cast<quint8>(payload[0])) {
        case Action::ChgOff:
            m_chargeInhibit = true;
            break;
        case Action::ChgOn:
            m_chargeInhibit = false;
            break;
        case Action::DisOff:
            m_dischargeInhibit = true;
            break;
        case Action::DisOn:
            m_dischargeInhibit = false;
            break;
        case Action::GcdOn:
            m_gcdOn = true;
            break;
        case Action::GcdOff:
            m_gcdOn = false;
            break;
        case Action::BalanceOn:
            if (m_pack.reading().mode == 2 || m_pack.cellSpreadMv() < kBalanceMinSpreadMv) {
                return kConditionsNotMet;
            }
            m_balancing = Balancing::ManualOn;
            break;
        case Action::BalanceOff:
            m_balancing = Balancing::ManualOff;
            break;
        case Action::BalanceAuto:
            m_balancing = Balancing::Auto;
            break;
        default:
            return kNotSupported;
    }
    m_pack.setMosfets(!m_chargeInhibit, !m_dischargeInhibit);
    return kOk;
}

quint8 ModuleState::applyPackWrite(QByteArrayView payload) {
    if (payload.size() < 5) return kParamError;
    const int chemistry = u8At(payload, 0);
    const int capacity = u16At(payload, 1);
    const int series = u8At(payload, 3);
    const int parallel = u8At(payload, 4);
    if (chemistry < 1 || chemistry > 10 || capacity < 1 || series < 1 || series > PackSimulation::kMaxCells ||
        parallel < 1 || parallel > 16) {
        return kParamError;
    }
    if (m_losesWrites) return kOk;
    m_packConfig = PackConfig{true, chemistry, capacity, series, parallel};
    m_pack.setChemistry(chemistry);
    m_pack.setCapacityDeciAh(capacity);
    // The chemistry picks the library's thresholds, but never over a set the user wrote.
    if (m_prot.source != 1) m_prot.params = libraryDefaults(chemistry, capacity);
    return kOk;
}

bool ModuleState::currentAllowsWrites() const { return std::abs(m_pack.reading().currentDeci) < 10; }

quint8 ModuleState::applyProtWrite(QByteArrayView payload) {
    if (payload.size() != kProtBlockSize) return kParamError;
    // Reprogramming the front end under load is unsafe, so the module refuses at 1 A or more.
    if (!currentAllowsWrites()) return kNotAllowed;
    const ProtParams p = decodeProtBlock(payload);
    if (!acceptableProt(p)) return kParamError;
    if (m_losesWrites) return kOk;
    m_backup = m_prot;
    m_hasBackup = true;
    m_prot = ProtSet{p, 1};
    return kOk;
}

quint8 ModuleState::applyProtRestore() {
    if (!currentAllowsWrites()) return kNotAllowed;
    if (!m_hasBackup) return kNotSupported;
    // The backup is used up: restoring twice in a row would otherwise swap back and forth unnoticed.
    m_prot = m_backup;
    m_hasBackup = false;
    return kOk;
}
