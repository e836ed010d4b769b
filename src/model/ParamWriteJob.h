// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <optional>

#include "PackProfile.h"
#include "bmsframe.h"

class CommandPath;

// One parameter write to the module and the evidence of what came of it: the pack configuration (0x20),
// the protection thresholds (0x23) or the restore of the module's backup (0x25). It sends the write
// through the command path, asks for read-backs at the module's pace and ends in exactly one outcome:
//
//   Confirmed  the read-back holds what was written (a restore: the module acknowledged it, or the
//              thresholds changed from what they were before);
//   Refused    the module answered the write with a non-zero status;
//   Mismatch   the read-back differs from what was written;
//   NoAnswer   no read-back within the answer limit after the last read-back was asked for;
//   Cancelled  the link it began on was replaced or lost.
//
// The owner feeds it the module's replies (status replies and reports) and reads the outcome once
// `finished` is emitted. The job never decides on a report that was asked for before the last read-back:
// the module may still be restarting then.
class ParamWriteJob final : public QObject {
    Q_OBJECT

public:
    enum class Kind { PackConfig, Protection, Restore };
    enum class Outcome { Running, Confirmed, Refused, Mismatch, NoAnswer, Cancelled };

    struct Timing {
        QList<int> readBackMs;  // after the write; the report after the last one decides
        int answerLimitMs = 15000;
        int repeatMs = 3000;  // the last read-back is asked again this often while waiting
    };
    // The pace a real module needs: it takes the write, stores it and restarts within about a second
    // (over BLE the link drops and comes back, which the answer limit allows for).
    [[nodiscard]] static Timing standardTiming(Kind kind);

    static constexpr int kAnswerLimitMs = 15000;

    ParamWriteJob(CommandPath& path, Kind kind, QObject* parent = nullptr);

    // What to write and what the read-back must show.
    void setPack(const PackProfile::PackConfig& pack) { m_pack = pack; }
    void setProtection(const BmsFrame::ProtParams& params) { m_prot = params; }
    // The thresholds before a restore, when they are known: a read-back that differs shows the restore
    // took effect even without the module's acknowledgement.
    void setProtectionBefore(const BmsFrame::ProtParams& params) { m_protBefore = params; }
    void setTiming(const Timing& timing) { m_timing = timing; }
    [[nodiscard]] const Timing& timing() const { return m_timing; }

    // Sends the write. False, with nothing sent and nothing scheduled, when the path refused it.
    [[nodiscard]] bool start();

    void onStatusReply(int cmd, int status);
    void onPackReport(const BmsFrame::PackReport& report);
    void onProtReport(const BmsFrame::ProtParams& params);
    // The link went down for good (not the restart a write over BLE brings about).
    void linkLost();

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] int writeCommand() const;
    [[nodiscard]] bool running() const { return m_outcome == Outcome::Running && m_started; }
    [[nodiscard]] Outcome outcome() const { return m_outcome; }
    // The module's status byte of a refusal.
    [[nodiscard]] int refusalStatus() const { return m_refusalStatus; }
    // Of a mismatch: the differing fields as "label 写 a / 读 b".
    [[nodiscard]] QStringList differences() const { return m_differences; }
    // The report that decided, when one did.
    [[nodiscard]] const std::optional<BmsFrame::PackReport>& packReadBack() const { return m_packRead; }
    [[nodiscard]] const std::optional<BmsFrame::ProtParams>& protReadBack() const { return m_protRead; }
    [[nodiscard]] const PackProfile::PackConfig& pack() const { return m_pack; }
    [[nodiscard]] const BmsFrame::ProtParams& protection() const { return m_prot; }

    [[nodiscard]] QTimer* answerLimitTimer() { return &m_answerLimit; }
    [[nodiscard]] QTimer* repeatTimer() { return &m_repeat; }

signals:
    void finished();

private:
    void askReadBack(bool last);
    void finish(Outcome outcome);
    [[nodiscard]] QByteArray writeFrame() const;
    [[nodiscard]] QByteArray readBackQuery() const;

    CommandPath& m_path;
    Kind m_kind;
    Timing m_timing;
    PackProfile::PackConfig m_pack;
    BmsFrame::ProtParams m_prot;
    std::optional<BmsFrame::ProtParams> m_protBefore;
    bool m_started = false;
    bool m_deciding = false;  // the last read-back has been asked for: the next report decides
    bool m_acknowledged = false;
    Outcome m_outcome = Outcome::Running;
    int m_refusalStatus = 0;
    QStringList m_differences;
    std::optional<BmsFrame::PackReport> m_packRead;
    std::optional<BmsFrame::ProtParams> m_protRead;
    QTimer m_answerLimit;
    QTimer m_repeat;
};
