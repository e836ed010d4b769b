// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace UpdateVersion {

// 1 when `a` is newer than `b`, -1 when older, 0 when equal. Dot-separated pieces compared as whole
// decimal numbers from the left, a missing piece counting as 0 and a piece that is not a whole number
// (such as "0-beta") as 0, so 2.10 > 2.9.9, 2.7.3.0 == 2.7.3 and 2.8.0-beta == 2.8.
[[nodiscard]] int compare(const QString& a, const QString& b);

}  // namespace UpdateVersion
