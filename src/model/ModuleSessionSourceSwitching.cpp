// SPDX-License-Identifier: MIT
// Data-source switching: tearing down the old link, clearing the live state, and bringing up the new
// source. At most one link object exists, the one of the current source.

#include <QCoreApplication>

#include "AlarmCenter.h"
#include "DevicePrefs.h"
#include "ModuleSession.h"
#include "Records.h"
#include "SettingsStore.h"

void ModuleSession::switchSource(const QString& m) {
    if (m == m_linkView->srcMode()) return;
    // The old link goes first, while the log still names its source: a write running on it ends as
    // cancelled, and that outcome stays shown.
    const bool writeWasRunning = m_writeJobs->running();
    dropLink();
    m_linkView->enterSource(m);
    m_capture->setLink(m_link, m);
    ++m_linkGeneration;
    // A demonstration's alarms and cell records go with it.
    m_alarms->clearDemonstration();
    m_records->clearDemonstration();

    m_ble.stopReconnect();
    stopStatusPoll();
    m_ble.clearReset();
    dropLink();
    m_profiles->abandonWrite();  // also where the old source had no link left
    resetLinkHealth();

    // Run control goes back to the module's own algorithm on every new link.
    m_run->reset();
    m_loggedCmds.clear();

    // A write begun on the old link is over (dropLink ended its job, and the indicator says so);
    // otherwise the indicator starts clean, with nothing of the old module's writes.
    if (!writeWasRunning) m_writeJobs->resetProgress();
    m_packConfig->setStatus({});

    const bool linkSource = m == QLatin1String("serial") || m == QLatin1String("mqtt") ||
                            m == QLatin1String("ble") || m == QLatin1String("replay");
    if (linkSource) {
        clearLiveData(false);
        // Until the module reports its own, the capacity is the pack's kept one: a demonstration's or a
        // recording's must not stand in for it, nor hide the module's when it reports the same figure.
        m_device->restoreKeptCapacity();
        if (m == QLatin1String("serial")) openSerial();
        if (m == QLatin1String("mqtt")) createMqttClient();
        if (m == QLatin1String("ble")) createBleClient();
        if (m == QLatin1String("replay")) createReplayLink();
    } else {
        restartSimulation();
    }
    emit m_linkView->srcChanged();
    m_alarms->shownChanged();  // the list shown is the pack's or the demonstration's
}

void ModuleSession::restartSimulation() {
    m_device->resetForSimulation();

    resetPackAndProtection();

    m_pack->resetForSimulation();
    m_sim.restart();

    m_alarms->seedDemonstration();
    m_alarms->shownChanged();
    // The simulation is no link, so nothing is logged and the last logged text stays.
    m_linkView->showSimulationStatus();
    tickSim();
}

void ModuleSession::clearLiveData(bool keepControlState) {
    m_run->forgetWorkReplies();
    m_loggedCmds.clear();
    m_pack->clear(keepControlState);
    if (!keepControlState) m_run->reset();
    resetPackAndProtection();
}

void ModuleSession::resetPackAndProtection() {
    m_device->setCellCount(DevicePrefs::kDefaultCells);
    m_profiles->setModuleProtocolVersion(0);
    m_protection->reset();
    m_packConfig->reset();
}
