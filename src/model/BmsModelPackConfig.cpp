// SPDX-License-Identifier: MIT
// The pack configuration's write (0x20) as a job of the write path, and what a pack report changes
// beyond the configuration itself: the rated capacity, the cell count, a waiting write.
#include <QCoreApplication>

#include "BmsModel.h"
#include "Chemistry.h"
#include "PackConfig.h"

bool BmsModel::startPackWrite(int chemType, int capMah, int series, int parallel) {
    auto* job = new ParamWriteJob(m_commands, ParamWriteJob::Kind::PackConfig, this);
    job->setPack({chemType, capMah, series, parallel});
    if (!startWriteJob(job, QCoreApplication::translate("BmsModel", "基础参数 0x20 "))) {
        m_packConfig->setStatus(QCoreApplication::translate("BmsModel", "写参数失败：") +
                                m_commands.refusalText());
        logEvent(m_packConfig->packStatus());
        return false;
    }
    m_packConfig->setStatus(QCoreApplication::translate("BmsModel", "已下发（0x20），等待模块回读核对…"));
    logEvent(QCoreApplication::translate("BmsModel", "下发基础参数（0x20）：%1 · %2 mAh · %3S%4P")
                 .arg(Chemistry::label(chemType))
                 .arg(capMah)
                 .arg(series)
                 .arg(parallel));
    return true;
}

void BmsModel::onPackReport(const QByteArray& payload) {
    const BmsFrame::PackReport report = m_packConfig->applyReport(payload);
    if (report.capacityMah != 0) {
        // A recording's report is no change of this pack.
        m_device->setReportedCapacity(report.capacityMah / 1000.0, m_link && !m_link->replays());
        recomputeCapacityDerived();
        m_pack->publish();
    }
    if (report.series != 0) m_device->setCellCount(report.series);

    // A report during a protection write or a restore is a plain read-back of the pack, not theirs.
    if (writeJobRunning() && m_writeJob->kind() == ParamWriteJob::Kind::PackConfig) {
        m_writeJob->onPackReport(report);
    } else {
        m_packConfig->setStatus(QCoreApplication::translate("BmsModel", "已读回（0x22）"));
    }
}
