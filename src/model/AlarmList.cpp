// SPDX-License-Identifier: MIT
#include "AlarmList.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>
#include <algorithm>

#include "JsonText.h"

namespace {

const QString kLevel = QStringLiteral("level");
const QString kCode = QStringLiteral("code");
const QString kTitle = QStringLiteral("title");
const QString kDesc = QStringLiteral("desc");
const QString kTime = QStringLiteral("time");

}  // namespace

QVariantMap AlarmList::makeEntry(const QString& level, const QString& code, const QString& title,
                                 const QString& desc, const QString& time) {
    return QVariantMap{{kLevel, level}, {kCode, code}, {kTitle, title}, {kDesc, desc}, {kTime, time}};
}

bool AlarmList::add(const QString& level, const QString& code, const QString& title, const QString& desc,
                    qint64 nowMs, const QString& timeText) {
    const QString key = title + QLatin1Char('|') + code;
    // A clock set back must not silence an alarm until wall time catches up again, so only a
    // non-negative distance inside the window counts as a repeat.
    const auto inWindow = [nowMs](qint64 acceptedMs) {
        const qint64 since = nowMs - acceptedMs;
        return since >= 0 && since < kRepeatWindowMs;
    };
    const auto previous = m_acceptedAt.constFind(key);
    if (previous != m_acceptedAt.cend() && inWindow(*previous)) return false;

    // Only the two rules' keys live here in practice; pruning keeps any caller's set bounded all the same.
    if (m_acceptedAt.size() >= 64)
        m_acceptedAt.removeIf([&](QHash<QString, qint64>::iterator it) { return !inWindow(it.value()); });
    m_acceptedAt.insert(key, nowMs);
    m_lastKey = key;
    m_lastMs = nowMs;
    m_items.prepend(makeEntry(level, code, title, desc, timeText));
    while (m_items.size() > kCapacity) m_items.removeLast();
    return true;
}

void AlarmList::clear() {
    m_items.clear();
    m_acceptedAt.clear();
    m_lastKey.clear();
    m_lastMs = 0;
}

QByteArray AlarmList::toJson() const {
    QByteArray out;
    out.reserve(m_items.size() * 256 + 2);
    out.append('[');
    bool first = true;
    for (const QVariant& item : m_items) {
        if (!first) out.append(',');
        first = false;
        const QVariantMap entry = item.toMap();
        out.append('{');
        const QString* keys[] = {&kLevel, &kCode, &kTitle, &kDesc, &kTime};
        for (int i = 0; i < 5; ++i) {
            if (i > 0) out.append(',');
            JsonText::appendString(out, *keys[i]);
            out.append(':');
            JsonText::appendString(out, entry.value(*keys[i]).toString());
        }
        out.append('}');
    }
    out.append(']');
    return out;
}

QVariantList AlarmList::fromJson(const QByteArray& json, int* dropped) {
    QVariantList items;
    if (dropped) *dropped = 0;
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isArray()) return items;
    const QJsonArray array = doc.array();
    // Newest first: what lies beyond the cap is the oldest, and is never turned into entries.
    const qsizetype kept = std::min<qsizetype>(array.size(), kCapacity);
    if (dropped) *dropped = int(array.size() - kept);
    items.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i) {
        const QJsonObject object = array.at(i).toObject();  // a non-object gives an empty object
        // toString() of a missing or non-string member is empty, exactly the stored form's rule.
        items.append(makeEntry(object.value(kLevel).toString(), object.value(kCode).toString(),
                               object.value(kTitle).toString(), object.value(kDesc).toString(),
                               object.value(kTime).toString()));
    }
    return items;
}

namespace {

struct Example {
    const char* level;
    const char* title;
    const char* desc;
    const char* time;
};

// The examples as written; shown in the window's language, and stored in Chinese by earlier versions.
constexpr Example kExamples[] = {
    {"warn", QT_TRANSLATE_NOOP("BmsModel", "单体压差偏大"),
     QT_TRANSLATE_NOOP("BmsModel", "#7 与 #12 压差 0.061 V，超过预警阈值 0.030 V，已启动均衡"), "10:24"},
    {"info", QT_TRANSLATE_NOOP("BmsModel", "充电完成"),
     QT_TRANSLATE_NOOP("BmsModel", "充电电流降至 0.8 A，转浮充模式，SOC 100%"), "08:02"},
    {"ok", QT_TRANSLATE_NOOP("BmsModel", "系统自检通过"),
     QT_TRANSLATE_NOOP("BmsModel", "绝缘 / 温度采集 / 均衡电路 / CAN 通讯 自检正常"), "07:58"},
};

QVariantList examples(bool translated) {
    const auto text = [translated](const char* source) {
        return translated ? QCoreApplication::translate("BmsModel", source) : QString::fromUtf8(source);
    };
    QVariantList out;
    for (const Example& e : kExamples)
        out.append(AlarmList::makeEntry(QString::fromLatin1(e.level), QString(), text(e.title), text(e.desc),
                                        QString::fromLatin1(e.time)));
    return out;
}

}  // namespace

QVariantList AlarmList::demonstrationEntries() { return examples(true); }

int AlarmList::removeDemonstrationEntries(QVariantList* items) {
    // An example is one whatever language it was stored in: the sources' own or the one shown now.
    QVariantList known = examples(false);
    known.append(examples(true));
    const auto before = items->size();
    items->removeIf([&known](const QVariant& item) { return known.contains(item); });
    return int(before - items->size());
}

int AlarmList::retranslateDemonstrationEntries(QVariantList* items) {
    const QVariantList now = examples(true);
    int rewritten = 0;
    for (QVariant& item : *items) {
        const QVariantMap entry = item.toMap();
        if (!entry.value(kCode).toString().isEmpty()) continue;
        for (const QVariant& example : now) {
            const QVariantMap e = example.toMap();
            if (entry.value(kLevel) != e.value(kLevel) || entry.value(kTime) != e.value(kTime)) continue;
            if (entry != e) {
                item = example;
                ++rewritten;
            }
            break;
        }
    }
    return rewritten;
}
