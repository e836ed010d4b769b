// SPDX-License-Identifier: MIT
// Run control. Until the frame link and the work-status tracker exist, every request is refused.
#include "BmsModel.h"

bool BmsModel::setOutput(int which, bool on) {
    Q_UNUSED(which);
    Q_UNUSED(on);
    return false;
}

bool BmsModel::setControlMode(bool manual) {
    Q_UNUSED(manual);
    return false;
}
