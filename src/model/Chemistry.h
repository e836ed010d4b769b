// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <iterator>

// The module's cell model library as it names it: the window's pack form, its log and the command
// line all show these labels, so they live in one place.
namespace Chemistry {

// In code order (index 0 is code 1); UTF-8.
inline constexpr const char* kLabels[] = {
    QT_TRANSLATE_NOOP("BmsModel", "A-3.7V钴酸锂"),   QT_TRANSLATE_NOOP("BmsModel", "B-3.6V三元锂"),
    QT_TRANSLATE_NOOP("BmsModel", "C-3.2V磷酸铁锂"), QT_TRANSLATE_NOOP("BmsModel", "D-3.8V高压锂"),
    QT_TRANSLATE_NOOP("BmsModel", "E-2.4V钛酸锂"),   QT_TRANSLATE_NOOP("BmsModel", "F-2.7V超级电容"),
    QT_TRANSLATE_NOOP("BmsModel", "G-3.6V锂亚硫"),   QT_TRANSLATE_NOOP("BmsModel", "H-3.0V钠离子"),
    QT_TRANSLATE_NOOP("BmsModel", "J-2.0V铅酸"),     QT_TRANSLATE_NOOP("BmsModel", "K-1.2V镍氢"),
};
inline constexpr int kCount = int(std::size(kLabels));

// The label of library code `code` as stored (a profile's "chemistry" field): always the Chinese
// source text, whatever the window's language; a code outside the library reads "未知(code)".
[[nodiscard]] QString label(int code);
// The same label in the window's language, for showing only (never stored or compared).
[[nodiscard]] QString shownLabel(int code);
// Every library label in the window's language, in code order (the chemistry picker's entries).
[[nodiscard]] QStringList shownLabels();

}  // namespace Chemistry
