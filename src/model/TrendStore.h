// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMap>
#include <QString>

// The short live trends: per key the last kCapacity values, oldest first.
class TrendStore final {
public:
    static constexpr int kCapacity = 80;

    // Appends to the series of `key` (created when new), drops the oldest beyond the cap, and returns
    // the series so the caller can mirror it.
    const QList<double>& push(const QString& key, double value);
    void clear() { m_series.clear(); }
    // Puts `values` in place of the series of `key` (at most the last kCapacity of them) and returns it.
    const QList<double>& replace(const QString& key, QList<double> values);

    // The series of `key`; empty when the key was never pushed.
    [[nodiscard]] QList<double> series(const QString& key) const { return m_series.value(key); }
    [[nodiscard]] bool contains(const QString& key) const { return m_series.contains(key); }

private:
    QMap<QString, QList<double>> m_series;
};
