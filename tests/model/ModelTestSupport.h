// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QVariant>

#include "BmsModel.h"
#include "CellRecordRing.h"
#include "TestRecords.h"
#include "bmsframe.h"

// Shared by the model suites: a fixed clock start, a deterministic simulation, a clean store and a
// record builder.
namespace ModelTest {

// The object that declares the property `name`: one of the model's parts (its constant object
// properties) or the model itself. Suites that set the state a page shows reach it by name alone.
inline QObject* ownerOf(QObject& model, const char* name) {
    if (model.metaObject()->indexOfProperty(name) >= 0) return &model;
    const QMetaObject* meta = model.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!p.isConstant() || !(p.metaType().flags() & QMetaType::PointerToQObject)) continue;
        QObject* part = p.read(&model).value<QObject*>();
        if (part && part->metaObject()->indexOfProperty(name) >= 0) return part;
    }
    return &model;
}
inline bool setModelProperty(QObject& model, const char* name, const QVariant& value) {
    return ownerOf(model, name)->setProperty(name, value);
}
// The model and its parts: every object whose signals the window may hear.
inline QList<QObject*> modelObjects(QObject& model) {
    QList<QObject*> objects{&model};
    const QMetaObject* meta = model.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!p.isConstant() || !(p.metaType().flags() & QMetaType::PointerToQObject)) continue;
        if (QObject* part = p.read(&model).value<QObject*>()) objects.append(part);
    }
    return objects;
}
inline QVariant modelProperty(QObject& model, const char* name) {
    return ownerOf(model, name)->property(name);
}

// Every draw 0.5: no phase change, no noise, zero cell offsets, so the simulation raises no alarm.
inline Simulator::Uniform steadyUniform() {
    return [] { return 0.5; };
}

// A live frame in the full layout (serial): 51.20 V, four cells at 3.200 V.
inline QByteArray fullLiveFrame() {
    QByteArray p = QByteArray::fromHex("02FC03E8FF9C1400012C00FA02040000");
    for (int i = 0; i < 4; ++i) p += QByteArray::fromHex("0C80");
    return BmsFrame::build(0x01, p);
}

// The same sample in the compact layout (BLE), cells at 3.300 V.
inline QByteArray compactLiveFrame() {
    return BmsFrame::build(0x01, QByteArray::fromHex("9862FFCE1400012C00FA02040CE40CE40CE40CE4"));
}

inline QSettings* openStore() {
    return new QSettings(QString::fromLatin1(BmsModel::kSettingsOrganization),
                         QString::fromLatin1(BmsModel::kSettingsApplication));
}

// The store must live in the scratch home the test harness provides, never in a developer's own.
inline bool storeIsInScratchHome() {
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    if (home.isEmpty() || !home.contains(QLatin1String("test-homes"))) return false;
    QScopedPointer<QSettings> store(openStore());
    return QDir::cleanPath(store->fileName()).startsWith(QDir::cleanPath(home) + QLatin1Char('/'));
}

inline void clearStore() {
    QScopedPointer<QSettings> store(openStore());
    store->clear();
    store->sync();
}

inline QVariant storedValue(const QString& key) {
    QScopedPointer<QSettings> store(openStore());
    return store->value(key);
}

inline void setStoredValue(const QString& key, const QVariant& value) {
    QScopedPointer<QSettings> store(openStore());
    store->setValue(key, value);
    store->sync();
}

// An empty but valid record file where the model looks for it, so a fresh scratch home does not make the
// model log the file's initialisation: suites that count events start from the same state in any order.
inline void prepareEmptyRecordFile() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/cellrec.bin"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(CellRecordRing::encodeHeader(0, 0));
}

// Lets the save scheduler's quiet windows pass, as a few seconds would: a change held back behind an
// earlier write (the model's own first write at start, say) reaches the store, and the next change is
// written at once.
inline void passSaveWindow(BmsModel& model) {
    // A window that closes on a held-back change writes it and opens the next one; that one closes empty.
    QTimer* window = model.saveScheduler().windowTimer();
    while (window->isActive()) {
        window->stop();
        QMetaObject::invokeMethod(window, "timeout");
    }
}

// Titles of the communication events, newest first.
inline QStringList eventTitles(const BmsModel& model) {
    QStringList titles;
    for (const QVariant& e : model.eventLog()->events())
        titles << e.toMap().value(QStringLiteral("title")).toString();
    return titles;
}

// Titles of the diagnostics (protocol lines), newest first.
inline QStringList diagnosticTitles(const BmsModel& model) {
    QStringList titles;
    for (const QVariant& e : model.eventLog()->diagnostics())
        titles << e.toMap().value(QStringLiteral("title")).toString();
    return titles;
}

}  // namespace ModelTest
