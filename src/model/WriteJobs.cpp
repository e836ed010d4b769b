// SPDX-License-Identifier: MIT
// Parameter writes as jobs of the command path: at most one at a time, none where no module can take
// it, and each ending in what the module showed (its read-back, its refusal, or its silence), never in
// what a timer assumed.
#include "WriteJobs.h"

#include <QCoreApplication>

#include "Chemistry.h"
#include "CommandPath.h"
#include "EventLog.h"
#include "PackConfig.h"
#include "Protection.h"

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

WriteJobs::WriteJobs(CommandPath& commands, EventLog& log, Hooks hooks, QObject* parent)
    : QObject(parent), m_commands(commands), m_log(log), m_hooks(std::move(hooks)) {
    m_progress.setParent(this);
}

QString WriteJobs::busyText() const {
    if (running()) return QCoreApplication::translate("BmsModel", "另一项参数写入尚未结束，请等待其结果");
    if (m_hooks.profileApplying && m_hooks.profileApplying())
        return QCoreApplication::translate("BmsModel", "配置文件正在写入，请等待其结果");
    return {};
}

bool WriteJobs::start(ParamWriteJob* job, const UiText& label) {
    // Asked first, so that the module's expected reset is announced before the write, as it happens,
    // and never for a write that did not leave.
    if (!m_commands.canSend()) {
        delete job;
        return false;
    }
    ParamWriteJob::Timing timing = job->timing();
    timing.answerLimitMs = m_answerLimitMs;
    job->setTiming(timing);
    if (m_hooks.expectReset) m_hooks.expectReset();
    if (!job->start()) {
        if (m_hooks.clearReset) m_hooks.clearReset();
        delete job;
        return false;
    }
    if (m_job) m_job->deleteLater();
    m_job = job;
    connect(job, &ParamWriteJob::finished, this, [this, job] { onFinished(job); });
    m_progress.start(label);
    return true;
}

bool WriteJobs::startPackWrite(const PackProfile::PackConfig& pack) {
    PackConfig& config = m_hooks.packConfig();
    auto* job = new ParamWriteJob(m_commands, ParamWriteJob::Kind::PackConfig, this);
    job->setPack(pack);
    if (!start(job, UiText(QT_TRANSLATE_NOOP("BmsModel", "基础参数 0x20 ")))) {
        config.setStatus(QCoreApplication::translate("BmsModel", "写参数失败：") + m_commands.refusalText());
        m_log.log(config.packStatus());
        return false;
    }
    config.setStatus(QCoreApplication::translate("BmsModel", "已下发（0x20），等待模块回读核对…"));
    m_log.log(QCoreApplication::translate("BmsModel", "下发基础参数（0x20）：%1 · %2 mAh · %3S%4P")
                  .arg(Chemistry::shownLabel(pack.chemistry))
                  .arg(pack.capacityMah)
                  .arg(pack.series)
                  .arg(pack.parallel));
    return true;
}

bool WriteJobs::startProtWrite(const ProtectionRules::FormValues& form) {
    auto* job = new ParamWriteJob(m_commands, ParamWriteJob::Kind::Protection, this);
    job->setProtection(form.params);
    return start(job, UiText(QT_TRANSLATE_NOOP("BmsModel", "保护参数 0x23 ")));
}

bool WriteJobs::startRestore() {
    const Protection& protection = m_hooks.protection();
    auto* job = new ParamWriteJob(m_commands, ParamWriteJob::Kind::Restore, this);
    if (protection.protReported()) job->setProtectionBefore(protection.values());
    return start(job, UiText(QT_TRANSLATE_NOOP("BmsModel", "恢复上一版 0x25 ")));
}

void WriteJobs::onStatusReply(int cmd, int status) {
    if (m_job) m_job->onStatusReply(cmd, status);
}

bool WriteJobs::takePackReport(const BmsFrame::PackReport& report) {
    // A report during a protection write or a restore is a plain read-back of the pack, not theirs.
    if (!running() || m_job->kind() != ParamWriteJob::Kind::PackConfig) return false;
    m_job->onPackReport(report);
    return true;
}

bool WriteJobs::takeProtReport(const BmsFrame::ProtParams& values) {
    if (!running()) return false;
    m_job->onProtReport(values);
    return true;
}

void WriteJobs::linkLost() {
    if (m_job) m_job->linkLost();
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

void WriteJobs::onFinished(ParamWriteJob* job) {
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
            m_log.log(QCoreApplication::translate("BmsModel",
                                                  "基础参数已核对：回读与下发一致（%1 · %2 mAh · %3S%4P）")
                          .arg(Chemistry::shownLabel(w.chemistry))
                          .arg((w.capacityMah + 50) / 100 * 100)
                          .arg(w.series)
                          .arg(w.parallel));
        } else if (!refused) {
            m_log.log(QCoreApplication::translate("BmsModel", "基础参数") + stage, cutOff);
        }
        m_hooks.packConfig().setStatus(
            confirmed ? QCoreApplication::translate("BmsModel", "已写入并核对：回读与下发一致") : stage);
    } else if (kind == ParamWriteJob::Kind::Protection) {
        if (confirmed) {
            m_log.log(QCoreApplication::translate("BmsModel", "保护参数已核对：回读与下发一致（12 项）"));
            m_hooks.protection().setStatus(
                m_hooks.protection().protStatus() +
                    QCoreApplication::translate("BmsModel", "；已核对：12 项与下发一致"),
                false);
        } else if (!refused) {
            m_log.log(QCoreApplication::translate("BmsModel", "保护参数") + stage, cutOff);
            m_hooks.protection().setStatus(stage, false);
        }
    } else {
        if (confirmed) {
            m_hooks.protection().setStatus(QCoreApplication::translate("BmsModel", "恢复上一版已确认；") +
                                               m_hooks.protection().protStatus(),
                                           false);
        } else if (!refused) {
            m_log.log(QCoreApplication::translate("BmsModel", "恢复上一版：") + stage, cutOff);
            m_hooks.protection().setStatus(stage, false);
        }
    }
    // A refused write changes nothing in the module: no restart to expect.
    if (refused && m_hooks.clearReset) m_hooks.clearReset();
    m_progress.finish(stage, outcomeName(outcome));
    if (confirmed) m_log.log(stage);

    if (m_job == job) m_job = nullptr;
    // Later: the job is still emitting the signal that brought us here.
    job->deleteLater();
    emit ended(kind, confirmed, outcome == ParamWriteJob::Outcome::Cancelled, stage);
}
