// SPDX-License-Identifier: MIT
#include "SampleArchive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "JsonText.h"

void SampleArchive::append(const ArchivedSample& sample) {
    m_jsonValid = false;
    if (m_samples.size() < kCapacity) {
        m_samples.append(sample);
        return;
    }
    // Trimming from the front of a list someone else still shares makes every later reallocation keep
    // the freed front slots too, so the block would creep up for ever; a fresh list at the cap does not.
    QList<ArchivedSample> next;
    next.reserve(kCapacity);
    for (qsizetype i = m_samples.size() - kCapacity + 1; i < m_samples.size(); ++i)
        next.append(m_samples.at(i));
    next.append(sample);
    m_samples = std::move(next);
}

void SampleArchive::clear() {
    m_samples.clear();
    m_jsonValid = false;
}

void SampleArchive::assign(QList<ArchivedSample> samples) {
    m_samples = std::move(samples);
    m_jsonValid = false;
}

QVariantList SampleArchive::series(const QString& metric) const {
    double ArchivedSample::*field = &ArchivedSample::v;
    if (metric == QLatin1String("a"))
        field = &ArchivedSample::a;
    else if (metric == QLatin1String("t"))
        field = &ArchivedSample::t;
    else if (metric == QLatin1String("p"))
        field = &ArchivedSample::p;

    QVariantList out;
    out.reserve(m_samples.size());
    for (const ArchivedSample& s : m_samples) out.append(s.*field);
    return out;
}

QByteArray SampleArchive::toJson() const {
    if (m_jsonValid) return m_json;
    QByteArray out;
    out.reserve(m_samples.size() * 4 * 12 + 2);
    out.append('[');
    bool first = true;
    for (const ArchivedSample& s : m_samples) {
        for (const double value : {s.v, s.a, s.t, s.p}) {
            if (!first) out.append(',');
            first = false;
            JsonText::appendNumber(out, value);
        }
    }
    out.append(']');
    m_json = out;
    m_jsonValid = true;
    return out;
}

QList<ArchivedSample> SampleArchive::fromJson(const QByteArray& json, int* dropped) {
    QList<ArchivedSample> samples;
    if (dropped) *dropped = 0;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isArray()) return samples;
    const QJsonArray array = doc.array();
    // Oldest first: the groups of four are counted from the start, and the oldest beyond the cap are
    // skipped without being made into samples.
    const qsizetype groups = array.size() / 4;
    const qsizetype skipped = std::max<qsizetype>(0, groups - kCapacity);
    if (dropped) *dropped = int(skipped);
    samples.reserve(groups - skipped);
    for (qsizetype i = 4 * skipped + 3; i < array.size(); i += 4) {
        // toDouble() of a non-number is 0, as the stored form's rule says.
        samples.append({array.at(i - 3).toDouble(), array.at(i - 2).toDouble(), array.at(i - 1).toDouble(),
                        array.at(i).toDouble()});
    }
    return samples;
}
