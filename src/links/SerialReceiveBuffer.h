// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <functional>

#include "LinkCounters.h"

// The serial link's receive path without the port: one byte stream carrying the module's frames and
// Modbus-RTU replies to the register poll. The bounded buffer is read from its front, one unit at a time:
// a frame (AA 55 …) or a reply (normal or exception) whose CRC holds is handed on; bytes that cannot
// begin either, or whose CRC fails, are dropped one at a time, so a damaged reply or stray bytes never
// hold up what follows them. What might still begin a unit whose rest has not arrived (a split frame
// or reply, or a false start whose claimed length is not yet there, at most 260 bytes) waits.
class SerialReceiveBuffer final {
public:
    static constexpr qsizetype kCeiling = 8192;  // above this only the newest kKeepAfterCeiling remain
    static constexpr qsizetype kKeepAfterCeiling = 1024;

    struct Sink {
        std::function<void(const QByteArray& frame)> frame;
        std::function<void(const QList<quint16>& registers)> registers;
    };

    // Appends one read's bytes and hands on every complete unit, in stream order.
    void receive(const QByteArray& bytes, const Sink& sink);
    // The stream has ended (a replayed capture played out): what waits for the rest of a unit will never
    // get it, so its first byte goes and the reading goes on, until nothing readable is left. Units
    // behind a false start at the end are handed on rather than lost.
    void finish(const Sink& sink);

    // What the buffer has made of its bytes so far.
    struct Counts {
        quint64 frames = 0;
        quint64 replies = 0;
        quint64 crcFailures = 0;      // frame headers whose frame failed its CRC
        quint64 rejectedReplies = 0;  // replies from our slave that failed their CRC, exception replies
        quint64 discardedBytes = 0;

        // Into a link's figures, which hold these among others.
        void copyTo(LinkCounters& counters) const {
            counters.framesAccepted = frames;
            counters.crcFailures = crcFailures;
            counters.discardedBytes = discardedBytes;
            counters.modbusAccepted = replies;
            counters.modbusRejected = rejectedReplies;
        }
    };
    [[nodiscard]] const Counts& counts() const { return m_counts; }

    [[nodiscard]] const QByteArray& pending() const { return m_buffer; }
    // Safe from inside a sink: the read in progress stops.
    void clear();

    // The fixed poll: slave 1, read 48 input registers from 0.
    [[nodiscard]] static QByteArray modbusPoll();

private:
    void scan(const Sink& sink);

    QByteArray m_buffer;
    Counts m_counts;
    quint32 m_clears = 0;  // lets a scan notice that a sink cleared the buffer under it
};
