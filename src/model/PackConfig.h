// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "PackProfile.h"
#include "bmsframe.h"

class CommandPath;
class EventLog;

// The pack configuration the module holds (chemistry, capacity, series and parallel count), as its
// reports (0x22) showed it, and the form's read and write requests. The write itself is a job of the
// owner's write path; the request only checks what the user typed and hands it over.
class PackConfig : public QObject {
    Q_OBJECT

    Q_PROPERTY(int packChemType MEMBER m_packChemType READ packChemType NOTIFY packChanged)
    Q_PROPERTY(QString packChemLabel READ packChemLabel NOTIFY packChanged)
    Q_PROPERTY(int packCapMah MEMBER m_packCapMah READ packCapMah NOTIFY packChanged)
    Q_PROPERTY(int packSeries MEMBER m_packSeries READ packSeries NOTIFY packChanged)
    Q_PROPERTY(int packParallel MEMBER m_packParallel READ packParallel NOTIFY packChanged)
    Q_PROPERTY(int packIdentified MEMBER m_packIdentified READ packIdentified NOTIFY packChanged)
    Q_PROPERTY(bool packCfgDone MEMBER m_packCfgDone READ packCfgDone NOTIFY packChanged)
    Q_PROPERTY(bool packReported MEMBER m_packReported READ packReported NOTIFY packChanged)
    // Result text of the last request or refusal, shown on its card.
    Q_PROPERTY(QString packStatus READ packStatus NOTIFY packChanged)

public:
    // What the configuration asks of its owner: whether the simulation is the source, why a new write
    // must wait ("" when none runs), and the write itself (false, with packStatus saying why, when it
    // could not leave).
    struct Hooks {
        std::function<bool()> simulated;
        std::function<QString()> writeBusyText;
        std::function<bool(const PackProfile::PackConfig&)> startWrite;
    };

    PackConfig(CommandPath& commands, EventLog& log, Hooks hooks, QObject* parent = nullptr);

    [[nodiscard]] int packChemType() const { return m_packChemType; }
    [[nodiscard]] QString packChemLabel() const;
    [[nodiscard]] int packCapMah() const { return m_packCapMah; }
    [[nodiscard]] int packSeries() const { return m_packSeries; }
    [[nodiscard]] int packParallel() const { return m_packParallel; }
    [[nodiscard]] int packIdentified() const { return m_packIdentified; }
    [[nodiscard]] bool packCfgDone() const { return m_packCfgDone; }
    [[nodiscard]] bool packReported() const { return m_packReported; }
    [[nodiscard]] QString packStatus() const { return m_packStatus; }
    [[nodiscard]] PackProfile::PackConfig config() const {
        return {m_packChemType, m_packCapMah, m_packSeries, m_packParallel};
    }

    Q_INVOKABLE virtual void queryPackConfig();
    Q_INVOKABLE virtual bool writePackConfig(int chemType, int capMah, int series, int parallel);
    // The library's names in the window's language, in code order.
    Q_INVOKABLE QStringList chemOptions() const;
    // The window's language changed: the chemistry's name is read again.
    void retranslate() { emit packChanged(); }

    // A pack report (0x22): taken, announced and logged; the decoded report for whoever waits on it.
    BmsFrame::PackReport applyReport(const QByteArray& payload);
    // The module says whether it is configured (its heartbeat, a successful save).
    void setConfigured(bool configured);
    void setStatus(const QString& text);
    // Nothing known of the module's configuration (a new link or another module).
    void reset();
    // The forms read the configuration again (a loaded profile was dropped).
    void showAgain() { emit packChanged(); }

signals:
    void packChanged();

private:
    CommandPath& m_commands;
    EventLog& m_log;
    Hooks m_hooks;
    int m_packChemType = 0;
    int m_packCapMah = 0;
    int m_packSeries = 0;
    int m_packParallel = 1;
    int m_packIdentified = 0;
    bool m_packCfgDone = false;
    bool m_packReported = false;
    QString m_packStatus;
};
