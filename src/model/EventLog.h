// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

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

    explicit EventLog(const Clock& clock, QObject* parent = nullptr);

    [[nodiscard]] QVariantList events() const { return m_events; }
    [[nodiscard]] QVariantList diagnostics() const { return m_diagnostics; }

    // The source the next entries come from ("sim", "serial", "ble", "mqtt", "replay").
    void setSource(const QString& srcMode) { m_srcMode = srcMode; }

    // One event; its level ("ok", "warn", "info") follows from what it says.
    void log(const QString& text);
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
