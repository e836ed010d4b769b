// SPDX-License-Identifier: MIT
// Construction and the property plumbing that is not a plain member write.
#include <QCoreApplication>
#include <QLoggingCategory>

#include "BmsModel.h"

Q_LOGGING_CATEGORY(lcModel, "bms.model", QtWarningMsg)

BmsModel::BmsModel(const Clock* clock, Simulator::Uniform uniform, QObject* parent)
    : QObject(parent),
      m_ownClock(clock ? nullptr : std::make_unique<SystemClock>()),
      m_clock(clock ? clock : m_ownClock.get()),
      m_sim(std::move(uniform)),
      m_log(new EventLog(*m_clock, this)),
      m_device(new DevicePrefs(m_saver, this)),
      m_pack(new LivePack(*m_clock, this)),
      m_run(new RunControl(
          *m_clock, m_commands, *m_log, *m_pack, [this] { return m_srcMode == QLatin1String("sim"); }, this)),
      m_packConfig(new PackConfig(m_commands, *m_log, packConfigHooks(), this)),
      m_protection(new Protection(m_commands, *m_log, *m_packConfig, protectionHooks(), this)),
      m_alarms(new AlarmCenter(
          *m_clock, m_saver, *m_log, [this] { return demonstrating(); }, this)),
      m_records(new Records(*m_clock, m_saver, *m_log, *m_pack, *m_alarms,
                            {[this] { return keepsHistory(); }, [this] { return demonstrating(); },
                             [this] { return m_linkDown; }, [this] { return m_liveRecordsApplied; },
                             [this] { return m_srcMode; }},
                            this)),
      m_capture(new CaptureReplay(*m_clock, *m_log, captureFolder(), this)),
      m_saver([this] { saveAll(); }, this) {
    // The order matters: the warm-up must already use the stored rated capacity, nothing the warm-up
    // produces may reach the archive or the alarm list, and the record store comes last. Initial values
    // are the member initialisers; the simulator has drawn its cell offsets.
    m_progress.setParent(this);
    m_commands.setParent(this);
    m_writes = new WriteIndicator(m_progress, this);
    connect(m_device, &DevicePrefs::capacityChosen, this, [this] {
        recomputeCapacityDerived();
        m_pack->publish();
    });
    connect(m_capture, &CaptureReplay::replayFileChosen, this, &BmsModel::restartReplay);
    connect(m_capture, &CaptureReplay::replaySpeedChosen, this, [this](int speed) {
        if (m_link) m_link->setPace(speed);
    });
    loadSettings();
    setUpMqtt();
    setUpGateway();
    setUpBleRecovery();
    setUpLinkHealth();
    followReports();

    // The last run's module source comes back; the simulation only on a first start or when it was the
    // last choice. Only then is it pre-filled, so that the first frame already shows a moving pack.
    const bool startsOnLink = m_startSource == QLatin1String("serial") ||
                              m_startSource == QLatin1String("ble") || m_startSource == QLatin1String("mqtt");
    if (!startsOnLink) {
        for (int i = 0; i < kWarmUpTicks; ++i) tickSim();
        m_pack->spaceTrendTimes(kSimIntervalMs);  // the burst's times as if the ticks had come one by one
        m_alarms->seedDemonstration();
    }
    m_warmingUp = false;
    m_archiveCadence.restart();

    m_simTimer.setParent(this);  // a child like every timer of the model, so it can be found and paused
    m_simTimer.setInterval(kSimIntervalMs);
    connect(&m_simTimer, &QTimer::timeout, this, &BmsModel::onSimTimer);
    m_simTimer.start();

    // The cell record store, then its 2000 ms record timer.
    m_records->openRecordFile(dataFolder());

    m_bleBindAtStart = m_startSource == QLatin1String("ble");
    if (startsOnLink) setSrcMode(m_startSource);
    m_bleBindAtStart = false;

    // A normal exit writes what the scheduler still holds back.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, &m_saver, &SaveScheduler::flush);
}

// While every member is still alive: the last changes reach the store even without a normal exit.
BmsModel::~BmsModel() {
    m_saver.flush();
    // The link goes before the members its handlers use: a connection torn down in its destructor must
    // not report into a half-destroyed model.
    if (m_link) {
        m_link->disconnect(this);
        m_link->close();
        delete m_link;
        m_link = nullptr;
    }
}

void BmsModel::after(int ms, std::function<void()> step) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [timer, step = std::move(step)] {
        timer->deleteLater();
        step();
    });
    timer->start(ms);
}

void BmsModel::adoptRunControl(RunControl* run) {
    run->setParent(this);
    delete m_run;
    m_run = run;
}

PackConfig::Hooks BmsModel::packConfigHooks() {
    return {[this] { return m_srcMode == QLatin1String("sim"); }, [this] { return writeBusyText(); },
            [this](const PackProfile::PackConfig& pack) { return startPackWrite(pack); }};
}

Protection::Hooks BmsModel::protectionHooks() {
    return {[this] { return m_srcMode == QLatin1String("sim"); }, [this] { return writeBusyText(); },
            [this](const ProtectionRules::FormValues& form) { return startProtWrite(form); },
            [this] { return startRestore(); }};
}

void BmsModel::followReports() {
    followPackReports();
    followProtectionReports();
}

void BmsModel::followPackReports() {
    connect(m_packConfig, &PackConfig::packChanged, this, [this] {
        if (m_paramProfile.loaded) emit paramProfileChanged();
    });
}

void BmsModel::followProtectionReports() {
    connect(m_protection, &Protection::protChanged, this, [this] {
        if (m_paramProfile.loaded) emit paramProfileChanged();
    });
}

void BmsModel::adoptPackConfig(PackConfig* pack) {
    pack->setParent(this);
    delete m_packConfig;
    m_packConfig = pack;
    followPackReports();
}

void BmsModel::adoptProtection(Protection* protection) {
    protection->setParent(this);
    delete m_protection;
    m_protection = protection;
    followProtectionReports();
}
