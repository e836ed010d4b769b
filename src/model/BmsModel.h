// SPDX-License-Identifier: MIT
#pragma once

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

#include "AlarmList.h"
#include "ArchiveCadence.h"
#include "BleRecovery.h"
#include "CaptureFile.h"
#include "CellRecordRing.h"
#include "Clock.h"
#include "CommandPath.h"
#include "GatewayControl.h"
#include "LinkFactory.h"
#include "MqttSettings.h"
#include "PackProfile.h"
#include "ParamWriteJob.h"
#include "ProtectionRules.h"
#include "SampleArchive.h"
#include "SaveScheduler.h"
#include "Simulator.h"
#include "TrendStore.h"
#include "WorkStatusTracker.h"
#include "WriteProgress.h"
#include "bmsframe.h"

class SecretStore;

// The one object behind the user interface (published to it as `Bms`). Properties notify through
// fifteen group signals; a binding re-reads every property of its group. Plain writable properties use
// the meta-object's own write: store and signal only when the value differs, nothing else.
//
// The implementation is split by concern, one BmsModel*.cpp each: Surface (construction, property
// plumbing), Live, Alarms, History, Simulation, Settings, SourceSwitching, Links, Ble, Mqtt, Capture,
// LinkStatus, Dispatch, RunControl, PackConfig, Protection, ParamProfiles, RecordFile. The transports
// themselves live behind the Link interface and never appear here. Not final: the interface suites derive
// from it to see the calls the window makes.
class BmsModel : public QObject {
    Q_OBJECT

    // Live pack state, MOSFET and run-control state, peaks and trends.
    Q_PROPERTY(double soc MEMBER m_soc READ soc NOTIFY liveChanged)
    Q_PROPERTY(double soh MEMBER m_soh READ soh NOTIFY liveChanged)
    Q_PROPERTY(int cycles MEMBER m_cycles READ cycles NOTIFY liveChanged)
    Q_PROPERTY(bool cyclesReported MEMBER m_cyclesReported READ cyclesReported NOTIFY liveChanged)
    Q_PROPERTY(double fcc MEMBER m_fcc READ fcc NOTIFY liveChanged)
    Q_PROPERTY(double kwh MEMBER m_kwh READ kwh NOTIFY liveChanged)
    Q_PROPERTY(double voltage MEMBER m_voltage READ voltage NOTIFY liveChanged)
    Q_PROPERTY(double current MEMBER m_current READ current NOTIFY liveChanged)
    Q_PROPERTY(double power MEMBER m_power READ power NOTIFY liveChanged)
    Q_PROPERTY(double temp MEMBER m_temp READ temp NOTIFY liveChanged)
    Q_PROPERTY(double tempMax MEMBER m_tempMax READ tempMax NOTIFY liveChanged)
    Q_PROPERTY(double remAh MEMBER m_remAh READ remAh NOTIFY liveChanged)
    Q_PROPERTY(double eta MEMBER m_eta READ eta NOTIFY liveChanged)
    Q_PROPERTY(double cMax MEMBER m_cMax READ cMax NOTIFY liveChanged)
    Q_PROPERTY(double cMin MEMBER m_cMin READ cMin NOTIFY liveChanged)
    Q_PROPERTY(int iMax MEMBER m_iMax READ iMax NOTIFY liveChanged)
    Q_PROPERTY(int iMin MEMBER m_iMin READ iMin NOTIFY liveChanged)
    Q_PROPERTY(int cellCount MEMBER m_cellCount READ cellCount NOTIFY liveChanged)
    Q_PROPERTY(double packSum MEMBER m_packSum READ packSum NOTIFY liveChanged)
    Q_PROPERTY(double dV MEMBER m_dV READ dV NOTIFY liveChanged)
    Q_PROPERTY(double avgV MEMBER m_avgV READ avgV NOTIFY liveChanged)
    Q_PROPERTY(bool noData MEMBER m_noData READ noData NOTIFY liveChanged)
    Q_PROPERTY(QString mode MEMBER m_mode READ mode NOTIFY liveChanged)
    Q_PROPERTY(QList<double> cells MEMBER m_cells READ cells NOTIFY liveChanged)
    Q_PROPERTY(bool chgMos MEMBER m_chgMos READ chgMos NOTIFY liveChanged)
    Q_PROPERTY(bool disMos MEMBER m_disMos READ disMos NOTIFY liveChanged)
    Q_PROPERTY(bool gcd MEMBER m_gcd READ gcd NOTIFY liveChanged)
    Q_PROPERTY(bool balancing MEMBER m_balancing READ balancing NOTIFY liveChanged)
    Q_PROPERTY(int balanceCount MEMBER m_balanceCount READ balanceCount NOTIFY liveChanged)
    Q_PROPERTY(int alarm MEMBER m_alarm READ alarm NOTIFY liveChanged)
    Q_PROPERTY(QString alarmText MEMBER m_alarmText READ alarmText NOTIFY liveChanged)
    Q_PROPERTY(bool workReported MEMBER m_workReported READ workReported NOTIFY liveChanged)
    Q_PROPERTY(double peakVmax MEMBER m_peakVmax READ peakVmax NOTIFY liveChanged)
    Q_PROPERTY(double peakVmin MEMBER m_peakVmin READ peakVmin NOTIFY liveChanged)
    Q_PROPERTY(double peakPmax MEMBER m_peakPmax READ peakPmax NOTIFY liveChanged)
    Q_PROPERTY(double peakTmax MEMBER m_peakTmax READ peakTmax NOTIFY liveChanged)
    Q_PROPERTY(QString peakVmaxT MEMBER m_peakVmaxT READ peakVmaxT NOTIFY liveChanged)
    Q_PROPERTY(QString peakVminT MEMBER m_peakVminT READ peakVminT NOTIFY liveChanged)
    Q_PROPERTY(QString peakPmaxT MEMBER m_peakPmaxT READ peakPmaxT NOTIFY liveChanged)
    Q_PROPERTY(QString peakTmaxT MEMBER m_peakTmaxT READ peakTmaxT NOTIFY liveChanged)
    Q_PROPERTY(int ctrlMode MEMBER m_ctrlMode READ ctrlMode NOTIFY liveChanged)
    Q_PROPERTY(QString ctrlStatus MEMBER m_ctrlStatus READ ctrlStatus NOTIFY liveChanged)
    Q_PROPERTY(bool chgCmd MEMBER m_chgCmd READ chgCmd NOTIFY liveChanged)
    Q_PROPERTY(bool disCmd MEMBER m_disCmd READ disCmd NOTIFY liveChanged)
    Q_PROPERTY(bool gcdCmd MEMBER m_gcdCmd READ gcdCmd NOTIFY liveChanged)
    Q_PROPERTY(bool balCmd MEMBER m_balCmd READ balCmd NOTIFY liveChanged)
    Q_PROPERTY(QList<double> histV MEMBER m_histV READ histV NOTIFY liveChanged)
    Q_PROPERTY(QList<double> histA MEMBER m_histA READ histA NOTIFY liveChanged)
    Q_PROPERTY(QList<double> histT MEMBER m_histT READ histT NOTIFY liveChanged)
    Q_PROPERTY(QList<double> histP MEMBER m_histP READ histP NOTIFY liveChanged)
    // When each value of the four trends arrived (ms since the epoch), for the charts' time axis.
    Q_PROPERTY(QList<double> histTime MEMBER m_histTime READ histTime NOTIFY liveChanged)
    Q_PROPERTY(int historyVersion MEMBER m_historyVersion READ historyVersion NOTIFY liveChanged)

    // Rated capacity, device profile and local preferences.
    Q_PROPERTY(double capAh MEMBER m_capAh READ capAh NOTIFY metaChanged)
    Q_PROPERTY(QString profileUid MEMBER m_profileUid READ profileUid NOTIFY metaChanged)
    Q_PROPERTY(QString deviceAlias MEMBER m_deviceAlias READ deviceAlias NOTIFY metaChanged)
    Q_PROPERTY(QString devModel MEMBER m_devModel READ devModel NOTIFY metaChanged)
    Q_PROPERTY(QString devSn MEMBER m_devSn READ devSn NOTIFY metaChanged)
    Q_PROPERTY(QString devFw MEMBER m_devFw READ devFw NOTIFY metaChanged)
    Q_PROPERTY(int devCells MEMBER m_devCells READ devCells NOTIFY metaChanged)
    Q_PROPERTY(double devCapAh MEMBER m_devCapAh READ devCapAh NOTIFY metaChanged)
    Q_PROPERTY(int sampleSec MEMBER m_sampleSec READ sampleSec NOTIFY metaChanged)
    Q_PROPERTY(bool pushEnabled MEMBER m_pushEnabled READ pushEnabled NOTIFY metaChanged)
    Q_PROPERTY(bool silentEnabled MEMBER m_silentEnabled READ silentEnabled NOTIFY metaChanged)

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

    // The model's own alarm list.
    Q_PROPERTY(QVariantList alarms READ alarms WRITE setAlarms NOTIFY alarmsChanged)
    Q_PROPERTY(int alarmCount READ alarmCount NOTIFY alarmsChanged)

    // The sample archive's size and where history is kept.
    Q_PROPERTY(int archived MEMBER m_archived READ archived NOTIFY statsChanged)
    Q_PROPERTY(QString storageBackend MEMBER m_storageBackend READ storageBackend NOTIFY statsChanged)

    // Communication events a person acts on, newest first; and the protocol's own lines (frames seen,
    // heartbeat and report contents), for diagnosis.
    Q_PROPERTY(QVariantList events MEMBER m_events READ events NOTIFY eventsChanged)
    Q_PROPERTY(QVariantList diagnostics READ diagnostics NOTIFY eventsChanged)

    // Pack configuration read back from the module.
    Q_PROPERTY(int packChemType MEMBER m_packChemType READ packChemType NOTIFY packChanged)
    Q_PROPERTY(QString packChemLabel READ packChemLabel NOTIFY packChanged)
    Q_PROPERTY(int packCapMah MEMBER m_packCapMah READ packCapMah NOTIFY packChanged)
    Q_PROPERTY(int packSeries MEMBER m_packSeries READ packSeries NOTIFY packChanged)
    Q_PROPERTY(int packParallel MEMBER m_packParallel READ packParallel NOTIFY packChanged)
    Q_PROPERTY(int packIdentified MEMBER m_packIdentified READ packIdentified NOTIFY packChanged)
    Q_PROPERTY(bool packCfgDone MEMBER m_packCfgDone READ packCfgDone NOTIFY packChanged)
    Q_PROPERTY(bool packReported MEMBER m_packReported READ packReported NOTIFY packChanged)
    // Result text of the last pack-configuration request or refusal, shown on its card.
    Q_PROPERTY(QString packStatus READ packStatus NOTIFY packChanged)

    // Protection-parameter state.
    Q_PROPERTY(QString protStatus MEMBER m_protStatus READ protStatus NOTIFY protChanged)
    Q_PROPERTY(bool protReported MEMBER m_protReported READ protReported NOTIFY protChanged)
    Q_PROPERTY(bool protBackupAvail MEMBER m_protBackupAvail READ protBackupAvail NOTIFY protChanged)
    Q_PROPERTY(int protSource MEMBER m_protSource READ protSource NOTIFY protChanged)
    // The thresholds the module reported (protValues' keys), empty before a report: no defaults here.
    Q_PROPERTY(QVariantMap protThresholds READ protThresholds NOTIFY protChanged)

    // Progress of a parameter write.
    Q_PROPERTY(bool writing MEMBER m_writing READ writing NOTIFY writeProgressChanged)
    Q_PROPERTY(int writeProgress MEMBER m_writeProgress READ writeProgress NOTIFY writeProgressChanged)
    Q_PROPERTY(QString writeStage MEMBER m_writeStage READ writeStage NOTIFY writeProgressChanged)
    // How the last write ended: "confirmed", "refused", "mismatch", "noAnswer", "cancelled"; empty while
    // one runs and before any.
    Q_PROPERTY(QString writeOutcome READ writeOutcome NOTIFY writeProgressChanged)

    // Cell chart series, cell record count and the last export's result.
    Q_PROPERTY(QVariantList cellSeries MEMBER m_cellSeries READ cellSeries NOTIFY cellSeriesChanged)
    Q_PROPERTY(int recordCount MEMBER m_recordCount READ recordCount NOTIFY recChanged)
    Q_PROPERTY(QString exportInfo MEMBER m_exportInfo READ exportInfo NOTIFY exportChanged)

    // MQTT broker settings; the password itself is never a property, only whether one is set.
    Q_PROPERTY(QString mqttHost READ mqttHost NOTIFY metaChanged)
    Q_PROPERTY(int mqttPort READ mqttPort NOTIFY metaChanged)
    Q_PROPERTY(QString mqttTopic READ mqttTopic NOTIFY metaChanged)
    Q_PROPERTY(QString mqttUser READ mqttUser NOTIFY metaChanged)
    Q_PROPERTY(bool mqttTls READ mqttTls NOTIFY metaChanged)
    Q_PROPERTY(bool mqttPasswordSet READ mqttPasswordSet NOTIFY metaChanged)
    Q_PROPERTY(bool mqttPasswordPersistent READ mqttPasswordPersistent NOTIFY metaChanged)

    // ---- Capture and replay (BmsModelCapture.cpp) ------------------------------------------------------
    // Recording what the current link receives to a capture file, and the replay source's file and pace.
    Q_PROPERTY(bool capturing READ capturing NOTIFY captureChanged)
    Q_PROPERTY(QVariantMap captureInfo READ captureInfo NOTIFY captureChanged)
    Q_PROPERTY(QString replayFile READ replayFile NOTIFY captureChanged)
    Q_PROPERTY(int replaySpeed READ replaySpeed NOTIFY captureChanged)

public:
    [[nodiscard]] bool capturing() const { return m_capture.isOpen(); }
    // "file", "bytes", "size" (a short text) and "entries" of the capture being written; empty otherwise.
    [[nodiscard]] QVariantMap captureInfo() const;
    [[nodiscard]] QString replayFile() const { return m_replayFile; }
    [[nodiscard]] int replaySpeed() const { return m_replaySpeed; }
    // Where captures are written and replayed from: "captures" in the per-application data folder.
    [[nodiscard]] static QString captureFolder();
    // A folder of the per-application data folder (the home folder's ".kestrelonbms" where the
    // platform names none).
    [[nodiscard]] static QString dataSubfolder(const QString& name);
    // Records every unit the current link receives until switched off, until the link is dropped (a
    // capture is one link session) or until the file reaches its limit; each end is an event line.
    // Refused with an event where there is no link to record (the simulation, a replay).
    Q_INVOKABLE void setCaptureEnabled(bool on);
    // Capture file names in the capture folder, newest first.
    Q_INVOKABLE QStringList captureFiles() const;
    // A name in the capture folder, or an absolute path. While "replay" is the source it starts over.
    Q_INVOKABLE void setReplayFile(const QString& name);
    // Times the recorded pace (1, 10, …; at most kMaxReplaySpeed); 0 plays as fast as possible. Applies
    // to a replay in progress at once.
    Q_INVOKABLE void setReplaySpeed(int speed);
    static constexpr int kMaxReplaySpeed = 1000;
    // The size at which a capture stops (Capture::kDefaultLimitBytes unless a test sets a smaller one).
    void setCaptureLimit(qint64 bytes) { m_captureLimit = bytes; }

signals:
    void captureChanged();

private:
    void onCaptured(const QByteArray& bytes);
    void stopCapture(const QString& eventText);
    void createReplayLink();
    Capture::Writer m_capture;
    QString m_captureFile;
    QMetaObject::Connection m_captureConnection;
    qint64 m_captureLimit = Capture::kDefaultLimitBytes;
    QString m_replayFile;
    int m_replaySpeed = 1;
    // ---- end of capture and replay ---------------------------------------------------------------------

    // ---- Parameter profiles (BmsModelParamProfiles.cpp) ------------------------------------------------
    // The pack configuration and protection thresholds as read back, saved to a profile file; a profile
    // loaded, compared field by field with what the module holds, and written once confirmed.
    Q_PROPERTY(QString paramProfileStatus READ paramProfileStatus NOTIFY paramProfileChanged)
    // A loaded profile waits for confirmation (or is being written).
    Q_PROPERTY(bool paramProfilePending READ paramProfilePending NOTIFY paramProfileChanged)
    Q_PROPERTY(bool paramProfileApplying READ paramProfileApplying NOTIFY paramProfileChanged)
    // "name", "savedAt" (local text), "firmware", "chemistry" of the loaded profile.
    Q_PROPERTY(QVariantMap paramProfileInfo READ paramProfileInfo NOTIFY paramProfileChanged)
    // One map per differing setting: "key", "label", "current", "profile".
    Q_PROPERTY(QVariantList paramProfileDiff READ paramProfileDiff NOTIFY paramProfileChanged)
    // Both the pack configuration and the thresholds are known from the module, so a difference holds.
    Q_PROPERTY(bool paramProfileComparable READ paramProfileComparable NOTIFY paramProfileChanged)
    Q_PROPERTY(QString paramProfileDir READ paramProfileDir CONSTANT)
    // The loaded profile's values as the forms take them ("pack": chemistry, capacityMah, series,
    // parallel; "protection": the safety form's map); empty when none is loaded. While a profile is
    // loaded the forms show these rather than the module's reports.
    Q_PROPERTY(QVariantMap paramProfileForm READ paramProfileForm NOTIFY paramProfileChanged)

public:
    [[nodiscard]] QString paramProfileStatus() const { return m_paramProfile.status; }
    [[nodiscard]] bool paramProfilePending() const { return m_paramProfile.loaded.has_value(); }
    [[nodiscard]] bool paramProfileApplying() const { return m_paramProfile.stage != ProfileStage::Idle; }
    [[nodiscard]] QVariantMap paramProfileInfo() const;
    [[nodiscard]] QVariantList paramProfileDiff() const;
    [[nodiscard]] QVariantMap paramProfileForm() const;
    // Only a serial or BLE link carries the module's reports and the writes; a replay holds recorded
    // reports that no write can change.
    [[nodiscard]] bool paramProfileComparable() const {
        return m_packReported && m_protReported && sourceTakesCommands();
    }
    [[nodiscard]] bool sourceTakesCommands() const { return m_link && !m_link->readOnly(); }
    // How long a stage of a profile write may wait for its read-back: long enough for a BLE module's
    // restart and reconnection after a write. Tests shorten it.
    static constexpr int kParamProfileStageLimitMs = 15000;
    void setParamProfileStageLimit(int ms) { m_paramProfile.stageLimitMs = ms; }
    // "profiles" in the per-application data folder.
    [[nodiscard]] static QString paramProfileFolder();
    [[nodiscard]] QString paramProfileDir() const { return QDir::toNativeSeparators(paramProfileFolder()); }
    static constexpr char kParamProfileSuffix[] = ".json";
    static constexpr qint64 kParamProfileMaxBytes = PackProfile::kMaxFileBytes;
    // Profile file names in the profile folder, newest first.
    Q_INVOKABLE QStringList paramProfileFiles() const;
    // Saves what the module reported to `name` in the profile folder (".json" added), or to an absolute
    // path; refused before both reports are in, and where a file of that name exists.
    Q_INVOKABLE bool saveParamProfile(const QString& name);
    // Reads and checks a profile (a name in the folder or an absolute path) and holds it for
    // confirmation, the forms showing its values; a refused file leaves everything as it was.
    Q_INVOKABLE bool loadParamProfile(const QString& name);
    // Writes what differs: the pack configuration first (the module may reload its library thresholds
    // then, so they are read again), then the thresholds, each through its own write and read-back check.
    Q_INVOKABLE bool applyParamProfile();
    // Drops the loaded profile; the forms go back to what the module holds.
    Q_INVOKABLE void cancelParamProfile();

signals:
    void paramProfileChanged();
    // A profile was loaded: the forms take paramProfileForm.
    void paramProfileLoaded();

private:
    enum class ProfileStage { Idle, PackWrite, ProtRead, ProtWrite };
    [[nodiscard]] PackProfile moduleProfile() const;
    [[nodiscard]] QString resolveParamProfilePath(const QString& name, QString* error) const;
    void setParamProfileStatus(const QString& text, bool log = true);
    // Hooks of the read-back checks and the protection report, for the profile being written.
    void onPackVerified(bool matched, const QString& outcome);
    void onProtReportForProfile();
    void onProtVerified(bool matched, const QString& outcome);
    // False when the write was refused (the profile is then dropped with the reason).
    bool writeProfileThresholds();
    void finishParamProfile(const QString& text);
    // The forms reload from the model's pack and protection state.
    void showModuleValuesInForms();
    // A link dropped in the middle of a profile write ends it: nothing of it may reach the next module.
    void abandonParamProfileWrite();
    // Ends a write that got no answer in time.
    void guardProfileStage();
    struct {
        std::optional<PackProfile> loaded;
        QString name;
        QString status;
        ProfileStage stage = ProfileStage::Idle;
        int stageSerial = 0;  // a guard of an earlier stage finds it changed
        int generation = 0;
        int stageLimitMs = kParamProfileStageLimitMs;
    } m_paramProfile;
    // The module's protocol version from its heartbeat, for the profile's firmware field; 0 when unknown.
    int m_moduleProtocolVersion = 0;
    // ---- end of parameter profiles ---------------------------------------------------------------------

    // Fixed for the life of the program.
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString protoDesc READ protoDesc CONSTANT)

public:
    // Settings store names, given explicitly at every access.
    static constexpr char kSettingsOrganization[] = "Kestrelon";
    static constexpr char kSettingsApplication[] = "Cellvane";
    static constexpr int kWarmUpTicks = 40;
    static constexpr int kSimIntervalMs = 2000;
    static constexpr int kArchiveEvery = 15;
    static constexpr int kEventCapacity = 50;
    static constexpr int kStatusPollMs = 2000;
    static constexpr int kHandshakeStatusDelayMs = 100;
    static constexpr int kHandshakeProtDelayMs = 250;
    // A connected source without a live sample for this long shows its values as stale: five status
    // polls, long enough for a gateway that publishes every few seconds.
    static constexpr int kStaleAfterMs = 10000;
    static constexpr int kHealthTickMs = 1000;
    // The reported cells and the reported pack voltage may differ by this much before it is an alarm:
    // below one cell's voltage (a sense wire reading 0, a series count off by one), above the noise of
    // 32 cells and a pack measurement.
    static constexpr double kPlausibilityLimitV = 2.0;
    // The advertised-name prefix of the module's Bluetooth LE radio.
    static constexpr char kBleNamePrefix[] = "Kestrelon-BMS";

    // Loads the settings, pre-fills itself with simulated ticks and starts the simulation timer.
    // `clock` (not owned; must outlive the model) defaults to the system clock; `uniform` feeds the
    // simulation and defaults to the system-seeded generator.
    explicit BmsModel(const Clock* clock = nullptr, Simulator::Uniform uniform = {},
                      QObject* parent = nullptr);
    ~BmsModel() override;

    // ---- Property readers --------------------------------------------------------------------------
    double soc() const { return m_soc; }
    double soh() const { return m_soh; }
    int cycles() const { return m_cycles; }
    bool cyclesReported() const { return m_cyclesReported; }
    double fcc() const { return m_fcc; }
    double kwh() const { return m_kwh; }
    double voltage() const { return m_voltage; }
    double current() const { return m_current; }
    double power() const { return m_power; }
    double temp() const { return m_temp; }
    double tempMax() const { return m_tempMax; }
    double remAh() const { return m_remAh; }
    double eta() const { return m_eta; }
    double cMax() const { return m_cMax; }
    double cMin() const { return m_cMin; }
    int iMax() const { return m_iMax; }
    int iMin() const { return m_iMin; }
    int cellCount() const { return m_cellCount; }
    double packSum() const { return m_packSum; }
    double dV() const { return m_dV; }
    double avgV() const { return m_avgV; }
    bool noData() const { return m_noData; }
    QString mode() const { return m_mode; }
    QList<double> cells() const { return m_cells; }
    bool chgMos() const { return m_chgMos; }
    bool disMos() const { return m_disMos; }
    bool gcd() const { return m_gcd; }
    bool balancing() const { return m_balancing; }
    int balanceCount() const { return m_balanceCount; }
    int alarm() const { return m_alarm; }
    QString alarmText() const { return m_alarmText; }
    bool workReported() const { return m_workReported; }
    double peakVmax() const { return m_peakVmax; }
    double peakVmin() const { return m_peakVmin; }
    double peakPmax() const { return m_peakPmax; }
    double peakTmax() const { return m_peakTmax; }
    QString peakVmaxT() const { return m_peakVmaxT; }
    QString peakVminT() const { return m_peakVminT; }
    QString peakPmaxT() const { return m_peakPmaxT; }
    QString peakTmaxT() const { return m_peakTmaxT; }
    int ctrlMode() const { return m_ctrlMode; }
    QString ctrlStatus() const { return m_ctrlStatus; }
    bool chgCmd() const { return m_chgCmd; }
    bool disCmd() const { return m_disCmd; }
    bool gcdCmd() const { return m_gcdCmd; }
    bool balCmd() const { return m_balCmd; }
    QList<double> histV() const { return m_histV; }
    QList<double> histA() const { return m_histA; }
    QList<double> histT() const { return m_histT; }
    QList<double> histP() const { return m_histP; }
    QList<double> histTime() const { return m_histTime; }
    int historyVersion() const { return m_historyVersion; }

    double capAh() const { return m_capAh; }
    QString profileUid() const { return m_profileUid; }
    QString deviceAlias() const { return m_deviceAlias; }
    QString devModel() const { return m_devModel; }
    QString devSn() const { return m_devSn; }
    QString devFw() const { return m_devFw; }
    int devCells() const { return m_devCells; }
    double devCapAh() const { return m_devCapAh; }
    int sampleSec() const { return m_sampleSec; }
    bool pushEnabled() const { return m_pushEnabled; }
    bool silentEnabled() const { return m_silentEnabled; }

    QString srcMode() const { return m_srcMode; }
    QString serialPort() const { return m_serialPortName; }
    QString commStatus() const { return m_commStatus; }
    QString linkState() const;
    bool stale() const { return m_stale; }
    QString staleSince() const { return m_staleSince; }
    QVariantMap linkHealth() const { return m_linkHealth; }

    // The alarms of what is shown: the pack's stored history, or the demonstration's own list while the
    // simulation or a replay runs.
    QVariantList alarms() const { return shownAlarms().items(); }
    void setAlarms(const QVariantList& alarms);
    int alarmCount() const { return shownAlarms().size(); }

    int archived() const { return m_archived; }
    QString storageBackend() const { return m_storageBackend; }

    QVariantList events() const { return m_events; }

    int packChemType() const { return m_packChemType; }
    QString packChemLabel() const;
    int packCapMah() const { return m_packCapMah; }
    int packSeries() const { return m_packSeries; }
    int packParallel() const { return m_packParallel; }
    int packIdentified() const { return m_packIdentified; }
    bool packCfgDone() const { return m_packCfgDone; }
    bool packReported() const { return m_packReported; }

    QString protStatus() const { return m_protStatus; }
    bool protReported() const { return m_protReported; }
    bool protBackupAvail() const { return m_protBackupAvail; }
    int protSource() const { return m_protSource; }

    bool writing() const { return m_writing; }
    QString writeOutcome() const { return m_progress.outcome(); }
    QString packStatus() const { return m_packStatus; }
    QVariantMap protThresholds() const;
    bool linkDown() const { return m_linkDown; }
    QString downSince() const { return m_downSince; }
    QString downReason() const { return m_downReason; }
    QString downKind() const { return m_downKind; }
    QString commDetail() const { return m_commDetail; }
    bool demonstrating() const;
    QVariantList diagnostics() const { return m_diagnostics; }
    // A live sample now is the pack's own present state, from a real link that is up and flowing: only
    // such samples reach the archive, the record file, the stored alarms and the stored device values.
    [[nodiscard]] bool keepsHistory() const;
    bool canCommand() const { return m_commands.canSend(); }
    int writeProgress() const { return m_writeProgress; }
    QString writeStage() const { return m_writeStage; }

    QVariantList cellSeries() const { return m_cellSeries; }
    int recordCount() const { return m_recordCount; }
    QString exportInfo() const { return m_exportInfo; }

    QString mqttHost() const { return m_mqttSettings.host; }
    int mqttPort() const { return m_mqttSettings.port; }
    QString mqttTopic() const { return m_mqttSettings.topic; }
    QString mqttUser() const { return m_mqttSettings.userName; }
    bool mqttTls() const { return m_mqttSettings.tls; }
    bool mqttPasswordSet() const { return m_mqttPasswordSet; }
    // False when no credential store answered: the password is then kept for this run only.
    bool mqttPasswordPersistent() const;

    static QString appVersion();
    static QString protoDesc();

    // ---- Operations for the links and the dispatcher ------------------------------------------------

    // The only way link status texts reach the user interface; a text differing from the last logged
    // one is also entered into the event log, with its detail (the system's words) when there is one.
    void setCommStatus(const QString& text, const QString& detail = QString());
    // Adds one communication event (newest first, at most kEventCapacity).
    void logEvent(const QString& text);
    // Adds one protocol line to the diagnostics (newest first, at most kEventCapacity).
    void logDiagnostic(const QString& text);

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
    Q_INVOKABLE QVariantList history(const QString& key) const;
    Q_INVOKABLE QVariantList archivedSeries(const QString& metric) const;
    Q_INVOKABLE QStringList serialPorts() const;
    Q_INVOKABLE void setSerialPort(const QString& name);
    Q_INVOKABLE int sampleCount() const { return m_archived; }
    Q_INVOKABLE void clearAlarms();
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void saveAlias(const QString& a);
    Q_INVOKABLE void setSampleInterval(int s);
    Q_INVOKABLE void setPushEnabled(bool on);
    Q_INVOKABLE void setSilentEnabled(bool on);
    Q_INVOKABLE void setDevCapAh(double v);
    Q_INVOKABLE void queryPackConfig();
    Q_INVOKABLE bool writePackConfig(int chemType, int capMah, int series, int parallel);
    Q_INVOKABLE QStringList chemOptions() const;
    Q_INVOKABLE QVariantList protFields() const;
    Q_INVOKABLE QVariantMap protValues() const;
    Q_INVOKABLE void readProt();
    Q_INVOKABLE bool writeProt(const QVariantMap& v);
    Q_INVOKABLE bool restoreProt();
    Q_INVOKABLE bool setOutput(int which, bool on);
    Q_INVOKABLE bool setControlMode(bool manual);
    Q_INVOKABLE void copyText(const QString& s);
    Q_INVOKABLE QString exportCsv();
    // The same export to a file the user chose (the save dialog); an existing file there is replaced.
    Q_INVOKABLE QString exportCsvTo(const QString& path);
    Q_INVOKABLE void setCellChartActive(bool on);
    Q_INVOKABLE int recordCap() const { return m_recordCapacity; }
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
    void liveChanged();
    void srcChanged();
    void alarmsChanged();
    // One alarm the list accepted (repeats within its window are not raised again); `demonstration` for
    // the simulation's and a replay's, which are not the pack's. Desktop notifications follow it.
    void alarmRaised(const QString& level, const QString& code, const QString& title, const QString& desc,
                     bool demonstration);
    void statsChanged();
    void metaChanged();
    void packChanged();
    void protChanged();
    void eventsChanged();
    void writeProgressChanged();
    void cellSeriesChanged();
    void recChanged();
    void exportChanged();
    void healthChanged();

private:
    // Live application (BmsModelLive.cpp).
    void updateCellStatistics();
    void updatePeaks();
    void updatePeak(double candidate, bool higherWins, double& peak, QString& timeText);
    // fcc, remAh and eta from capAh, soh, soc and current; shared by applyLive and capacity changes.
    void recomputeCapacityDerived();

    // Alarms (BmsModelAlarms.cpp).
    [[nodiscard]] const AlarmList& shownAlarms() const {
        return demonstrating() ? m_demoAlarms : m_alarmList;
    }
    [[nodiscard]] AlarmList& shownAlarms() { return demonstrating() ? m_demoAlarms : m_alarmList; }
    void checkAlarms();
    void addAlarm(const QString& level, const QString& code, const QString& title, const QString& desc);
    // The CSV export into the first of `dirs` that takes `fileName` (BmsModelRecordFile.cpp).
    QString exportCsvInto(const QStringList& dirs, const QString& fileName);

    // History (BmsModelHistory.cpp).
    void pushHist(const QString& key, double value);
    void archiveSample(double v, double a, double t, double p);
    void clearTrends();

    // Simulation (BmsModelSimulation.cpp).
    void onSimTimer();

    // Settings (BmsModelSettings.cpp).
    void loadSettings();

    // Source switching (BmsModelSourceSwitching.cpp).
    void restartSimulation();
    void clearPeaks();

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

    // Run control and the work-status tracker (BmsModelRunControl.cpp).
    void onWorkStatus(const BmsFrame::WorkStatus& ws);
    void rebuildCtrlStatus();
    bool sendAction(quint8 action);
    // One step of the hand-back (0x0D, 0x02, 0x04, then the 0x15 query), scheduled on the command path.
    void handBackStep(int step, int sequence);
    // Logs a run-control refusal and shows it in ctrlStatus; returns false for the caller.
    bool refuseRunControl(const QString& text);
    // Runs `step` once after `ms` on the GUI thread; a child timer of the model that removes itself.
    void after(int ms, std::function<void()> step);

    // Over BLE the module resets after a parameter write; elsewhere nothing to prepare (BmsModelBle.cpp).
    void expectBleDeviceReset();

    // Pack configuration and the shared write indicator (BmsModelPackConfig.cpp).
    void onPackReport(const QByteArray& payload);
    bool startPackWrite(int chemType, int capMah, int series, int parallel);
    void setPackStatus(const QString& text);
    void publishWriteProgress();

    // Parameter writes as jobs of the command path (BmsModelWriteJobs.cpp): one at a time, each ending
    // in what the module showed.
    // Why a command cannot go out now ("" when it can): a read-only source, or no module reachable.
    [[nodiscard]] QString commandRefusalText() const;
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
    void setProtStatus(const QString& text, bool log);

    qint64 nowMs() const { return m_clock->nowMs(); }
    QString nowText() const { return Clock::hhmm(m_clock->nowMs()); }

    // ---- Collaborators ------------------------------------------------------------------------------------
    std::unique_ptr<Clock> m_ownClock;
    const Clock* m_clock = nullptr;
    Simulator m_sim;
    AlarmList m_alarmList;
    // The simulation's and a replay's alarms: shown while they run, never stored.
    AlarmList m_demoAlarms;
    SampleArchive m_archive;
    TrendStore m_trends;
    QTimer m_simTimer;
    SaveScheduler m_saver;

    // ---- Live group
    // -----------------------------------------------------------------------------------------
    double m_soc = 76.4;
    double m_soh = 98.2;
    int m_cycles = 126;
    bool m_cyclesReported = false;
    double m_fcc = 78.6;
    double m_kwh = 1.86;
    double m_voltage = 0;
    double m_current = 0;
    double m_power = 0;
    double m_temp = 28.6;
    double m_tempMax = 29.4;
    double m_remAh = 0;
    double m_eta = 0;
    double m_cMax = 0;
    double m_cMin = 0;
    int m_iMax = 0;
    int m_iMin = 0;
    int m_cellCount = 0;
    double m_packSum = 0;
    double m_dV = 0;
    double m_avgV = 0;
    bool m_noData = false;
    QString m_mode = QStringLiteral("dis");
    QList<double> m_cells;
    bool m_chgMos = false;
    bool m_disMos = false;
    bool m_gcd = false;
    bool m_balancing = false;
    int m_balanceCount = 0;
    int m_alarm = 0;
    QString m_alarmText;
    bool m_workReported = false;
    double m_peakVmax = 0;
    double m_peakVmin = 0;
    double m_peakPmax = 0;
    double m_peakTmax = 0;
    QString m_peakVmaxT;
    QString m_peakVminT;
    QString m_peakPmaxT;
    QString m_peakTmaxT;
    int m_ctrlMode = 0;
    QString m_ctrlStatus;
    bool m_chgCmd = false;
    bool m_disCmd = false;
    bool m_gcdCmd = false;
    bool m_balCmd = false;
    QList<double> m_histV;
    QList<double> m_histA;
    QList<double> m_histT;
    QList<double> m_histP;
    QList<double> m_histTime;
    int m_historyVersion = 0;

    // ---- Meta group ---------------------------------------------------------------------------------------
    double m_capAh = 80.0;
    QString m_profileUid;
    QString m_deviceAlias = QStringLiteral("主电池组");
    QString m_devModel = QStringLiteral("KS-32S96V Pro");
    QString m_devSn = QStringLiteral("SN20260601001");
    QString m_devFw = QStringLiteral("v1.0.2");
    int m_devCells = 32;
    double m_devCapAh = 80.0;
    int m_sampleSec = 2;
    bool m_pushEnabled = true;
    bool m_silentEnabled = false;

    // ---- Source, stats, events ---------------------------------------------------------------------------
    QString m_srcMode = QStringLiteral("sim");
    QString m_commStatus = QStringLiteral("模拟数据");
    int m_archived = 0;
    QString m_storageBackend = QStringLiteral("本地存储（云端待开通）");
    QVariantList m_events;

    // ---- Pack, protection, write progress, records, export
    // -------------------------------------------------
    int m_packChemType = 0;
    int m_packCapMah = 0;
    int m_packSeries = 0;
    int m_packParallel = 1;
    int m_packIdentified = 0;
    bool m_packCfgDone = false;
    bool m_packReported = false;
    QString m_protStatus;
    bool m_protReported = false;
    bool m_protBackupAvail = false;
    int m_protSource = 0;
    bool m_writing = false;
    int m_writeProgress = 0;
    QString m_writeStage;
    QVariantList m_cellSeries;
    int m_recordCount = 0;
    int m_recordCapacity = 65535;
    QString m_exportInfo;

    // Cell record store (BmsModelRecordFile.cpp). ----------------------------------------------------------
    // Opens the record file and brings back its records, then creates and starts the record timer; run
    // once by the constructor.
    void setUpRecordStore();
    // One record of the live values every kRecordIntervalMs, while cell voltages are known.
    void onRecordTimer();
    void rebuildCellSeries();
    static constexpr int kRecordIntervalMs = 2000;
    // The ring and its file; m_recordCount mirrors its count for the property.
    CellRecordRing m_recordRing;
    QTimer* m_recordTimer = nullptr;
    bool m_cellChartActive = false;
    // ---- end of the cell record store
    // ----------------------------------------------------------------------

    // ---- Internal state
    // -------------------------------------------------------------------------------------- True only while
    // the constructor pre-fills the model with simulated ticks: no archive, no alarms.
    bool m_warmingUp = true;
    // Records applied since warm-up ended; decides which are archived.
    ArchiveCadence m_archiveCadence{kArchiveEvery};
    // Arrival time of the last work-status reply (the simulation reports one on every tick).
    qint64 m_lastWorkReplyAt = 0;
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
    QVariantList m_diagnostics;
    // The rated capacity as the store keeps it: changed only by the user or by a real module.
    double m_keptCapAh = 80.0;
    // The source and port the next start brings back.
    QString m_startSource;
    // The BLE module reached last (stored); a start on BLE goes back to it, a BLE row chosen by hand
    // searches afresh.
    QString m_bleDevice;
    bool m_bleBindAtStart = false;
    // The simulation's and a replay's last cell records, for the cell chart only: never stored.
    QList<CellRecord> m_demoRecords;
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
    // m_liveRecordsApplied when the record file last took a record: a silent link adds none.
    quint64 m_liveRecordsKept = 0;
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
    // Action code of the last run-control request, for the label of its status reply.
    int m_lastAction = 0;
    // The debounced view of the module's outputs behind chgMos, disMos, gcd and balancing.
    WorkStatusTracker m_tracker;
    // The write indicator behind writing, writeProgress and writeStage.
    WriteProgress m_progress;
    // The protection block last read back from the module.
    BmsFrame::ProtParams m_protValues;
    // Every frame to the module leaves through it; its jobs die with their link.
    CommandPath m_commands;
    // The parameter write of the moment (a child; deleted once it has ended and been reported).
    ParamWriteJob* m_writeJob = nullptr;
    // The hand-back's staged actions, cancelled by any newer run-control command.
    int m_runSequence = 0;
    QString m_packStatus;
    int m_writeAnswerLimitMs = ParamWriteJob::kAnswerLimitMs;
    // The BLE link's attempt steps at the last reconnect tick, and how long they have stood still.
    quint64 m_bleSteps = 0;
    int m_bleStillMs = 0;
};
