// SPDX-License-Identifier: MIT
// Every Text in the window's documents whose text can come from outside the program states its format.
// A Text left on the automatic format renders anything that looks like markup as styled text and fetches
// the images it names, so a profile, a file name, a stored alarm or a broker's words could restyle the
// window or make it reach the network. The rule checked here: a Text (or Label, TextEdit, TextArea) whose
// `text` is not one fixed string literal in its own declaration sets `textFormat`. That covers bindings
// to the model, to list data and to a component's properties, texts set from outside through an alias
// or by a component's user, and texts built from fixed words around a value alike.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "QmlSourceText.h"

namespace {

// "file:line" of every text element that breaks the rule.
QStringList offences(const QString& name, const QString& src) {
    static const QRegularExpression element(
        QStringLiteral("(?<![\\w.])(Text|Label|TextEdit|TextArea)\\s*\\{"));
    static const QRegularExpression property(QStringLiteral("^\\s*([a-z_][\\w.]*)\\s*:\\s*(.*)$"));
    static const QRegularExpression literal(QStringLiteral("^\"[^\"\\\\]*(\\\\.[^\"\\\\]*)*\"$"));
    const QString code = QmlSourceText::codeOnly(src);
    QStringList found;
    for (auto it = element.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The element's body, up to its closing brace.
        qsizetype end = m.capturedEnd();
        for (int depth = 1; end < code.size() && depth > 0; ++end) {
            if (code[end] == QLatin1Char('{')) ++depth;
            if (code[end] == QLatin1Char('}')) --depth;
        }
        const QString body = src.mid(m.capturedEnd(), end - 1 - m.capturedEnd());
        const QString bodyCode = code.mid(m.capturedEnd(), end - 1 - m.capturedEnd());
        // Its own properties: statements at its top level, not those of objects inside it.
        QString text;
        bool hasText = false;
        bool hasFormat = false;
        int depth = 0;
        const QStringList lines = body.split(QLatin1Char('\n'));
        const QStringList codeLines = bodyCode.split(QLatin1Char('\n'));
        for (qsizetype l = 0; l < lines.size(); ++l) {
            if (depth == 0) {
                const QStringList parts = lines[l].split(QLatin1Char(';'));
                for (const QString& part : parts) {
                    const QRegularExpressionMatch p = property.match(part);
                    if (!p.hasMatch()) continue;
                    if (p.captured(1) == QLatin1String("text")) {
                        hasText = true;
                        text = p.captured(2).trimmed();
                        // A binding that goes on over the next line is no single literal.
                        const QString next =
                            l + 1 < codeLines.size() ? codeLines[l + 1].trimmed() : QString();
                        if (!next.isEmpty() && QStringLiteral("+-*/?:|&.").contains(next.front()))
                            text += QStringLiteral(" …");
                    }
                    if (p.captured(1) == QLatin1String("textFormat")) hasFormat = true;
                }
            }
            depth += int(codeLines[l].count(QLatin1Char('{')) - codeLines[l].count(QLatin1Char('}')));
        }
        // A fixed string marked for translation is still one of the program's own words: its
        // translations come from the program's own catalogue.
        static const QRegularExpression translated(QStringLiteral("^qsTr\\((.*)\\)$"));
        if (const QRegularExpressionMatch t = translated.match(text); t.hasMatch()) text = t.captured(1);
        const bool fixed = hasText && literal.match(text).hasMatch();
        if (!fixed && !hasFormat)
            found << QStringLiteral("%1:%2").arg(name).arg(
                src.left(m.capturedStart()).count(QLatin1Char('\n')) + 1);
    }
    return found;
}

}  // namespace

class TstQmlPlainText : public QObject {
    Q_OBJECT

private slots:
    // The rule itself, on small documents.
    void rule_data() {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<int>("offences");
        QTest::newRow("bound to the model") << "Text { text: Bms.commStatus }" << 1;
        QTest::newRow("bound, plain")
            << "Text {\n  textFormat: Text.PlainText\n  text: Bms.commStatus\n}" << 0;
        QTest::newRow("fixed literal") << "Text { text: \"告警与事件\"; color: \"#fff\" }" << 0;
        QTest::newRow("fixed literal, translated") << "Text { text: qsTr(\"告警与事件\") }" << 0;
        QTest::newRow("translated words around a value")
            << "Text { text: qsTr(\"v\") + Bms.appVersion }" << 1;
        QTest::newRow("translated, then arguments") << "Text { text: qsTr(\"%1 条\").arg(Bms.n) }" << 1;
        QTest::newRow("literal with a brace and a quote inside") << "Text { text: \"a { \\\" } b\" }" << 0;
        QTest::newRow("words around a value") << "Text { text: \"v\" + Bms.appVersion }" << 1;
        QTest::newRow("a literal going on over the next line")
            << "Text {\n  text: \"目录：\"\n        + Bms.paramProfileDir\n}" << 1;
        QTest::newRow("list data") << "Repeater { delegate: Text { text: modelData.title } }" << 1;
        QTest::newRow("set from outside (no text here)")
            << "Item { property alias t: x.text\n Text { id: x } }" << 1;
        QTest::newRow("a component's own property")
            << "Button { contentItem: Text { text: root.text } }" << 1;
        QTest::newRow("text of an object inside does not count")
            << "Text {\n  id: outer\n  Item { property string text: \"x\" }\n}" << 1;
        QTest::newRow("format of an object inside does not count")
            << "Text {\n  text: Bms.x\n  Text { textFormat: Text.PlainText; text: \"y\" }\n}" << 1;
        QTest::newRow("Label") << "Label { text: Bms.deviceAlias }" << 1;
        QTest::newRow("not a text element") << "TextField { text: Bms.deviceAlias }" << 0;
        QTest::newRow("in a comment") << "// Text { text: Bms.x }\nItem {}" << 0;
        QTest::newRow("in a string") << "Item { property string s: \"Text { text: Bms.x }\" }" << 0;
        QTest::newRow("an enum, not an element") << "Text { text: \"a\"; elide: Text.ElideRight }" << 0;
    }
    void rule() {
        QFETCH(QString, qml);
        QFETCH(int, offences);
        QCOMPARE(::offences(QStringLiteral("t.qml"), qml).size(), offences);
    }

    void everyDocumentStatesItsFormats() {
        const QDir dir(QStringLiteral(KBMS_QML_DIR));
        const QStringList documents = dir.entryList({QStringLiteral("*.qml")}, QDir::Files);
        QVERIFY(documents.size() > 20);
        QStringList found;
        int elements = 0;
        for (const QString& name : documents) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString src = QString::fromUtf8(f.readAll());
            elements += int(src.count(QRegularExpression(QStringLiteral("(?<![\\w.])Text\\s*\\{"))));
            found += offences(name, src);
        }
        QVERIFY(elements > 50);  // the walk found the documents' text elements at all
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("Text on the automatic format: ") +
                                             found.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(TstQmlPlainText)
#include "tst_qmlplaintext.moc"
