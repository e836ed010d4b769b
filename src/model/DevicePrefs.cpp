// SPDX-License-Identifier: MIT
#include "DevicePrefs.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QUuid>

#include "SaveScheduler.h"
#include "SettingsStore.h"
#include "bmsframe.h"

namespace {

const QString kProfileUid = QStringLiteral("profile/uid");
const QString kAlias = QStringLiteral("device/alias");
const QString kCapAh = QStringLiteral("device/capAh");
const QString kSampleSec = QStringLiteral("set/sampleSec");
const QString kPush = QStringLiteral("set/push");
const QString kSilent = QStringLiteral("set/silent");

constexpr int kAliasMaxUnits = 20;

}  // namespace

DevicePrefs::DevicePrefs(SaveScheduler& saver, QObject* parent) : QObject(parent), m_saver(saver) {}

QString DevicePrefs::appVersion() { return QString::fromLatin1(BmsFrame::kAppVersion); }

QString DevicePrefs::protoDesc() {
    return QCoreApplication::translate("BmsModel", "v2.1（0x%1）")
        .arg(BmsFrame::kProtocolVersion, 4, 16, QLatin1Char('0'));
}

void DevicePrefs::load(QSettings& store) {
    m_profileUid = store.value(kProfileUid).toString();
    if (m_profileUid.isEmpty()) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_profileUid = QStringLiteral("LOCAL-") + uuid.left(13).toUpper();
        store.setValue(kProfileUid, m_profileUid);
        store.sync();
    }
    m_deviceAlias = store.value(kAlias, m_deviceAlias).toString();
    m_devCapAh = store.value(kCapAh, m_devCapAh).toDouble();
    m_capAh = m_devCapAh;
    m_keptCapAh = m_devCapAh;
    m_sampleSec = store.value(kSampleSec, m_sampleSec).toInt();
    m_pushEnabled = store.value(kPush, m_pushEnabled).toBool();
    m_silentEnabled = store.value(kSilent, m_silentEnabled).toBool();
}

void DevicePrefs::save(QSettings& store) const {
    store.setValue(kAlias, m_deviceAlias);
    store.setValue(kCapAh, m_keptCapAh);
    store.setValue(kSampleSec, m_sampleSec);
    store.setValue(kPush, m_pushEnabled);
    store.setValue(kSilent, m_silentEnabled);
}

void DevicePrefs::setReportedCapacity(double ah, bool keep) {
    const double rounded = BmsFrame::roundTo(ah, 1);
    // Every record may report it: the same figure again changes nothing and tells nobody.
    const bool changed = rounded != m_capAh || rounded != m_devCapAh || (keep && rounded != m_keptCapAh);
    m_capAh = rounded;
    m_devCapAh = rounded;
    if (keep) m_keptCapAh = rounded;
    if (changed) emit metaChanged();
}

void DevicePrefs::restoreKeptCapacity() {
    if (m_capAh == m_keptCapAh && m_devCapAh == m_keptCapAh) return;
    m_capAh = m_keptCapAh;
    m_devCapAh = m_keptCapAh;
    emit metaChanged();
}

void DevicePrefs::resetForSimulation() {
    const double stored = SettingsStore::open()->value(kCapAh, m_devCapAh).toDouble();
    const double cap = stored > 0 && stored <= 1000 ? stored : kDefaultCapAh;
    m_devCapAh = cap;
    m_capAh = cap;
    m_devCells = kDefaultCells;
    emit metaChanged();
}

void DevicePrefs::setCellCount(int cells) {
    if (cells == m_devCells) return;
    m_devCells = cells;
    emit metaChanged();
}

void DevicePrefs::saveAlias(const QString& a) {
    QString t = a.trimmed().left(kAliasMaxUnits);
    // Cutting between the two halves of a surrogate pair would store a broken character.
    if (t.size() == kAliasMaxUnits && t.back().isHighSurrogate()) t.chop(1);
    if (t.isEmpty()) return;
    m_deviceAlias = t;
    m_saver.request();
    emit metaChanged();
}

void DevicePrefs::setSampleInterval(int s) {
    m_sampleSec = s <= 0 ? 1 : (s > 10 ? 10 : s);
    m_saver.request();
    emit metaChanged();
}

void DevicePrefs::setPushEnabled(bool on) {
    m_pushEnabled = on;
    m_saver.request();
    emit metaChanged();
}

void DevicePrefs::setSilentEnabled(bool on) {
    m_silentEnabled = on;
    m_saver.request();
    emit metaChanged();
}

void DevicePrefs::setDevCapAh(double v) {
    // Written so that NaN is refused too.
    if (!(v > 0 && v <= 1000)) return;
    const double c = BmsFrame::roundTo(v, 1);
    m_devCapAh = c;
    m_keptCapAh = c;
    m_capAh = c;
    emit capacityChosen();
    m_saver.request();
    emit metaChanged();
}

void DevicePrefs::copyText(const QString& s) {
    // Only a GUI application has a clipboard; asking for one without it would create a broken one.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(s);
}
