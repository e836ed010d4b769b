// SPDX-License-Identifier: MIT
// The window in English on every page, switched from the settings page and back: no Chinese character
// left in the window's own texts, and the Chinese texts exactly as they were after switching back.
#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "BmsModel.h"
#include "ModelTestSupport.h"
#include "ScriptedLink.h"
#include "SettingsStore.h"
#include "UiFixture.h"

namespace {

// The walk takes the values of the model members below out of a text before looking for Chinese in what
// the window added around them. A name is a property of the model, "part.property" one of its parts.
// Still made in Chinese by the model itself: the statuses the model sets (the connection, run control,
// protection, pack configuration and profile steps, the reason of a drop) and the chemistry it reports.
// Written once and kept as written, whatever the language: the pack's alias as stored (the default
// one included), the event and protocol lines, the pack's alarms.
const char* const kModelProvidedChinese[] = {
    "commStatus",
    "commDetail",
    "run.ctrlStatus",
    "protection.protStatus",
    "packConfig.packStatus",
    "packConfig.packChemLabel",
    "profiles.paramProfileStatus",
    "downReason",
    "device.deviceAlias",
    "log.events",
    "log.diagnostics",
    "alarmCenter.alarms",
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

    // A status text a part made while Chinese was shown is read again in English once the switch is
    // announced, by the part and by the window showing it, and in Chinese again after switching back;
    // the event line written from it stays as it was written.
    void modelStatusTextIsReadAgainInTheNewLanguage() {
        UiFixture ui;
        QVERIFY(ui.loaded());
        QVERIFY(ui.showPage(4));
        Records* records = ui.model().records();
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(records->exportCsvTo(folder.path()).isEmpty());  // a folder is no file to write
        const QString chinese = QStringLiteral("写入失败：%1 不是可写入的普通文件").arg(folder.path());
        QCOMPARE(records->exportInfo(), chinese);
        QCOMPARE(ui.text(QStringLiteral("storageExportInfo")), chinese);
        QCOMPARE(records->storageBackend(), QStringLiteral("本地存储（云端待开通）"));

        QSignalSpy announced(records, &Records::exportChanged);
        QVERIFY(choose(ui, "en"));
        QVERIFY(announced.count() >= 1);
        const QString english =
            QStringLiteral("Write failed: %1 is not a regular file that can be written").arg(folder.path());
        QCOMPARE(records->exportInfo(), english);
        QCOMPARE(records->storageBackend(), QStringLiteral("Local storage (cloud not yet available)"));
        QVERIFY(ui.showPage(4));
        QCOMPARE(ui.text(QStringLiteral("storageExportInfo")), english);

        QVERIFY(choose(ui, "zh"));
        QCOMPARE(records->exportInfo(), chinese);
        QCOMPARE(ui.text(QStringLiteral("storageExportInfo")), chinese);
        QCOMPARE(records->storageBackend(), QStringLiteral("本地存储（云端待开通）"));
    }

    // The chemistry picker's names and a running write's stage follow the language, as their texts do;
    // a profile saved in English still names the chemistry as the library does.
    void chemistryAndWriteStageFollowTheLanguage() {
        UiFixture ui;
        QVERIFY(ui.loaded());
        QPointer<ScriptedLink> link;
        // Whatever happens here, the next start of the store's model is the simulation again, as the other
        // cases expect.
        const auto backToTheSimulation =
            qScopeGuard([&ui] { ui.model().link()->setSrcMode(QStringLiteral("sim")); });
        ui.model().session()->setLinkFactory(scriptedLinks(link));
        ui.model().link()->setSerialPort(QStringLiteral("ttyKS0"));
        ui.model().link()->setSrcMode(QStringLiteral("serial"));
        QVERIFY(link);
        link->deliverFrame(ModelTest::fullLiveFrame());
        QVERIFY(ui.model().packConfig()->writePackConfig(3, 37000, 16, 1));
        const QString chineseStage = ui.model().writes()->writeStage();
        QVERIFY2(chineseStage.contains(QStringLiteral("基础参数")), qPrintable(chineseStage));
        QCOMPARE(ui.model().packConfig()->chemOptions().value(0), QStringLiteral("A-3.7V钴酸锂"));

        QVERIFY(choose(ui, "en"));
        QCOMPARE(ui.model().packConfig()->chemOptions().value(0),
                 QStringLiteral("A-3.7V lithium cobalt oxide"));
        QCOMPARE(ui.item(QStringLiteral("chemCombo"))->property("model").toStringList().value(0),
                 QStringLiteral("A-3.7V lithium cobalt oxide"));
        const QString englishStage = ui.model().writes()->writeStage();
        QVERIFY2(!englishStage.contains(QStringLiteral("基础参数")) && englishStage != chineseStage,
                 qPrintable(englishStage));

        QVERIFY(choose(ui, "zh"));
        QCOMPARE(ui.model().writes()->writeStage(), chineseStage);
    }

    // A refusal is made when it is said, in the language shown then, not once when the program loads.
    void profileRefusalSpeaksTheLanguageShown() {
        UiFixture ui;
        QVERIFY(ui.loaded());
        QVERIFY(choose(ui, "en"));
        ui.model().link()->setSrcMode(QStringLiteral("replay"));  // no link that carries the module's writes
        QVERIFY(!ui.model().profiles()->saveParamProfile(QStringLiteral("refused")));
        QVERIFY2(
            ui.model().profiles()->paramProfileStatus().endsWith(QStringLiteral(
                "The current data source cannot read or write module parameters (needs USB serial or BLE)")),
            qPrintable(ui.model().profiles()->paramProfileStatus()));
        QVERIFY(choose(ui, "zh"));
    }

    // The simulation's example alarms are shown in the window's language; they are examples, not lines
    // the pack wrote.
    void exampleAlarmsFollowTheLanguage() {
        UiFixture ui;
        QVERIFY(ui.loaded());
        const auto titles = [&ui] {
            QStringList out;
            for (const QVariant& entry : ui.model().alarmCenter()->alarms())
                out << entry.toMap().value(QStringLiteral("title")).toString();
            return out;
        };
        QVERIFY(titles().contains(QStringLiteral("系统自检通过")));
        QVERIFY(choose(ui, "en"));
        QVERIFY2(titles().contains(QStringLiteral("Self-test passed")), qPrintable(titles().join(", ")));
        QVERIFY(!hasChinese(titles().join(QLatin1Char(' '))));
        QVERIFY(choose(ui, "zh"));
        QVERIFY(titles().contains(QStringLiteral("系统自检通过")));
    }
};

QTEST_MAIN(TstLanguageUi)
#include "tst_languageui.moc"
