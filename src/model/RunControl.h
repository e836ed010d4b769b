// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "WorkStatusTracker.h"
#include "bmsframe.h"

class Clock;
class CommandPath;
class EventLog;
class LivePack;

// Who drives the module's outputs: its own algorithm (autonomous) or the user (manual, one output
// command at a time), what was commanded, and what the module's work-status replies show of it. The
// replies are digested by the tracker into the outputs the live pack shows; a command is said to have
// been sent only when it left, and the hand-back to autonomous mode is a sequence of steps that ends
// with its link or at any newer command.
class RunControl : public QObject {
    Q_OBJECT

    // 0 autonomous, 1 manual; the status line under the controls; the outputs as commanded.
    Q_PROPERTY(int ctrlMode MEMBER m_ctrlMode READ ctrlMode NOTIFY liveChanged)
    Q_PROPERTY(QString ctrlStatus MEMBER m_ctrlStatus READ ctrlStatus NOTIFY liveChanged)
    Q_PROPERTY(bool chgCmd MEMBER m_chgCmd READ chgCmd NOTIFY liveChanged)
    Q_PROPERTY(bool disCmd MEMBER m_disCmd READ disCmd NOTIFY liveChanged)
    Q_PROPERTY(bool gcdCmd MEMBER m_gcdCmd READ gcdCmd NOTIFY liveChanged)
    Q_PROPERTY(bool balCmd MEMBER m_balCmd READ balCmd NOTIFY liveChanged)

public:
    // `simulated` tells whether the simulation is the source (no module to hand back to or command).
    RunControl(const Clock& clock, CommandPath& commands, EventLog& log, LivePack& pack,
               std::function<bool()> simulated, QObject* parent = nullptr);

    [[nodiscard]] int ctrlMode() const { return m_ctrlMode; }
    [[nodiscard]] QString ctrlStatus() const { return m_ctrlStatus; }
    [[nodiscard]] bool chgCmd() const { return m_chgCmd; }
    [[nodiscard]] bool disCmd() const { return m_disCmd; }
    [[nodiscard]] bool gcdCmd() const { return m_gcdCmd; }
    [[nodiscard]] bool balCmd() const { return m_balCmd; }
    // When the last work-status reply arrived (0 before one); the simulation reports one every tick.
    [[nodiscard]] qint64 lastWorkReplyAt() const { return m_lastWorkReplyAt; }
    [[nodiscard]] const WorkStatusTracker& tracker() const { return m_tracker; }

    // Manual (true) or back to the module's own control; false, with the reason shown, when refused.
    Q_INVOKABLE virtual bool setControlMode(bool manual);
    // One output (0 charge, 1 discharge, 2 GCD, 3 balancing) on or off, in manual mode only.
    Q_INVOKABLE virtual bool setOutput(int which, bool on);

    // A work-status reply (0x15): the outputs, balancing, cycles and alarm word the module reported.
    void onWorkStatus(const BmsFrame::WorkStatus& ws);
    // The module's status reply to a run-control command (0x80 to 0x14).
    void onControlReply(int status);
    // A new link or another module: back to the module's own algorithm, nothing commanded or tracked.
    void reset();
    // The module restarted (after a parameter write over BLE): it runs under its own algorithm again.
    void moduleRestarted();
    // The simulation's tick: a settled module, nothing commanded, a reply just now.
    void settleSimulated(qint64 nowMs);
    // No work-status reply is known any more (the live values were cleared).
    void forgetWorkReplies() { m_lastWorkReplyAt = 0; }

signals:
    void liveChanged();

private:
    void rebuildCtrlStatus();
    bool sendAction(quint8 action);
    // One step of the hand-back (0x0D, 0x02, 0x04, then the 0x15 query), scheduled on the command path.
    void handBackStep(int step, int sequence);
    // Logs a refusal and shows it in ctrlStatus; returns false for the caller.
    bool refuse(const QString& text);

    const Clock& m_clock;
    CommandPath& m_commands;
    EventLog& m_log;
    LivePack& m_pack;
    std::function<bool()> m_simulated;
    int m_ctrlMode = 0;
    QString m_ctrlStatus;
    bool m_chgCmd = false;
    bool m_disCmd = false;
    bool m_gcdCmd = false;
    bool m_balCmd = false;
    // Action code of the last command, for the label of its status reply.
    int m_lastAction = 0;
    // The hand-back's staged actions, cancelled by any newer command.
    int m_runSequence = 0;
    qint64 m_lastWorkReplyAt = 0;
    // The debounced view of the module's outputs behind the pack's chgMos, disMos, gcd and balancing.
    WorkStatusTracker m_tracker;
};
