// SPDX-License-Identifier: MIT
// The protection write (0x23) and the restore of the module's backup (0x25) as jobs of the write path,
// and a protection report's way to whoever waits on it.
#include <QCoreApplication>

#include "BmsModel.h"
#include "Protection.h"

bool BmsModel::startProtWrite(const ProtectionRules::FormValues& form) {
    auto* job = new ParamWriteJob(m_commands, ParamWriteJob::Kind::Protection, this);
    job->setProtection(form.params);
    return startWriteJob(job, QCoreApplication::translate("BmsModel", "保护参数 0x23 "));
}

bool BmsModel::startRestore() {
    auto* job = new ParamWriteJob(m_commands, ParamWriteJob::Kind::Restore, this);
    if (m_protection->protReported()) job->setProtectionBefore(m_protection->values());
    return startWriteJob(job, QCoreApplication::translate("BmsModel", "恢复上一版 0x25 "));
}

void BmsModel::onProtReport(const QByteArray& payload) {
    m_protection->applyReport(payload);
    // A write waiting for this read-back decides on it (and may change protStatus); otherwise a profile
    // write waiting for the thresholds goes on.
    if (writeJobRunning()) {
        m_writeJob->onProtReport(m_protection->values());
        return;
    }
    m_profiles->onProtReport();
}
