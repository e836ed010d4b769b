// SPDX-License-Identifier: MIT
// The demonstration source: one tick feeds applyLive exactly like a real link would.
#include "ModuleSession.h"

void ModuleSession::onSimTimer() {
    if (m_linkView->simulating()) tickSim();
}

void ModuleSession::tickSim() {
    const LivePack& pack = *m_pack;
    const Simulator::Output out = m_sim.tick({pack.soc(), pack.temp(), pack.soh(), pack.fcc(), pack.kwh()});
    // What a settled module would report in its work-status replies.
    m_pack->settleSimulated(out.soc, out.temp, out.kwh);
    m_run->settleSimulated(nowMs());

    applyLive(out.live);
}
