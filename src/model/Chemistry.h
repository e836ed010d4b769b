// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <iterator>

// The module's cell model library as it names it: the window's pack form, its log and the command
// line all show these labels, so they live in one place.
namespace Chemistry {

// In code order (index 0 is code 1); UTF-8.
inline constexpr const char* kLabels[] = {
    "A-3.7V钴酸锂",   "B-3.6V三元锂", "C-3.2V磷酸铁锂", "D-3.8V高压锂", "E-2.4V钛酸锂",
    "F-2.7V超级电容", "G-3.6V锂亚硫", "H-3.0V钠离子",   "J-2.0V铅酸",   "K-1.2V镍氢",
};
inline constexpr int kCount = int(std::size(kLabels));

// The label of library code `code`; a code outside the library reads "未知(code)".
[[nodiscard]] QString label(int code);

}  // namespace Chemistry
