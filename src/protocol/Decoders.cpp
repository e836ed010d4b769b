// SPDX-License-Identifier: MIT
#include <cmath>

#include "bmsframe.h"

namespace BmsFrame {

double roundTo(double value, int decimals) {
    double scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    return std::round(value * scale) / scale;  // std::round takes halves away from zero
}

namespace {

// Reads big-endian fields of a payload; a field that does not fit reads as 0 and still advances.
class PayloadReader final {
public:
    // The 4 skips AA 55 LEN CMD. Only a bare pointer is kept, so the frame must outlive the reader
    // and stay unmodified.
    PayloadReader(const QByteArray& frame, qsizetype payloadSize)
        : m_data(reinterpret_cast<const uchar*>(frame.constData()) + 4), m_size(payloadSize) {}

    // The position can run past the end, because reads advance even when they fail; this clamps
    // the difference to 0.
    [[nodiscard]] qsizetype remaining() const { return m_pos < m_size ? m_size - m_pos : 0; }
    [[nodiscard]] qsizetype pos() const { return m_pos; }

    int u8() {
        const int v = remaining() >= 1 ? m_data[m_pos] : 0;
        m_pos += 1;
        return v;
    }
    int u16() {
        // With a single byte left the value is 0, not half a field, and the position still moves
        // by 2, so the following fields keep their offsets.
        const int v = remaining() >= 2 ? (m_data[m_pos] << 8) | m_data[m_pos + 1] : 0;
        m_pos += 2;
        return v;
    }
    // The 16-bit cast restores the sign: 0xFFF6 reads as -10, which the callers scale to -1.0.
    int s16() { return static_cast<qint16>(static_cast<quint16>(u16())); }

private:
    const uchar* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

double scaled(int raw, double scale, int decimals) { return roundTo(raw * scale, decimals); }

// Payload length of a 0x01 frame as far as the frame actually holds it (never past the CRC).
qsizetype livePayloadSize(const QByteArray& frame) {
    if (frame.size() <= 4 || static_cast<uchar>(frame[3]) != Cmd::Live) return -1;
    // LEN counts the command byte, hence the 1; the 4 and 2 below are header and CRC. LEN 17 in a
    // 22-byte frame gives 16 both ways. LEN 0 gives -1 here, which the last line raises to 0 so
    // that -1 keeps meaning "not a live frame".
    const qsizetype declared = static_cast<uchar>(frame[2]) - 1;
    const qsizetype held = frame.size() - 4 - 2;
    return qMax<qsizetype>(0, qMin(declared, held));
}

}  // namespace

Live parseLive(const QByteArray& frame) {
    Live lv;
    const qsizetype p = livePayloadSize(frame);
    // The fixed part is 16 bytes: six 16-bit values, mode, cell count and the alarm mask. Anything
    // shorter returns the untouched defaults, with alarmReported false.
    if (p < 16) return lv;
    PayloadReader r(frame, p);
    lv.soc = scaled(r.u16(), 0.1, 1);
    lv.soh = scaled(r.u16(), 0.1, 1);
    lv.current = scaled(r.s16(), 0.1, 1);
    lv.voltage = scaled(r.u16(), 0.01, 2);
    lv.tempMax = scaled(r.s16(), 0.1, 1);
    lv.temp = scaled(r.s16(), 0.1, 1);
    lv.mode = r.u8();
    const int n = r.u8();
    lv.alarm = static_cast<quint16>(r.u16());
    lv.alarmReported = true;
    // The declared count is trusted only as far as the bytes reach: a payload of 20 yields (20 -
    // 16) / 2 = 2 cells even if n says 16.
    const qsizetype count = qMin<qsizetype>(qMin(n, kMaxCells), (p - 16) / 2);
    lv.cells.reserve(count);
    for (qsizetype i = 0; i < count; ++i) lv.cells.append(scaled(r.u16(), 0.001, 3));
    return lv;
}

Live parseLiveCompact(const QByteArray& frame) {
    Live lv;
    const qsizetype p = livePayloadSize(frame);
    if (p < 0) return lv;
    PayloadReader r(frame, p);
    // One byte in half-percent steps: 171 reads as 85.5.
    if (r.remaining() >= 1) lv.soc = scaled(r.u8(), 0.5, 1);
    // A missing byte gives 0 here, replacing the default of 100. Unlike parseLive, this layout has
    // no minimum length and keeps whatever fields arrived.
    lv.soh = r.remaining() >= 1 ? r.u8() : 0;
    lv.current = scaled(r.s16(), 0.1, 1);
    lv.voltage = scaled(r.u16(), 0.01, 2);
    lv.tempMax = scaled(r.s16(), 0.1, 1);
    lv.temp = scaled(r.s16(), 0.1, 1);
    if (r.remaining() < 1) return lv;
    lv.mode = r.u8();
    if (r.remaining() < 1) return lv;
    const int declared = r.u8();  // read before asking what remains
    const qsizetype n = qMin<qsizetype>(qMin(declared, kMaxCells), r.remaining() / 2);
    lv.cells.reserve(n);
    for (qsizetype i = 0; i < n; ++i) lv.cells.append(scaled(r.u16(), 0.001, 3));
    return lv;
}

Live parseRegisters(const QList<quint16>& registers, int firstCellRegister) {
    Live lv;
    const qsizetype count = registers.size();
    // Registers 0 to 7 are indexed without further checks below, so fewer than 8 ends here, with
    // soh set to 0 instead of its default 100.
    if (count < 8) {
        lv.soh = 0;
        return lv;
    }
    const auto sreg = [&](int i) { return static_cast<int>(static_cast<qint16>(registers[i])); };
    lv.voltage = scaled(registers[0], 0.01, 2);
    lv.current = scaled(sreg(1), 0.1, 1);
    lv.soc = scaled(registers[2], 0.1, 1);
    lv.soh = scaled(registers[3], 0.1, 1);
    lv.tempMax = scaled(sreg(4), 0.1, 1);
    lv.temp = scaled(sreg(5), 0.1, 1);
    lv.cycles = registers[6];
    lv.cyclesReported = true;
    const int first = qMax(0, firstCellRegister);
    if (count > first) {
        // Register 7 holds the cell count. With 24 registers and cells starting at 16, a count of
        // 16 is cut to 8.
        const qsizetype n = qMin<qsizetype>(qMin<qsizetype>(registers[7], count - first), kMaxCells);
        lv.cells.reserve(n);
        for (qsizetype i = 0; i < n; ++i) lv.cells.append(scaled(registers[first + i], 0.001, 3));
    }
    // These registers supply no mode, so it follows from the current. That is already rounded to
    // 0.1 A, so 0.1 means charging, -0.1 discharging and 0 idle.
    lv.mode = lv.current > 0.05 ? 1 : (lv.current < -0.05 ? 2 : 0);
    lv.power = roundTo(lv.voltage * lv.current, 1);
    return lv;
}

}  // namespace BmsFrame
