// SPDX-License-Identifier: MIT
#include "TrendStore.h"

const QList<double>& TrendStore::push(const QString& key, double value) {
    QList<double>& list = m_series[key];
    list.append(value);
    if (list.size() > kCapacity) list.remove(0, list.size() - kCapacity);
    return list;
}
