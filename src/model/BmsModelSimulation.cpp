// SPDX-License-Identifier: MIT
// The demonstration source: one tick feeds applyLive exactly like a real link would.
#include "BmsModel.h"

void BmsModel::onSimTimer() {
    if (m_srcMode == QLatin1String("sim")) tickSim();
}

void BmsModel::tickSim() {
    const Simulator::Output out = m_sim.tick({m_soc, m_temp, m_soh, m_fcc, m_kwh});
    m_soc = out.soc;
    m_temp = out.temp;
    m_kwh = out.kwh;

    // What a settled module would report in its work-status replies.
    m_cyclesReported = true;
    m_chgMos = true;
    m_disMos = true;
    m_gcd = false;
    m_balancing = false;
    m_workReported = true;
    m_lastWorkReplyAt = nowMs();
    // The tracker holds the same settled view, so a reply after a switch starts from it.
    m_tracker.settle();
    m_chgCmd = m_disCmd = m_gcdCmd = m_balCmd = false;
    m_balanceCount = 0;
    m_alarm = 0;
    m_alarmText.clear();

    applyLive(out.live);
}
