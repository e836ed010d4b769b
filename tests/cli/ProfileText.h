// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>

#include "PackProfile.h"

// Profile files for the suites: a valid one to start from, and texts derived from it.
namespace ProfileText {

// 2 (B-3.6V三元锂), 52000 mAh, 14S2P, thresholds a module takes: the emulator starts elsewhere on every
// field but a few.
inline PackProfile sample() {
    PackProfile p;
    p.chemistryLabel = QStringLiteral("B-3.6V三元锂");
    p.firmware = QStringLiteral("0x0201");
    p.savedAt = QDateTime(QDate(2026, 6, 1), QTime(10, 24), Qt::UTC);
    p.pack = {2, 52000, 14, 2};
    QVariantMap v{
        {QStringLiteral("ov"), 4150},    {QStringLiteral("ovRec"), 4050}, {QStringLiteral("uv"), 2900},
        {QStringLiteral("uvRec"), 3100}, {QStringLiteral("otc"), 45},     {QStringLiteral("otd"), 60},
        {QStringLiteral("utc"), 0},      {QStringLiteral("utd"), -20},    {QStringLiteral("balance"), 3900},
        {QStringLiteral("occ"), 80},     {QStringLiteral("ocd"), 150},    {QStringLiteral("capMah"), 52000}};
    p.protection = ProtectionRules::fromMap(v);
    return p;
}

// The sample's JSON with one piece of text replaced.
inline QByteArray sampleWith(const QByteArray& from, const QByteArray& to) {
    return sample().toJson().replace(from, to);
}

}  // namespace ProfileText
