// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <deque>

// Holds what the module has to send and lets it out no faster than a 115200-baud 8N1 line carries it:
// a token bucket fed by the caller's clock, so tests can drive it with made-up times. It also counts
// what went out, per kind, only once a piece's last byte has left.
class LinePacer final {
public:
    enum class Kind { Reply, Live, Damaged, Noise, Raw };

    static constexpr int kLineBytesPerSecond = 11520;  // 115200 baud, 10 bit times per byte
    // Bytes the line may send at once after an idle moment (22 ms of line time). Ticks that come late by
    // less than that lose nothing; with 128 bytes a loaded machine reached only about 95 % of the rate.
    static constexpr int kDefaultBurstBytes = 256;

    explicit LinePacer(int bytesPerSecond = kLineBytesPerSecond, int burstBytes = kDefaultBurstBytes);

    void push(const QByteArray& bytes, Kind kind);
    [[nodiscard]] qsizetype queued() const { return m_queue.size() - m_head; }

    // How many queued bytes may be written at `nowUs` (monotonic microseconds).
    [[nodiscard]] qsizetype allowance(qint64 nowUs);
    // The first `n` queued bytes (valid until the next push, consume or clear).
    [[nodiscard]] QByteArrayView peek(qsizetype n) const;
    // Removes `n` written bytes and spends their line time.
    void consume(qsizetype n);
    // Microseconds from the last allowance() until one more byte may go (0 when one may go now).
    [[nodiscard]] qint64 usUntilNextByte() const;
    // Drops everything queued, for instance when the line hangs up; the counters stay.
    void clear();

    [[nodiscard]] qint64 framesSent() const { return m_framesSent; }  // intact replies and live frames
    [[nodiscard]] qint64 liveSent() const { return m_liveSent; }
    [[nodiscard]] qint64 damagedSent() const { return m_damagedSent; }
    [[nodiscard]] qint64 bytesSent() const { return m_bytesSent; }

private:
    struct Piece {
        qsizetype remaining;
        Kind kind;
    };

    qint64 m_rate;      // bytes per second
    qint64 m_capacity;  // credit ceiling, in millionths of a byte
    qint64 m_credit;
    qint64 m_lastUs = -1;
    QByteArray m_queue;
    qsizetype m_head = 0;
    std::deque<Piece> m_pieces;
    qint64 m_framesSent = 0;
    qint64 m_liveSent = 0;
    qint64 m_damagedSent = 0;
    qint64 m_bytesSent = 0;
};
