// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "AlarmCenter.h"
#include "CaptureReplay.h"
#include "Clock.h"
#include "DevicePrefs.h"
#include "EventLog.h"
#include "GatewayControl.h"
#include "LivePack.h"
#include "ModuleLink.h"
#include "ModuleSession.h"
#include "PackConfig.h"
#include "Protection.h"
#include "Records.h"
#include "RunControl.h"
#include "SaveScheduler.h"
#include "Simulator.h"
#include "WriteIndicator.h"

// The one object behind the user interface, published to it as `Bms`: the owner of the application's
// parts and of the module's session, each part published as a constant property (`Bms.pack.soc`,
// `Bms.link.commStatus`). Today there is one session; its parts are published as the window's own.
//
// The application's parts are the clock, the save scheduler, the event log, the device preferences,
// the alarms and the records (the history), the gateway and the settings as a whole; the data folder
// is decided here and handed to the session.
class BmsModel : public QObject {
    Q_OBJECT

    // The module's session: the live pack, run control, the link, the pack configuration and the
    // protection thresholds with their requests, the write indicator, capture and replay, the profiles.
    Q_PROPERTY(LivePack* pack READ pack CONSTANT)
    Q_PROPERTY(RunControl* run READ runControl CONSTANT)
    Q_PROPERTY(ModuleLink* link READ link CONSTANT)
    Q_PROPERTY(PackConfig* packConfig READ packConfig CONSTANT)
    Q_PROPERTY(Protection* protection READ protection CONSTANT)
    Q_PROPERTY(WriteIndicator* writes READ writes CONSTANT)
    Q_PROPERTY(CaptureReplay* capture READ capture CONSTANT)
    // Parameter profiles: saved from what the module reported, loaded, compared and written.
    Q_PROPERTY(ParamProfiles* profiles READ profiles CONSTANT)

    // The application's: the pack's alias and rated capacity with the local preferences, the events,
    // the monitor's own alarms, the archive with the cell records and their export, the gateway.
    Q_PROPERTY(DevicePrefs* device READ device CONSTANT)
    Q_PROPERTY(EventLog* log READ eventLog CONSTANT)
    Q_PROPERTY(AlarmCenter* alarmCenter READ alarmCenter CONSTANT)
    Q_PROPERTY(Records* records READ records CONSTANT)
    Q_PROPERTY(GatewayControl* gateway READ gateway CONSTANT)

public:
    // Settings store names, given explicitly at every access.
    static constexpr char kSettingsOrganization[] = "Kestrelon";
    static constexpr char kSettingsApplication[] = "Cellvane";

    // Loads the settings, pre-fills the session with simulated ticks and starts it. `clock` (not owned;
    // must outlive the model) defaults to the system clock; `uniform` feeds the simulation and defaults
    // to the system-seeded generator.
    explicit BmsModel(const Clock* clock = nullptr, Simulator::Uniform uniform = {},
                      QObject* parent = nullptr);
    ~BmsModel() override;

    [[nodiscard]] ModuleSession* session() const { return m_session; }
    [[nodiscard]] LivePack* pack() const { return m_session->pack(); }
    [[nodiscard]] RunControl* runControl() const { return m_session->runControl(); }
    [[nodiscard]] ModuleLink* link() const { return m_session->link(); }
    [[nodiscard]] PackConfig* packConfig() const { return m_session->packConfig(); }
    [[nodiscard]] Protection* protection() const { return m_session->protection(); }
    [[nodiscard]] WriteIndicator* writes() const { return m_session->writes(); }
    [[nodiscard]] CaptureReplay* capture() const { return m_session->capture(); }
    [[nodiscard]] ParamProfiles* profiles() const { return m_session->profiles(); }

    [[nodiscard]] DevicePrefs* device() const { return m_device; }
    [[nodiscard]] EventLog* eventLog() const { return m_log; }
    [[nodiscard]] AlarmCenter* alarmCenter() const { return m_alarms; }
    [[nodiscard]] Records* records() const { return m_records; }
    [[nodiscard]] GatewayControl* gateway() const { return m_gateway; }
    [[nodiscard]] const Clock& clock() const { return *m_clock; }

    // The per-application data folder (the home folder's ".kestrelonbms" where the platform names none),
    // and its folders: "captures" for captures and replays, "profiles" for parameter profiles.
    [[nodiscard]] static QString dataFolder();
    [[nodiscard]] static QString dataSubfolder(const QString& name);
    [[nodiscard]] static QString captureFolder() { return dataSubfolder(QStringLiteral("captures")); }
    [[nodiscard]] static QString paramProfileFolder() { return dataSubfolder(QStringLiteral("profiles")); }

    // The window's language changed: texts the model holds on to are made again in it, and every part
    // that keeps one says so.
    void retranslate();

    // Writes the whole settings set and flushes it. Changes do not call it directly: they ask the save
    // scheduler, which writes at once, folds a burst into one write, and writes archive appends within
    // a bounded delay; quitting and destruction flush what is pending.
    void saveAll();
    [[nodiscard]] SaveScheduler& saveScheduler() { return m_saver; }

private:
    void loadSettings();
    void setUpGateway();

    std::unique_ptr<Clock> m_ownClock;
    const Clock* m_clock = nullptr;
    SaveScheduler m_saver;
    EventLog* m_log = nullptr;
    DevicePrefs* m_device = nullptr;
    AlarmCenter* m_alarms = nullptr;
    ModuleSession* m_session = nullptr;
    Records* m_records = nullptr;
    GatewayControl* m_gateway = nullptr;
};
