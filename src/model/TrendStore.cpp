// SPDX-License-Identifier: MIT
#include "TrendStore.h"

const QList<double>& TrendStore::push(const QString& key, double value) {
    QList<double>& list = m_series[key];
    if (list.size() < kCapacity) {
        list.append(value);
        return list;
    }
    // The mirror properties share every list, so appending to a full one always reallocates. Dropping
    // the oldest value from the front first would make each reallocation keep the freed front slot as
    // well, and the block would grow by one value per push for ever. Building the next list at exactly
    // the cap keeps one small allocation per push.
    QList<double> next;
    next.reserve(kCapacity);
    for (qsizetype i = list.size() - kCapacity + 1; i < list.size(); ++i) next.append(list.at(i));
    next.append(value);
    list = std::move(next);
    return list;
}

const QList<double>& TrendStore::replace(const QString& key, QList<double> values) {
    if (values.size() > kCapacity) values.remove(0, values.size() - kCapacity);
    QList<double>& list = m_series[key];
    list = std::move(values);
    return list;
}
