// SPDX-License-Identifier: MIT
// Data-source switching: tearing down the old link, clearing the live state, and bringing up the new
// source. At most one link object exists, the one of the current source.

#include "BmsModel.h"
#include "SettingsStore.h"

void BmsModel::setSrcMode(const QString& m) {
    if (m == m_srcMode) return;
    // The old link goes first, while the log still names its source: a write running on it ends as
    // cancelled, and that outcome stays shown.
    const bool writeWasRunning = writeJobRunning();
    dropLink();
    m_srcMode = m;
    m_log->setSource(m);
    m_linkUp = false;
    ++m_linkGeneration;
    // The next start brings back a module source or the simulation; a replay is chosen each time.
    if (m != QLatin1String("replay") && m != m_startSource) {
        m_startSource = m;
        m_saver.request();
    }
    // A demonstration's alarms and cell records go with it.
    m_demoAlarms.clear();
    m_demoRecords.clear();

    m_ble.stopReconnect();
    stopStatusPoll();
    m_ble.clearReset();
    dropLink();
    abandonParamProfileWrite();  // also where the old source had no link left
    resetLinkHealth();

    // Run control goes back to the module's own algorithm on every new link.
    m_ctrlMode = 0;
    m_ctrlStatus.clear();
    m_lastAction = 0;
    m_chgCmd = m_disCmd = m_gcdCmd = m_balCmd = false;
    m_loggedCmds.clear();
    m_tracker.reset();

    // A write begun on the old link is over (dropLink ended its job, and the indicator says so);
    // otherwise the indicator starts clean, with nothing of the old module's writes.
    if (!writeWasRunning) m_progress.reset();
    setPackStatus({});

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
    emit srcChanged();
    emit alarmsChanged();  // the list shown is the pack's or the demonstration's
}

void BmsModel::restartSimulation() {
    m_device->resetForSimulation();

    resetPackAndProtection();

    m_cycles = 126;
    m_soc = 76.4;
    m_soh = 98.2;
    m_fcc = 78.6;
    m_temp = 28.6;
    m_tempMax = 29.4;
    m_kwh = 1.86;
    m_sim.restart();

    clearTrends();
    clearPeaks();

    m_noData = false;
    m_demoAlarms.clear();
    m_demoAlarms.setItems(AlarmList::demonstrationEntries());
    emit alarmsChanged();
    // Set directly: the simulation is no link, so nothing is logged and the last logged text stays.
    if (m_commStatus != QStringLiteral("模拟数据")) {
        m_commStatus = QStringLiteral("模拟数据");
        emit srcChanged();
    }
    tickSim();
}

void BmsModel::clearLiveData(bool keepControlState) {
    m_soc = m_soh = m_fcc = m_kwh = m_voltage = m_current = m_power = 0;
    m_temp = m_tempMax = m_remAh = m_eta = m_cMax = m_cMin = m_packSum = m_dV = m_avgV = 0;
    m_cycles = m_iMax = m_iMin = m_cellCount = 0;
    m_cyclesReported = false;
    m_cells.clear();
    m_lastWorkReplyAt = 0;
    m_loggedCmds.clear();

    clearTrends();
    clearPeaks();
    m_mode = QStringLiteral("idle");

    if (!keepControlState) {
        m_chgMos = m_disMos = m_gcd = m_balancing = false;
        m_workReported = false;
        m_chgCmd = m_disCmd = m_gcdCmd = m_balCmd = false;
        m_balanceCount = 0;
        m_alarm = 0;
        m_alarmText.clear();
        m_ctrlMode = 0;
        m_ctrlStatus.clear();
        m_lastAction = 0;
        m_tracker.reset();
    }
    m_noData = true;
    resetPackAndProtection();
    emit liveChanged();
}

void BmsModel::resetPackAndProtection() {
    m_packCfgDone = false;
    m_packReported = false;
    m_packChemType = 0;
    m_packCapMah = 0;
    m_packSeries = 0;
    m_packParallel = 1;
    m_packIdentified = 0;
    m_device->setCellCount(DevicePrefs::kDefaultCells);
    m_protValues = BmsFrame::ProtParams{};
    m_protReported = false;
    m_protBackupAvail = false;
    m_protSource = 0;
    m_protStatus.clear();
    m_moduleProtocolVersion = 0;
    emit protChanged();
    emit packChanged();
}

void BmsModel::clearPeaks() {
    m_peakVmax = m_peakVmin = m_peakPmax = m_peakTmax = 0;
    m_peakVmaxT.clear();
    m_peakVminT.clear();
    m_peakPmaxT.clear();
    m_peakTmaxT.clear();
}
