// SPDX-License-Identifier: MIT
// Pack configuration. The chemistry names are fixed data and already served; reading and writing the
// configuration needs the frame link and is refused until it exists.
#include "BmsModel.h"

namespace {

// The module's cell model library, in code order (index 0 is code 1).
const char* const kChemistryLabels[] = {
    "A-3.7V钴酸锂",   "B-3.6V三元锂", "C-3.2V磷酸铁锂", "D-3.8V高压锂", "E-2.4V钛酸锂",
    "F-2.7V超级电容", "G-3.6V锂亚硫", "H-3.0V钠离子",   "J-2.0V铅酸",   "K-1.2V镍氢",
};
constexpr int kChemistryCount = int(std::size(kChemistryLabels));

QString chemistryLabel(int code) {
    if (code >= 1 && code <= kChemistryCount) return QString::fromUtf8(kChemistryLabels[code - 1]);
    return QStringLiteral("未知(%1)").arg(code);
}

}  // namespace

QString BmsModel::packChemLabel() const {
    return m_packReported ? chemistryLabel(m_packChemType) : QStringLiteral("—");
}

QStringList BmsModel::chemOptions() const {
    QStringList labels;
    for (const char* label : kChemistryLabels) labels.append(QString::fromUtf8(label));
    return labels;
}

void BmsModel::queryPackConfig() {
    // Needs the frame link.
}

bool BmsModel::writePackConfig(int chemType, int capMah, int series, int parallel) {
    Q_UNUSED(chemType);
    Q_UNUSED(capMah);
    Q_UNUSED(series);
    Q_UNUSED(parallel);
    return false;  // needs the frame link
}
