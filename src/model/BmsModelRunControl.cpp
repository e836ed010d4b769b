// SPDX-License-Identifier: MIT
// Run control: the manual/autonomous mode, single output commands (0x14), and the work-status replies
// (0x15) digested by the tracker into the outputs the pages show.
#include <QTimer>
#include <utility>

#include "BmsModel.h"

namespace {

struct OutputAction {
    const char* label;
    quint8 on;
    quint8 off;
};
constexpr OutputAction kOutputs[] = {
    {"充电管", BmsFrame::Action::ChgOn, BmsFrame::Action::ChgOff},
    {"放电管", BmsFrame::Action::DisOn, BmsFrame::Action::DisOff},
    {"GCD", BmsFrame::Action::GcdOn, BmsFrame::Action::GcdOff},
    {"均衡", BmsFrame::Action::BalanceOn, BmsFrame::Action::BalanceOff},
};

QString onOff(bool on) { return on ? QStringLiteral("开") : QStringLiteral("关"); }

}  // namespace

void BmsModel::after(int ms, std::function<void()> step) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [timer, step = std::move(step)] {
        timer->deleteLater();
        step();
    });
    timer->start(ms);
}

bool BmsModel::sendAction(quint8 action) {
    if (!sendFrame(BmsFrame::controlFrame(action))) return false;
    m_lastAction = action;
    return true;
}

bool BmsModel::refuseRunControl(const QString& text) {
    m_ctrlStatus = text;
    logEvent(text);
    emit liveChanged();
    return false;
}

bool BmsModel::setControlMode(bool manual) {
    const bool sim = m_srcMode == QLatin1String("sim");
    // Handing back needs the module; without it the outputs stay as they were commanded, and saying
    // otherwise would be a lie.
    if (!manual && !sim && !m_commands.canSend())
        return refuseRunControl(QStringLiteral("未切换：") + commandRefusalText());
    // Any newer command makes the rest of a hand-back wrong.
    m_commands.cancelSequence(m_runSequence);
    m_ctrlMode = manual ? 1 : 0;
    m_chgCmd = m_disCmd = m_gcdCmd = m_balCmd = false;
    if (manual) {
        m_ctrlStatus = QStringLiteral("已切到人工：四个控件可点击；按钮显示命令意图，实际回读见下方提示。");
        logEvent(m_ctrlStatus);
        emit liveChanged();
        return true;
    }
    if (sim) {
        m_ctrlStatus = QStringLiteral("已切到自主：模拟源无模块可交还");
        logEvent(m_ctrlStatus);
        emit liveChanged();
        return true;
    }
    m_ctrlStatus = QStringLiteral("已切到自主：均衡交还芯片（0x0D），撤销 MOS 人工禁止（0x02/0x04）");
    logEvent(m_ctrlStatus + QStringLiteral("；GCD 无交还动作码，保持当前状态"));
    emit liveChanged();
    // Spaced out so that a module reading its line byte by byte sees three separate requests. Each step
    // schedules the next, so a busy event loop that delays one step can never squeeze the gap behind it:
    // the steps leave at 0, 150, 300 and 650 ms, or later, never closer together. The steps belong to
    // this link and this hand-back: a new link or a newer command ends them.
    const int sequence = m_runSequence = m_commands.beginSequence();
    handBackStep(0, sequence);
    return true;
}

void BmsModel::handBackStep(int step, int sequence) {
    // Gaps before each step; each step schedules the next, so a late one never squeezes the gap behind it.
    static constexpr int kGapMs[] = {0, 150, 150, 350};
    static constexpr quint8 kActions[] = {BmsFrame::Action::BalanceAuto, BmsFrame::Action::ChgOn,
                                          BmsFrame::Action::DisOn};
    m_commands.after(
        kGapMs[step],
        [this, step, sequence] {
            const bool sent = step < 3 ? sendAction(kActions[step]) : sendFrame(BmsFrame::statusQuery());
            if (!sent && step < 3) {
                // The module still holds whatever was not handed back: say so rather than "autonomous".
                m_commands.cancelSequence(sequence);
                m_ctrlMode = 1;
                refuseRunControl(QStringLiteral("交还未完成：") + commandRefusalText() +
                                 QStringLiteral("，模块可能仍处于人工状态"));
                return;
            }
            if (step < 3) handBackStep(step + 1, sequence);
        },
        sequence);
}

bool BmsModel::setOutput(int which, bool on) {
    if (m_ctrlMode == 0) {
        logEvent(QStringLiteral("当前为自主模式，请先点「人工」再控制"));
        return false;
    }
    if (m_srcMode == QLatin1String("sim")) {
        logEvent(QStringLiteral("运行控制需连接模块后使用（当前为模拟数据）"));
        return false;
    }
    if (which < 0 || which > 3) return false;
    if (!m_commands.canSend()) return refuseRunControl(QStringLiteral("未下发：") + commandRefusalText());

    m_commands.cancelSequence(m_runSequence);
    const OutputAction& output = kOutputs[which];
    const quint8 action = on ? output.on : output.off;
    if (!sendAction(action)) return refuseRunControl(QStringLiteral("未下发：") + commandRefusalText());
    bool* commanded[] = {&m_chgCmd, &m_disCmd, &m_gcdCmd, &m_balCmd};
    *commanded[which] = on;
    m_tracker.noteCommand(which, on, nowMs());  // balancing is never pending
    m_ctrlStatus = QStringLiteral("%1 → %2，命令已下发，等待 0x80 应答与 0x15 回读")
                       .arg(QString::fromUtf8(output.label), onOff(on));
    logEvent(QStringLiteral("运行控制：%1（0x14 动作 0x%2，待 0x80/0x15 确认）")
                 .arg(m_ctrlStatus)
                 .arg(action, 2, 16, QLatin1Char('0')));
    emit liveChanged();
    m_commands.after(300, [this] { sendFrame(BmsFrame::statusQuery()); });
    return true;
}

void BmsModel::onWorkStatus(const BmsFrame::WorkStatus& ws) {
    m_lastWorkReplyAt = nowMs();
    const WorkStatusTracker::Log log = m_tracker.apply(ws, m_pack->current(), m_lastWorkReplyAt);
    for (const QString& line : log.diagnostics) logDiagnostic(line);
    for (const QString& line : log.events) logEvent(line);
    m_pack->applyWorkStatus(ws, m_tracker.stableMos(), m_tracker.balancing(), m_tracker.balanceCount());
    rebuildCtrlStatus();
    m_pack->publish();
    emit liveChanged();
}

void BmsModel::rebuildCtrlStatus() {
    if (m_ctrlMode == 0) {
        m_ctrlStatus =
            QStringLiteral("自主模式：MOS 由 BQ76952 保护逻辑控制，均衡由芯片自主算法决定；四个控件只读。");
        return;
    }
    QStringList parts{
        QStringLiteral("人工命令 充%1/放%2/GCD%3/均衡%4")
            .arg(onOff(m_chgCmd), onOff(m_disCmd), onOff(m_gcdCmd), onOff(m_balCmd)),
        QStringLiteral("实际回读 充%1/放%2/GCD%3/均衡%4")
            .arg(onOff(m_pack->chgMos()), onOff(m_pack->disMos()), onOff(m_pack->gcd()),
                 onOff(m_pack->balancing())),
    };
    if (m_balCmd && !m_pack->balancing()) {
        parts << QStringLiteral(
            "均衡已下令开但当前未旁路：下位机按条件自动暂停（放电中 / 压差不足 20mV / "
            "保护故障），条件恢复后自动继续。");
    }
    if (m_chgCmd && !m_pack->chgMos()) {
        parts << QStringLiteral(
            "充电管已下令开但未导通：保护逻辑或 AFE 禁止，人工开只撤销人工禁止，不能压过保护。");
    }
    if (m_disCmd && !m_pack->disMos())
        parts << QStringLiteral("放电管已下令开但未导通：保护逻辑或 AFE 禁止。");
    m_ctrlStatus = parts.join(QStringLiteral("；")) + QStringLiteral("。");
}
