// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <random>

#include "PackSimulation.h"
#include "bmsframe.h"

// The pack base parameters as the module holds them (0x20 writes them, 0x22 reports them).
struct PackConfig {
    bool configured = true;
    int chemistry = 3;
    int capacityDeciAh = 1000;
    int series = 16;
    int parallel = 1;
};

// A protection parameter set and where it came from: 1 = written by the user, 0 = library defaults.
struct ProtSet {
    BmsFrame::ProtParams params;
    quint8 source = 0;
};

// Everything the module holds and how it answers: one request in, at most one reply out, plus the live
// frame and the Modbus input registers. No I/O and no clock of its own, so tests drive it byte for byte.
class ModuleState final {
public:
    ModuleState();

    enum class Balancing { Auto, ManualOn, ManualOff };

    // Status codes of 0x80 replies.
    static constexpr quint8 kOk = 0;
    static constexpr quint8 kNotSupported = 1;      // 0x14: an unknown action; 0x25: no backup
    static constexpr quint8 kParamError = 3;        // 0x20/0x23: a value it does not accept
    static constexpr quint8 kNotAllowed = 4;        // 0x23/0x25 while |current| >= 1 A
    static constexpr quint8 kConditionsNotMet = 3;  // 0x14: balancing cannot start now

    // The protection set the module's cell library holds for a chemistry (1..10; others give 1), with
    // the pack's capacity. The module uses it until the user writes a set of their own.
    [[nodiscard]] static BmsFrame::ProtParams libraryDefaults(int chemistry, int capacityDeciAh);

    static constexpr int kRegisterCount = 48;
    static constexpr quint8 kModbusAddress = 0x01;

    [[nodiscard]] PackSimulation& pack() { return m_pack; }
    [[nodiscard]] const PackSimulation& pack() const { return m_pack; }

    void setProtocolVersion(quint16 version) { m_protocolVersion = version; }
    [[nodiscard]] quint16 protocolVersion() const { return m_protocolVersion; }
    // Whether 0x15 replies carry the cycle count (LEN 11) or not (LEN 9).
    void setCyclesInWorkStatus(bool on) { m_cyclesInWorkStatus = on; }
    [[nodiscard]] bool cyclesInWorkStatus() const { return m_cyclesInWorkStatus; }
    void setPackConfigured(bool configured) { m_packConfig.configured = configured; }
    [[nodiscard]] const PackConfig& packConfig() const { return m_packConfig; }
    // A module whose parameter store fails silently: 0x20 and 0x23 that it would accept are answered
    // with status 0 and change nothing, so only a read-back can tell. Refusals stay as they are.
    void setLosesWrites(bool on) { m_losesWrites = on; }
    [[nodiscard]] bool losesWrites() const { return m_losesWrites; }

    // A muted module is dead: it answers nothing and streams nothing.
    void setMuted(bool muted) { m_muted = muted; }
    [[nodiscard]] bool muted() const { return m_muted; }
    // A Modbus-only module answers Modbus requests and never sends a frame.
    void setModbusOnly(bool on) { m_modbusOnly = on; }
    [[nodiscard]] bool modbusOnly() const { return m_modbusOnly; }
    // Whether Modbus requests are answered; they are in every mode unless turned off.
    void setModbusEnabled(bool on) { m_modbusEnabled = on; }
    [[nodiscard]] bool modbusEnabled() const { return m_modbusEnabled; }
    void setStreaming(bool on) { m_streaming = on; }
    [[nodiscard]] bool streaming() const { return m_streaming; }
    [[nodiscard]] bool sendsLiveFrames() const { return m_streaming && !m_muted && !m_modbusOnly; }

    // A flaky front-end read: this fraction (0..1) of 0x15 replies shows exactly one MOSFET bit wrong,
    // drawn from a generator of its own so a seed repeats the run. Returns false outside 0..1.
    bool setFlakyMos(double fraction);
    [[nodiscard]] double flakyMos() const { return m_flakyMos; }
    void seedFlakyMos(quint32 seed);
    [[nodiscard]] qint64 workReplies() const { return m_workReplies; }
    [[nodiscard]] qint64 workRepliesFalsified() const { return m_workFalsified; }

    // The reply to one frame with a valid CRC; empty when the module does not answer it.
    [[nodiscard]] QByteArray respondToFrame(const QByteArray& frame);
    // The reply to one 8-byte Modbus-RTU request with a valid CRC; empty when there is none.
    [[nodiscard]] QByteArray respondToModbus(const QByteArray& request) const;

    // 0x01 live frame in the full layout from the current reading.
    [[nodiscard]] QByteArray liveFrame() const;
    // The 48 input registers in register order.
    [[nodiscard]] QList<quint16> registers() const;

    [[nodiscard]] const ProtSet& prot() const { return m_prot; }
    [[nodiscard]] bool hasBackup() const { return m_hasBackup; }
    [[nodiscard]] const ProtSet& backup() const { return m_backup; }
    [[nodiscard]] quint8 mosBits() const;
    [[nodiscard]] quint8 workByte() const;
    [[nodiscard]] quint16 balanceMask() const;
    [[nodiscard]] bool balancingActive() const;
    [[nodiscard]] Balancing balancing() const { return m_balancing; }

private:
    [[nodiscard]] QByteArray statusReply(quint8 cmd, quint8 status) const;
    [[nodiscard]] QByteArray heartbeatReply() const;
    [[nodiscard]] QByteArray packReport() const;
    [[nodiscard]] QByteArray protReport() const;
    [[nodiscard]] QByteArray workStatusReply();
    [[nodiscard]] quint8 reportedMosBits();
    [[nodiscard]] quint8 applyControl(QByteArrayView payload);
    [[nodiscard]] quint8 applyPackWrite(QByteArrayView payload);
    [[nodiscard]] quint8 applyProtWrite(QByteArrayView payload);
    [[nodiscard]] quint8 applyProtRestore();
    [[nodiscard]] bool currentAllowsWrites() const;

    PackSimulation m_pack;
    PackConfig m_packConfig;
    ProtSet m_prot;
    ProtSet m_backup;
    bool m_hasBackup = false;
    quint16 m_protocolVersion = BmsFrame::kProtocolVersion;
    bool m_cyclesInWorkStatus = true;
    bool m_losesWrites = false;
    bool m_muted = false;
    bool m_modbusOnly = false;
    bool m_modbusEnabled = true;
    bool m_streaming = true;
    bool m_chargeInhibit = false;
    bool m_dischargeInhibit = false;
    bool m_gcdOn = false;
    Balancing m_balancing = Balancing::Auto;
    double m_flakyMos = 0;
    quint64 m_flakyThreshold = 0;  // a reply is falsified when a 32-bit draw is below this
    std::mt19937 m_flakeRng;
    qint64 m_workReplies = 0;
    qint64 m_workFalsified = 0;
};
