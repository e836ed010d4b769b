// SPDX-License-Identifier: MIT
#include "ProtectionRules.h"

#include <QCoreApplication>
#include <array>

namespace ProtectionRules {

namespace {

// Library rows per chemistry code 1..10: ov, ovRec, uv, uvRec, otc, otd, utc, utd, balance.
constexpr std::array<std::array<int, 9>, 10> kLibrary{{
    {4250, 4100, 3000, 3200, 50, 60, 0, -20, 4150},
    {4250, 4100, 3000, 3200, 50, 60, 0, -20, 4150},
    {3700, 3600, 2500, 2800, 50, 65, 0, -20, 3600},
    {4850, 4700, 2750, 3000, 55, 60, 0, -20, 4600},
    {2900, 2800, 1800, 2100, 55, 70, -20, -30, 2800},
    {2850, 2600, 500, 800, 60, 70, -25, -40, 2600},
    {3700, 3600, 3000, 3200, 50, 70, -40, -55, 0},
    {3800, 3650, 1800, 2100, 50, 60, 0, -20, 3700},
    {2400, 2300, 1800, 2000, 50, 65, -5, -15, 2250},
    {1500, 1400, 950, 1050, 50, 60, 0, -20, 1350},
}};

// The twelve fields of a parameter set, in payload order, for the loops below.
std::array<int*, 12> fieldRefs(BmsFrame::ProtParams& p) {
    // The loops pair these pointers by index with fields(), and the first nine with the kLibrary
    // columns, so the three orders must change together. The pointers reach into p and are valid
    // only while p lives.
    return {&p.ovMv,
            &p.ovRecoverMv,
            &p.uvMv,
            &p.uvRecoverMv,
            &p.chgOverTemp,
            &p.disOverTemp,
            &p.chgUnderTemp,
            &p.disUnderTemp,
            &p.balanceStartMv,
            &p.chgOverCurrentA,
            &p.disOverCurrentA,
            &p.capDeciAh};
}

bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

const std::array<Field, 12>& fields() {
    static const std::array<Field, 12> table{{
        {"ov", QT_TRANSLATE_NOOP("BmsModel", "过充保护 OV"), "mV", 2000, 4500},
        {"ovRec", QT_TRANSLATE_NOOP("BmsModel", "过充恢复"), "mV", 2000, 4500},
        {"uv", QT_TRANSLATE_NOOP("BmsModel", "过放保护 UV"), "mV", 1500, 3500},
        {"uvRec", QT_TRANSLATE_NOOP("BmsModel", "过放恢复"), "mV", 1500, 3500},
        {"otc", QT_TRANSLATE_NOOP("BmsModel", "充电过温"), "℃", -40, 120},
        {"otd", QT_TRANSLATE_NOOP("BmsModel", "放电过温"), "℃", -40, 120},
        {"utc", QT_TRANSLATE_NOOP("BmsModel", "充电低温"), "℃", -40, 120},
        {"utd", QT_TRANSLATE_NOOP("BmsModel", "放电低温"), "℃", -40, 120},
        {"balance", QT_TRANSLATE_NOOP("BmsModel", "均衡启动"), "mV", 1500, 4500},
        {"occ", QT_TRANSLATE_NOOP("BmsModel", "充电过流保护"), "A", 1, 300},
        {"ocd", QT_TRANSLATE_NOOP("BmsModel", "放电过流保护"), "A", 1, 400},
        {"capMah", QT_TRANSLATE_NOOP("BmsModel", "容量"), "mAh", 100, 655300},
    }};
    return table;
}

QVariantList fieldMaps() {
    QVariantList out;
    for (const Field& f : fields()) {
        out.append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(f.key)},
                               {QStringLiteral("label"), QCoreApplication::translate("BmsModel", f.label)},
                               {QStringLiteral("unit"), QString::fromUtf8(f.unit)},
                               {QStringLiteral("lo"), f.lo},
                               {QStringLiteral("hi"), f.hi}});
    }
    return out;
}

BmsFrame::ProtParams libraryDefaults(int chemistry, int capDeciAh) {
    // Codes count from 1 and rows from 0: code 5 takes row 4 (ov 2900), while 0 or 11 falls back
    // to row 0.
    const auto& row = kLibrary[size_t(chemistry >= 1 && chemistry <= 10 ? chemistry - 1 : 0)];
    BmsFrame::ProtParams p;
    std::array<int*, 12> s = fieldRefs(p);
    // A row has nine values, so this fills ovMv to balanceStartMv; the last three fields are set
    // by name below.
    for (size_t i = 0; i < row.size(); ++i) *s[i] = row[i];
    p.chgOverCurrentA = 100;
    p.disOverCurrentA = 200;
    p.capDeciAh = capDeciAh;
    return p;
}

QVariantMap toMap(const BmsFrame::ProtParams& p) {
    // fieldRefs() hands out writable pointers, so it needs a copy of the const argument.
    BmsFrame::ProtParams copy = p;
    const std::array<int*, 12> s = fieldRefs(copy);
    QVariantMap out;
    for (size_t i = 0; i < s.size(); ++i) out.insert(QString::fromLatin1(fields()[i].key), *s[i]);
    // The loop has just stored the capacity under this key in 0.1 Ah; inserting again replaces it
    // with mAh, so 50 becomes 5000. This must stay after the loop.
    out.insert(QStringLiteral("capMah"), p.capDeciAh * 100);
    return out;
}

FormValues fromMap(const QVariantMap& v) {
    FormValues out;
    const std::array<int*, 12> s = fieldRefs(out.params);
    // A value that can't be converted reads as 0, like a missing key. The capacity slot holds mAh
    // until the lines below convert it.
    for (size_t i = 0; i < s.size(); ++i) *s[i] = v.value(QString::fromLatin1(fields()[i].key)).toInt();
    out.capMah = out.params.capDeciAh;  // read from the capMah key
    // Rounds to the nearest 0.1 Ah, halves up: 5049 gives 50, 5050 gives 51. The 64-bit sum keeps
    // the +50 from overflowing near the int limit. A negative capacity gives 0 here but stays
    // negative in capMah, where check() refuses it.
    out.params.capDeciAh = out.capMah >= 0 ? int((qint64(out.capMah) + 50) / 100) : 0;
    return out;
}

QString check(const FormValues& v) {
    const BmsFrame::ProtParams& p = v.params;
    if (!within(p.ovMv, 2000, 4500))
        return QCoreApplication::translate("BmsModel", "过充 OV 须在 2000–4500 mV");
    if (!(p.ovRecoverMv < p.ovMv)) return QCoreApplication::translate("BmsModel", "过充恢复必须小于过充 OV");
    if (!within(p.uvMv, 1500, 3500))
        return QCoreApplication::translate("BmsModel", "过放 UV 须在 1500–3500 mV");
    if (!(p.uvRecoverMv > p.uvMv)) return QCoreApplication::translate("BmsModel", "过放恢复必须大于过放 UV");
    for (int t : {p.chgOverTemp, p.disOverTemp, p.chgUnderTemp, p.disUnderTemp}) {
        if (!within(t, -40, 120)) return QCoreApplication::translate("BmsModel", "温度阈值须在 -40–120 ℃");
    }
    // A low-temperature trip at or above its over-temperature trip would stop the pack at any temperature.
    if (!(p.chgUnderTemp < p.chgOverTemp))
        return QCoreApplication::translate("BmsModel", "充电低温必须低于充电过温");
    if (!(p.disUnderTemp < p.disOverTemp))
        return QCoreApplication::translate("BmsModel", "放电低温必须低于放电过温");
    if (!within(p.balanceStartMv, 1500, 4500))
        return QCoreApplication::translate("BmsModel", "均衡启动电压须在 1500–4500 mV");
    if (!within(p.chgOverCurrentA, 1, 300))
        return QCoreApplication::translate("BmsModel", "充电过流保护须在 1–300 A");
    if (!within(p.disOverCurrentA, 1, 400))
        return QCoreApplication::translate("BmsModel", "放电过流保护须在 1–400 A");
    if (!within(v.capMah, 100, 655300))
        return QCoreApplication::translate("BmsModel", "容量须在 100–655300 mAh");
    return {};
}

QStringList differences(const BmsFrame::ProtParams& written, const BmsFrame::ProtParams& read) {
    BmsFrame::ProtParams w = written;
    BmsFrame::ProtParams r = read;
    const std::array<int*, 12> ws = fieldRefs(w);
    const std::array<int*, 12> rs = fieldRefs(r);
    QStringList out;
    for (size_t i = 0; i < ws.size(); ++i) {
        if (*ws[i] == *rs[i]) continue;
        const Field& f = fields()[i];
        const bool capacity = i == 11;  // carried in 0.1 Ah, shown in mAh like the form
        out << QCoreApplication::translate("BmsModel", "%1 写 %2 / 读 %3 %4")
                   .arg(QCoreApplication::translate("BmsModel", f.label))
                   .arg(capacity ? *ws[i] * 100 : *ws[i])
                   .arg(capacity ? *rs[i] * 100 : *rs[i])
                   .arg(QString::fromUtf8(f.unit));
    }
    return out;
}

}  // namespace ProtectionRules
