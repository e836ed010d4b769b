// SPDX-License-Identifier: MIT
// Cell record file and CSV export. The record store is not built yet: there is nothing to chart or
// export.
#include "BmsModel.h"

QString BmsModel::exportCsv() { return {}; }

void BmsModel::setCellChartActive(bool on) { Q_UNUSED(on); }
