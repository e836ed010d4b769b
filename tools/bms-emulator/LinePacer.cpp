// SPDX-License-Identifier: MIT
#include "LinePacer.h"

#include <algorithm>

namespace {
// Credit is kept in millionths of a byte so that any elapsed microsecond adds an exact integer amount
// (rate x microseconds) and nothing drifts over a long run.
constexpr qint64 kUnitsPerByte = 1000000;
}  // namespace

LinePacer::LinePacer(int bytesPerSecond, int burstBytes)
    : m_rate(std::max(1, bytesPerSecond)),
      m_capacity(qint64(std::max(1, burstBytes)) * kUnitsPerByte),
      m_credit(m_capacity) {}

void LinePacer::push(const QByteArray& bytes, Kind kind) {
    if (bytes.isEmpty()) return;
    m_queue.append(bytes);
    m_pieces.push_back(Piece{bytes.size(), kind});
}

qsizetype LinePacer::allowance(qint64 nowUs) {
    if (m_lastUs >= 0 && nowUs > m_lastUs) {
        // Cap the elapsed time before multiplying so a long idle gap cannot overflow.
        const qint64 elapsed = std::min<qint64>(nowUs - m_lastUs, m_capacity / m_rate + 1);
        m_credit = std::min(m_capacity, m_credit + elapsed * m_rate);
    }
    if (m_lastUs < 0 || nowUs > m_lastUs) m_lastUs = nowUs;
    return std::min<qsizetype>(queued(), qsizetype(m_credit / kUnitsPerByte));
}

QByteArrayView LinePacer::peek(qsizetype n) const {
    return QByteArrayView(m_queue.constData() + m_head, std::clamp<qsizetype>(n, 0, queued()));
}

void LinePacer::consume(qsizetype n) {
    n = std::clamp<qsizetype>(n, 0, queued());
    m_head += n;
    m_credit -= n * kUnitsPerByte;
    m_bytesSent += n;
    while (n > 0 && !m_pieces.empty()) {
        Piece& piece = m_pieces.front();
        const qsizetype taken = std::min(n, piece.remaining);
        piece.remaining -= taken;
        n -= taken;
        if (piece.remaining > 0) break;
        switch (piece.kind) {
            case Kind::Live:
                ++m_liveSent;
                ++m_framesSent;
                break;
            case Kind::Reply:
                ++m_framesSent;
                break;
            case Kind::Damaged:
                ++m_damagedSent;
                break;
            case Kind::Noise:
            case Kind::Raw:
                break;
        }
        m_pieces.pop_front();
    }
    // Compact once the dead prefix is large, not on every write.
    if (m_head == m_queue.size()) {
        m_queue.clear();
        m_head = 0;
    } else if (m_head > 4096) {
        m_queue.remove(0, m_head);
        m_head = 0;
    }
}

qint64 LinePacer::usUntilNextByte() const {
    if (m_credit >= kUnitsPerByte) return 0;
    return (kUnitsPerByte - m_credit + m_rate - 1) / m_rate;
}

void LinePacer::clear() {
    m_queue.clear();
    m_head = 0;
    m_pieces.clear();
}
