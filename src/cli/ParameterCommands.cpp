// SPDX-License-Identifier: MIT
#include "ParameterCommands.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "Chemistry.h"
#include "Console.h"
#include "ExitCode.h"
#include "InputFile.h"
#include "PackProfile.h"
#include "ParamWriteJob.h"
#include "ProtectionRules.h"

namespace {

// A heartbeat only adds the firmware to a profile: not worth the whole time-out.
constexpr int kHeartbeatWaitMs = 2000;

QString seconds(int ms) { return QString::number(ms / 1000.0); }

// The exit code and message of a wait that did not end with its reply.
int linkFailure(const CliSession& session, CliSession::Wait w, const QString& what, int timeoutMs) {
    switch (w) {
        case CliSession::Wait::Failed:
            Console::err(session.failureText());
            break;
        case CliSession::Wait::Interrupted:
            Console::err(QStringLiteral("interrupted while waiting for %1").arg(what));
            break;
        case CliSession::Wait::TimedOut:
            Console::err(QStringLiteral("no %1 from the module within %2 s").arg(what, seconds(timeoutMs)));
            break;
        case CliSession::Wait::Done:
            break;
    }
    return ExitCode::kLink;
}

// Opens the link and waits for the module; 0 when it is there, else the exit code.
int reach(CliSession& session, const CliOptions& options) {
    if (!session.open()) {
        Console::err(session.failureText());
        return ExitCode::kLink;
    }
    const CliSession::Wait w = session.waitForLink(options.timeoutMs);
    return w == CliSession::Wait::Done ? 0
                                       : linkFailure(session, w, QStringLiteral("data"), options.timeoutMs);
}

// The module's pack configuration and thresholds; 0 when both came, else the exit code.
int readModule(CliSession& session, const CliOptions& options, bool pack, bool prot) {
    if (const int code = reach(session, options)) return code;
    if (pack) {
        const CliSession::Wait w = session.requestPack(options.timeoutMs);
        if (w != CliSession::Wait::Done)
            return linkFailure(session, w, QStringLiteral("pack configuration report (0x22)"),
                               options.timeoutMs);
    }
    if (prot) {
        const CliSession::Wait w = session.requestProt(options.timeoutMs);
        if (w != CliSession::Wait::Done)
            return linkFailure(session, w, QStringLiteral("protection report (0x24)"), options.timeoutMs);
    }
    return 0;
}

QString firmwareOf(const CliSession::Heartbeat& h) {
    return PackProfile::firmwareOfProtocol(h.protocolVersion);
}

// What the module holds now, as a profile.
PackProfile currentProfile(const CliSession& session) {
    const CliSession::PackReport& pack = *session.pack();
    PackProfile p;
    p.chemistryLabel = Chemistry::label(pack.chemistry);
    p.pack = {pack.chemistry, pack.capacityMah, pack.series, pack.parallel};
    p.setProtection(session.prot()->params);
    if (session.heartbeat()) p.firmware = firmwareOf(*session.heartbeat());
    p.savedAt = QDateTime::currentDateTimeUtc();
    return p;
}

bool print(const QJsonObject& o) {
    return Console::out(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
}

int printed(bool ok) {
    if (ok) return ExitCode::kOk;
    Console::err(QStringLiteral("cannot write to standard output"));
    return ExitCode::kIoFailure;
}

// Runs one write job to its end and turns its outcome into the exit code, with the window's verdicts
// in English: 0 only when the read-back holds what was written.
int runJob(CliSession& session, const CliOptions& options, ParamWriteJob& job, const QString& what) {
    ParamWriteJob::Timing timing = job.timing();
    // The read-back is waited for as long as any other reply: the module restarts after a write.
    timing.answerLimitMs = options.timeoutMs;
    job.setTiming(timing);
    QObject::connect(&session, &CliSession::statusReplyReceived, &job, &ParamWriteJob::onStatusReply);
    QObject::connect(&session, &CliSession::packReportReceived, &job, &ParamWriteJob::onPackReport);
    QObject::connect(&session, &CliSession::protReportReceived, &job, &ParamWriteJob::onProtReport);
    QObject::connect(&job, &ParamWriteJob::finished, &session, &CliSession::changed);
    if (!job.start()) {
        Console::err(QStringLiteral("%1 not written: the link cannot carry commands now").arg(what));
        return ExitCode::kLink;
    }
    const CliSession::Wait w = session.waitUntil([&job] { return !job.running(); }, -1);
    if (w != CliSession::Wait::Done) {
        job.linkLost();
        return linkFailure(session, w, QStringLiteral("read-back of the %1").arg(what), options.timeoutMs);
    }
    switch (job.outcome()) {
        case ParamWriteJob::Outcome::Confirmed:
            return ExitCode::kOk;
        case ParamWriteJob::Outcome::Refused:
            Console::err(
                QStringLiteral("%1 refused by the module (status %2): %3")
                    .arg(what)
                    .arg(job.refusalStatus())
                    .arg(BmsFrame::statusText(quint8(job.writeCommand()), quint8(job.refusalStatus()))));
            return ExitCode::kRefused;
        case ParamWriteJob::Outcome::Mismatch:
            Console::err(QStringLiteral("the %1 read back differs from what was written:").arg(what));
            for (const QString& d : job.differences()) Console::err(QStringLiteral("  ") + d);
            return ExitCode::kMismatch;
        case ParamWriteJob::Outcome::NoAnswer:
            Console::err(QStringLiteral("no read-back of the %1 from the module within %2 s")
                             .arg(what, seconds(options.timeoutMs)));
            return ExitCode::kLink;
        case ParamWriteJob::Outcome::Cancelled:
        case ParamWriteJob::Outcome::Running:
            break;
    }
    Console::err(QStringLiteral("the link was lost before the %1 was read back").arg(what));
    return ExitCode::kLink;
}

// Writes the pack configuration, reads it back as the window does and compares. 0 when the module holds
// what was written, else the exit code.
int writePack(CliSession& session, const CliOptions& options, const PackProfile::PackConfig& pack) {
    Console::err(QStringLiteral("writing the pack configuration (0x20): %1 · %2 mAh · %3S%4P")
                     .arg(Chemistry::label(pack.chemistry))
                     .arg(pack.capacityMah)
                     .arg(pack.series)
                     .arg(pack.parallel));
    ParamWriteJob job(session.commandPath(), ParamWriteJob::Kind::PackConfig);
    job.setPack(pack);
    if (const int code = runJob(session, options, job, QStringLiteral("pack configuration"))) return code;
    Console::err(QStringLiteral("pack configuration verified"));
    return 0;
}

// Writes the thresholds after the form's checks, reads them back after the window's delay and compares.
int writeThresholds(CliSession& session, const CliOptions& options, const ProtectionRules::FormValues& form) {
    const QString failure = ProtectionRules::check(form);
    if (!failure.isEmpty()) {
        Console::err(QStringLiteral("thresholds not written: ") + failure);
        return ExitCode::kRefused;
    }
    Console::err(QStringLiteral("writing the protection thresholds (0x23)"));
    ParamWriteJob job(session.commandPath(), ParamWriteJob::Kind::Protection);
    job.setProtection(form.params);
    if (const int code = runJob(session, options, job, QStringLiteral("protection thresholds"))) return code;
    Console::err(QStringLiteral("protection thresholds verified: 12 values as written"));
    return 0;
}

}  // namespace

int runReadConfig(CliSession& session, const CliOptions& options) {
    if (const int code = readModule(session, options, true, false)) return code;
    const CliSession::PackReport& p = *session.pack();
    QJsonObject o;
    o.insert(QStringLiteral("source"), session.sourceName());
    o.insert(QStringLiteral("configured"), p.configured);
    o.insert(QStringLiteral("chemistry"), p.chemistry);
    o.insert(QStringLiteral("chemistryLabel"), Chemistry::label(p.chemistry));
    o.insert(QStringLiteral("capacityMah"), p.capacityMah);
    o.insert(QStringLiteral("series"), p.series);
    o.insert(QStringLiteral("parallel"), p.parallel);
    o.insert(QStringLiteral("identifiedSeries"), p.identifiedSeries);
    if (p.series != 0 && p.identifiedSeries != 0 && p.series != p.identifiedSeries) {
        Console::err(QStringLiteral("warning: the module is set for %1 cells in series but sees %2")
                         .arg(p.series)
                         .arg(p.identifiedSeries));
    }
    return printed(print(o));
}

int runReadProt(CliSession& session, const CliOptions& options) {
    if (const int code = readModule(session, options, false, true)) return code;
    const CliSession::ProtReport& p = *session.prot();
    QJsonObject o = QJsonObject::fromVariantMap(ProtectionRules::toMap(p.params));
    o.insert(QStringLiteral("source"), p.userDefined ? QStringLiteral("user") : QStringLiteral("library"));
    o.insert(QStringLiteral("backup"), p.backup);
    return printed(print(o));
}

// Whether save-profile may put its file at the path: nothing there, or a regular file with --force.
// Asked again just before the file is put in place, as the module's reports take a while.
bool mayPlaceProfile(const CliOptions& options) {
    const InputFile::Kind kind = InputFile::kindOf(options.profilePath);
    if (!InputFile::replaceable(kind)) {
        Console::err(QStringLiteral("%1 is %2, not a regular file; nothing is saved over it")
                         .arg(Console::quoted(options.profilePath), InputFile::kindText(kind)));
        return false;
    }
    if (kind == InputFile::Kind::Regular && !options.force) {
        Console::err(QStringLiteral("%1 exists; not overwritten without --force")
                         .arg(Console::quoted(options.profilePath)));
        return false;
    }
    return true;
}

int runSaveProfile(CliSession& session, const CliOptions& options) {
    if (!mayPlaceProfile(options)) return ExitCode::kRefused;
    if (const int code = readModule(session, options, true, true)) return code;
    if (!session.heartbeat()) {
        const CliSession::Wait w = session.requestHeartbeat(std::min(options.timeoutMs, kHeartbeatWaitMs));
        if (w == CliSession::Wait::Failed || w == CliSession::Wait::Interrupted)
            return linkFailure(session, w, QStringLiteral("heartbeat"), options.timeoutMs);
    }
    const PackProfile profile = currentProfile(session);
    // A file this program would refuse to write back later is no use to anyone.
    QString refusal;
    const QByteArray json = profile.toJson();
    if (!PackProfile::fromJson(json, &refusal)) {
        Console::err(QStringLiteral("the module's settings make no usable profile: ") + refusal);
        return ExitCode::kRefused;
    }
    if (!mayPlaceProfile(options)) return ExitCode::kRefused;
    const QString shownPath = Console::quoted(options.profilePath);
    QSaveFile file(options.profilePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        Console::err(QStringLiteral("cannot write %1: %2").arg(shownPath, file.errorString()));
        return ExitCode::kIoFailure;
    }
    Console::err(QStringLiteral("profile saved to %1").arg(shownPath));
    return ExitCode::kOk;
}

int runWriteProt(CliSession& session, const CliOptions& options) {
    const QString shownPath = Console::quoted(options.profilePath);
    QFile file;
    const InputFile::Opened opened =
        InputFile::openForReading(file, options.profilePath, InputFile::Accept::Regular);
    if (!opened.ok) {
        Console::err(opened.systemError.isEmpty()
                         ? QStringLiteral("%1 is %2, not a regular file")
                               .arg(shownPath, InputFile::kindText(opened.kind))
                         : QStringLiteral("cannot read %1: %2").arg(shownPath, opened.systemError));
        return ExitCode::kUsage;
    }
    if (file.size() > PackProfile::kMaxFileBytes) {
        Console::err(
            QStringLiteral("%1: %2 bytes is far too large for a profile").arg(shownPath).arg(file.size()));
        return ExitCode::kRefused;
    }
    QString refusal;
    std::optional<PackProfile> profile =
        PackProfile::fromJson(file.read(PackProfile::kMaxFileBytes), &refusal);
    if (!profile) {
        // The refusal quotes the file's own text (a field that is no time, say).
        Console::err(QStringLiteral("%1: %2").arg(shownPath, Console::quoted(refusal)));
        return ExitCode::kRefused;
    }
    // The file's own label is for people reading it; the difference names what will be written.
    profile->chemistryLabel = Chemistry::label(profile->pack.chemistry);
    if (const int code = readModule(session, options, true, true)) return code;

    const QList<PackProfile::Difference> differences =
        PackProfile::compare(currentProfile(session), *profile);
    if (differences.isEmpty()) {
        Console::out(QStringLiteral("The module already holds the profile's settings; nothing to write.\n"));
        return ExitCode::kOk;
    }
    QString text;
    for (const PackProfile::Difference& d : differences)
        text += QStringLiteral("%1: %2 → %3\n").arg(d.label, d.current, d.profile);
    if (!Console::out(text)) return printed(false);
    if (!options.yes) {
        Console::err(
            QStringLiteral("%1 setting(s) differ; nothing written. Run again with --yes to write them.")
                .arg(differences.size()));
        return ExitCode::kRefused;
    }

    if (PackProfile::packDiffers(differences)) {
        if (const int code = writePack(session, options, profile->pack)) return code;
        // An accepted pack write can load the library's thresholds for the new chemistry: what to write
        // next is decided on what the module holds after it.
        const CliSession::Wait w = session.requestProt(options.timeoutMs);
        if (w != CliSession::Wait::Done)
            return linkFailure(session, w, QStringLiteral("protection report (0x24)"), options.timeoutMs);
    }
    // Compared again: the pack write may have changed what the module holds.
    if (PackProfile::protectionDiffers(PackProfile::compare(currentProfile(session), *profile))) {
        if (const int code = writeThresholds(session, options, profile->protection)) return code;
    }
    Console::out(QStringLiteral("Written and verified.\n"));
    return ExitCode::kOk;
}
