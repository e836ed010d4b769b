// SPDX-License-Identifier: MIT
// The two JSON texts kept in the settings store, the sample archive ("samples/json") and the alarm list
// ("alarms/json"), loaded from arbitrary bytes. Checks: what loads is what the JSON holds (a sample per
// complete group of four numbers, an alarm entry of five strings per element, nothing when the text is no
// array), capped as the lists are (the newest 2000 samples, the newest 200 alarms, the rest counted as
// dropped); a saved list loads back unchanged and saving again gives the same text; one append to an
// over-full list brings it down to its cap keeping the newest; and the writers' own output of the input
// bytes (as doubles, as alarm text) reads back to what went in.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "AlarmList.h"
#include "FuzzCheck.h"
#include "SampleArchive.h"

namespace {

using Fuzz::check;

bool sameSample(const ArchivedSample& a, const ArchivedSample& b) {
    return a.v == b.v && a.a == b.a && a.t == b.t && a.p == b.p;
}

bool sameSamples(const QList<ArchivedSample>& a, const QList<ArchivedSample>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameSample(a[i], b[i])) return false;
    }
    return true;
}

QByteArrayView bytesOf(const ArchivedSample* samples, qsizetype count) {
    return {reinterpret_cast<const char*>(samples), count * qsizetype(sizeof(ArchivedSample))};
}

// The stored form cannot carry NaN or infinity; they are written as null and read back as 0.
double asStored(double value) { return std::isfinite(value) ? value : 0.0; }

bool isCompact(const QByteArray& json) {
    return !json.contains(' ') && !json.contains('\n') && !json.contains('\t') && !json.contains('\r');
}

void checkArchive(const QByteArray& json) {
    int dropped = -1;
    const QList<ArchivedSample> loaded = SampleArchive::fromJson(json, &dropped);
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    const QJsonArray array = doc.array();
    const qsizetype groups = doc.isArray() ? array.size() / 4 : 0;
    check(loaded.size() == std::min<qsizetype>(groups, SampleArchive::kCapacity),
          "a sample per complete group of four, up to the cap");
    check(dropped == groups - loaded.size(), "the groups beyond the cap are counted as dropped");
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        const qsizetype at = 4 * (dropped + i);  // the oldest are the ones left out
        const ArchivedSample expected{array.at(at).toDouble(), array.at(at + 1).toDouble(),
                                      array.at(at + 2).toDouble(), array.at(at + 3).toDouble()};
        check(sameSample(loaded[i], expected), "fields in the order v, a, t, p; a non-number is 0");
    }

    SampleArchive archive;
    archive.assign(loaded);
    const QByteArray saved = archive.toJson();
    check(isCompact(saved), "the stored archive is compact");
    check(sameSamples(SampleArchive::fromJson(saved), loaded), "a saved archive loads back unchanged");
    SampleArchive reloaded;
    reloaded.assign(SampleArchive::fromJson(saved));
    check(reloaded.toJson() == saved, "saving a loaded archive gives the same text");

    // A list over its cap (assigned as it is) comes down to it with the first append. What loaded,
    // repeated to one over the cap.
    constexpr qsizetype kKept = SampleArchive::kCapacity - 1;
    const QList<ArchivedSample> unit = loaded.isEmpty() ? QList<ArchivedSample>{ArchivedSample{}} : loaded;
    QList<ArchivedSample> overFull;
    overFull.reserve(SampleArchive::kCapacity + unit.size());
    while (overFull.size() <= SampleArchive::kCapacity) overFull += unit;
    SampleArchive capped;
    capped.assign(overFull);
    const ArchivedSample newest{1, 2, 3, 4};
    capped.append(newest);
    check(capped.size() == SampleArchive::kCapacity, "one append brings the archive to its cap");
    check(sameSample(capped.samples().last(), newest), "the newest sample is kept");
    // Compared as stored bytes: the kept samples are copies, so even a NaN must match itself.
    check(bytesOf(capped.samples().constData(), kKept) ==
              bytesOf(overFull.constData() + overFull.size() - kKept, kKept),
          "the oldest samples are the ones dropped");
}

// Doubles made from the input's bytes, written and read back: the writer's shortest form must be exact.
void checkNumbersRoundTrip(const QByteArray& bytes) {
    QList<ArchivedSample> samples;
    for (qsizetype at = 0; at + 32 <= bytes.size() && samples.size() < 64; at += 32) {
        double d[4];
        std::memcpy(d, bytes.constData() + at, sizeof d);
        samples.append({d[0], d[1], d[2], d[3]});
    }
    SampleArchive archive;
    archive.assign(samples);
    const QList<ArchivedSample> back = SampleArchive::fromJson(archive.toJson());
    check(back.size() == samples.size(), "every written sample loads");
    for (qsizetype i = 0; i < samples.size(); ++i) {
        const ArchivedSample& s = samples[i];
        const ArchivedSample stored{asStored(s.v), asStored(s.a), asStored(s.t), asStored(s.p)};
        check(sameSample(back[i], stored), "a written double reads back to itself");
    }
}

bool validUtf16(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            return false;
        }
    }
    return true;
}

const char* const kMembers[] = {"level", "code", "title", "desc", "time"};

bool entryOfStrings(const QVariant& item) {
    const QVariantMap entry = item.toMap();
    if (entry.size() != 5) return false;
    for (const char* key : kMembers) {
        const QVariant v = entry.value(QLatin1String(key));
        if (v.metaType().id() != QMetaType::QString) return false;
    }
    return true;
}

void checkAlarms(const QByteArray& json) {
    int dropped = -1;
    const QVariantList loaded = AlarmList::fromJson(json, &dropped);
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    const QJsonArray array = doc.array();
    const qsizetype elements = doc.isArray() ? array.size() : 0;
    check(loaded.size() == std::min<qsizetype>(elements, AlarmList::kCapacity),
          "an entry per array element, up to the cap");
    check(dropped == elements - loaded.size(), "the elements beyond the cap are counted as dropped");
    bool unicode = true;
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        check(entryOfStrings(loaded[i]), "an entry is five strings");
        const QVariantMap entry = loaded[i].toMap();
        const QJsonObject object = array.at(i).toObject();
        for (const char* key : kMembers) {
            const QString text = entry.value(QLatin1String(key)).toString();
            check(text == object.value(QLatin1String(key)).toString(), "a member is its string or empty");
            unicode = unicode && validUtf16(text);
        }
    }

    AlarmList list;
    list.setItems(loaded);
    const QByteArray saved = list.toJson();
    check(!saved.contains('\n') && !saved.contains('\r') && !saved.contains('\t'),
          "control characters are escaped");
    const QVariantList back = AlarmList::fromJson(saved);
    check(back.size() == loaded.size(), "a saved list keeps its length");
    // UTF-8 cannot carry a lone surrogate (a "\ud800" escape), so such text is saved with a replacement
    // character; everything else comes back as it was, and the saved text is stable from then on.
    if (unicode) check(back == loaded, "a saved list loads back unchanged");
    AlarmList again;
    again.setItems(back);
    check(again.toJson() == saved, "saving a loaded list gives the same text");

    QVariantList overFull = loaded;
    if (overFull.isEmpty()) overFull.append(AlarmList::makeEntry({}, {}, {}, {}, {}));
    while (overFull.size() <= AlarmList::kCapacity) overFull += overFull;
    AlarmList capped;
    capped.setItems(overFull);
    const qint64 now = 1'000'000'000'000;
    check(capped.add(QStringLiteral("warn"), QStringLiteral("E01"), QStringLiteral("t"), QStringLiteral("d"),
                     now, QStringLiteral("10:24")),
          "a first alarm is accepted");
    check(capped.size() == AlarmList::kCapacity, "one accepted alarm brings the list to its cap");
    check(capped.items().mid(1) == overFull.mid(0, AlarmList::kCapacity - 1),
          "the oldest entries are dropped");
    check(!capped.add(QStringLiteral("warn"), QStringLiteral("E01"), QStringLiteral("t"), QStringLiteral("d"),
                      now + AlarmList::kRepeatWindowMs - 1, QStringLiteral("10:33")),
          "a repeat inside ten minutes is dropped");
    check(capped.size() == AlarmList::kCapacity, "a dropped repeat changes nothing");
}

// The input's bytes as alarm text (read as UTF-8, so always valid Unicode): written and read back whole.
void checkTextRoundTrip(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    // Cutting a text can split a surrogate pair; a lone surrogate is no character and no JSON text can
    // carry it, so each piece is made whole text first, as every text the model stores is.
    const auto whole = [](const QString& piece) { return QString::fromUtf8(piece.toUtf8()); };
    AlarmList list;
    list.setItems(
        {AlarmList::makeEntry(text, whole(text.left(3)), text, whole(text.mid(3)), whole(text.right(5)))});
    const QByteArray saved = list.toJson();
    QJsonParseError error{};
    (void)QJsonDocument::fromJson(saved, &error);
    check(error.error == QJsonParseError::NoError, "any text is written as valid JSON");
    check(AlarmList::fromJson(saved) == list.items(), "any text reads back as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkArchive(bytes);
    checkAlarms(bytes);
    checkNumbersRoundTrip(bytes);
    checkTextRoundTrip(bytes);
    return 0;
}
