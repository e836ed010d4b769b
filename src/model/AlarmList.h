// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <QtGlobal>

// The model's own alarm list: newest first, capped, with repeat suppression per title and code. Entries
// are maps of five strings (level, code, title, desc, time) so the list can be handed to the user
// interface as it is.
class AlarmList final {
public:
    static constexpr int kCapacity = 200;
    // An entry whose title and code were accepted less than ten minutes ago is a repeat and dropped,
    // whatever was accepted in between: two rules alternating in a storm must not push the history out.
    static constexpr qint64 kRepeatWindowMs = 600000;

    // Adds an entry at the front unless it repeats one accepted within the window; trims the oldest
    // entries beyond the cap. True when the entry was accepted.
    bool add(const QString& level, const QString& code, const QString& title, const QString& desc,
             qint64 nowMs, const QString& timeText);

    // Empties the list and forgets what was accepted.
    void clear();

    // Replaces the entries as they are (no cap, suppression state untouched): the property write.
    void setItems(const QVariantList& items) { m_items = items; }
    [[nodiscard]] const QVariantList& items() const { return m_items; }
    [[nodiscard]] int size() const { return int(m_items.size()); }
    [[nodiscard]] bool isEmpty() const { return m_items.isEmpty(); }

    [[nodiscard]] const QString& lastKey() const { return m_lastKey; }
    [[nodiscard]] qint64 lastAcceptedMs() const { return m_lastMs; }

    // Compact JSON: one array of objects, list order, every member a string.
    [[nodiscard]] QByteArray toJson() const;
    // Reads the stored form. Anything but an array gives an empty list; a non-object element becomes an
    // entry of five empty strings; a missing or non-string member reads as an empty string. Capped as
    // the list is: only the newest kCapacity entries are read, and `dropped` counts the rest.
    [[nodiscard]] static QVariantList fromJson(const QByteArray& json, int* dropped = nullptr);
    // The three example entries the simulation shows; never a pack's own alarms.
    [[nodiscard]] static QVariantList demonstrationEntries();
    // Removes the example entries from a stored list (earlier versions stored them on a first start)
    // and returns how many there were.
    static int removeDemonstrationEntries(QVariantList* items);
    // Shows the example entries among `items` in the window's language now (an example: no code, the
    // level and time of one); returns how many it rewrote. The pack's own alarms stay as written.
    static int retranslateDemonstrationEntries(QVariantList* items);

    [[nodiscard]] static QVariantMap makeEntry(const QString& level, const QString& code,
                                               const QString& title, const QString& desc,
                                               const QString& time);

private:
    QVariantList m_items;
    // When each title|code was last accepted; entries older than the window are pruned.
    QHash<QString, qint64> m_acceptedAt;
    QString m_lastKey;
    qint64 m_lastMs = 0;
};
