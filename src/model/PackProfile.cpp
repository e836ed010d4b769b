// SPDX-License-Identifier: MIT
#include "PackProfile.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "Chemistry.h"
#include "JsonText.h"

namespace {

// Turns a pack profile into readable JSON and back, and lists where two profiles differ. Two field
// tables, the one here and ProtectionRules::fields(), give the writer, the parser and compare
// their keys, so these follow a new row by themselves; readBackDifferences names its fields one by
// one and does not. Parsing goes from syntax to format marker, version, single fields and finally
// the rules between fields, and stops at the first refusal. The keys compare builds start with
// "pack." or "protection.", which packDiffers and protectionDiffers search for.
struct PackField {
    const char* key;
    const char* label;
    const char* unit;
    int lo;
    int hi;
    int PackProfile::PackConfig::*member;
};

// The ranges writePackConfig refuses outside of; a profile must not get past here and fail there.
const std::array<PackField, 4>& packFields() {
    static const std::array<PackField, 4> table{{
        {"chemistryType", QT_TRANSLATE_NOOP("BmsModel", "化学类型"), "", 1, 10,
         &PackProfile::PackConfig::chemistry},
        {"capacityMah", QT_TRANSLATE_NOOP("BmsModel", "电芯组容量"), "mAh", 100, 655300,
         &PackProfile::PackConfig::capacityMah},
        {"series", QT_TRANSLATE_NOOP("BmsModel", "串数"), "", 1, 16, &PackProfile::PackConfig::series},
        {"parallel", QT_TRANSLATE_NOOP("BmsModel", "并数"), "", 1, 16, &PackProfile::PackConfig::parallel},
    }};
    return table;
}

// Joins value and unit with a space, as in "5000 mAh"; a field without a unit, such as the series
// count, gives the bare number.
QString withUnit(int value, const char* unit) {
    const QString u = QString::fromUtf8(unit);
    return u.isEmpty() ? QString::number(value) : QStringLiteral("%1 %2").arg(value).arg(u);
}

// Falls back to the bare code when the profile carries no label.
QString chemistryText(const PackProfile& p) {
    return p.chemistryLabel.isEmpty() ? QString::number(p.pack.chemistry) : p.chemistryLabel;
}

// Writes `"key": ` at the given depth of four-space indentation.
void appendKey(QByteArray& out, int depth, const char* key) {
    out.append(QByteArray(qsizetype(depth) * 4, ' '));
    JsonText::appendString(out, QString::fromLatin1(key));
    out.append(": ");
}

// Reads one document field by field and keeps the first reason for refusing it.
class Reader {
public:
    // Empty means no failure so far. Once set, take refuses further reads, so the first reason is
    // never overwritten by a later one.
    QString error;

    [[nodiscard]] bool failed() const { return !error.isEmpty(); }

    std::optional<QJsonValue> take(const QJsonObject& o, const QString& path, const QString& label) {
        if (failed()) return std::nullopt;
        const QString key = path.section(QLatin1Char('.'), -1);
        if (!o.contains(key)) {
            error = QCoreApplication::translate("BmsModel", "配置文件缺少字段 %1（%2）").arg(label, path);
            return std::nullopt;
        }
        return o.value(key);
    }

    std::optional<int> integer(const QJsonObject& o, const QString& path, const QString& label) {
        const std::optional<QJsonValue> v = take(o, path, label);
        if (!v) return std::nullopt;
        const double d = v->toDouble();
        // A hand-edited 4200.5 or "4200" must not be quietly read as some other number.
        if (!v->isDouble() || std::floor(d) != d || d < double(std::numeric_limits<int>::min()) ||
            d > double(std::numeric_limits<int>::max())) {
            error = QCoreApplication::translate("BmsModel", "配置文件字段 %1（%2）应为整数").arg(label, path);
            return std::nullopt;
        }
        return int(d);
    }

    std::optional<int> ranged(const QJsonObject& o, const QString& path, const QString& label, int lo, int hi,
                              const char* unit) {
        const std::optional<int> v = integer(o, path, label);
        if (!v) return std::nullopt;
        if (*v < lo || *v > hi) {
            const QString u = QString::fromUtf8(unit);
            error = QCoreApplication::translate("BmsModel", "配置文件字段 %1 超出范围：%2，须在 %3–%4%5")
                        .arg(label)
                        .arg(*v)
                        .arg(lo)
                        .arg(hi)
                        .arg(u.isEmpty() ? QString() : QStringLiteral(" ") + u);
            return std::nullopt;
        }
        return v;
    }

    std::optional<QString> text(const QJsonObject& o, const QString& path, const QString& label) {
        const std::optional<QJsonValue> v = take(o, path, label);
        if (!v) return std::nullopt;
        if (!v->isString()) {
            error = QCoreApplication::translate("BmsModel", "配置文件字段 %1（%2）应为文本").arg(label, path);
            return std::nullopt;
        }
        return v->toString();
    }

    std::optional<QJsonObject> object(const QJsonObject& o, const QString& path, const QString& label) {
        const std::optional<QJsonValue> v = take(o, path, label);
        if (!v) return std::nullopt;
        if (!v->isObject()) {
            error = QCoreApplication::translate("BmsModel", "配置文件字段 %1（%2）应为对象").arg(label, path);
            return std::nullopt;
        }
        return v->toObject();
    }
};

}  // namespace

QString PackProfile::firmwareOfProtocol(int version) {
    // Four hexadecimal digits padded with zeros: version 515 reads "协议 0x0203".
    return QStringLiteral("协议 0x%1").arg(version, 4, 16, QLatin1Char('0'));
}

QVariantMap PackProfile::protectionMap() const {
    QVariantMap out = ProtectionRules::toMap(protection.params);
    // insert replaces an entry of the same key, so the capacity held in mAh wins over one that
    // toMap may have put there.
    out.insert(QStringLiteral("capMah"), protection.capMah);
    return out;
}

void PackProfile::setProtection(const BmsFrame::ProtParams& p) {
    // The trip through the map builds the whole protection value from the parameters, in the same
    // way fromJson builds it from a file.
    protection = ProtectionRules::fromMap(ProtectionRules::toMap(p));
}

// Writes the values without checking them: one outside its range gives a file that fromJson
// refuses. The text is assembled by hand, which fixes the field order and the indentation.
QByteArray PackProfile::toJson() const {
    QByteArray out = "{\n";
    appendKey(out, 1, "format");
    JsonText::appendString(out, QString::fromLatin1(kFormatMarker));
    out.append(",\n");
    appendKey(out, 1, "formatVersion");
    out.append(QByteArray::number(kFormatVersion)).append(",\n");
    appendKey(out, 1, "savedAt");
    // UTC keeps the text independent of the machine's time zone. Qt::ISODate carries whole
    // seconds, so milliseconds are not stored.
    JsonText::appendString(out, savedAt.toUTC().toString(Qt::ISODate));
    out.append(",\n");
    appendKey(out, 1, "firmware");
    JsonText::appendString(out, firmware);
    out.append(",\n");
    appendKey(out, 1, "chemistry");
    JsonText::appendString(out, chemistryLabel);
    out.append(",\n");

    appendKey(out, 1, "pack");
    out.append("{\n");
    const auto& pf = packFields();
    for (size_t i = 0; i < pf.size(); ++i) {
        appendKey(out, 2, pf[i].key);
        // JSON allows no comma after the last member, so the last row gets only the line break.
        out.append(QByteArray::number(pack.*pf[i].member)).append(i + 1 < pf.size() ? ",\n" : "\n");
    }
    out.append("    },\n");

    appendKey(out, 1, "protection");
    out.append("{\n");
    const QVariantMap prot = protectionMap();
    const auto& fields = ProtectionRules::fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        appendKey(out, 2, fields[i].key);
        // A table key the map lacks would be written as 0, since an invalid QVariant converts to
        // 0.
        out.append(QByteArray::number(prot.value(QString::fromLatin1(fields[i].key)).toInt()))
            .append(i + 1 < fields.size() ? ",\n" : "\n");
    }
    out.append("    }\n}\n");
    return out;
}

std::optional<PackProfile> PackProfile::fromJson(const QByteArray& bytes, QString* error) {
    const auto refuse = [error](const QString& why) -> std::optional<PackProfile> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (error) error->clear();

    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse(QCoreApplication::translate("BmsModel", "配置文件不是有效的 JSON：%1（位置 %2）")
                          .arg(parseError.errorString())
                          .arg(parseError.offset));
    if (!doc.isObject()) return refuse(QCoreApplication::translate("BmsModel", "配置文件不是 JSON 对象"));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")) != QJsonValue(QString::fromLatin1(kFormatMarker)))
        return refuse(QCoreApplication::translate("BmsModel", "配置文件不是本程序的格式"));

    Reader r;
    const std::optional<int> version =
        r.integer(root, QStringLiteral("formatVersion"), QCoreApplication::translate("BmsModel", "格式版本"));
    if (!version) return refuse(r.error);
    if (*version > kFormatVersion)
        return refuse(QCoreApplication::translate("BmsModel", "配置文件版本 %1 高于本程序支持的 %2")
                          .arg(*version)
                          .arg(kFormatVersion));
    if (*version < 1)
        return refuse(QCoreApplication::translate("BmsModel", "配置文件版本 %1 无效").arg(*version));

    PackProfile p;
    const std::optional<QString> stamp =
        r.text(root, QStringLiteral("savedAt"), QCoreApplication::translate("BmsModel", "保存时间"));
    if (!stamp) return refuse(r.error);
    p.savedAt = QDateTime::fromString(*stamp, Qt::ISODate).toUTC();
    if (!p.savedAt.isValid())
        return refuse(QCoreApplication::translate("BmsModel", "配置文件字段 保存时间 不是 ISO 8601 时间：%1")
                          .arg(*stamp));
    const std::optional<QString> firmware =
        r.text(root, QStringLiteral("firmware"), QCoreApplication::translate("BmsModel", "固件版本"));
    const std::optional<QString> chemistry =
        r.text(root, QStringLiteral("chemistry"), QCoreApplication::translate("BmsModel", "化学类型名称"));
    if (r.failed()) return refuse(r.error);
    p.firmware = *firmware;
    p.chemistryLabel = *chemistry;

    const std::optional<QJsonObject> pack =
        r.object(root, QStringLiteral("pack"), QCoreApplication::translate("BmsModel", "电芯组参数"));
    if (!pack) return refuse(r.error);
    for (const PackField& f : packFields()) {
        const std::optional<int> v =
            r.ranged(*pack, QStringLiteral("pack.") + QString::fromLatin1(f.key),
                     QCoreApplication::translate("BmsModel", f.label), f.lo, f.hi, f.unit);
        if (!v) return refuse(r.error);
        p.pack.*f.member = *v;
    }

    const std::optional<QJsonObject> prot =
        r.object(root, QStringLiteral("protection"), QCoreApplication::translate("BmsModel", "保护参数"));
    if (!prot) return refuse(r.error);
    QVariantMap values;
    for (const ProtectionRules::Field& f : ProtectionRules::fields()) {
        const QString key = QString::fromLatin1(f.key);
        const std::optional<int> v =
            r.ranged(*prot, QStringLiteral("protection.") + key,
                     QCoreApplication::translate("BmsModel", f.label), f.lo, f.hi, f.unit);
        if (!v) return refuse(r.error);
        values.insert(key, *v);
    }
    p.protection = ProtectionRules::fromMap(values);
    // The rules between fields (recovery against trip) are writeProt's own, so they are asked of it.
    const QString failure = ProtectionRules::check(p.protection);
    if (!failure.isEmpty())
        return refuse(QCoreApplication::translate("BmsModel", "配置文件的保护参数不可下发：") + failure);
    return p;
}

QList<PackProfile::Difference> PackProfile::compare(const PackProfile& current, const PackProfile& profile) {
    // The module keeps capacities in 0.1 Ah: two values it would store alike are no difference, or a
    // profile of 52050 mAh would be written again on every load.
    const auto moduleCapacity = [](int mah) { return (mah + 50) / 100; };
    QList<Difference> out;
    for (const PackField& f : packFields()) {
        const int a = current.pack.*f.member;
        const int b = profile.pack.*f.member;
        const bool capacity = f.member == &PackConfig::capacityMah;
        if (capacity ? moduleCapacity(a) == moduleCapacity(b) : a == b) continue;
        const bool chemistry = f.member == &PackConfig::chemistry;
        out.append({QStringLiteral("pack.") + QString::fromLatin1(f.key),
                    QCoreApplication::translate("BmsModel", f.label),
                    chemistry ? chemistryText(current) : withUnit(a, f.unit),
                    chemistry ? chemistryText(profile) : withUnit(b, f.unit)});
    }
    const QVariantMap a = current.protectionMap();
    const QVariantMap b = profile.protectionMap();
    for (const ProtectionRules::Field& f : ProtectionRules::fields()) {
        const QString key = QString::fromLatin1(f.key);
        const int va = a.value(key).toInt();
        const int vb = b.value(key).toInt();
        if (key == QLatin1String("capMah") ? moduleCapacity(va) == moduleCapacity(vb) : va == vb) continue;
        out.append({QStringLiteral("protection.") + key, QCoreApplication::translate("BmsModel", f.label),
                    withUnit(va, f.unit), withUnit(vb, f.unit)});
    }
    return out;
}

QStringList PackProfile::readBackDifferences(const PackConfig& written, const BmsFrame::PackReport& read) {
    // The module keeps the capacity in 0.1 Ah, so that is what it can give back.
    const int writtenCapMah = (written.capacityMah + 50) / 100 * 100;
    QStringList differ;
    if (written.chemistry != read.chemistry)
        differ << QCoreApplication::translate("BmsModel", "化学类型 写 %1 / 读 %2")
                      .arg(Chemistry::shownLabel(written.chemistry), Chemistry::shownLabel(read.chemistry));
    if (writtenCapMah != read.capacityMah)
        differ << QCoreApplication::translate("BmsModel", "容量 写 %1 / 读 %2 mAh")
                      .arg(writtenCapMah)
                      .arg(read.capacityMah);
    if (written.series != read.series)
        differ << QCoreApplication::translate("BmsModel", "串数 写 %1 / 读 %2")
                      .arg(written.series)
                      .arg(read.series);
    if (written.parallel != read.parallel)
        differ << QCoreApplication::translate("BmsModel", "并数 写 %1 / 读 %2")
                      .arg(written.parallel)
                      .arg(read.parallel);
    return differ;
}

bool PackProfile::packDiffers(const QList<Difference>& differences) {
    // False for an empty list. The dot belongs to the prefix, so only keys of the pack group
    // match.
    return std::any_of(differences.cbegin(), differences.cend(),
                       [](const Difference& d) { return d.key.startsWith(QLatin1String("pack.")); });
}

bool PackProfile::protectionDiffers(const QList<Difference>& differences) {
    return std::any_of(differences.cbegin(), differences.cend(),
                       [](const Difference& d) { return d.key.startsWith(QLatin1String("protection.")); });
}

// Stricter than compare: labels, firmware and save time count, and capacities must match to the
// mAh. Protection is compared through its map, so what counts is the values the map carries.
bool operator==(const PackProfile& a, const PackProfile& b) {
    return a.chemistryLabel == b.chemistryLabel && a.firmware == b.firmware && a.savedAt == b.savedAt &&
           a.pack == b.pack && a.protectionMap() == b.protectionMap();
}
