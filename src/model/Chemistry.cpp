// SPDX-License-Identifier: MIT
#include "Chemistry.h"

#include <QCoreApplication>

namespace Chemistry {

// Library codes start at 1 and the table at 0: code 1 reads kLabels[0], while 0 gives "未知(0)".
QString label(int code) {
    if (code >= 1 && code <= kCount) return QString::fromUtf8(kLabels[code - 1]);
    return QStringLiteral("未知(%1)").arg(code);
}

QString shownLabel(int code) {
    if (code >= 1 && code <= kCount) return QCoreApplication::translate("BmsModel", kLabels[code - 1]);
    return QCoreApplication::translate("BmsModel", "未知(%1)").arg(code);
}

QStringList shownLabels() {
    QStringList labels;
    for (int code = 1; code <= kCount; ++code) labels.append(shownLabel(code));
    return labels;
}

}  // namespace Chemistry
