// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include "UiText.h"
#include "WriteProgress.h"

namespace {

// A catalogue of three entries in the model's context, standing in for the English one.
class English : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "BmsModel") != 0) return {};
        const QString s = QString::fromUtf8(source);
        if (s == QStringLiteral("已导出 %1 条记录")) return QStringLiteral("%1 records exported");
        if (s == QStringLiteral("%1：%2")) return QStringLiteral("%1: %2");
        if (s == QStringLiteral("基础参数")) return QStringLiteral("Pack configuration");
        if (s == QStringLiteral("设备写入中…")) return QStringLiteral("Device writing…");
        return {};
    }
    bool isEmpty() const override { return false; }
};

}  // namespace

// A status text kept as its source and arguments: read in the catalogue installed at the time of
// reading, its arguments put in once each, never scanned again.
class TstUiText : public QObject {
    Q_OBJECT

private slots:
    void readInTheLanguageInstalledNow() {
        const UiText text = UiText(QT_TRANSLATE_NOOP("BmsModel", "已导出 %1 条记录")).arg(12) +
                            UiText::verbatim(QStringLiteral(" → /tmp/a.csv"));
        QCOMPARE(text.text(), QStringLiteral("已导出 12 条记录 → /tmp/a.csv"));
        English english;
        QVERIFY(QCoreApplication::installTranslator(&english));
        QCOMPARE(text.text(), QStringLiteral("12 records exported → /tmp/a.csv"));
        QCOMPARE(text.sourceText(), QStringLiteral("已导出 12 条记录 → /tmp/a.csv"));
        QVERIFY(QCoreApplication::removeTranslator(&english));
        QCOMPARE(text.text(), QStringLiteral("已导出 12 条记录 → /tmp/a.csv"));
    }

    // A translated argument is translated with its text; a verbatim one is left as it is, "%2" and all.
    void argumentsGoInOnce() {
        const UiText text = UiText(QT_TRANSLATE_NOOP("BmsModel", "%1：%2"))
                                .arg(UiText(QT_TRANSLATE_NOOP("BmsModel", "基础参数")))
                                .arg(QStringLiteral("100%2 %1.kbcap"));
        QCOMPARE(text.text(), QStringLiteral("基础参数：100%2 %1.kbcap"));
        English english;
        QVERIFY(QCoreApplication::installTranslator(&english));
        QCOMPARE(text.text(), QStringLiteral("Pack configuration: 100%2 %1.kbcap"));
        QVERIFY(QCoreApplication::removeTranslator(&english));
    }

    // A part keeps its status as a UiText and says it changed when told of a new language: the write
    // stage made while Chinese was shown reads in English afterwards, and nothing is said while idle.
    void aPartReadsItsStatusAgain() {
        WriteProgress progress;
        QSignalSpy changed(&progress, &WriteProgress::changed);
        progress.retranslate();
        QCOMPARE(changed.count(), 0);
        progress.start(QStringLiteral("基础参数 0x20 "));
        QVERIFY(QMetaObject::invokeMethod(progress.timer(), "timeout"));
        QCOMPARE(progress.stage(), QStringLiteral("设备写入中…"));
        English english;
        QVERIFY(QCoreApplication::installTranslator(&english));
        changed.clear();
        progress.retranslate();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(progress.stage(), QStringLiteral("Device writing…"));
        QVERIFY(QCoreApplication::removeTranslator(&english));
        QCOMPARE(progress.stage(), QStringLiteral("设备写入中…"));
    }

    void emptyAndUntranslated() {
        QVERIFY(UiText().isEmpty());
        QCOMPARE(UiText().text(), QString());
        QVERIFY(!UiText::verbatim(QStringLiteral("x")).isEmpty());
        // A text the catalogue does not hold reads as written; a marker without an argument stays.
        QCOMPARE(UiText("SOC 100% · %3").arg(1).text(), QStringLiteral("SOC 100% · %3"));
        QCOMPARE(UiText("%1 V").arg(3.14159, 'f', 2).text(), QStringLiteral("3.14 V"));
    }
};

QTEST_GUILESS_MAIN(TstUiText)
#include "tst_uitext.moc"
