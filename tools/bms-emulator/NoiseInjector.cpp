// SPDX-License-Identifier: MIT
#include "NoiseInjector.h"

#include "bmsframe.h"

NoiseInjector::NoiseInjector(quint32 seed) : m_rng(seed) {}

bool NoiseInjector::setRate(double eventsPerByte) {
    if (!(eventsPerByte >= 0 && eventsPerByte <= kMaxRate)) return false;
    m_rate = eventsPerByte;
    m_threshold = quint32(eventsPerByte * 4294967296.0);
    return true;
}

NoiseInjector::Output NoiseInjector::apply(const QByteArray& frame) {
    Output out;
    out.frame = frame;
    if (m_threshold == 0) return out;
    for (qsizetype i = 0; i < frame.size(); ++i) {
        if (quint32(m_rng()) >= m_threshold) continue;
        switch (below(3)) {
            case 0: {
                const quint32 n = 1 + below(8);
                for (quint32 k = 0; k < n; ++k) out.before.append(char(below(256)));
                break;
            }
            case 1: {
                // A header with a random LEN: the receiver must wait for that many bytes, fail the CRC and
                // resume one byte further on.
                out.before.append(char(BmsFrame::kHeader1));
                out.before.append(char(BmsFrame::kHeader2));
                out.before.append(char(below(256)));
                const quint32 n = below(4);
                for (quint32 k = 0; k < n; ++k) out.before.append(char(below(256)));
                break;
            }
            default:
                out.frame[i] = char(out.frame[i] ^ (1 << below(8)));
                out.damaged = true;
                break;
        }
    }
    // Two flips of the same bit cancel out; the frame is then intact after all.
    if (out.damaged && out.frame == frame) out.damaged = false;
    return out;
}
