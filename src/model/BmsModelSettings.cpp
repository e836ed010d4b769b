// SPDX-License-Identifier: MIT
// Local settings: loaded once at construction, saved as a whole through the save scheduler.
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSettings>

#include "BmsModel.h"
#include "SettingsStore.h"

Q_DECLARE_LOGGING_CATEGORY(lcModel)

void BmsModel::loadSettings() {
    if (const QString problem = SettingsStore::problem(); !problem.isEmpty())
        logEvent(QCoreApplication::translate("BmsModel", "设置：%1，本次不读取也不保存设置").arg(problem));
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

        m_linkView->load(store);
    }
    // Loaded as they are kept: a longer stored list loses its oldest entries, as it would on the next add.
    if (droppedAlarms > 0)
        logEvent(QCoreApplication::translate("BmsModel", "设置：已存告警超过 %1 条，已舍弃最旧的 %2 条")
                     .arg(AlarmList::kCapacity)
                     .arg(droppedAlarms));
    if (droppedSamples > 0)
        logEvent(QCoreApplication::translate("BmsModel", "设置：已存归档采样超过 %1 条，已舍弃最旧的 %2 条")
                     .arg(SampleArchive::kCapacity)
                     .arg(droppedSamples));
    if (examplesRemoved > 0)
        logEvent(QCoreApplication::translate("BmsModel", "设置：已从已存告警中移除 %1 条示例告警")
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
    m_linkView->save(store);
    store.sync();
    if (store.status() != QSettings::NoError) qCDebug(lcModel) << "settings save failed:" << store.status();
}
