// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "EventLog.h"
#include "PackProfile.h"

class Clock;
class CommandPath;
class PackConfig;
class Protection;

// Parameter profiles: the pack configuration and protection thresholds as read back, saved to a profile
// file; a profile loaded, compared field by field with what the module holds, and written once
// confirmed, through the same writes and read-back checks as the forms use. The writes themselves are
// jobs of the owner's write path: the owner hands each job's verdict back (onPackVerified,
// onProtVerified) and says when the link under a write went away.
class ParamProfiles : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString paramProfileStatus READ paramProfileStatus NOTIFY paramProfileChanged)
    // How the last step ended: "ok", "failed", or "" while loaded, under way or cancelled.
    Q_PROPERTY(QString paramProfileOutcome READ paramProfileOutcome NOTIFY paramProfileChanged)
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
    // What the profiles ask of their owner: whether the simulation is the source, whether the source
    // takes commands at all (a serial or BLE link; a replay or a broker does not), whether another
    // parameter write is running, the pack write itself (false when it could not leave), and the link's
    // generation, which tells a stage that ran out of time whether the link was switched under it.
    struct Hooks {
        std::function<bool()> simulated;
        std::function<bool()> takesCommands;
        std::function<bool()> writeRunning;
        std::function<bool(const PackProfile::PackConfig&)> startPackWrite;
        std::function<int()> linkGeneration;
    };

    static constexpr char kSuffix[] = ".json";
    static constexpr qint64 kMaxBytes = PackProfile::kMaxFileBytes;
    // How long a stage of a profile write may wait for its read-back: long enough for a BLE module's
    // restart and reconnection after a write. Tests shorten it.
    static constexpr int kStageLimitMs = 15000;

    // `folder` is where bare profile names live; the thresholds are written through `protection`'s own
    // checked path.
    ParamProfiles(PackConfig& pack, Protection& protection, CommandPath& commands, EventLog& log,
                  const Clock& clock, QString folder, Hooks hooks, QObject* parent = nullptr);

    [[nodiscard]] QString paramProfileStatus() const { return m_status; }
    [[nodiscard]] QString paramProfileOutcome() const;
    [[nodiscard]] bool paramProfilePending() const { return m_loaded.has_value(); }
    [[nodiscard]] bool paramProfileApplying() const { return m_stage != Stage::Idle; }
    [[nodiscard]] QVariantMap paramProfileInfo() const;
    [[nodiscard]] QVariantList paramProfileDiff() const;
    [[nodiscard]] QVariantMap paramProfileForm() const;
    // Only a serial or BLE link carries the module's reports and the writes; a replay holds recorded
    // reports that no write can change.
    [[nodiscard]] bool paramProfileComparable() const;
    [[nodiscard]] QString paramProfileDir() const;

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

    void setParamProfileStageLimit(int ms) { m_stageLimitMs = ms; }
    // The module's protocol version from its heartbeat, for a saved profile's firmware field; 0 when
    // unknown (a new source).
    void setModuleProtocolVersion(int version) { m_moduleProtocolVersion = version; }

    // The owner's write path hands back the verdict of a pack or threshold write, and says when the
    // module's thresholds were reported with no write waiting for them.
    void onPackVerified(bool matched, const QString& outcome);
    void onProtVerified(bool matched, const QString& outcome);
    void onProtReport();
    // The link was switched or its write cancelled: nothing of a profile write may reach the next module.
    void abandonWrite();
    // The link dropped (not over BLE, where the module comes back after its restart).
    void endWriteOnLinkDrop();
    // The guard of a stage waiting for its read-back; for tests.
    [[nodiscard]] QTimer* stageTimer() { return &m_stageTimer; }

signals:
    void paramProfileChanged();
    // A profile was loaded: the forms take paramProfileForm.
    void paramProfileLoaded();

private:
    enum class Stage { Idle, PackWrite, ProtRead, ProtWrite };
    // What a profile step came to, for the panel's colour: done (saved, written and checked), failed, or
    // neither (loaded, under way, cancelled).
    enum class Outcome { None, Ok, Failed };

    [[nodiscard]] PackProfile moduleProfile() const;
    [[nodiscard]] QString resolvePath(const QString& name, QString* error) const;
    void setStatus(const QString& text, Outcome outcome, bool log = true,
                   EventLog::Level level = EventLog::Level::Info);
    // False when the write was refused (the profile is then dropped with the reason).
    bool writeThresholds();
    void finish(const QString& text, Outcome outcome, EventLog::Level level = EventLog::Level::Info);
    // The forms reload from the module's pack and protection state.
    void showModuleValuesInForms();
    // Ends a write that got no answer in time.
    void guardStage();
    void onStageTimeout();

    PackConfig& m_pack;
    Protection& m_protection;
    CommandPath& m_commands;
    EventLog& m_log;
    const Clock& m_clock;
    QString m_folder;
    Hooks m_hooks;

    std::optional<PackProfile> m_loaded;
    QString m_name;
    QString m_status;
    Outcome m_outcome = Outcome::None;
    Stage m_stage = Stage::Idle;
    int m_generation = 0;
    int m_stageLimitMs = kStageLimitMs;
    QTimer m_stageTimer;
    int m_moduleProtocolVersion = 0;
};
