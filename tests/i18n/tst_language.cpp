// SPDX-License-Identifier: MIT
// Which language the window shows: the system locale's unless one was chosen, the choice kept in the
// settings store, and a change reaching the translated texts and the bindings that show them at once.
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "Language.h"
#include "ModelTestSupport.h"
#include "SettingsStore.h"

namespace {

QString stored() {
    return SettingsStore::open()->value(QString::fromLatin1(Language::kSettingsKey)).toString();
}

// A text of the serial link as the window would show it now.
QString serialText() { return QCoreApplication::translate("SerialLink", "串口不存在"); }

}  // namespace

class TstLanguage : public QObject {
    Q_OBJECT

private slots:
    // The suite clears the store before each case: only the throw-away one of the test command.
    void initTestCase() { QVERIFY(ModelTest::storeIsInScratchHome()); }
    void init() { SettingsStore::open()->clear(); }

    void resolve_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("auto, simplified Chinese") << "auto"
                                                  << "zh_CN"
                                                  << "zh";
        QTest::newRow("auto, traditional Chinese") << "auto"
                                                   << "zh_TW"
                                                   << "zh";
        QTest::newRow("auto, English") << "auto"
                                       << "en_GB"
                                       << "en";
        QTest::newRow("auto, German") << "auto"
                                      << "de_DE"
                                      << "en";
        QTest::newRow("auto, C locale") << "auto"
                                        << "C"
                                        << "en";
        QTest::newRow("Chinese on an English system") << "zh"
                                                      << "en_US"
                                                      << "zh";
        QTest::newRow("English on a Chinese system") << "en"
                                                     << "zh_CN"
                                                     << "en";
        QTest::newRow("unknown value counts as auto") << "fr"
                                                      << "zh_CN"
                                                      << "zh";
        QTest::newRow("nothing stored counts as auto") << ""
                                                       << "en_US"
                                                       << "en";
    }
    void resolve() {
        QFETCH(QString, choice);
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        QCOMPARE(Language::resolve(choice, QLocale(locale)), shown);
    }

    // Nothing stored: the system locale decides, and the translated texts follow.
    void aFreshStartFollowsTheLocale() {
        Language chinese;
        chinese.load(QLocale(QStringLiteral("zh_CN")));
        QCOMPARE(chinese.choice(), QStringLiteral("auto"));
        QCOMPARE(chinese.current(), QStringLiteral("zh"));
        QCOMPARE(serialText(), QStringLiteral("串口不存在"));

        Language english;
        english.load(QLocale::c());
        QCOMPARE(english.current(), QStringLiteral("en"));
        QCOMPARE(serialText(), QStringLiteral("the port does not exist"));
        QVERIFY(stored().isEmpty());  // loading chose nothing for the user
    }

    // A choice is stored, outlives the run and beats the locale; "auto" hands back to the locale.
    void theChoiceIsStored() {
        {
            Language language;
            language.load(QLocale(QStringLiteral("zh_CN")));
            QSignalSpy changed(&language, &Language::changed);
            language.setChoice(QStringLiteral("en"));
            QCOMPARE(changed.count(), 1);
            QCOMPARE(language.current(), QStringLiteral("en"));
            QCOMPARE(stored(), QStringLiteral("en"));
        }
        QCOMPARE(serialText(), QStringLiteral("串口不存在"));  // the catalogue went with its switch
        Language next;
        next.load(QLocale(QStringLiteral("zh_CN")));
        QCOMPARE(next.choice(), QStringLiteral("en"));
        QCOMPARE(next.current(), QStringLiteral("en"));
        next.setChoice(QStringLiteral("auto"));
        QCOMPARE(next.current(), QStringLiteral("zh"));
        QCOMPARE(stored(), QStringLiteral("auto"));
    }

    // The screenshot tool's override shows a language for the run and stores nothing.
    void showingStoresNothing() {
        Language language;
        language.load(QLocale(QStringLiteral("zh_CN")));
        language.show(QStringLiteral("en"));
        QCOMPARE(language.current(), QStringLiteral("en"));
        QCOMPARE(language.choice(), QStringLiteral("auto"));
        QVERIFY(stored().isEmpty());
    }

    // A binding that shows a translated text re-reads it when the language changes, without a restart;
    // a text set once keeps the language it was made in.
    void bindingsFollowAChange() {
        QQmlEngine engine;
        Language language(&engine);
        language.load(QLocale(QStringLiteral("zh_CN")));
        QQmlComponent component(&engine);
        // The document's name is the texts' context: "取消" as the advanced page has it.
        component.setData(
            "import QtQml\nQtObject { property string bound: qsTr(\"取消\"); property string once }",
            QUrl(QStringLiteral("qrc:/qml/AdvancedPage.qml")));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        object->setProperty("once", object->property("bound"));
        QCOMPARE(object->property("bound").toString(), QStringLiteral("取消"));
        language.setChoice(QStringLiteral("en"));
        QCOMPARE(object->property("bound").toString(), QStringLiteral("Cancel"));
        QCOMPARE(object->property("once").toString(), QStringLiteral("取消"));
        language.setChoice(QStringLiteral("zh"));
        QCOMPARE(object->property("bound").toString(), QStringLiteral("取消"));
    }
};

QTEST_GUILESS_MAIN(TstLanguage)
#include "tst_language.moc"
