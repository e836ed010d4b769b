// SPDX-License-Identifier: MIT
// The 80-point trends behind the curves and the 2000-sample archive.
#include "BmsModel.h"

// The count is read back from the archive, not incremented, so it stays right if old samples are
// discarded.
void BmsModel::archiveSample(double v, double a, double t, double p) {
    m_archive.append({v, a, t, p});
    m_archived = m_archive.size();
    m_saver.requestArchive();
}

QVariantList BmsModel::archivedSeries(const QString& metric) const { return m_archive.series(metric); }

void BmsModel::clearHistory() {
    m_archive.clear();
    m_archived = 0;
    m_pack->clearTrends();
    m_alarms->clearAll();
    emit statsChanged();
    m_alarms->shownChanged();
}
