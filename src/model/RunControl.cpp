// SPDX-License-Identifier: MIT
// Run control: the manual/autonomous mode, single output commands (0x14), and the work-status replies
// (0x15) digested by the tracker into the outputs the pages show.
#include "RunControl.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

#include "Clock.h"
#include "CommandPath.h"
#include "EventLog.h"
#include "LivePack.h"

namespace {

struct OutputAction {
    const char* label;
    quint8 on;
    quint8 off;
};
constexpr OutputAction kOutputs[] = {
    {QT_TRANSLATE_NOOP("BmsModel", "充电管"), BmsFrame::Action::ChgOn, BmsFrame::Action::ChgOff},
    {QT_TRANSLATE_NOOP("BmsModel", "放电管"), BmsFrame::Action::DisOn, BmsFrame::Action::DisOff},
    {"GCD", BmsFrame::Action::GcdOn, BmsFrame::Action::GcdOff},
    {QT_TRANSLATE_NOOP("BmsModel", "均衡"), BmsFrame::Action::BalanceOn, BmsFrame::Action::BalanceOff},
};

QString onOff(bool on) {
    return on ? QCoreApplication::translate("BmsModel", "开") : QCoreApplication::translate("BmsModel", "关");
}

}  // namespace

RunControl::RunControl(const Clock& clock, CommandPath& commands, EventLog& log, LivePack& pack,
                       std::function<bool()> simulated, QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_commands(commands),
      m_log(log),
      m_pack(pack),
      m_simulated(std::move(simulated)) {}

bool RunControl::sendAction(quint8 action) {
    if (!m_commands.send(BmsFrame::controlFrame(action))) return false;
    m_lastAction = action;
    return true;
}

bool RunControl::refuse(const QString& text) {
    m_ctrlStatus = text;
    m_log.log(text);
    emit liveChanged();
    return false;
}

bool RunControl::setControlMode(bool manual) {
    const bool sim = m_simulated();
    // Handing back needs the module; without it the outputs stay as they were commanded, and saying
    // otherwise would be a lie.
    if (!manual && !sim && !m_commands.canSend())
        return refuse(QCoreApplication::translate("BmsModel", "未切换：") + m_commands.refusalText());
    // Any newer command makes the rest of a hand-back wrong.
    m_commands.cancelSequence(m_runSequence);
    m_ctrlMode = manual ? 1 : 0;
    m_chgCmd = m_disCmd = m_gcdCmd = m_balCmd = false;
    if (manual) {
        m_ctrlStatus = QCoreApplication::translate(
            "BmsModel", "已切到人工：四个控件可点击；按钮显示命令意图，实际回读见下方提示。");
        m_log.log(m_ctrlStatus);
        emit liveChanged();
        return true;
    }
    if (sim) {
        m_ctrlStatus = QCoreApplication::translate("BmsModel", "已切到自主：模拟源无模块可交还");
        m_log.log(m_ctrlStatus);
        emit liveChanged();
        return true;
    }
    m_ctrlStatus = QCoreApplication::translate(
        "BmsModel", "已切到自主：均衡交还芯片（0x0D），撤销 MOS 人工禁止（0x02/0x04）");
    m_log.log(m_ctrlStatus + QCoreApplication::translate("BmsModel", "；GCD 无交还动作码，保持当前状态"));
    emit liveChanged();
    // Spaced out so that a module reading its line byte by byte sees three separate requests. Each step
    // schedules the next, so a busy event loop that delays one step can never squeeze the gap behind it:
    // the steps leave at 0, 150, 300 and 650 ms, or later, never closer together. The steps belong to
    // this link and this hand-back: a new link or a newer command ends them.
    const int sequence = m_runSequence = m_commands.beginSequence();
    handBackStep(0, sequence);
    return true;
}

void RunControl::handBackStep(int step, int sequence) {
    // Gaps before each step; each step schedules the next, so a late one never squeezes the gap behind it.
    static constexpr int kGapMs[] = {0, 150, 150, 350};
    static constexpr quint8 kActions[] = {BmsFrame::Action::BalanceAuto, BmsFrame::Action::ChgOn,
                                          BmsFrame::Action::DisOn};
    m_commands.after(
        kGapMs[step],
        [this, step, sequence] {
            const bool sent =
                step < 3 ? sendAction(kActions[step]) : m_commands.send(BmsFrame::statusQuery());
            if (!sent && step < 3) {
                // The module still holds whatever was not handed back: say so rather than "autonomous".
                m_commands.cancelSequence(sequence);
                m_ctrlMode = 1;
                refuse(QCoreApplication::translate("BmsModel", "交还未完成：") + m_commands.refusalText() +
                       QCoreApplication::translate("BmsModel", "，模块可能仍处于人工状态"));
                return;
            }
            if (step < 3) handBackStep(step + 1, sequence);
        },
        sequence);
}

bool RunControl::setOutput(int which, bool on) {
    if (m_ctrlMode == 0) {
        m_log.log(QCoreApplication::translate("BmsModel", "当前为自主模式，请先点「人工」再控制"));
        return false;
    }
    if (m_simulated()) {
        m_log.log(QCoreApplication::translate("BmsModel", "运行控制需连接模块后使用（当前为模拟数据）"));
        return false;
    }
    if (which < 0 || which > 3) return false;
    if (!m_commands.canSend())
        return refuse(QCoreApplication::translate("BmsModel", "未下发：") + m_commands.refusalText());

    m_commands.cancelSequence(m_runSequence);
    const OutputAction& output = kOutputs[which];
    const quint8 action = on ? output.on : output.off;
    if (!sendAction(action))
        return refuse(QCoreApplication::translate("BmsModel", "未下发：") + m_commands.refusalText());
    bool* commanded[] = {&m_chgCmd, &m_disCmd, &m_gcdCmd, &m_balCmd};
    *commanded[which] = on;
    m_tracker.noteCommand(which, on, m_clock.nowMs());  // balancing is never pending
    m_ctrlStatus = QCoreApplication::translate("BmsModel", "%1 → %2，命令已下发，等待 0x80 应答与 0x15 回读")
                       .arg(QString::fromUtf8(output.label), onOff(on));
    m_log.log(QCoreApplication::translate("BmsModel", "运行控制：%1（0x14 动作 0x%2，待 0x80/0x15 确认）")
                  .arg(m_ctrlStatus)
                  .arg(action, 2, 16, QLatin1Char('0')));
    emit liveChanged();
    m_commands.after(300, [this] { m_commands.send(BmsFrame::statusQuery()); });
    return true;
}

void RunControl::onWorkStatus(const BmsFrame::WorkStatus& ws) {
    m_lastWorkReplyAt = m_clock.nowMs();
    const WorkStatusTracker::Log log = m_tracker.apply(ws, m_pack.current(), m_lastWorkReplyAt);
    for (const QString& line : log.diagnostics) m_log.diagnostic(line);
    for (const QString& line : log.events) m_log.log(line);
    m_pack.applyWorkStatus(ws, m_tracker.stableMos(), m_tracker.balancing(), m_tracker.balanceCount());
    rebuildCtrlStatus();
    m_pack.publish();
    emit liveChanged();
}

void RunControl::rebuildCtrlStatus() {
    if (m_ctrlMode == 0) {
        m_ctrlStatus = QCoreApplication::translate(
            "BmsModel", "自主模式：MOS 由 BQ76952 保护逻辑控制，均衡由芯片自主算法决定；四个控件只读。");
        return;
    }
    QStringList parts{
        QCoreApplication::translate("BmsModel", "人工命令 充%1/放%2/GCD%3/均衡%4")
            .arg(onOff(m_chgCmd), onOff(m_disCmd), onOff(m_gcdCmd), onOff(m_balCmd)),
        QCoreApplication::translate("BmsModel", "实际回读 充%1/放%2/GCD%3/均衡%4")
            .arg(onOff(m_pack.chgMos()), onOff(m_pack.disMos()), onOff(m_pack.gcd()),
                 onOff(m_pack.balancing())),
    };
    if (m_balCmd && !m_pack.balancing()) {
        parts << QCoreApplication::translate(
            "BmsModel",
            "均衡已下令开但当前未旁路：下位机按条件自动暂停（放电中 / 压差不足 20mV / "
            "保护故障），条件恢复后自动继续。");
    }
    if (m_chgCmd && !m_pack.chgMos()) {
        parts << QCoreApplication::translate(
            "BmsModel", "充电管已下令开但未导通：保护逻辑或 AFE 禁止，人工开只撤销人工禁止，不能压过保护。");
    }
    if (m_disCmd && !m_pack.disMos())
        parts << QCoreApplication::translate("BmsModel", "放电管已下令开但未导通：保护逻辑或 AFE 禁止。");
    m_ctrlStatus = parts.join(QCoreApplication::translate("BmsModel", "；")) +
                   QCoreApplication::translate("BmsModel", "。");
}

void RunControl::onControlReply(int status) {
    const QString label = BmsFrame::actionLabel(quint8(m_lastAction));
    const QString text = BmsFrame::controlStatusText(quint8(status));
    QString result;
    if (status == 3 && m_lastAction == BmsFrame::Action::BalanceOn) {
        result = QCoreApplication::translate("BmsModel", "当前正在放电或压差不足 20mV，暂不启动均衡");
    } else if (status == 0) {
        result = QCoreApplication::translate("BmsModel", "%1：%2，实际状态以 0x15 回读为准").arg(label, text);
    } else {
        result = QCoreApplication::translate("BmsModel", "%1：%2").arg(label, text);
    }
    m_log.log(
        QCoreApplication::translate("BmsModel", "运行控制应答 0x80：status=%1 · %2").arg(status).arg(result));
    rebuildCtrlStatus();
    emit liveChanged();
}

void RunControl::reset() {
    m_ctrlMode = 0;
    m_ctrlStatus.clear();
    m_lastAction = 0;
    m_chgCmd = m_disCmd = m_gcdCmd = m_balCmd = false;
    m_tracker.reset();
    emit liveChanged();
}

void RunControl::moduleRestarted() {
    m_ctrlMode = 0;
    m_ctrlStatus.clear();
    m_lastAction = 0;
    emit liveChanged();
}

void RunControl::settleSimulated(qint64 nowMs) {
    m_lastWorkReplyAt = nowMs;
    // The tracker holds the same settled view, so a reply after a switch starts from it.
    m_tracker.settle();
    m_chgCmd = m_disCmd = m_gcdCmd = m_balCmd = false;
}
