// SPDX-License-Identifier: MIT
// Applying one live record: rounding, derived values, cell statistics, peaks, then trends, archive and
// alarms, ending with exactly one liveChanged.
#include <cmath>

#include "AlarmCenter.h"
#include "DevicePrefs.h"
#include "ModuleSession.h"
#include "Records.h"

void ModuleSession::applyLive(BmsFrame::Live lv) {
    // The module's own records only: the simulation, a replay and the broker are never passed on.
    if (m_link && !m_link->replays() && !m_link->readOnly()) emit moduleRecordApplied(lv);
    ++m_liveRecordsApplied;
    m_linkView->noteLiveSample();
    // The raw record value is compared with the stored, rounded one.
    if (lv.capAh > 0 && lv.capAh != m_device->capAh()) {
        // Kept only when it is the pack's own: a demonstration or a recording never changes the store.
        m_device->setReportedCapacity(lv.capAh, m_linkView->keepsHistory());
    }
    m_pack->apply(lv, m_device->capAh());

    if (m_warmingUp) {
        m_pack->publish();
        return;
    }

    // The first kept record is archived, then every fifteenth: only the pack's own samples, never a
    // demonstration's, a recording's or those of a link that is down or stale.
    if (m_linkView->keepsHistory() && m_archiveCadence.next()) {
        m_records->archive({m_pack->voltage(), std::abs(m_pack->current()), m_pack->temp(), m_pack->power()});
    }

    m_alarms->check(*m_pack, !m_linkView->simulating());
    m_pack->publish();
}

void ModuleSession::recomputeCapacityDerived() { m_pack->recomputeCapacityDerived(m_device->capAh()); }
