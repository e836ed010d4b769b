// SPDX-License-Identifier: MIT
// A protection report's way to whoever waits on it.
#include "ModuleSession.h"
#include "Protection.h"

void ModuleSession::onProtReport(const QByteArray& payload) {
    m_protection->applyReport(payload);
    // A write waiting for this read-back decides on it (and may change protStatus); otherwise a profile
    // write waiting for the thresholds goes on.
    if (m_writeJobs->takeProtReport(m_protection->values())) return;
    m_profiles->onProtReport();
}
