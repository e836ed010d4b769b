// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <array>

#include "bmsframe.h"

// The twelve protection thresholds as the safety form and the checks see them: the field table, the
// library defaults per chemistry, the write checks, and the comparison of a read-back with what was
// written. Pure rules; the model sends and remembers.
namespace ProtectionRules {

struct Field {
    const char* key;
    const char* label;
    const char* unit;
    int lo;
    int hi;
};
// In payload order (the 0x23 order).
[[nodiscard]] const std::array<Field, 12>& fields();
// One map per field with key, label, unit, lo, hi.
[[nodiscard]] QVariantList fieldMaps();

// The library set of a chemistry code (a code without a row gives the row of code 1), with occ 100 A,
// ocd 200 A and the capacity given in 0.1 Ah.
[[nodiscard]] BmsFrame::ProtParams libraryDefaults(int chemistry, int capDeciAh);

// The twelve values as the form keys them, capMah in mAh.
[[nodiscard]] QVariantMap toMap(const BmsFrame::ProtParams& p);
// Reads the twelve keys as integers (a missing key reads as 0); capMah is kept in mAh in `capMah`.
struct FormValues {
    BmsFrame::ProtParams params;  // capDeciAh is filled from capMah with (capMah + 50) / 100
    int capMah = 0;
};
[[nodiscard]] FormValues fromMap(const QVariantMap& v);

// The first failed check's text, or empty when every check passes.
[[nodiscard]] QString check(const FormValues& v);

// The fields whose read-back differs from what was written, as "label 写 a / 读 b" parts; empty when
// everything came back as written.
[[nodiscard]] QStringList differences(const BmsFrame::ProtParams& written, const BmsFrame::ProtParams& read);

}  // namespace ProtectionRules
