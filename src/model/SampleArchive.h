// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

// One archived sample of the four headline values.
struct ArchivedSample {
    double v = 0;  // pack voltage, V
    double a = 0;  // current magnitude, A
    double t = 0;  // temperature, °C
    double p = 0;  // power, W
};

// The long-term sample archive: oldest first, at most kCapacity samples after every append, and its
// stored form (one flat JSON array, four numbers per sample).
class SampleArchive final {
public:
    static constexpr int kCapacity = 2000;

    // Appends and drops the oldest samples beyond the cap.
    void append(const ArchivedSample& sample);
    void clear();
    // Replaces the whole archive as it is (fromJson has already applied the cap).
    void assign(QList<ArchivedSample> samples);

    [[nodiscard]] int size() const { return int(m_samples.size()); }
    [[nodiscard]] const QList<ArchivedSample>& samples() const { return m_samples; }

    // One number per sample, oldest first: the field named by `metric` ("a", "t", "p"; anything else "v").
    [[nodiscard]] QVariantList series(const QString& metric) const;

    // Compact JSON text; kept until the archive changes, since every settings save writes it.
    [[nodiscard]] QByteArray toJson() const;
    // Reads the stored form: anything but an array is empty; every complete group of four elements is
    // one sample (a non-number reads as 0); a trailing partial group is ignored. Capped as the archive
    // is: only the newest kCapacity samples are read, and `dropped` counts the older ones.
    [[nodiscard]] static QList<ArchivedSample> fromJson(const QByteArray& json, int* dropped = nullptr);

private:
    QList<ArchivedSample> m_samples;
    mutable QByteArray m_json;
    mutable bool m_jsonValid = false;
};
