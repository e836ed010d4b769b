// SPDX-License-Identifier: MIT
// Parameter writes as jobs of the command path: at most one at a time, none where no module can take
// it, and each ending in what the module showed (its read-back, its refusal, or its silence), never in
// what a timer assumed.
#include <QCoreApplication>

#include "BmsModel.h"
#include "Chemistry.h"

namespace {

QString outcomeName(ParamWriteJob::Outcome outcome) {
    switch (outcome) {
        case ParamWriteJob::Outcome::Confirmed:
            return QStringLiteral("confirmed");
        case ParamWriteJob::Outcome::Refused:
            return QStringLiteral("refused");
        case ParamWriteJob::Outcome::Mismatch:
            return QStringLiteral("mismatch");
        case ParamWriteJob::Outcome::NoAnswer:
            return QStringLiteral("noAnswer");
        case ParamWriteJob::Outcome::Cancelled:
        case ParamWriteJob::Outcome::Running:
            break;
    }
    return QStringLiteral("cancelled");
}

}  // namespace

bool BmsModel::sendFrame(const QByteArray& frame) { return m_commands.send(frame); }

QString BmsModel::writeBusyText() const {
    if (writeJobRunning())
        return QCoreApplication::translate("BmsModel", "另一项参数写入尚未结束，请等待其结果");
    if (m_profiles->paramProfileApplying())
        return QCoreApplication::translate("BmsModel", "配置文件正在写入，请等待其结果");
    return {};
}

bool BmsModel::startWriteJob(ParamWriteJob* job, const QString& label) {
    // Asked first, so that the module's expected reset is announced before the write, as it happens,
    // and never for a write that did not leave.
    if (!m_commands.canSend()) {
        delete job;
        return false;
    }
    ParamWriteJob::Timing timing = job->timing();
    timing.answerLimitMs = m_writeAnswerLimitMs;
    job->setTiming(timing);
    expectBleDeviceReset();
    if (!job->start()) {
        m_ble.clearReset();
        delete job;
        return false;
    }
    if (m_writeJob) m_writeJob->deleteLater();
    m_writeJob = job;
    connect(job, &ParamWriteJob::finished, this, [this, job] { onWriteJobFinished(job); });
    m_progress.start(label);
    return true;
}

namespace {

QString stageText(const ParamWriteJob& job) {
    const bool restore = job.kind() == ParamWriteJob::Kind::Restore;
    switch (job.outcome()) {
        case ParamWriteJob::Outcome::Confirmed:
            return restore ? QCoreApplication::translate("BmsModel", "恢复完成，参数已生效")
                           : QCoreApplication::translate("BmsModel", "写入完成，参数已生效");
        case ParamWriteJob::Outcome::Refused:
            return QCoreApplication::translate("BmsModel", "模块拒绝：") +
                   BmsFrame::statusText(quint8(job.writeCommand()), quint8(job.refusalStatus()));
        case ParamWriteJob::Outcome::Mismatch:
            return QCoreApplication::translate("BmsModel", "回读与下发不一致：") +
                   job.differences().join(QCoreApplication::translate("BmsModel", "；"));
        case ParamWriteJob::Outcome::NoAnswer:
            // A restore can be read back and still tell nothing: the module did not acknowledge it, and
            // the thresholds are the same as before (or what they were is not known).
            if (restore && job.protReadBack()) {
                return job.knowsProtectionBefore()
                           ? QCoreApplication::translate("BmsModel",
                                                         "恢复未确认：模块未回执，读回参数与恢复前相同")
                           : QCoreApplication::translate("BmsModel",
                                                         "恢复未确认：模块未回执，无法判断是否已恢复");
            }
            return QCoreApplication::translate("BmsModel", "模块未应答：未收到回读，结果未知，请读取后核对");
        case ParamWriteJob::Outcome::Cancelled:
        case ParamWriteJob::Outcome::Running:
            break;
    }
    return QCoreApplication::translate("BmsModel", "写入中断：连接已断开，结果未知，请重新连接后读取核对");
}

}  // namespace

void BmsModel::onWriteJobFinished(ParamWriteJob* job) {
    const ParamWriteJob::Kind kind = job->kind();
    const ParamWriteJob::Outcome outcome = job->outcome();
    const bool confirmed = outcome == ParamWriteJob::Outcome::Confirmed;
    // A refusal has been told already, in the module's own words, by its status reply.
    const bool refused = outcome == ParamWriteJob::Outcome::Refused;
    const QString stage = stageText(*job);
    // A write the link's end cut off is a warning: its result is unknown.
    const EventLog::Level cutOff =
        outcome == ParamWriteJob::Outcome::Cancelled ? EventLog::Level::Warn : EventLog::Level::Info;

    if (kind == ParamWriteJob::Kind::PackConfig) {
        if (confirmed) {
            const PackProfile::PackConfig& w = job->pack();
            logEvent(QCoreApplication::translate("BmsModel",
                                                 "基础参数已核对：回读与下发一致（%1 · %2 mAh · %3S%4P）")
                         .arg(Chemistry::label(w.chemistry))
                         .arg((w.capacityMah + 50) / 100 * 100)
                         .arg(w.series)
                         .arg(w.parallel));
        } else if (!refused) {
            logEvent(QCoreApplication::translate("BmsModel", "基础参数") + stage, cutOff);
        }
        m_packConfig->setStatus(
            confirmed ? QCoreApplication::translate("BmsModel", "已写入并核对：回读与下发一致") : stage);
    } else if (kind == ParamWriteJob::Kind::Protection) {
        if (confirmed) {
            logEvent(QCoreApplication::translate("BmsModel", "保护参数已核对：回读与下发一致（12 项）"));
            m_protection->setStatus(m_protection->protStatus() +
                                        QCoreApplication::translate("BmsModel", "；已核对：12 项与下发一致"),
                                    false);
        } else if (!refused) {
            logEvent(QCoreApplication::translate("BmsModel", "保护参数") + stage, cutOff);
            m_protection->setStatus(stage, false);
        }
    } else {
        if (confirmed) {
            m_protection->setStatus(
                QCoreApplication::translate("BmsModel", "恢复上一版已确认；") + m_protection->protStatus(),
                false);
        } else if (!refused) {
            logEvent(QCoreApplication::translate("BmsModel", "恢复上一版：") + stage, cutOff);
            m_protection->setStatus(stage, false);
        }
    }
    // A refused write changes nothing in the module: no restart to expect.
    if (refused) m_ble.clearReset();
    m_progress.finish(stage, outcomeName(outcome));
    if (confirmed) logEvent(stage);

    if (outcome == ParamWriteJob::Outcome::Cancelled) {
        m_profiles->abandonWrite();
    } else if (kind == ParamWriteJob::Kind::PackConfig) {
        m_profiles->onPackVerified(confirmed, stage);
    } else if (kind == ParamWriteJob::Kind::Protection) {
        m_profiles->onProtVerified(confirmed, stage);
    }
    if (m_writeJob == job) m_writeJob = nullptr;
    // Later: the job is still emitting the signal that brought us here.
    job->deleteLater();
}
