// SPDX-License-Identifier: MIT
// The replay source: a capture played back through the receive path of the link that recorded it, and
// its link made from the chosen file.
#include <QCoreApplication>

#include "AlarmCenter.h"
#include "ModuleSession.h"
#include "Records.h"

void ModuleSession::restartReplay() {
    if (m_linkView->srcMode() != QLatin1String("replay")) return;
    // Another file (or the same from its start) is a new session: nothing of the last one stays.
    dropLink();
    resetLinkHealth();
    clearLiveData(false);
    m_alarms->clearDemonstration();
    m_records->clearDemonstration();
    m_alarms->shownChanged();
    createReplayLink();
    emit m_linkView->srcChanged();
}

void ModuleSession::createReplayLink() {
    const QString path = m_capture->replayPath();
    if (path.isEmpty()) {
        m_linkView->setCommStatus(
            QCoreApplication::translate("BmsModel",
                                        "回放失败：没有记录文件（请先在 USB 串口 / BLE / MQTT 下打开记录）"),
            {}, LinkStatus::Kind::Failure);
        return;
    }
    if (m_linkFactory.replay) adoptLink(m_linkFactory.replay(path, m_capture->replaySpeed(), this));
}
