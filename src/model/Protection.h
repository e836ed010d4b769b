// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

#include "ProtectionRules.h"
#include "bmsframe.h"

class CommandPath;
class EventLog;
class PackConfig;

// The module's protection thresholds as its reports (0x24) showed them, the safety form's fields and
// values (the module's, or the chemistry library's defaults before a report), and the form's read, write
// and restore requests. Writes and the restore are jobs of the owner's write path; the requests only
// check what the user asked for and hand it over.
class Protection : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString protStatus MEMBER m_protStatus READ protStatus NOTIFY protChanged)
    Q_PROPERTY(bool protReported MEMBER m_protReported READ protReported NOTIFY protChanged)
    Q_PROPERTY(bool protBackupAvail MEMBER m_protBackupAvail READ protBackupAvail NOTIFY protChanged)
    Q_PROPERTY(int protSource MEMBER m_protSource READ protSource NOTIFY protChanged)
    // The thresholds the module reported (protValues' keys), empty before a report: no defaults here.
    Q_PROPERTY(QVariantMap protThresholds READ protThresholds NOTIFY protChanged)

public:
    // What the thresholds ask of their owner: whether the simulation is the source, why a new write must
    // wait ("" when none runs), and the write and the restore themselves (false when they could not
    // leave).
    struct Hooks {
        std::function<bool()> simulated;
        std::function<QString()> writeBusyText;
        std::function<bool(const ProtectionRules::FormValues&)> startWrite;
        std::function<bool()> startRestore;
    };

    Protection(CommandPath& commands, EventLog& log, const PackConfig& pack, Hooks hooks,
               QObject* parent = nullptr);

    [[nodiscard]] QString protStatus() const { return m_protStatus; }
    [[nodiscard]] bool protReported() const { return m_protReported; }
    [[nodiscard]] bool protBackupAvail() const { return m_protBackupAvail; }
    [[nodiscard]] int protSource() const { return m_protSource; }
    [[nodiscard]] QVariantMap protThresholds() const;
    [[nodiscard]] const BmsFrame::ProtParams& values() const { return m_values; }

    Q_INVOKABLE QVariantList protFields() const;
    Q_INVOKABLE virtual QVariantMap protValues() const;
    Q_INVOKABLE virtual void readProt();
    Q_INVOKABLE virtual bool writeProt(const QVariantMap& v);
    Q_INVOKABLE virtual bool restoreProt();

    // Checks `form` and hands it to the write path; false, with protStatus saying why, when refused.
    bool startWrite(const ProtectionRules::FormValues& form);
    // A protection report (0x24): taken, announced, and shown in protStatus.
    void applyReport(const QByteArray& payload);
    void setStatus(const QString& text, bool log);
    // Nothing known of the module's thresholds (a new link or another module).
    void reset();
    // The forms read the thresholds again (a loaded profile was dropped).
    void showAgain() { emit protChanged(); }

signals:
    void protChanged();

private:
    CommandPath& m_commands;
    EventLog& m_log;
    const PackConfig& m_pack;
    Hooks m_hooks;
    QString m_protStatus;
    bool m_protReported = false;
    bool m_protBackupAvail = false;
    int m_protSource = 0;
    // The protection block last read back from the module.
    BmsFrame::ProtParams m_values;
};
