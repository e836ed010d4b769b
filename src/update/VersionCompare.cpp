// SPDX-License-Identifier: MIT
#include "VersionCompare.h"

#include <QStringList>
#include <algorithm>

namespace UpdateVersion {

namespace {

// The piece's digits without leading zeros ("" for zero and for anything that is not a whole decimal
// number). Kept as text so a piece of any length compares correctly instead of overflowing.
QString numberOf(const QString& piece) {
    if (piece.isEmpty()) return {};
    for (const QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
    }
    qsizetype first = 0;
    while (first < piece.size() && piece.at(first) == QLatin1Char('0')) ++first;
    return piece.mid(first);
}

int compareNumbers(const QString& a, const QString& b) {
    if (a.size() != b.size()) return a.size() > b.size() ? 1 : -1;
    const int order = a.compare(b);
    return order > 0 ? 1 : order < 0 ? -1 : 0;
}

}  // namespace

int compare(const QString& a, const QString& b) {
    const QStringList left = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString x = i < left.size() ? numberOf(left.at(i)) : QString();
        const QString y = i < right.size() ? numberOf(right.at(i)) : QString();
        if (const int order = compareNumbers(x, y); order != 0) return order;
    }
    return 0;
}

}  // namespace UpdateVersion
