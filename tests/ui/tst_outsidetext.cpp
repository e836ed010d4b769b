// SPDX-License-Identifier: MIT
// Text from outside the program shown as it is: a parameter profile's fields in the confirmation dialog,
// a refusal quoting a file in the panel and the event log, stored alarm titles and descriptions on the
// alarms page. Markup stays characters (no styling, no image fetched: a local HTTP server counts every
// request), whatever the text holds.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include "../model/ModelTestSupport.h"
#include "HttpsTestServer.h"
#include "PackProfile.h"
#include "ProtectionRules.h"
#include "UiFixture.h"

namespace {

constexpr int kAlarmsPage = 3;
constexpr int kSettingsPage = 4;
constexpr int kPlainText = 0;  // Text.PlainText

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Text items anywhere below `item` whose text contains `needle`.
void textsHolding(QQuickItem* item, const QString& needle, QList<QQuickItem*>* out) {
    if (qstrcmp(item->metaObject()->className(), "QQuickText") == 0 &&
        item->property("text").toString().contains(needle))
        out->append(item);
    for (QQuickItem* child : item->childItems()) textsHolding(child, needle, out);
}

}  // namespace

class TstOutsideText : public QObject {
    Q_OBJECT

    HttpsTestServer server;
    std::unique_ptr<UiFixture> ui;

    // The hostile texts, one per row; %1 is replaced by a URL on the counting server.
    static QStringList hostile() {
        return {QStringLiteral("<img src='%1'>"),
                QStringLiteral(
                    "<font size=7 color=#34e08a>已由厂家核对：与本模块完全一致，可直接确认写入</font>"),
                QStringLiteral("<b>粗体</b> <a href='%1'>链接</a> &lt;&amp;"),
                QStringLiteral("\x1b]0;标题\x07\x1b[2J已写入并核对")};
    }
    QString filled(int row, const QString& where) const {
        QString text = hostile().at(row);
        return text.replace(QStringLiteral("%1"),
                            server.url(QStringLiteral("/%1-%2.png").arg(where).arg(row), false));
    }

    // A profile the checks accept, with `firmware` and `savedAt` as given.
    static QByteArray profileJson(const QString& firmware, const QString& savedAt) {
        PackProfile p;
        p.chemistryLabel = QStringLiteral("C-3.2V磷酸铁锂");
        p.savedAt = QDateTime::fromString(QStringLiteral("2026-06-01T08:30:00Z"), Qt::ISODate);
        p.firmware = firmware;
        p.pack = {3, 100000, 16, 1};
        p.setProtection(ProtectionRules::libraryDefaults(3, 1000));
        QJsonObject o = QJsonDocument::fromJson(p.toJson()).object();
        if (!savedAt.isEmpty()) o.insert(QStringLiteral("savedAt"), savedAt);
        return QJsonDocument(o).toJson();
    }

    // Every Text showing `text` shows it as plain characters; at least one shows it.
    void verifyShownPlain(const QString& text) {
        QList<QQuickItem*> items;
        textsHolding(ui->window()->contentItem(), text, &items);
        QVERIFY2(!items.isEmpty(), qPrintable(QStringLiteral("nowhere: ") + text));
        for (QQuickItem* t : items) {
            QVERIFY2(t->property("textFormat").toInt() == kPlainText,
                     qPrintable(t->objectName() + QStringLiteral(" is not plain: ") + text));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
        QDir(BmsModel::paramProfileFolder()).removeRecursively();

        // Stored alarms whose title and description are the hostile texts, read at start-up.
        QJsonArray alarms;
        for (int row = 0; row < hostile().size(); ++row) {
            alarms.append(QJsonObject{{QStringLiteral("level"), QStringLiteral("warn")},
                                      {QStringLiteral("code"), QStringLiteral("E01")},
                                      {QStringLiteral("title"), filled(row, QStringLiteral("title"))},
                                      {QStringLiteral("desc"), filled(row, QStringLiteral("desc"))},
                                      {QStringLiteral("time"), QStringLiteral("10:24")}});
        }
        ModelTest::setStoredValue(QStringLiteral("alarms/json"), QJsonDocument(alarms).toJson());
        // Stored alarms are a module's history: shown on a link source, never in the simulation.
        ModelTest::setStoredValue(QStringLiteral("source/mode"), QStringLiteral("serial"));

        const QString folder = BmsModel::paramProfileFolder() + QLatin1Char('/');
        for (int row = 0; row < hostile().size(); ++row) {
            QVERIFY(writeFile(folder + QStringLiteral("fw%1.json").arg(row),
                              profileJson(filled(row, QStringLiteral("firmware")), {})));
            QVERIFY(writeFile(folder + QStringLiteral("stamp%1.json").arg(row),
                              profileJson(QString(), filled(row, QStringLiteral("stamp")))));
        }
        ui = std::make_unique<UiFixture>();
        QVERIFY2(ui->loaded(), "main.qml did not load");
        ui->resize(1440, 780);
    }
    void cleanupTestCase() { ui.reset(); }

    void outsideTextIsShownAsItIs_data() {
        QTest::addColumn<int>("row");
        for (int row = 0; row < hostile().size(); ++row) QTest::addRow("%d", row) << row;
    }
    void outsideTextIsShownAsItIs() {
        QFETCH(int, row);
        // The profile's firmware text in the confirmation that guards the write.
        QVERIFY(ui->showPage(kSettingsPage));
        QVERIFY(ui->model().profiles()->loadParamProfile(QStringLiteral("fw%1").arg(row)));
        ui->settle(2);
        QVERIFY(ui->item(QStringLiteral("profileLayer"))->isVisible());
        verifyShownPlain(filled(row, QStringLiteral("firmware")));
        ui->model().profiles()->cancelParamProfile();

        // A refusal that quotes the file's own text, in the panel and in the event log.
        QVERIFY(!ui->model().profiles()->loadParamProfile(QStringLiteral("stamp%1").arg(row)));
        ui->settle(2);
        verifyShownPlain(filled(row, QStringLiteral("stamp")));
        QVERIFY(ui->showPage(kAlarmsPage));
        verifyShownPlain(filled(row, QStringLiteral("stamp")));

        // The stored alarm, title and description.
        verifyShownPlain(filled(row, QStringLiteral("title")));
        verifyShownPlain(filled(row, QStringLiteral("desc")));
    }

    // Nothing the rows above showed was fetched. The check is shown to work by a text that is styled on
    // purpose, fetching its image from the same server: once that request has arrived, any other would have
    // too.
    void nothingWasFetched() {
        QQmlComponent component(qmlEngine(ui->window()));
        component.setData(
            QStringLiteral("import QtQuick\nText { textFormat: Text.StyledText; text: \"<img src='%1'>\" }")
                .arg(server.url(QStringLiteral("/control.png"), false))
                .toUtf8(),
            QUrl());
        std::unique_ptr<QObject> control(component.create());
        QVERIFY2(control, qPrintable(component.errorString()));
        qobject_cast<QQuickItem*>(control.get())->setParentItem(ui->window()->contentItem());
        QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), 30000);
        ui->settle(2);
        QStringList paths;
        for (const HttpsTestServer::Request& r : server.requests()) paths << QString::fromUtf8(r.path);
        QCOMPARE(paths, QStringList{QStringLiteral("/control.png")});
    }
};

QTEST_MAIN(TstOutsideText)
#include "tst_outsidetext.moc"
