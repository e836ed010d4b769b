// SPDX-License-Identifier: MIT
// What a pack report changes beyond the configuration itself: the rated capacity, the cell count, a
// waiting write.
#include <QCoreApplication>

#include "DevicePrefs.h"
#include "ModuleSession.h"
#include "PackConfig.h"

void ModuleSession::onPackReport(const QByteArray& payload) {
    const BmsFrame::PackReport report = m_packConfig->applyReport(payload);
    if (report.capacityMah != 0) {
        // A recording's report is no change of this pack.
        m_device->setReportedCapacity(report.capacityMah / 1000.0, m_link && !m_link->replays());
        recomputeCapacityDerived();
        m_pack->publish();
    }
    if (report.series != 0) m_device->setCellCount(report.series);

    if (!m_writeJobs->takePackReport(report))
        m_packConfig->setStatus(QCoreApplication::translate("BmsModel", "已读回（0x22）"));
}
