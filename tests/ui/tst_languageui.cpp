// SPDX-License-Identifier: MIT
// The window in English on every page, switched from the settings page and back: no Chinese character
// left in the window's own texts, and the Chinese texts exactly as they were after switching back.
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

#include "SettingsStore.h"
#include "UiFixture.h"

namespace {

// The model's own texts are not translated yet: the model members below still deliver Chinese, and the
// walk takes their values out of a text before looking for Chinese in what the window added around them.
// A name is a property of the model, "part.property" one of its parts, "name()" an invokable it offers.
// Once the model's texts are translated, this table empties and the walk covers them as well.
const char* const kModelProvidedChinese[] = {
    "commStatus",
    "commDetail",
    "run.ctrlStatus",
    "protection.protStatus",
    "packConfig.packStatus",
    "packConfig.packChemLabel",
    "records.storageBackend",
    "device.devModel",
    "paramProfileStatus",
    "pack.alarmText",
    "downReason",
    "device.protoDesc",
    "alarmCenter.alarms",
    "log.events",
    "log.diagnostics",
    "device.deviceAlias",
    "gateway.stateText",
    "protection.protFields()",
};

QVariant modelValue(QObject* model, const QString& name) {
    // "part.member": a property or an invokable of one of the model's parts.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    QObject* owner =
        dot < 0 ? model : qvariant_cast<QObject*>(model->property(name.left(dot).toLatin1().constData()));
    const QString member = dot < 0 ? name : name.mid(dot + 1);
    if (!owner) return {};
    if (member.endsWith(QLatin1String("()"))) {
        QVariantList result;
        QMetaObject::invokeMethod(owner, member.chopped(2).toLatin1().constData(), Qt::DirectConnection,
                                  Q_RETURN_ARG(QVariantList, result));
        return result;
    }
    return owner->property(member.toLatin1().constData());
}

void collectStrings(const QVariant& value, QStringList& out) {
    switch (value.typeId()) {
        case QMetaType::QString:
            if (!value.toString().isEmpty()) out << value.toString();
            break;
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            for (const QVariant& v : value.toList()) collectStrings(v, out);
            break;
        case QMetaType::QVariantMap:
            for (const QVariant& v : value.toMap()) collectStrings(v, out);
            break;
        default:
            break;
    }
}

// The current values of the listed model properties, longest first so a text is taken out whole.
QStringList modelTexts(BmsModel& model) {
    QStringList out;
    for (const char* name : kModelProvidedChinese)
        collectStrings(modelValue(&model, QLatin1String(name)), out);
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return out;
}

bool hasChinese(const QString& text) {
    static const QRegularExpression han(
        QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return han.match(text).hasMatch();
}

// Every shown text item of the window, as "name: text" in the order of the visual tree; the name is the
// object name of the item or of its nearest named ancestor.
void walk(QQuickItem* item, QStringList& out, const QString& outerName = QString()) {
    if (!item->isVisible()) return;
    const QString name = item->objectName().isEmpty() ? outerName : item->objectName();
    for (const char* property : {"text", "placeholderText"}) {
        const QVariant v = item->property(property);
        if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
            out << name + QStringLiteral(": ") + v.toString();
    }
    for (QQuickItem* child : item->childItems()) walk(child, out, name);
}

}  // namespace

class TstLanguageUi : public QObject {
    Q_OBJECT

    static constexpr int kPages = 7;

    // What every page shows, page by page.
    static QList<QStringList> everyPage(UiFixture& ui) {
        QList<QStringList> pages;
        for (int page = 0; page < kPages; ++page) {
            if (!ui.showPage(page)) return {};
            QStringList texts;
            walk(ui.window()->contentItem(), texts);
            pages << texts;
        }
        return pages;
    }

    static bool choose(UiFixture& ui, const char* language) {
        if (!ui.showPage(4)) return false;
        return ui.click(ui.item(QStringLiteral("language_") + QLatin1String(language)));
    }

private slots:
    void englishEverywhereAndBackToTheSameChinese_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop") << QSize(1440, 780);
        QTest::newRow("portrait") << QSize(430, 800);
    }
    void englishEverywhereAndBackToTheSameChinese() {
        QFETCH(QSize, size);
        UiFixture ui;
        QVERIFY(ui.loaded());
        ui.resize(size.width(), size.height());
        QCOMPARE(ui.language()->current(), QStringLiteral("zh"));
        const QList<QStringList> chinese = everyPage(ui);
        QCOMPARE(chinese.size(), kPages);
        QVERIFY(std::any_of(chinese.cbegin(), chinese.cend(), [](const QStringList& page) {
            return hasChinese(page.join(QLatin1Char('\n')));
        }));

        QVERIFY(choose(ui, "en"));
        QCOMPARE(ui.language()->current(), QStringLiteral("en"));
        QCOMPARE(SettingsStore::open()->value(QStringLiteral("ui/language")).toString(),
                 QStringLiteral("en"));
        QVERIFY(!hasChinese(ui.window()->title()));
        const QList<QStringList> english = everyPage(ui);
        QCOMPARE(english.size(), kPages);
        const QStringList fromModel = modelTexts(ui.model());
        QStringList left;
        for (int page = 0; page < kPages; ++page) {
            for (QString text : english[page]) {
                for (const QString& m : fromModel) text.remove(m);
                // A language's own name stays in that language on the picker.
                if (text.startsWith(QLatin1String("language_zh: "))) continue;
                if (hasChinese(text)) left << QStringLiteral("page %1 · %2").arg(page).arg(text);
            }
        }
        QVERIFY2(left.isEmpty(),
                 qPrintable(QStringLiteral("Chinese left in English:\n") + left.join(QLatin1Char('\n'))));

        QVERIFY(choose(ui, "zh"));
        QCOMPARE(ui.language()->current(), QStringLiteral("zh"));
        QCOMPARE(SettingsStore::open()->value(QStringLiteral("ui/language")).toString(),
                 QStringLiteral("zh"));
        const QList<QStringList> again = everyPage(ui);
        QCOMPARE(again.size(), kPages);
        for (int page = 0; page < kPages; ++page) QCOMPARE(again[page], chinese[page]);
    }
};

QTEST_MAIN(TstLanguageUi)
#include "tst_languageui.moc"
