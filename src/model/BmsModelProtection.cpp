// SPDX-License-Identifier: MIT
// Protection parameters. Reading, writing and restoring need the frame link; until it exists nothing is
// offered and every request is refused.
#include "BmsModel.h"

QVariantList BmsModel::protFields() const { return {}; }

QVariantMap BmsModel::protValues() const { return {}; }

void BmsModel::readProt() {
    // Needs the frame link.
}

bool BmsModel::writeProt(const QVariantMap& v) {
    Q_UNUSED(v);
    return false;
}

bool BmsModel::restoreProt() { return false; }
