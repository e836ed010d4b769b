// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "PackProfile.h"
#include "ParamWriteJob.h"
#include "ProtectionRules.h"
#include "UiText.h"
#include "WriteProgress.h"
#include "bmsframe.h"

class CommandPath;
class EventLog;
class PackConfig;
class Protection;

// Parameter writes as jobs of the command path: at most one at a time, none where no module can take
// it, and each ending in what the module showed (its read-back, its refusal, or its silence), never in
// what a timer assumed. The owner feeds the module's replies in; how a write ended is told to the pack
// configuration's or the protection's status, the event log, the progress indicator and `ended`.
class WriteJobs final : public QObject {
    Q_OBJECT

public:
    // What only the owner knows or does: the parts whose status a write reports (they may be replaced
    // by a suite), whether a profile write holds the path, and the module's reset a write brings about
    // over BLE (expected once the write is about to leave; forgotten when it did not, or was refused).
    struct Hooks {
        std::function<PackConfig&()> packConfig;
        std::function<Protection&()> protection;
        std::function<bool()> profileApplying;
        std::function<void()> expectReset;
        std::function<void()> clearReset;
    };

    WriteJobs(CommandPath& commands, EventLog& log, Hooks hooks, QObject* parent = nullptr);

    bool startPackWrite(const PackProfile::PackConfig& pack);
    bool startProtWrite(const ProtectionRules::FormValues& form);
    // The thresholds as last reported, when they are known, tell a restore's effect.
    bool startRestore();

    // Why a new parameter write must wait ("" when none runs): a write or a profile write in progress.
    [[nodiscard]] QString busyText() const;
    [[nodiscard]] bool running() const { return m_job && m_job->running(); }
    // The parameter write running now, if any; for tests.
    [[nodiscard]] ParamWriteJob* current() const { return m_job; }
    // How long a write waits for its deciding read-back before it ends as unanswered; tests shorten it.
    void setAnswerLimit(int ms) { m_answerLimitMs = ms; }

    // The module's replies, for the write that waits on them. A report a write took is its read-back.
    void onStatusReply(int cmd, int status);
    bool takePackReport(const BmsFrame::PackReport& report);
    bool takeProtReport(const BmsFrame::ProtParams& values);
    // The link dropped: the write's result is unknown (a BLE write waits for the link to come back).
    void linkLost();

    [[nodiscard]] const WriteProgress& progress() const { return m_progress; }
    // Nothing of the last module's writes stays shown (a source switch with no write running).
    void resetProgress() { m_progress.reset(); }
    void retranslate() { m_progress.retranslate(); }

signals:
    // A write ended, after its texts were set; `cancelled`: the link it began on went.
    void ended(ParamWriteJob::Kind kind, bool confirmed, bool cancelled, const QString& stage);

private:
    // Starts `job` with the indicator labelled `label` (read in the language shown); false (job deleted,
    // nothing sent) if the path refused it.
    bool start(ParamWriteJob* job, const UiText& label);
    void onFinished(ParamWriteJob* job);

    CommandPath& m_commands;
    EventLog& m_log;
    Hooks m_hooks;
    WriteProgress m_progress;
    // The write of the moment (a child; deleted once it has ended and been reported).
    ParamWriteJob* m_job = nullptr;
    int m_answerLimitMs = ParamWriteJob::kAnswerLimitMs;
};
