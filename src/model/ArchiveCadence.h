// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Which live records go into the sample archive: the first one counted, then every `every`-th. The
// count is 64-bit: at the serial line rate a 32-bit one would overflow after about 185 days of running.
class ArchiveCadence final {
public:
    explicit ArchiveCadence(int every, qint64 counted = 0) : m_every(every), m_counted(counted) {}

    // Counts one record; true when it is to be archived.
    bool next() { return ++m_counted % m_every == 1; }
    void restart() { m_counted = 0; }
    [[nodiscard]] qint64 counted() const { return m_counted; }

private:
    int m_every;
    qint64 m_counted;
};
