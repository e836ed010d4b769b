// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <utility>

#include "ArchiveCadence.h"
#include "BleRecovery.h"
#include "CaptureReplay.h"
#include "Clock.h"
#include "CommandPath.h"
#include "EventLog.h"
#include "LinkFactory.h"
#include "LivePack.h"
#include "ModuleLink.h"
#include "PackConfig.h"
#include "ParamProfiles.h"
#include "Protection.h"
#include "RunControl.h"
#include "SaveScheduler.h"
#include "Simulator.h"
#include "WriteIndicator.h"
#include "WriteJobs.h"
#include "bmsframe.h"

class AlarmCenter;
class DevicePrefs;
class QSettings;
class Records;

// Everything that belongs to one connected module: its link and what the window knows of it, the live
// pack, run control, the pack configuration, the protection thresholds, the command path with its
// parameter writes, the capture of what it sends, and the parameter-profile write in progress. The
// application's clock, save scheduler, event log, device preferences and history (alarms, records) are
// handed in and shared; the data folder and the settings-key prefix are given, nothing is static.
//
// The implementation is split by concern, one ModuleSession*.cpp each: construction, Live, Simulation,
// SourceSwitching, Links, Ble, Mqtt, LinkStatus, Dispatch, PackConfig, Protection, ParamProfiles, Replay.
// The transports live behind the Link interface and never appear here.
class ModuleSession : public QObject {
    Q_OBJECT

public:
    static constexpr int kWarmUpTicks = 40;
    static constexpr int kSimIntervalMs = 2000;
    static constexpr int kArchiveEvery = 15;
    static constexpr int kStatusPollMs = 2000;
    static constexpr int kHandshakeStatusDelayMs = 100;
    static constexpr int kHandshakeProtDelayMs = 250;
    // The advertised-name prefix of the module's Bluetooth LE radio.
    static constexpr char kBleNamePrefix[] = "Kestrelon-BMS";

    // What the session shares with the application. `clock`, `saver`, `log`, `device` and `alarms`
    // must outlive it; the records are handed in once made (they read the session's pack).
    struct Shared {
        const Clock& clock;
        SaveScheduler& saver;
        EventLog& log;
        DevicePrefs& device;
        AlarmCenter& alarms;
        // Where captures are written and profiles kept, and the settings-key prefix of this pack.
        QString captureFolder;
        QString profileFolder;
        QString keyPrefix;
    };
    // `uniform` feeds the simulation and defaults to the system-seeded generator.
    explicit ModuleSession(const Shared& shared, Simulator::Uniform uniform = {}, QObject* parent = nullptr);
    ~ModuleSession() override;
    void setRecords(Records* records) { m_records = records; }
    // The source and port of the last run, and the broker (the password from the credential store).
    void load(const QSettings& store) { m_linkView->load(store); }
    void save(QSettings& store) const { m_linkView->save(store); }
    // Pre-fills the pack with simulated ticks when the simulation is the start source, and starts the
    // simulation timer; then `start` brings back the last run's module source.
    void warmUp();
    void start();

    // A suite about the window hands the session parts that record their calls; before any document is
    // loaded. A new pack configuration comes before a new protection part, which reads it.
    void adoptRunControl(RunControl* run);
    void adoptPackConfig(PackConfig* pack);
    void adoptProtection(Protection* protection);
    [[nodiscard]] PackConfig::Hooks packConfigHooks();
    [[nodiscard]] Protection::Hooks protectionHooks();

    // The parts.
    [[nodiscard]] LivePack* pack() const { return m_pack; }
    [[nodiscard]] RunControl* runControl() const { return m_run; }
    [[nodiscard]] ModuleLink* link() const { return m_linkView; }
    [[nodiscard]] CaptureReplay* capture() const { return m_capture; }
    // Parameter profiles: saved from what the module reported, loaded, compared and written.
    [[nodiscard]] ParamProfiles* profiles() const { return m_profiles; }
    // Only a serial or BLE link carries the module's reports and the writes; a replay holds recorded
    // reports that no write can change.
    [[nodiscard]] bool sourceTakesCommands() const { return m_link && !m_link->readOnly(); }
    [[nodiscard]] PackConfig* packConfig() const { return m_packConfig; }
    [[nodiscard]] WriteIndicator* writes() const { return m_writes; }
    [[nodiscard]] Protection* protection() const { return m_protection; }

    // The window's language changed: texts the session holds on to (the simulation's status, the pack's
    // alarm text) are made again in it.
    void retranslate();
    [[nodiscard]] const Clock& clock() const { return m_clock; }

    // Hands one command frame to the module through the command path; false, with nothing sent, where
    // the current link cannot carry it now (the simulation, a broker, a replay, a closed port, BLE down).
    bool sendFrame(const QByteArray& frame) { return m_commands.send(frame); }
    // Sees every frame that left for the module; for tests.
    void setFrameObserver(std::function<void(const QByteArray&)> observer) {
        m_commands.setObserver(std::move(observer));
    }
    [[nodiscard]] CommandPath& commandPath() { return m_commands; }
    // The parameter write running now, if any; for tests.
    [[nodiscard]] ParamWriteJob* writeJob() const { return m_writeJobs->current(); }
    // How long a write waits for its deciding read-back before it ends as unanswered; tests shorten it.
    void setWriteAnswerLimit(int ms) { m_writeJobs->setAnswerLimit(ms); }
    // Routes one complete frame with a valid CRC by its command code. `fullLiveLayout` is true for frames
    // from the serial link and selects the live-frame layout.
    void dispatchFrame(const QByteArray& frame, bool fullLiveLayout);
    // Every receive path calls this for each accepted frame, register block or payload before handing it
    // on: the first one marks the link up, sets "已连接" and sends the handshake.
    void onLinkData();
    // Zeroes the live values, trends and peaks; with `keepControlState` false also the MOSFET, run-control
    // and alarm-word state. Alarms, events, the archive and the cell records are not touched.
    void clearLiveData(bool keepControlState);
    void resetPackAndProtection();
    void ensureStatusPoll();
    void stopStatusPoll();
    [[nodiscard]] QTimer* statusPollTimer() const { return m_statusPollTimer; }
    // The link of the current source, if it has one; for tests.
    [[nodiscard]] Link* currentLink() const { return m_link; }
    // Replaces how links are made (a test hands the model a scripted one); applies to the next link made.
    void setLinkFactory(LinkFactory factory);
    [[nodiscard]] BleRecovery& bleRecovery() { return m_ble; }
    // Records applied since construction, whatever their source; for tests and benchmarks.
    [[nodiscard]] quint64 liveRecordsApplied() const { return m_liveRecordsApplied; }

public slots:
    void tickSim();
    void applyLive(BmsFrame::Live lv);

public:
    // Switches the source (the link part's setSrcMode asks this of its owner).
    void switchSource(const QString& m);

signals:
    // One live record of the module itself (serial or BLE), as received, before it is applied.
    void moduleRecordApplied(const BmsFrame::Live& record);

private:
    // While "replay" is the source, the chosen file plays from its start, as a new session.
    void restartReplay();
    void createReplayLink();
    [[nodiscard]] ParamProfiles::Hooks profileHooks();
    // The profiles read the current pack configuration and protection part: made anew when one is
    // replaced.
    void makeProfiles();

    // fcc, remAh and eta from the rated capacity; after a capacity change.
    void recomputeCapacityDerived();

    // Simulation (ModuleSessionSimulation.cpp).
    void onSimTimer();

    // Source switching (ModuleSessionSourceSwitching.cpp).
    void restartSimulation();

    // The link (ModuleSessionLinks.cpp): made through the factory, its signals handled alike for every
    // source.
    void openSerial();
    void adoptLink(Link* link);
    // Closes and releases the link quietly and moves to a new link generation.
    void dropLink();
    void onLinkDown(Link* link, int generation);
    void onLinkUnreachable(Link* link, int generation);

    void resetLinkHealth() { m_linkView->resetHealth(); }

    // Bluetooth LE source (ModuleSessionBle.cpp).
    void setUpBleRecovery();
    void createBleClient();
    void onBleDisconnected();

    // MQTT source (ModuleSessionMqtt.cpp).
    void createMqttClient();
    void connectMqtt();
    // Drops and recreates the client while "mqtt" is the source, so changed settings apply at once.
    void reconnectMqttIfActive();

    // Link status (ModuleSessionLinkStatus.cpp).
    void startLinkHandshake();

    // Dispatcher and reply handlers (ModuleSessionDispatch.cpp).
    void onStatusReply(int cmd, int status);
    void onHeartbeat(int version, int flags);

    // Over BLE the module resets after a parameter write; elsewhere nothing to prepare
    // (ModuleSessionBle.cpp).
    void expectBleDeviceReset();

    // Pack configuration (ModuleSessionPackConfig.cpp) and the parameter writes.
    void onPackReport(const QByteArray& payload);
    bool startPackWrite(const PackProfile::PackConfig& pack) { return m_writeJobs->startPackWrite(pack); }
    [[nodiscard]] QString writeBusyText() const { return m_writeJobs->busyText(); }
    [[nodiscard]] bool writeJobRunning() const { return m_writeJobs->running(); }

    // Protection parameters (ModuleSessionProtection.cpp).
    void onProtReport(const QByteArray& payload);

    void logEvent(const QString& text, EventLog::Level level = EventLog::Level::Info) {
        m_log.log(text, level);
    }
    void logDiagnostic(const QString& text) { m_log.diagnostic(text); }
    qint64 nowMs() const { return m_clock.nowMs(); }

    // ---- Shared with the application, and the parts ------------------------------------------------------
    const Clock& m_clock;
    SaveScheduler& m_saver;
    EventLog& m_log;
    DevicePrefs* m_device = nullptr;
    AlarmCenter* m_alarms = nullptr;
    Records* m_records = nullptr;
    QString m_profileFolder;
    Simulator m_sim;
    // Made before the parts that are handed them: every frame to the module leaves through the command
    // path (its jobs die with their link); the write jobs ask the BLE reconnection. The parts, children of
    // the session, are destroyed after them and must not use them from their destructors.
    CommandPath m_commands;
    BleRecovery m_ble;
    LivePack* m_pack = nullptr;
    RunControl* m_run = nullptr;
    PackConfig* m_packConfig = nullptr;
    Protection* m_protection = nullptr;
    WriteIndicator* m_writes = nullptr;
    CaptureReplay* m_capture = nullptr;
    QTimer m_simTimer;

    // The source, its status and the link's health as the window sees them.
    ModuleLink* m_linkView = nullptr;

    // ---- Internal state ----------------------------------------------------------------------------------
    // True only while the warm-up pre-fills the pack with simulated ticks: no archive, no alarms.
    bool m_warmingUp = true;
    // Records applied since warm-up ended; decides which are archived.
    ArchiveCadence m_archiveCadence{kArchiveEvery};
    // The current source's link (a child of the session), how links are made, and the BLE reconnection.
    Link* m_link = nullptr;
    LinkFactory m_linkFactory = LinkFactory::standard();
    // A start on BLE goes back to the module reached last; a BLE row chosen by hand searches afresh.
    bool m_bleBindAtStart = false;
    // 0x15 poll while a link is up; created on first use and reused.
    QTimer* m_statusPollTimer = nullptr;
    quint64 m_liveRecordsApplied = 0;
    // An MQTT link waits for the credential store's answer.
    bool m_mqttConnectPending = false;
    // Incremented on every source switch; callbacks of an older link compare against it.
    int m_linkGeneration = 0;
    // Command codes whose first frame has been logged since the live data was last cleared.
    QSet<int> m_loggedCmds;
    // The parameter writes, one at a time, and the indicator behind writing, writeProgress and writeStage.
    WriteJobs* m_writeJobs = nullptr;
    ParamProfiles* m_profiles = nullptr;
    // The BLE link's attempt steps at the last reconnect tick, and how long they have stood still.
    quint64 m_bleSteps = 0;
    int m_bleStillMs = 0;
};
