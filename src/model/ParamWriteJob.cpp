// SPDX-License-Identifier: MIT
#include "ParamWriteJob.h"

#include <QPointer>

#include "CommandPath.h"
#include "ProtectionRules.h"

ParamWriteJob::Timing ParamWriteJob::standardTiming(Kind kind) {
    switch (kind) {
        case Kind::PackConfig:
            // Once the module has taken it, once after its restart.
            return {{400, 2800}, kAnswerLimitMs, 3000};
        case Kind::Protection:
            return {{2500}, kAnswerLimitMs, 3000};
        case Kind::Restore:
            return {{3500}, kAnswerLimitMs, 3000};
    }
    return {};
}

ParamWriteJob::ParamWriteJob(CommandPath& path, Kind kind, QObject* parent)
    : QObject(parent), m_path(path), m_kind(kind), m_timing(standardTiming(kind)) {
    m_answerLimit.setSingleShot(true);
    connect(&m_answerLimit, &QTimer::timeout, this, [this] { finish(Outcome::NoAnswer); });
    connect(&m_repeat, &QTimer::timeout, this, [this] { (void)m_path.send(readBackQuery()); });
    // Nothing a later link says may decide a write made on an earlier one.
    connect(&m_path, &CommandPath::generationChanged, this, [this] {
        if (running()) finish(Outcome::Cancelled);
    });
}

int ParamWriteJob::writeCommand() const {
    switch (m_kind) {
        case Kind::PackConfig:
            return BmsFrame::Cmd::PackWrite;
        case Kind::Protection:
            return BmsFrame::Cmd::ProtWrite;
        case Kind::Restore:
            return BmsFrame::Cmd::ProtRestore;
    }
    return 0;
}

QByteArray ParamWriteJob::writeFrame() const {
    switch (m_kind) {
        case Kind::PackConfig:
            return BmsFrame::packWrite(m_pack.chemistry, m_pack.capacityMah, m_pack.series, m_pack.parallel);
        case Kind::Protection:
            return BmsFrame::protWrite(m_prot);
        case Kind::Restore:
            return BmsFrame::protRestore();
    }
    return {};
}

QByteArray ParamWriteJob::readBackQuery() const {
    return m_kind == Kind::PackConfig ? BmsFrame::packQuery() : BmsFrame::protQuery();
}

bool ParamWriteJob::start() {
    if (m_started || !m_path.send(writeFrame())) return false;
    m_started = true;
    const qsizetype n = m_timing.readBackMs.size();
    const QPointer<ParamWriteJob> self(this);
    for (qsizetype i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        m_path.after(m_timing.readBackMs.at(i), [self, last] {
            if (self && self->running()) self->askReadBack(last);
        });
    }
    if (n == 0) askReadBack(true);
    return true;
}

void ParamWriteJob::askReadBack(bool last) {
    // Over BLE the link may be down while the module restarts: the report its reconnection asks for
    // decides then, so a query that cannot leave now is no failure.
    (void)m_path.send(readBackQuery());
    if (!last) return;
    m_deciding = true;
    m_answerLimit.start(m_timing.answerLimitMs);
    if (m_timing.repeatMs > 0) m_repeat.start(m_timing.repeatMs);
}

void ParamWriteJob::onStatusReply(int cmd, int status) {
    if (!running() || cmd != writeCommand()) return;
    if (status != 0) {
        m_refusalStatus = status;
        finish(Outcome::Refused);
        return;
    }
    m_acknowledged = true;
}

void ParamWriteJob::onPackReport(const BmsFrame::PackReport& report) {
    if (!running() || !m_deciding || m_kind != Kind::PackConfig) return;
    m_packRead = report;
    m_differences = PackProfile::readBackDifferences(m_pack, report);
    finish(m_differences.isEmpty() ? Outcome::Confirmed : Outcome::Mismatch);
}

void ParamWriteJob::onProtReport(const BmsFrame::ProtParams& params) {
    if (!running() || !m_deciding || m_kind == Kind::PackConfig) return;
    m_protRead = params;
    if (m_kind == Kind::Protection) {
        m_differences = ProtectionRules::differences(m_prot, params);
        finish(m_differences.isEmpty() ? Outcome::Confirmed : Outcome::Mismatch);
        return;
    }
    // A restore brings back a set only the module knows: its acknowledgement, or thresholds that moved,
    // are the evidence; the same thresholds without an acknowledgement are none.
    const bool changed = m_protBefore && *m_protBefore != params;
    finish(m_acknowledged || changed ? Outcome::Confirmed : Outcome::NoAnswer);
}

void ParamWriteJob::linkLost() {
    if (running()) finish(Outcome::Cancelled);
}

void ParamWriteJob::finish(Outcome outcome) {
    m_outcome = outcome;
    m_answerLimit.stop();
    m_repeat.stop();
    emit finished();
}
