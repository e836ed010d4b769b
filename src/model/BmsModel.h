// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "AlarmCenter.h"
#include "ArchiveCadence.h"
#include "BleRecovery.h"
#include "CaptureReplay.h"
#include "CellRecordRing.h"
#include "Clock.h"
#include "CommandPath.h"
#include "DevicePrefs.h"
#include "EventLog.h"
#include "GatewayControl.h"
#include "LinkFactory.h"
#include "LivePack.h"
#include "MqttSettings.h"
#include "PackConfig.h"
#include "PackProfile.h"
#include "ParamProfiles.h"
#include "ParamWriteJob.h"
#include "Protection.h"
#include "ProtectionRules.h"
#include "Records.h"
#include "RunControl.h"
#include "SaveScheduler.h"
#include "Simulator.h"
#include "WriteIndicator.h"
#include "WriteProgress.h"
#include "bmsframe.h"

class SecretStore;

// The one object behind the user interface (published to it as `Bms`). Properties notify through
// fifteen group signals; a binding re-reads every property of its group. Plain writable properties use
// the meta-object's own write: store and signal only when the value differs, nothing else.
//
// The implementation is split by concern, one BmsModel*.cpp each: Surface (construction, property
// plumbing), Live, Alarms, History, Simulation, Settings, SourceSwitching, Links, Ble, Mqtt, Capture,
// LinkStatus, Dispatch, RunControl, PackConfig, Protection, RecordFile. The transports themselves live
// behind the Link interface and never appear here. Not final: the interface suites derive from it to see
// the calls the window makes.
class BmsModel : public QObject {
    Q_OBJECT

    // The live pack: values, cells, peaks, trends, outputs and alarm word.
    Q_PROPERTY(LivePack* pack READ pack CONSTANT)
    // Who drives the outputs and what was commanded.
    Q_PROPERTY(RunControl* run READ runControl CONSTANT)

    // The pack's alias and rated capacity, the device profile and the local preferences.
    Q_PROPERTY(DevicePrefs* device READ device CONSTANT)

    // The data source and the communication status text.
    Q_PROPERTY(QString srcMode READ srcMode WRITE setSrcMode NOTIFY srcChanged)
    // The serial port chosen last (stored), shown in the picker at start.
    Q_PROPERTY(QString serialPort READ serialPort NOTIFY srcChanged)
    Q_PROPERTY(QString commStatus MEMBER m_commStatus READ commStatus NOTIFY srcChanged)
    // Whether data flows: "sim", "connecting", "live", "stale" or "failed"; and since when it stopped.
    Q_PROPERTY(QString linkState READ linkState NOTIFY srcChanged)
    Q_PROPERTY(bool stale READ stale NOTIFY srcChanged)
    Q_PROPERTY(QString staleSince READ staleSince NOTIFY srcChanged)
    // A command would reach a module now (a serial port open, a BLE connection ready); the pages enable
    // what sends on it.
    Q_PROPERTY(bool canCommand READ canCommand NOTIFY srcChanged)
    // The link failed or dropped: since when (HH:mm:ss), and the system's own words behind the status
    // text (for a details line; the status itself stays short and Chinese). Cleared by the next sample.
    Q_PROPERTY(bool linkDown READ linkDown NOTIFY srcChanged)
    Q_PROPERTY(QString downSince READ downSince NOTIFY srcChanged)
    Q_PROPERTY(QString downReason READ downReason NOTIFY srcChanged)
    // How it ended, for the headline: "dropped" (a link that had been up), "failed" (an attempt that
    // reached nothing), "ended" (a replay that played to its end).
    Q_PROPERTY(QString downKind READ downKind NOTIFY srcChanged)
    Q_PROPERTY(QString commDetail READ commDetail NOTIFY srcChanged)
    // What is shown is a demonstration or a recording, never the pack's present state, and none of it
    // is kept (the simulation, a replay).
    Q_PROPERTY(bool demonstrating READ demonstrating NOTIFY srcChanged)
    // The current link's figures, refreshed every second (BmsModelLinkHealth.cpp for the keys).
    Q_PROPERTY(QVariantMap linkHealth READ linkHealth NOTIFY healthChanged)

    // The monitor's own alarms, their rules and lists.
    Q_PROPERTY(AlarmCenter* alarmCenter READ alarmCenter CONSTANT)

    // The sample archive, the cell record file, the cell chart's series and the export.
    Q_PROPERTY(Records* records READ records CONSTANT)

    // The communication events and protocol lines, a part of its own.
    Q_PROPERTY(EventLog* log READ eventLog CONSTANT)

    // The pack configuration and the protection thresholds the module reported, and their requests.
    Q_PROPERTY(PackConfig* packConfig READ packConfig CONSTANT)
    Q_PROPERTY(Protection* protection READ protection CONSTANT)

    // What the pages show of a parameter write.
    Q_PROPERTY(WriteIndicator* writes READ writes CONSTANT)

    // MQTT broker settings; the password itself is never a property, only whether one is set.
    Q_PROPERTY(QString mqttHost READ mqttHost NOTIFY metaChanged)
    Q_PROPERTY(int mqttPort READ mqttPort NOTIFY metaChanged)
    Q_PROPERTY(QString mqttTopic READ mqttTopic NOTIFY metaChanged)
    Q_PROPERTY(QString mqttUser READ mqttUser NOTIFY metaChanged)
    Q_PROPERTY(bool mqttTls READ mqttTls NOTIFY metaChanged)
    Q_PROPERTY(bool mqttPasswordSet READ mqttPasswordSet NOTIFY metaChanged)
    Q_PROPERTY(bool mqttPasswordPersistent READ mqttPasswordPersistent NOTIFY metaChanged)

    // Recording what the current link receives to a capture file, and the replay source's file and pace.
    Q_PROPERTY(CaptureReplay* capture READ capture CONSTANT)

public:
    [[nodiscard]] CaptureReplay* capture() const { return m_capture; }
    // Where captures are written and replayed from: "captures" in the per-application data folder.
    [[nodiscard]] static QString captureFolder();
    // A folder of the per-application data folder.
    [[nodiscard]] static QString dataSubfolder(const QString& name);
    // The per-application data folder (the home folder's ".kestrelonbms" where the platform names none).
    [[nodiscard]] static QString dataFolder();

private:
    // While "replay" is the source, the chosen file plays from its start, as a new session.
    void restartReplay();
    void createReplayLink();

    // Parameter profiles: saved from what the module reported, loaded, compared and written (a part).
    Q_PROPERTY(ParamProfiles* profiles READ profiles CONSTANT)

public:
    [[nodiscard]] ParamProfiles* profiles() const { return m_profiles; }
    // "profiles" in the per-application data folder.
    [[nodiscard]] static QString paramProfileFolder();

private:
    [[nodiscard]] ParamProfiles::Hooks profileHooks();
    // The profiles read the current pack configuration and protection part: made anew when one is
    // handed in.
    void makeProfiles();
    ParamProfiles* m_profiles = nullptr;

public:
    // Settings store names, given explicitly at every access.
    static constexpr char kSettingsOrganization[] = "Kestrelon";
    static constexpr char kSettingsApplication[] = "Cellvane";
    static constexpr int kWarmUpTicks = 40;
    static constexpr int kSimIntervalMs = 2000;
    static constexpr int kArchiveEvery = 15;
    static constexpr int kStatusPollMs = 2000;
    static constexpr int kHandshakeStatusDelayMs = 100;
    static constexpr int kHandshakeProtDelayMs = 250;
    // A connected source without a live sample for this long shows its values as stale: five status
    // polls, long enough for a gateway that publishes every few seconds.
    static constexpr int kStaleAfterMs = 10000;
    static constexpr int kHealthTickMs = 1000;
    // The advertised-name prefix of the module's Bluetooth LE radio.
    static constexpr char kBleNamePrefix[] = "Kestrelon-BMS";

    // Loads the settings, pre-fills itself with simulated ticks and starts the simulation timer.
    // `clock` (not owned; must outlive the model) defaults to the system clock; `uniform` feeds the
    // simulation and defaults to the system-seeded generator.
    explicit BmsModel(const Clock* clock = nullptr, Simulator::Uniform uniform = {},
                      QObject* parent = nullptr);
    ~BmsModel() override;

protected:
    // A suite about the window hands the model parts that record their calls; before any document is
    // loaded. A new pack configuration comes before a new protection part, which reads it.
    void adoptRunControl(RunControl* run);
    void adoptPackConfig(PackConfig* pack);
    void adoptProtection(Protection* protection);
    [[nodiscard]] PackConfig::Hooks packConfigHooks();
    [[nodiscard]] Protection::Hooks protectionHooks();

public:
    // ---- Property readers --------------------------------------------------------------------------
    [[nodiscard]] LivePack* pack() const { return m_pack; }
    [[nodiscard]] RunControl* runControl() const { return m_run; }

    [[nodiscard]] DevicePrefs* device() const { return m_device; }

    QString srcMode() const { return m_srcMode; }
    QString serialPort() const { return m_serialPortName; }
    QString commStatus() const { return m_commStatus; }
    QString linkState() const;
    bool stale() const { return m_stale; }
    QString staleSince() const { return m_staleSince; }
    QVariantMap linkHealth() const { return m_linkHealth; }

    [[nodiscard]] AlarmCenter* alarmCenter() const { return m_alarms; }

    [[nodiscard]] Records* records() const { return m_records; }

    [[nodiscard]] EventLog* eventLog() const { return m_log; }

    [[nodiscard]] PackConfig* packConfig() const { return m_packConfig; }
    [[nodiscard]] WriteIndicator* writes() const { return m_writes; }
    [[nodiscard]] Protection* protection() const { return m_protection; }

    bool linkDown() const { return m_linkDown; }
    QString downSince() const { return m_downSince; }
    QString downReason() const { return m_downReason; }
    QString downKind() const { return m_downKind; }
    QString commDetail() const { return m_commDetail; }
    bool demonstrating() const;
    // A live sample now is the pack's own present state, from a real link that is up and flowing: only
    // such samples reach the archive, the record file, the stored alarms and the stored device values.
    [[nodiscard]] bool keepsHistory() const;
    bool canCommand() const { return m_commands.canSend(); }

    QString mqttHost() const { return m_mqttSettings.host; }
    int mqttPort() const { return m_mqttSettings.port; }
    QString mqttTopic() const { return m_mqttSettings.topic; }
    QString mqttUser() const { return m_mqttSettings.userName; }
    bool mqttTls() const { return m_mqttSettings.tls; }
    bool mqttPasswordSet() const { return m_mqttPasswordSet; }
    // False when no credential store answered: the password is then kept for this run only.
    bool mqttPasswordPersistent() const;

    // ---- Operations for the links and the dispatcher ------------------------------------------------

    // The only way link status texts reach the user interface; a text differing from the last logged
    // one is also entered into the event log, with its detail (the system's words) when there is one.
    // The window's language changed: texts the model holds on to (the simulation's status) are made again
    // in it, and every part that keeps one says so.
    void retranslate();
    void setCommStatus(const QString& text, const QString& detail = QString(),
                       LinkStatus::Kind kind = LinkStatus::Kind::Info);

    // Writes the whole settings set and flushes it. Changes do not call it directly: they ask the save
    // scheduler, which writes at once, folds a burst into one write, and writes archive appends within
    // a bounded delay; quitting and destruction flush what is pending.
    void saveAll();
    [[nodiscard]] SaveScheduler& saveScheduler() { return m_saver; }

    const Clock& clock() const { return *m_clock; }

    // ---- Frames and links ---------------------------------------------------------------------------------

    // Hands one command frame to the module through the command path; false, with nothing sent, where
    // the current link cannot carry it now (the simulation, a broker, a replay, a closed port, BLE down).
    bool sendFrame(const QByteArray& frame);
    // Sees every frame that left for the module; for tests.
    void setFrameObserver(std::function<void(const QByteArray&)> observer) {
        m_commands.setObserver(std::move(observer));
    }
    [[nodiscard]] CommandPath& commandPath() { return m_commands; }
    // The parameter write running now, if any; for tests.
    [[nodiscard]] ParamWriteJob* writeJob() const { return m_writeJob; }
    // How long a write waits for its deciding read-back before it ends as unanswered; tests shorten it.
    void setWriteAnswerLimit(int ms) { m_writeAnswerLimitMs = ms; }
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
    [[nodiscard]] bool linkUp() const { return m_linkUp; }
    [[nodiscard]] QTimer* statusPollTimer() const { return m_statusPollTimer; }
    // The link of the current source, if it has one; for tests.
    [[nodiscard]] Link* link() const { return m_link; }
    // Replaces how links are made (a test hands the model a scripted one); applies to the next link made.
    void setLinkFactory(LinkFactory factory);
    [[nodiscard]] BleRecovery& bleRecovery() { return m_ble; }
    // The once-a-second stale check and health refresh, so that a test fires it on its own clock.
    [[nodiscard]] QTimer* healthTimer() { return &m_healthTimer; }
    // Records applied since construction, whatever their source; for tests and benchmarks.
    [[nodiscard]] quint64 liveRecordsApplied() const { return m_liveRecordsApplied; }

    // ---- Invokables -------------------------------------------------------------------------------------
public slots:
    void tickSim();
    void applyLive(BmsFrame::Live lv);

public:
    Q_INVOKABLE QStringList serialPorts() const;
    Q_INVOKABLE void setSerialPort(const QString& name);
    Q_INVOKABLE void setSrcMode(const QString& m);
    // Host, port, topic, user name and TLS on/off of the broker; stored at once. While "mqtt" is the
    // source, a change reconnects (as does setMqttPassword).
    Q_INVOKABLE void setMqttBroker(const QString& host, int port, const QString& topic, const QString& user,
                                   bool tls);
    // Stored in the platform's credential store; an empty text removes it.
    Q_INVOKABLE void setMqttPassword(const QString& password);

    // Certificates trusted besides the system's, for a broker with its own certificate authority.
    void setMqttTrustedCertificates(const QList<QSslCertificate>& certificates);

    // Publishing the module to a broker (the settings page's gateway card), an object of its own.
    Q_PROPERTY(GatewayControl* gateway READ gateway CONSTANT)
    [[nodiscard]] GatewayControl* gateway() const { return m_gateway; }

signals:
    // One live record of the module itself (serial or BLE), as received, before it is applied.
    void moduleRecordApplied(const BmsFrame::Live& record);
    void srcChanged();
    void metaChanged();
    void healthChanged();

private:
    // fcc, remAh and eta from the rated capacity; after a capacity change.
    void recomputeCapacityDerived();

    // Simulation (BmsModelSimulation.cpp).
    void onSimTimer();

    // Settings (BmsModelSettings.cpp).
    void loadSettings();

    // Source switching (BmsModelSourceSwitching.cpp).
    void restartSimulation();

    // The link (BmsModelLinks.cpp): made through the factory, its signals handled alike for every source.
    void openSerial();
    void adoptLink(Link* link);
    // Closes and releases the link quietly and moves to a new link generation.
    void dropLink();
    void onLinkDown(Link* link, int generation);
    void onLinkUnreachable(Link* link, int generation);

    // Stale watch and link health (BmsModelLinkHealth.cpp).
    void setUpLinkHealth();
    void noteLiveSample();
    void checkStale();
    void resetLinkHealth();
    void onHealthTick();
    void publishHealth();

    // Bluetooth LE source (BmsModelBle.cpp).
    void setUpBleRecovery();
    void createBleClient();
    void onBleDisconnected();

    // MQTT source (BmsModelMqtt.cpp).
    void setUpMqtt();
    void setUpGateway();  // BmsModelGateway.cpp
    GatewayControl* m_gateway = nullptr;
    void createMqttClient();
    void connectMqtt();
    // Drops and recreates the client while "mqtt" is the source, so changed settings apply at once.
    void reconnectMqttIfActive();

    // Link status (BmsModelLinkStatus.cpp).
    void startLinkHandshake();

    // Dispatcher and reply handlers (BmsModelDispatch.cpp).
    void onStatusReply(int cmd, int status);
    void onHeartbeat(int version, int flags);

    // Over BLE the module resets after a parameter write; elsewhere nothing to prepare (BmsModelBle.cpp).
    void expectBleDeviceReset();

    // Pack configuration and the shared write indicator (BmsModelPackConfig.cpp).
    void onPackReport(const QByteArray& payload);
    bool startPackWrite(int chemType, int capMah, int series, int parallel);
    bool startPackWrite(const PackProfile::PackConfig& pack) {
        return startPackWrite(pack.chemistry, pack.capacityMah, pack.series, pack.parallel);
    }

    // Parameter writes as jobs of the command path (BmsModelWriteJobs.cpp): one at a time, each ending
    // in what the module showed.
    // Why a new parameter write must wait ("" when none runs): a write or a profile write in progress.
    [[nodiscard]] QString writeBusyText() const;
    // Starts `job` with the indicator labelled `label`; false (job deleted, nothing sent) if the path
    // refused it. Over BLE the module's reset is expected only once the write has left.
    bool startWriteJob(ParamWriteJob* job, const QString& label);
    void onWriteJobFinished(ParamWriteJob* job);
    [[nodiscard]] bool writeJobRunning() const { return m_writeJob && m_writeJob->running(); }

    // Protection parameters (BmsModelProtection.cpp).
    void onProtReport(const QByteArray& payload);
    bool startProtWrite(const ProtectionRules::FormValues& form);
    bool startRestore();

    void logEvent(const QString& text, EventLog::Level level = EventLog::Level::Info) {
        m_log->log(text, level);
    }
    void logDiagnostic(const QString& text) { m_log->diagnostic(text); }
    qint64 nowMs() const { return m_clock->nowMs(); }
    QString nowText() const { return Clock::hhmm(m_clock->nowMs()); }

    // ---- Collaborators ------------------------------------------------------------------------------------
    std::unique_ptr<Clock> m_ownClock;
    const Clock* m_clock = nullptr;
    Simulator m_sim;
    EventLog* m_log = nullptr;
    DevicePrefs* m_device = nullptr;
    LivePack* m_pack = nullptr;
    RunControl* m_run = nullptr;
    PackConfig* m_packConfig = nullptr;
    Protection* m_protection = nullptr;
    WriteIndicator* m_writes = nullptr;
    AlarmCenter* m_alarms = nullptr;
    Records* m_records = nullptr;
    CaptureReplay* m_capture = nullptr;
    QTimer m_simTimer;
    SaveScheduler m_saver;

    // ---- Source, stats, events ---------------------------------------------------------------------------
    QString m_srcMode = QStringLiteral("sim");
    QString m_commStatus = QCoreApplication::translate("BmsModel", "模拟数据");
    // What the status text says about the link (ok, failure, …): the pill and the event's level read
    // this, never the words.
    LinkStatus::Kind m_commKind = LinkStatus::Kind::Info;

    // ---- Pack, protection, write progress, records, export
    // -------------------------------------------------

    // ---- Internal state
    // -------------------------------------------------------------------------------------- True only while
    // the constructor pre-fills the model with simulated ticks: no archive, no alarms.
    bool m_warmingUp = true;
    // Records applied since warm-up ended; decides which are archived.
    ArchiveCadence m_archiveCadence{kArchiveEvery};
    // The current link has delivered its first accepted data.
    bool m_linkUp = false;
    // Last status text entered into the event log.
    QString m_lastStatusText;
    // Port chosen by setSerialPort.
    QString m_serialPortName;
    // The current source's link (a child of the model), how links are made, and the BLE reconnection.
    Link* m_link = nullptr;
    LinkFactory m_linkFactory = LinkFactory::standard();
    BleRecovery m_ble;
    // The link failed or dropped (until the next sample), since when, why, and the system's words.
    bool m_linkDown = false;
    QString m_downSince;
    QString m_downReason;
    QString m_downKind;
    QString m_commDetail;
    void noteLinkDown(const QString& kind);
    // The source and port the next start brings back.
    QString m_startSource;
    // The BLE module reached last (stored); a start on BLE goes back to it, a BLE row chosen by hand
    // searches afresh.
    QString m_bleDevice;
    bool m_bleBindAtStart = false;
    // Stale watch and health figures of the current source.
    QTimer m_healthTimer;
    bool m_stale = false;
    QString m_staleSince;
    qint64 m_lastSampleAt = 0;
    qint64 m_linkUpAt = 0;
    quint64 m_samplesSinceSwitch = 0;
    int m_bleReconnects = 0;
    struct RateSample {
        qint64 atMs = 0;
        quint64 units = 0;
    };
    static constexpr int kRateWindowTicks = 5;
    QList<RateSample> m_rateWindow;
    QVariantMap m_linkHealth;
    // 0x15 poll while a link is up; created on first use and reused.
    QTimer* m_statusPollTimer = nullptr;
    quint64 m_liveRecordsApplied = 0;
    // The MQTT settings; the password stays in the secret store.
    SecretStore* m_secrets = nullptr;
    MqttSettings m_mqttSettings;
    QList<QSslCertificate> m_mqttCertificates;
    bool m_mqttPasswordSet = false;
    bool m_mqttConnectPending = false;
    // Incremented on every source switch; callbacks of an older link compare against it.
    int m_linkGeneration = 0;
    // Command codes whose first frame has been logged since the live data was last cleared.
    QSet<int> m_loggedCmds;
    // The write indicator behind writing, writeProgress and writeStage.
    WriteProgress m_progress;
    // Every frame to the module leaves through it; its jobs die with their link.
    CommandPath m_commands;
    // The parameter write of the moment (a child; deleted once it has ended and been reported).
    ParamWriteJob* m_writeJob = nullptr;
    int m_writeAnswerLimitMs = ParamWriteJob::kAnswerLimitMs;
    // The BLE link's attempt steps at the last reconnect tick, and how long they have stood still.
    quint64 m_bleSteps = 0;
    int m_bleStillMs = 0;
};
