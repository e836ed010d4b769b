// SPDX-License-Identifier: MIT
// The English catalogue is complete: lupdate, run over the translated folders into a copy of each
// catalogue, finds no text that is new, gone or unfinished, and every translation keeps what the program
// fills in or glues on (the %n placeholders, line breaks, the spaces at the ends of a text fragment).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

QSet<QString> placeholders(const QString& text) {
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    QSet<QString> found;
    for (auto it = marker.globalMatch(text); it.hasNext();) found.insert(it.next().captured());
    return found;
}

// One line per entry that is not ready to ship, naming its context and source text.
QStringList offences(const QByteArray& catalogue) {
    QStringList found;
    QXmlStreamReader xml(catalogue);
    QString context;
    QString source;
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        if (!xml.isStartElement()) continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            const QString text = xml.readElementText();
            const QString where = context + QStringLiteral(": ") + source;
            if (!type.isEmpty())
                found << type + QStringLiteral(" — ") + where;  // unfinished (new), vanished, obsolete
            else if (text.isEmpty())
                found << QStringLiteral("empty — ") + where;
            else if (placeholders(text) != placeholders(source))
                found << QStringLiteral("placeholders differ — ") + where;
            else if (text.count(QLatin1Char('\n')) != source.count(QLatin1Char('\n')))
                found << QStringLiteral("line breaks differ — ") + where;
            else if ((source.startsWith(QLatin1Char(' ')) && !text.startsWith(QLatin1Char(' '))) ||
                     (source.endsWith(QLatin1Char(' ')) && !text.endsWith(QLatin1Char(' '))))
                found << QStringLiteral("end spaces lost — ") + where;
        }
    }
    if (xml.hasError()) found << QStringLiteral("unreadable: ") + xml.errorString();
    return found;
}

QByteArray catalogue(const QString& source, const QString& translation, const QString& type = {}) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><TS version=\"2.1\" language=\"en\">"
               "<context><name>Page</name><message><source>%1</source><translation%3>%2</translation>"
               "</message></context></TS>")
        .arg(source, translation, type.isEmpty() ? QString() : QStringLiteral(" type=\"%1\"").arg(type))
        .toUtf8();
}

}  // namespace

class TstTranslations : public QObject {
    Q_OBJECT

private slots:
    // The check itself, on one-entry catalogues.
    void check_data() {
        QTest::addColumn<QByteArray>("ts");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("translated") << catalogue(QStringLiteral("已是最新版本 v%1"),
                                                 QStringLiteral("Up to date: v%1"))
                                    << true;
        QTest::newRow("new, not yet translated")
            << catalogue(QStringLiteral("取消"), QString(), QStringLiteral("unfinished")) << false;
        QTest::newRow("gone from the sources")
            << catalogue(QStringLiteral("取消"), QStringLiteral("Cancel"), QStringLiteral("vanished"))
            << false;
        QTest::newRow("empty") << catalogue(QStringLiteral("取消"), QString()) << false;
        QTest::newRow("placeholder dropped")
            << catalogue(QStringLiteral("回放中：%1 · %2"), QStringLiteral("Replaying: %1")) << false;
        QTest::newRow("fragment loses its space")
            << catalogue(QStringLiteral(" 条"), QStringLiteral("entries")) << false;
    }
    void check() {
        QFETCH(QByteArray, ts);
        QFETCH(bool, accepted);
        QCOMPARE(offences(ts).isEmpty(), accepted);
    }

    void catalogueMatchesTheSources_data() {
        QTest::addColumn<QString>("ts");
        for (const QString& ts : QStringLiteral(KBMS_TS_FILES).split(QLatin1Char(',')))
            QTest::newRow(qPrintable(QFileInfo(ts).fileName())) << ts;
    }
    void catalogueMatchesTheSources() {
        QFETCH(QString, ts);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString copy = scratch.filePath(QFileInfo(ts).fileName());
        QVERIFY(QFile::copy(ts, copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

        QStringList args{QStringLiteral("-locations"), QStringLiteral("none"),
                         QStringLiteral("-no-ui-lines")};
        for (const QString& dir : QStringLiteral(KBMS_TRANSLATED_DIRS).split(QLatin1Char(',')))
            args << QDir(QStringLiteral(KBMS_SOURCE_DIR)).filePath(dir);
        args << QStringLiteral("-ts") << copy;
        QProcess lupdate;
        lupdate.start(QStringLiteral(KBMS_LUPDATE), args);
        QVERIFY2(lupdate.waitForFinished(120000), "lupdate did not finish");
        const QByteArray said = lupdate.readAllStandardError() + lupdate.readAllStandardOutput();
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0, said.constData());

        QFile updated(copy);
        QVERIFY(updated.open(QIODevice::ReadOnly));
        const QByteArray text = updated.readAll();
        QVERIFY(text.count("<message>") > 400);  // lupdate read the sources at all
        const QStringList found = offences(text);
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 entries not ready (refresh with the "
                                                            "update_translations target and translate):\n")
                                                 .arg(found.size()) +
                                             found.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TstTranslations)
#include "tst_translations.moc"
