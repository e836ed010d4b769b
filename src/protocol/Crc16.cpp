// SPDX-License-Identifier: MIT
#include <array>

#include "bmsframe.h"

namespace BmsFrame {
namespace {

// Runs each of the 256 byte values through eight shift-and-XOR steps at compile time, so crc16
// needs one lookup per byte; entry 1, for example, becomes 0xC0C1.
constexpr std::array<quint16, 256> makeTable() {
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = static_cast<quint16>(i);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? static_cast<quint16>((crc >> 1) ^ 0xA001u) : static_cast<quint16>(crc >> 1);
        }
        table[static_cast<std::size_t>(i)] = crc;
    }
    return table;
}

constexpr std::array<quint16, 256> kTable = makeTable();

}  // namespace

quint16 crc16(const char* data, qsizetype size) {
    quint16 crc = 0xFFFF;
    const auto* p = reinterpret_cast<const uchar*>(data);
    for (qsizetype i = 0; i < size; ++i) {
        // The low byte leaves the register first in this reflected form, so it picks the entry.
        // Empty input skips the loop and returns 0xFFFF.
        crc = static_cast<quint16>((crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFFu]);
    }
    return crc;
}

quint16 crc16(QByteArrayView data) { return crc16(data.data(), data.size()); }

}  // namespace BmsFrame
