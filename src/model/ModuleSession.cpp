// SPDX-License-Identifier: MIT
// Construction of one module's session, its start, and the parts handed in by a suite.
#include "ModuleSession.h"

#include <QCoreApplication>

#include "AlarmCenter.h"
#include "DevicePrefs.h"
#include "Records.h"

ModuleSession::ModuleSession(const Shared& shared, Simulator::Uniform uniform, QObject* parent)
    : QObject(parent),
      m_clock(shared.clock),
      m_saver(shared.saver),
      m_log(shared.log),
      m_device(&shared.device),
      m_alarms(&shared.alarms),
      m_profileFolder(shared.profileFolder),
      m_sim(std::move(uniform)),
      m_pack(new LivePack(m_clock, this)),
      m_run(new RunControl(
          m_clock, m_commands, m_log, *m_pack, [this] { return m_linkView->simulating(); }, this)),
      m_packConfig(new PackConfig(m_commands, m_log, packConfigHooks(), this)),
      m_protection(new Protection(m_commands, m_log, *m_packConfig, protectionHooks(), this)),
      m_capture(new CaptureReplay(m_clock, m_log, shared.captureFolder, this)),
      m_linkView(new ModuleLink(m_clock, m_log, m_commands, m_saver, shared.keyPrefix,
                                {[this](const QString& mode) { switchSource(mode); },
                                 [this] {
                                     // Another port is another module: nothing the last one reported
                                     // (values, outputs, run control, its pack and thresholds) may pass
                                     // for this one's.
                                     clearLiveData(false);
                                     openSerial();
                                 },
                                 [this] { reconnectMqttIfActive(); }},
                                this)) {
    m_commands.setParent(this);
    m_writeJobs = new WriteJobs(
        m_commands, m_log,
        {[this]() -> PackConfig& { return *m_packConfig; }, [this]() -> Protection& { return *m_protection; },
         [this] { return m_profiles->paramProfileApplying(); }, [this] { expectBleDeviceReset(); },
         [this] { m_ble.clearReset(); }},
        this);
    connect(m_writeJobs, &WriteJobs::ended, this,
            [this](ParamWriteJob::Kind kind, bool confirmed, bool cancelled, const QString& stage) {
                if (cancelled) {
                    m_profiles->abandonWrite();
                } else if (kind == ParamWriteJob::Kind::PackConfig) {
                    m_profiles->onPackVerified(confirmed, stage);
                } else if (kind == ParamWriteJob::Kind::Protection) {
                    m_profiles->onProtVerified(confirmed, stage);
                }
            });
    m_writes = new WriteIndicator(m_writeJobs->progress(), this);
    makeProfiles();
    connect(m_device, &DevicePrefs::capacityChosen, this, [this] {
        recomputeCapacityDerived();
        m_pack->publish();
    });
    connect(m_capture, &CaptureReplay::replayFileChosen, this, &ModuleSession::restartReplay);
    connect(m_capture, &CaptureReplay::replaySpeedChosen, this, [this](int speed) {
        if (m_link) m_link->setPace(speed);
    });
    connect(m_linkView, &ModuleLink::credentialsAnswered, this, [this] {
        if (m_mqttConnectPending) connectMqtt();
    });
    setUpBleRecovery();
    m_simTimer.setParent(this);  // a child like every timer of the session, so it can be found and paused
    m_simTimer.setInterval(kSimIntervalMs);
    connect(&m_simTimer, &QTimer::timeout, this, &ModuleSession::onSimTimer);
}

namespace {

bool isModuleSource(const QString& source) {
    return source == QLatin1String("serial") || source == QLatin1String("ble") ||
           source == QLatin1String("mqtt");
}

}  // namespace

void ModuleSession::warmUp() {
    // The last run's module source comes back; the simulation only on a first start or when it was the
    // last choice. Only then is it pre-filled, so that the first frame already shows a moving pack. The
    // warm-up already uses the stored rated capacity, and nothing it produces reaches the archive or the
    // alarm list.
    if (!isModuleSource(m_linkView->startSource())) {
        for (int i = 0; i < kWarmUpTicks; ++i) tickSim();
        m_pack->spaceTrendTimes(kSimIntervalMs);  // the burst's times as if the ticks had come one by one
        m_alarms->seedDemonstration();
    }
    m_warmingUp = false;
    m_archiveCadence.restart();
    m_simTimer.start();
}

void ModuleSession::start() {
    const QString source = m_linkView->startSource();
    if (!isModuleSource(source)) return;
    m_bleBindAtStart = source == QLatin1String("ble");
    switchSource(source);
    m_bleBindAtStart = false;
}

ModuleSession::~ModuleSession() {
    // The link goes before the members its handlers use: a connection torn down in its destructor must
    // not report into a half-destroyed session.
    if (m_link) {
        m_link->disconnect(this);
        m_link->close();
        delete m_link;
        m_link = nullptr;
    }
}

void ModuleSession::adoptRunControl(RunControl* run) {
    run->setParent(this);
    delete m_run;
    m_run = run;
}

PackConfig::Hooks ModuleSession::packConfigHooks() {
    return {[this] { return m_linkView->simulating(); }, [this] { return writeBusyText(); },
            [this](const PackProfile::PackConfig& pack) { return startPackWrite(pack); }};
}

Protection::Hooks ModuleSession::protectionHooks() {
    return {[this] { return m_linkView->simulating(); }, [this] { return writeBusyText(); },
            [this](const ProtectionRules::FormValues& form) { return m_writeJobs->startProtWrite(form); },
            [this] { return m_writeJobs->startRestore(); }};
}

ParamProfiles::Hooks ModuleSession::profileHooks() {
    return {[this] { return m_linkView->simulating(); }, [this] { return sourceTakesCommands(); },
            [this] { return writeJobRunning(); },
            [this](const PackProfile::PackConfig& pack) { return startPackWrite(pack); },
            [this] { return m_linkGeneration; }};
}

void ModuleSession::makeProfiles() {
    delete m_profiles;
    m_profiles = new ParamProfiles(*m_packConfig, *m_protection, m_commands, m_log, m_clock, m_profileFolder,
                                   profileHooks(), this);
}

void ModuleSession::adoptPackConfig(PackConfig* pack) {
    pack->setParent(this);
    delete m_packConfig;
    m_packConfig = pack;
    makeProfiles();
}

void ModuleSession::adoptProtection(Protection* protection) {
    protection->setParent(this);
    delete m_protection;
    m_protection = protection;
    makeProfiles();
}
