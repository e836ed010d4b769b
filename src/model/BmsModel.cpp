// SPDX-License-Identifier: MIT
// The application's parts and the module's session: construction, the settings as a whole (loaded once
// at construction, saved through the save scheduler), the gateway's view of the session, and the data
// folder.
#include "BmsModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

#include "LinkFactory.h"
#include "SettingsStore.h"

Q_LOGGING_CATEGORY(lcModel, "bms.model", QtWarningMsg)

BmsModel::BmsModel(const Clock* clock, Simulator::Uniform uniform, QObject* parent)
    : QObject(parent),
      m_ownClock(clock ? nullptr : std::make_unique<SystemClock>()),
      m_clock(clock ? clock : m_ownClock.get()),
      m_saver([this] { saveAll(); }, this),
      m_log(new EventLog(*m_clock, this)),
      m_device(new DevicePrefs(m_saver, this)),
      m_alarms(new AlarmCenter(
          *m_clock, m_saver, *m_log, [this] { return link()->demonstrating(); }, this)),
      m_session(new ModuleSession(
          {*m_clock, m_saver, *m_log, *m_device, *m_alarms, captureFolder(), paramProfileFolder(), QString()},
          std::move(uniform), this)),
      m_records(new Records(
          *m_clock, m_saver, *m_log, *pack(), *m_alarms,
          {[this] { return link()->keepsHistory(); }, [this] { return link()->demonstrating(); },
           [this] { return link()->linkDown(); }, [this] { return m_session->liveRecordsApplied(); },
           [this] { return link()->srcMode(); }},
          this)) {
    m_session->setRecords(m_records);
    // The order matters: the warm-up must already use the stored rated capacity, and the record store
    // comes after it.
    loadSettings();
    setUpGateway();
    m_session->warmUp();
    // The cell record store, then its 2000 ms record timer.
    m_records->openRecordFile(dataFolder());
    m_session->start();

    // A normal exit writes what the scheduler still holds back.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, &m_saver, &SaveScheduler::flush);
}

// While every part is still alive: the last changes reach the store even without a normal exit. The
// session goes next, while the history it writes to still stands.
BmsModel::~BmsModel() {
    m_saver.flush();
    // The gateway reads the session; it goes first.
    delete m_gateway;
    m_gateway = nullptr;
    delete m_session;
    m_session = nullptr;
}

QString BmsModel::dataFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.kestrelonbms");
    return dir;
}

QString BmsModel::dataSubfolder(const QString& name) { return dataFolder() + QLatin1Char('/') + name; }

void BmsModel::retranslate() {
    m_session->retranslate();
    m_records->retranslate();
    m_gateway->retranslate();
    m_alarms->retranslate();
}

void BmsModel::loadSettings() {
    if (const QString problem = SettingsStore::problem(); !problem.isEmpty())
        m_log->log(QCoreApplication::translate("BmsModel", "设置：%1，本次不读取也不保存设置").arg(problem));
    bool firstStart = false;
    int droppedAlarms = 0;
    int examplesRemoved = 0;
    int droppedSamples = 0;
    {
        const std::unique_ptr<QSettings> opened = SettingsStore::open();
        QSettings& store = *opened;

        m_device->load(store);

        firstStart = m_alarms->load(store, &droppedAlarms, &examplesRemoved);

        m_records->loadArchive(store, &droppedSamples);

        m_session->load(store);
    }
    // Loaded as they are kept: a longer stored list loses its oldest entries, as it would on the next add.
    if (droppedAlarms > 0)
        m_log->log(QCoreApplication::translate("BmsModel", "设置：已存告警超过 %1 条，已舍弃最旧的 %2 条")
                       .arg(AlarmList::kCapacity)
                       .arg(droppedAlarms));
    if (droppedSamples > 0)
        m_log->log(QCoreApplication::translate("BmsModel", "设置：已存归档采样超过 %1 条，已舍弃最旧的 %2 条")
                       .arg(SampleArchive::kCapacity)
                       .arg(droppedSamples));
    if (examplesRemoved > 0)
        m_log->log(QCoreApplication::translate("BmsModel", "设置：已从已存告警中移除 %1 条示例告警")
                       .arg(examplesRemoved));
    // A store without a list (a first start, or one cleared) gets every key written once, after the
    // archive is loaded so that it goes back unchanged; a list that held the examples is written without.
    if (firstStart || examplesRemoved > 0) m_saver.request();
}

void BmsModel::saveAll() {
    const std::unique_ptr<QSettings> opened = SettingsStore::open();
    QSettings& store = *opened;
    m_device->save(store);
    m_alarms->save(store);
    m_records->saveArchive(store);
    m_session->save(store);
    store.sync();
    if (store.status() != QSettings::NoError) qCDebug(lcModel) << "settings save failed:" << store.status();
}

void BmsModel::setUpGateway() {
    GatewayControl::Hooks hooks;
    hooks.broker = [this] { return link()->brokerWithPassword(); };
    hooks.certificates = [this] { return link()->trustedCertificates(); };
    hooks.portId = [this] {
        const QString port = link()->serialPort();
        if (link()->srcMode() == QLatin1String("ble"))
            return QStringLiteral("ble-") + QString::fromLatin1(ModuleSession::kBleNamePrefix);
        // A USB adapter's serial number follows the pack from port to port; the port's name otherwise.
        const QString usb = LinkFactory::serialNumberOf(port);
        if (!usb.isEmpty()) return QStringLiteral("usb-") + usb;
        return port.startsWith(QLatin1String("/dev/")) ? port.mid(5) : port;
    };
    hooks.moduleSource = [this] {
        const QString mode = link()->srcMode();
        return mode == QLatin1String("serial") || mode == QLatin1String("ble");
    };
    hooks.delivering = [this] { return link()->keepsHistory(); };
    hooks.workStatus = [this]() -> std::optional<BmsFrame::WorkStatus> {
        // Only what a work-status reply has shown; before one, the MOSFET states are unknown.
        if (runControl()->lastWorkReplyAt() <= 0) return std::nullopt;
        BmsFrame::WorkStatus ws;
        ws.mosBits = quint8((pack()->chgMos() ? 0x01 : 0) | (pack()->disMos() ? 0x02 : 0));
        ws.balanceMask = pack()->balancing() ? 1 : 0;
        return ws;
    };
    m_gateway = new GatewayControl(std::move(hooks), this);
    connect(m_session, &ModuleSession::moduleRecordApplied, m_gateway, &GatewayControl::onRecord);
    connect(link(), &ModuleLink::srcChanged, m_gateway, &GatewayControl::onLinkState);
}
