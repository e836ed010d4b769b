// SPDX-License-Identifier: MIT
#include "RequestScanner.h"

#include "bmsframe.h"

namespace {

// Turns a byte stream into whole requests. feed() appends what arrived, and next(), called until
// it returns nothing, either cuts a request off the front, waits for more bytes, or steps over one
// byte and tries again. Both share m_buffer and m_pos, the line between consumed and pending
// bytes.
constexpr uchar kModbusAddress = 0x01;
constexpr qsizetype kModbusRequestSize = 8;

// Low byte first: the bytes 34 12 give 0x1234.
quint16 crcAt(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }

}  // namespace

void RequestScanner::feed(QByteArrayView bytes) {
    // Drop the consumed prefix only when new bytes come, not per request.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes.data(), bytes.size());
}

void RequestScanner::clear() {
    m_buffer.clear();
    // m_junk stays, so the count of dropped bytes runs on across a clear.
    m_pos = 0;
}

std::optional<RequestScanner::Request> RequestScanner::next() {
    while (m_pos < m_buffer.size()) {
        const auto* p = reinterpret_cast<const uchar*>(m_buffer.constData()) + m_pos;
        const qsizetype avail = m_buffer.size() - m_pos;
        bool waiting = false;

        if (p[0] == BmsFrame::kHeader1) {
            if (avail < 2) {
                waiting = true;
            } else if (p[1] == BmsFrame::kHeader2) {
                if (avail < 3) {
                    waiting = true;
                } else {
                    const int len = p[2];
                    // With a length byte of 4 the CRC covers bytes 0 to 6 and sits in bytes 7 and
                    // 8.
                    const qsizetype size = len + BmsFrame::kFrameOverhead;
                    if (avail < size) {
                        waiting = true;
                    } else if (BmsFrame::crc16(reinterpret_cast<const char*>(p), len + 3) ==
                               crcAt(p + len + 3)) {
                        Request r{Request::Kind::Frame, QByteArray(reinterpret_cast<const char*>(p), size)};
                        m_pos += size;
                        return r;
                    }
                }
            }
        } else if (p[0] == kModbusAddress) {
            if (avail < kModbusRequestSize) {
                waiting = true;
            } else if (BmsFrame::crc16(reinterpret_cast<const char*>(p), 6) == crcAt(p + 6)) {
                Request r{Request::Kind::Modbus,
                          QByteArray(reinterpret_cast<const char*>(p), kModbusRequestSize)};
                m_pos += kModbusRequestSize;
                return r;
            }
        }

        if (waiting) return std::nullopt;
        // A failed CRC also lands here. Moving one byte, not the claimed length, still finds a
        // real request inside the damaged span.
        ++m_pos;  // not the start of a request: one byte of junk
        ++m_junk;
    }
    return std::nullopt;
}
