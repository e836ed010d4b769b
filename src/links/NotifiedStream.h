// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include "LinkCounters.h"
#include "bmsframe.h"

// The module's byte stream as Bluetooth LE notifications carry it, live or replayed: a bounded buffer
// from which frames with a valid CRC are cut. Above kCeiling bytes only the newest kKeep remain, so a
// stream without frames can neither grow memory nor be searched for ever.
class NotifiedStream final {
public:
    static constexpr qsizetype kCeiling = 8192;
    static constexpr qsizetype kKeep = 1024;

    // Appends `bytes` and hands every whole frame to `deliver`, in stream order, counting frames,
    // CRC failures and discarded bytes into `counters`. `deliver` may clear the stream; the pass ends.
    void receive(const QByteArray& bytes, const BmsFrame::FrameSink& deliver, LinkCounters& counters);
    // The stream has ended: a frame still waiting for its rest never completes, so its first byte goes
    // and extraction goes on until nothing is left that could hold a frame.
    void finish(const BmsFrame::FrameSink& deliver, LinkCounters& counters);
    void clear() { m_buffer.clear(); }
    [[nodiscard]] const QByteArray& pending() const { return m_buffer; }

private:
    QByteArray m_buffer;
};
