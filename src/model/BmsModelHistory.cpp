// SPDX-License-Identifier: MIT
// The 80-point trends behind the curves and the 2000-sample archive.
#include "BmsModel.h"

// The trend store does the appending and hands back the whole series, which replaces the matching
// member. Another key is still stored and counted as a change, but has no member. No signal is
// emitted here.
void BmsModel::pushHist(const QString& key, double value) {
    const QList<double>& series = m_trends.push(key, value);
    if (key == QLatin1String("v"))
        m_histV = series;
    else if (key == QLatin1String("a"))
        m_histA = series;
    else if (key == QLatin1String("t"))
        m_histT = series;
    else if (key == QLatin1String("p"))
        m_histP = series;
    ++m_historyVersion;
}

// The count is read back from the archive, not incremented, so it stays right if old samples are
// discarded.
void BmsModel::archiveSample(double v, double a, double t, double p) {
    m_archive.append({v, a, t, p});
    m_archived = m_archive.size();
    m_saver.requestArchive();
}

void BmsModel::clearTrends() {
    m_trends.clear();
    m_histV.clear();
    m_histA.clear();
    m_histT.clear();
    m_histP.clear();
    m_histTime.clear();
    ++m_historyVersion;
    emit liveChanged();
}

QVariantList BmsModel::history(const QString& key) const {
    QVariantList out;
    const QList<double> series = m_trends.series(key);
    out.reserve(series.size());
    for (const double v : series) out.append(v);
    return out;
}

QVariantList BmsModel::archivedSeries(const QString& metric) const { return m_archive.series(metric); }

void BmsModel::clearHistory() {
    m_archive.clear();
    // Zeroed before clearTrends(), whose liveChanged would otherwise reach listeners with the old
    // count.
    m_archived = 0;
    clearTrends();
    m_alarmList.clear();
    m_demoAlarms.clear();
    m_saver.request();
    emit statsChanged();
    emit alarmsChanged();
}
