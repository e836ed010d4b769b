// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

class QSettings;
class SaveScheduler;

// What the user keeps about the pack and the window between runs: the pack's alias and rated capacity,
// the device profile shown on the settings page, the sampling interval and the reminder switches. The
// rated capacity also follows a module's own report; the stored figure changes only by the user's hand
// or by a real module (never by a demonstration or a recording).
class DevicePrefs final : public QObject {
    Q_OBJECT

    // The rated capacity in use, and the device profile's own figures.
    Q_PROPERTY(double capAh MEMBER m_capAh READ capAh NOTIFY metaChanged)
    Q_PROPERTY(QString profileUid MEMBER m_profileUid READ profileUid NOTIFY metaChanged)
    Q_PROPERTY(QString deviceAlias MEMBER m_deviceAlias READ deviceAlias NOTIFY metaChanged)
    Q_PROPERTY(QString devModel MEMBER m_devModel READ devModel NOTIFY metaChanged)
    Q_PROPERTY(QString devSn MEMBER m_devSn READ devSn NOTIFY metaChanged)
    Q_PROPERTY(QString devFw MEMBER m_devFw READ devFw NOTIFY metaChanged)
    Q_PROPERTY(int devCells MEMBER m_devCells READ devCells NOTIFY metaChanged)
    Q_PROPERTY(double devCapAh MEMBER m_devCapAh READ devCapAh NOTIFY metaChanged)
    // Local preferences.
    Q_PROPERTY(int sampleSec MEMBER m_sampleSec READ sampleSec NOTIFY metaChanged)
    Q_PROPERTY(bool pushEnabled MEMBER m_pushEnabled READ pushEnabled NOTIFY metaChanged)
    Q_PROPERTY(bool silentEnabled MEMBER m_silentEnabled READ silentEnabled NOTIFY metaChanged)
    // Fixed for the life of the program.
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString protoDesc READ protoDesc CONSTANT)

public:
    static constexpr double kDefaultCapAh = 80.0;
    static constexpr int kDefaultCells = 32;

    explicit DevicePrefs(SaveScheduler& saver, QObject* parent = nullptr);

    [[nodiscard]] double capAh() const { return m_capAh; }
    [[nodiscard]] QString profileUid() const { return m_profileUid; }
    [[nodiscard]] QString deviceAlias() const { return m_deviceAlias; }
    [[nodiscard]] QString devModel() const { return m_devModel; }
    [[nodiscard]] QString devSn() const { return m_devSn; }
    [[nodiscard]] QString devFw() const { return m_devFw; }
    [[nodiscard]] int devCells() const { return m_devCells; }
    [[nodiscard]] double devCapAh() const { return m_devCapAh; }
    [[nodiscard]] int sampleSec() const { return m_sampleSec; }
    [[nodiscard]] bool pushEnabled() const { return m_pushEnabled; }
    [[nodiscard]] bool silentEnabled() const { return m_silentEnabled; }
    // The capacity as the store keeps it.
    [[nodiscard]] double keptCapAh() const { return m_keptCapAh; }
    [[nodiscard]] static QString appVersion();
    [[nodiscard]] static QString protoDesc();

    // Reads the stored values; a store without a profile id gets one, written at once.
    void load(QSettings& store);
    void save(QSettings& store) const;

    // A capacity the module reported (a record or its pack report); `keep` when it is the pack's own.
    void setReportedCapacity(double ah, bool keep);
    // Until the module reports its own: the kept figure, neither a demonstration's nor a recording's.
    void restoreKeptCapacity();
    // The simulation's pack: the stored capacity (80 Ah where none is plausible) and 32 cells.
    void resetForSimulation();
    // The series count the module reported; 32 again when nothing is known.
    void setCellCount(int cells);

    Q_INVOKABLE void saveAlias(const QString& a);
    Q_INVOKABLE void setSampleInterval(int s);
    Q_INVOKABLE void setPushEnabled(bool on);
    Q_INVOKABLE void setSilentEnabled(bool on);
    // The user's own rated capacity: used and kept at once (NaN and implausible values refused).
    Q_INVOKABLE void setDevCapAh(double v);
    // To the system clipboard, where there is one (a GUI application).
    Q_INVOKABLE void copyText(const QString& s);

signals:
    void metaChanged();
    // The capacity in use changed by the user's hand: what derives from it is computed again.
    void capacityChosen();

private:
    SaveScheduler& m_saver;
    double m_capAh = kDefaultCapAh;
    QString m_profileUid;
    QString m_deviceAlias = QStringLiteral("主电池组");
    QString m_devModel = QStringLiteral("KS-32S96V Pro");
    QString m_devSn = QStringLiteral("SN20260601001");
    QString m_devFw = QStringLiteral("v1.0.2");
    int m_devCells = kDefaultCells;
    double m_devCapAh = kDefaultCapAh;
    int m_sampleSec = 2;
    bool m_pushEnabled = true;
    bool m_silentEnabled = false;
    double m_keptCapAh = kDefaultCapAh;
};
