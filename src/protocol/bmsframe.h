// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

// The module's wire protocol: frame format, CRC, stream extraction, the live record and its decoders,
// and the payload builders. Depends on QtCore only; nothing here knows about links or the model.
namespace BmsFrame {

inline constexpr char kAppVersion[] = "2.7.3";
inline constexpr quint16 kProtocolVersion = 0x0201;

// Frame layout: AA 55 LEN CMD payload[LEN-1] CRC_lo CRC_hi; LEN counts CMD plus payload.
inline constexpr quint8 kHeader1 = 0xAA;
inline constexpr quint8 kHeader2 = 0x55;
inline constexpr int kFrameOverhead = 5;     // header (2) + LEN (1) + CRC (2)
inline constexpr int kMaxPayload = 254;      // LEN is one byte and includes CMD
inline constexpr int kDiscardBudget = 4096;  // consecutive CRC failures tolerated per extraction pass
inline constexpr int kMaxCells = 32;

namespace Cmd {
inline constexpr quint8 Live = 0x01;
inline constexpr quint8 BleStart = 0x10;
inline constexpr quint8 Control = 0x14;
inline constexpr quint8 WorkStatus = 0x15;
inline constexpr quint8 PackWrite = 0x20;
inline constexpr quint8 PackQuery = 0x21;
inline constexpr quint8 PackReport = 0x22;
inline constexpr quint8 ProtWrite = 0x23;
inline constexpr quint8 ProtQuery = 0x24;
inline constexpr quint8 ProtRestore = 0x25;
inline constexpr quint8 Status = 0x80;
inline constexpr quint8 Heartbeat = 0x82;
}  // namespace Cmd

// ---- CRC and frames -------------------------------------------------------------------------------

// CRC-16/MODBUS (init 0xFFFF, reflected polynomial 0xA001, no final XOR); also used by the Modbus poll.
[[nodiscard]] quint16 crc16(QByteArrayView data);
[[nodiscard]] quint16 crc16(const char* data, qsizetype size);

// One whole frame for `cmd` with `payload` (at most kMaxPayload bytes; longer payloads are cut).
[[nodiscard]] QByteArray build(quint8 cmd, QByteArrayView payload = {});

using FrameSink = std::function<void(const QByteArray& frame)>;

// What one or more extraction passes threw away, for a link's health figures.
struct ExtractCounts {
    quint64 crcFailures = 0;     // headers whose frame failed its CRC
    quint64 discardedBytes = 0;  // bytes removed without being part of a delivered frame
};

// Removes every complete frame with a valid CRC from the front of `buffer` and hands each to `deliver`
// in stream order. Incomplete frames and bytes without a header stay in the buffer. A false header
// costs one byte; after kDiscardBudget consecutive CRC failures the pass stops and the rest waits for
// the next call. `deliver` may change `buffer` (for example clear it when the link is dropped). When
// given, `counts` is added to.
void extract(QByteArray& buffer, const FrameSink& deliver, ExtractCounts* counts = nullptr);

// ---- Live record -------------------------------------------------------------------------------------

// One sample of the pack, whatever source it came from. Defaults mean "not supplied".
struct Live {
    double soc = 0;
    double soh = 100;
    double current = 0;  // A, positive while charging
    double voltage = 0;
    double power = 0;  // W; not above 0 means "not supplied"
    double temp = 0;
    double tempMax = 0;
    int mode = 0;  // 0 idle, 1 charging, 2 discharging
    int cycles = 0;
    bool cyclesReported = false;
    double capAh = 0;  // 0 means "not supplied"
    quint16 alarm = 0;
    bool alarmReported = false;
    QList<double> cells;  // V, cell 1 first, at most kMaxCells from the decoders
};

// Nearest multiple of 10^-decimals, halves away from zero: the rounding of every displayed value.
[[nodiscard]] double roundTo(double value, int decimals);

// Full 0x01 layout (serial link).
[[nodiscard]] Live parseLive(const QByteArray& frame);
// Compact 0x01 layout (BLE link); no alarm mask.
[[nodiscard]] Live parseLiveCompact(const QByteArray& frame);
// Modbus input registers 0.. in register order; cell voltages start at `firstCellRegister`.
[[nodiscard]] Live parseRegisters(const QList<quint16>& registers, int firstCellRegister = 16);

// ---- Replies with a fixed layout -------------------------------------------------------------------------

// 0x15 work-status reply.
struct WorkStatus {
    quint8 workByte = 0;
    quint8 mosBits = 0;  // bit 0 charge MOSFET, bit 1 discharge MOSFET, bit 2 GCD
    quint16 balanceMask = 0;
    quint16 exceptionCode = 0;
    quint16 value = 0;  // unit 0.1, decoded but unused by the host
    quint16 cycles = 0;
    bool cyclesValid = false;
};
// False (and `out` untouched) when the frame is not a complete, long enough 0x15 reply.
[[nodiscard]] bool parseWorkStatus(const QByteArray& frame, WorkStatus& out);

// The 0x22 pack configuration report.
struct PackReport {
    bool configured = false;
    int chemistry = 0;    // module library code 1..10
    int capacityMah = 0;  // carried in 0.1 Ah
    int series = 0;
    int parallel = 1;          // 0 on the wire means one string
    int identifiedSeries = 0;  // the cells the module found; 0 when it found none
};
inline constexpr int kPackReportSize = 7;
// Decodes the report's payload (the bytes after the command code); fields beyond the end read as 0.
[[nodiscard]] PackReport decodePackReport(QByteArrayView payload);

// The twelve protection parameters, as carried by 0x23 and inside the 0x24 report.
struct ProtParams {
    int ovMv = 0;
    int ovRecoverMv = 0;
    int uvMv = 0;
    int uvRecoverMv = 0;
    int chgOverTemp = 0;
    int disOverTemp = 0;
    int chgUnderTemp = 0;
    int disUnderTemp = 0;
    int balanceStartMv = 0;
    int chgOverCurrentA = 0;
    int disOverCurrentA = 0;
    int capDeciAh = 0;  // 0.1 Ah

    friend bool operator==(const ProtParams& a, const ProtParams& b);
    friend bool operator!=(const ProtParams& a, const ProtParams& b) { return !(a == b); }
};
inline constexpr int kProtBlockSize = 20;
// Encodes the 20-byte block, clamping 16-bit fields to 0..65535 and temperatures to -128..127.
[[nodiscard]] QByteArray encodeProtBlock(const ProtParams& p);
// Decodes a block starting at `offset` of `bytes`; fields beyond the end read as 0.
[[nodiscard]] ProtParams decodeProtBlock(QByteArrayView bytes, qsizetype offset = 0);

// ---- Command frames ---------------------------------------------------------------------------------------

[[nodiscard]] QByteArray controlFrame(quint8 action);
[[nodiscard]] QByteArray statusQuery();
[[nodiscard]] QByteArray packQuery();
[[nodiscard]] QByteArray protQuery();
[[nodiscard]] QByteArray protRestore();
[[nodiscard]] QByteArray heartbeatQuery();
[[nodiscard]] QByteArray bleStartFrame();
// Capacity in mAh is sent in 0.1 Ah as (mAh + 50) / 100; every field is clamped to what its bytes hold.
[[nodiscard]] QByteArray packWrite(int chemistry, int capacityMah, int series, int parallel);
[[nodiscard]] QByteArray protWrite(const ProtParams& p);

// ---- Texts the model shows ---------------------------------------------------------------------------

namespace Action {
inline constexpr quint8 ChgOff = 0x01;
inline constexpr quint8 ChgOn = 0x02;
inline constexpr quint8 DisOff = 0x03;
inline constexpr quint8 DisOn = 0x04;
inline constexpr quint8 GcdOn = 0x06;
inline constexpr quint8 GcdOff = 0x07;
inline constexpr quint8 BalanceOn = 0x0B;
inline constexpr quint8 BalanceOff = 0x0C;
inline constexpr quint8 BalanceAuto = 0x0D;
}  // namespace Action

// Label of a run-control action for status texts; unknown codes read "控制动作 0x%1".
[[nodiscard]] QString actionLabel(quint8 action);
// Status text of a 0x80 reply to 0x20, 0x21, 0x23 or 0x25 (`cmd` picks the 0x23 variant of status 4).
[[nodiscard]] QString statusText(quint8 cmd, quint8 status);
// Status text of a 0x80 reply to run control (0x14).
[[nodiscard]] QString controlStatusText(quint8 status);
// Names of the 16 alarm bits, bit 0 first.
[[nodiscard]] QString alarmBitName(int bit);
// Names of the set bits in ascending order, joined with "、"; empty for 0.
[[nodiscard]] QString alarmText(quint16 mask);

}  // namespace BmsFrame
