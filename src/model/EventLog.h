// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include "LinkStatus.h"

class Clock;

// What happened on the link, for the person at the window: communication events a person acts on
// (alarms aside), newest first, and the protocol's own lines (frames seen, heartbeat and report
// contents), kept apart so that the events stay readable. Each entry names the source it came from.
// Memory only: the log starts empty at every start.
class EventLog final : public QObject {
    Q_OBJECT

    // Newest first, at most kCapacity each: maps of "level", "title", "desc" and "time" ("HH:mm").
    Q_PROPERTY(QVariantList events MEMBER m_events READ events NOTIFY eventsChanged)
    Q_PROPERTY(QVariantList diagnostics READ diagnostics NOTIFY eventsChanged)

public:
    static constexpr int kCapacity = 50;

    // How an event is shown: "ok" green, "warn" amber (the user must not miss it), "info" plain.
    enum class Level { Info, Ok, Warn };
    Q_ENUM(Level)

    explicit EventLog(const Clock& clock, QObject* parent = nullptr);

    [[nodiscard]] QVariantList events() const { return m_events; }
    [[nodiscard]] QVariantList diagnostics() const { return m_diagnostics; }

    // The source the next entries come from ("sim", "serial", "ble", "mqtt", "replay").
    void setSource(const QString& srcMode) { m_srcMode = srcMode; }

    // One event of level `level`; the words of the text never decide it.
    void log(const QString& text, Level level = Level::Info);
    // One event reported by a link: a failure or a warning is "warn", a working link "ok".
    void log(const QString& text, LinkStatus::Kind kind) { log(text, levelOf(kind)); }
    [[nodiscard]] static Level levelOf(LinkStatus::Kind kind);
    // One protocol line, always of level "info".
    void diagnostic(const QString& text);
    // Both lists emptied (with the alarms, by the user).
    void clear();

signals:
    void eventsChanged();

private:
    [[nodiscard]] QVariantMap entry(const QString& level, const QString& text) const;

    const Clock& m_clock;
    QString m_srcMode = QStringLiteral("sim");
    QVariantList m_events;
    QVariantList m_diagnostics;
};
