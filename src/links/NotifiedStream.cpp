// SPDX-License-Identifier: MIT
#include "NotifiedStream.h"

// Buffers arriving bytes, cuts frames out through BmsFrame::extract() and adds its tallies to the
// caller's counters; finish() calls receive() without new bytes to search the remainder again.
void NotifiedStream::receive(const QByteArray& bytes, const BmsFrame::FrameSink& deliver,
                             LinkCounters& counters) {
    m_buffer.append(bytes);
    if (m_buffer.size() > kCeiling) {
        // Counted before the trim: 9000 buffered bytes add 7976 and leave 1024.
        counters.discardedBytes += static_cast<quint64>(m_buffer.size() - kKeep);
        m_buffer = m_buffer.right(kKeep);
    }
    BmsFrame::ExtractCounts counts;
    BmsFrame::extract(
        m_buffer,
        [&](const QByteArray& frame) {
            ++counters.framesAccepted;
            if (deliver) deliver(frame);
        },
        &counts);
    counters.crcFailures += counts.crcFailures;
    counters.discardedBytes += counts.discardedBytes;
}

void NotifiedStream::finish(const BmsFrame::FrameSink& deliver, LinkCounters& counters) {
    while (!m_buffer.isEmpty()) {
        // One byte goes per pass, so the loop ends even when no frame is found.
        m_buffer.remove(0, 1);
        ++counters.discardedBytes;
        receive({}, deliver, counters);
    }
}
