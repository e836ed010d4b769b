// SPDX-License-Identifier: MIT
#include <QTest>

#include "../model/ModelTestSupport.h"
#include "UiFixture.h"

// The alarms page: events before alarms in one list, the count, level colours, clearing, and a list
// that stops growing at 80 % of the page and scrolls inside its card.
class TstAlarmPage : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;

    QQuickItem* page() const { return ui->item(QStringLiteral("alarmPage")); }
    QQuickItem* below(const QString& name) const { return UiFixture::childNamed(page(), name); }
    // Rows are numbered from 0 across events and alarms together; null past the last one.
    QQuickItem* row(int i) const { return below(QStringLiteral("alarmItem%1").arg(i)); }
    // A missing row or text gives a message naming both, so the comparison fails readably instead
    // of on a null item.
    QString rowText(int i, const QString& name) const {
        QQuickItem* r = row(i);
        QQuickItem* t = r ? UiFixture::childNamed(r, name) : nullptr;
        return t ? t->property("text").toString() : QStringLiteral("<no %1 in row %2>").arg(name).arg(i);
    }
    // Counts up to the first number without a row, so it relies on the numbering having no gaps.
    int rowCount() const {
        int n = 0;
        while (row(n)) ++n;
        return n;
    }

    static QVariantMap entry(const QString& level, const QString& title, const QString& desc = QString()) {
        return {{"level", level}, {"code", "0x01"}, {"title", title}, {"desc", desc}, {"time", "10:24"}};
    }
    void setLists(const QVariantList& events, const QVariantList& alarms) {
        QVERIFY(ModelTest::setModelProperty(ui->model(), "events", events));
        QVERIFY(ModelTest::setModelProperty(ui->model(), "alarms", alarms));
        ui->settle(1);
    }
    static QVariantList entries(int n, const QString& prefix) {
        QVariantList out;
        for (int i = 0; i < n; ++i) out << entry("info", prefix + QString::number(i), "说明");
        return out;
    }

private slots:
    void initTestCase() {
        // Has to hold before clearStore, which would otherwise act on a store outside the scratch
        // home.
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        // The plain model is used, not a recorder, so clearing and logging really change the
        // lists.
        ui = std::make_unique<UiFixture>();
        QVERIFY2(ui->loaded(), "main.qml did not load");
        QVERIFY(ui->showPage(3));
    }
    void cleanupTestCase() { ui.reset(); }

    void eventsComeFirstAndAreCounted() {
        setLists({entry("ok", "事件1"), entry("info", "事件2"), entry("warn", "事件3")},
                 {entry("warn", "告警1"), entry("info", "告警2")});
        // The first number is the total, 3 events + 2 alarms = 5; the second counts the events
        // alone.
        QCOMPARE(below(QStringLiteral("alarmCountText"))->property("text").toString(),
                 QStringLiteral("5 条 · 通讯事件 3"));
        QCOMPARE(rowCount(), 5);
        QStringList titles;
        for (int i = 0; i < 5; ++i) titles << rowText(i, QStringLiteral("alarmTitle"));
        QCOMPARE(titles, (QStringList{"事件1", "事件2", "事件3", "告警1", "告警2"}));
        // Row 3 is the first alarm, after the events in rows 0 to 2.
        QCOMPARE(rowText(3, QStringLiteral("alarmTime")), QStringLiteral("10:24"));
        QVERIFY(!below(QStringLiteral("alarmEmptyText"))->isVisible());
    }

    void levelColours_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("colour");
        QTest::newRow("warn") << "warn"
                              << "#ffb547";
        QTest::newRow("ok") << "ok"
                            << "#34e08a";
        QTest::newRow("info") << "info"
                              << "#35c2ff";
        // An empty or unknown level falls back to the colour of "info" rather than leaving the dot
        // without one.
        QTest::newRow("empty") << ""
                               << "#35c2ff";
        QTest::newRow("unknown") << "crit"
                                 << "#35c2ff";
    }
    void levelColours() {
        QFETCH(QString, level);
        QFETCH(QString, colour);
        // With no events, the single alarm is row 0.
        setLists({}, {entry(level, "单体压差偏大")});
        QQuickItem* dot = UiFixture::childNamed(row(0), QStringLiteral("levelDot"));
        QVERIFY(dot);
        QCOMPARE(dot->property("color").value<QColor>(), QColor(colour));
    }

    void longTitleElidesAndLongTextWraps() {
        // 20 times 4 characters, 80 in all, to be too long for one line.
        const QString title = QString(QStringLiteral("通讯超时")).repeated(20);
        const QString desc =
            QString(QStringLiteral("单体电压持续偏离平均值，请检查采样线与均衡电路。")).repeated(4);
        setLists({}, {entry("warn", title, desc), entry("info", "下一条", "说明")});
        QQuickItem* titleText = UiFixture::childNamed(row(0), QStringLiteral("alarmTitle"));
        QVERIFY(titleText->property("truncated").toBool());
        // At least 21 + 46 = 67 of the row stays free of the title, with half a pixel allowed for
        // rounding: a row 360 wide permits 293.5.
        QVERIFY(titleText->width() <= row(0)->width() - 21 - 46 + 0.5);
        QQuickItem* descText = UiFixture::childNamed(row(0), QStringLiteral("alarmDesc"));
        QVERIFY(descText->property("lineCount").toInt() > 1);
        // The wrapped text pushes the next row down instead of running under it.
        const qreal descBottom =
            descText->mapToItem(row(1)->parentItem(), QPointF(0, descText->height())).y();
        // Both values are in the coordinates of the rows' parent; the text's own y would be
        // relative to its row.
        QVERIFY(row(1)->y() >= descBottom);
        // The row ends where its text ends but is never lower than 22: a text ending at 60 gives
        // 60, one ending at 15 gives 22.
        QCOMPARE(row(0)->height(),
                 qMax<qreal>(22, descText->mapToItem(row(0), QPointF(0, descText->height())).y()));
    }

    void clearEmptiesBothLists() {
        setLists(entries(2, "事件"), entries(3, "告警"));
        QVERIFY(ui->click(below(QStringLiteral("clearButton"))));
        QVERIFY(ui->model().eventLog()->events().isEmpty());
        QCOMPARE(ui->model().alarmCenter()->alarmCount(), 0);
        QCOMPARE(rowCount(), 0);
        QVERIFY(below(QStringLiteral("alarmEmptyText"))->isVisible());
        QCOMPARE(below(QStringLiteral("alarmEmptyText"))->property("text").toString(),
                 QStringLiteral("暂无告警与事件记录"));
        QCOMPARE(below(QStringLiteral("alarmCountText"))->property("text").toString(),
                 QStringLiteral("0 条 · 通讯事件 0"));
    }

    void cardGrowsUntilTheListScrolls_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("few") << 3 << false;
        QTest::newRow("many") << 80 << true;
    }
    void cardGrowsUntilTheListScrolls() {
        QFETCH(int, entries);
        QFETCH(bool, scrolls);
        // Qualified because the fetched number `entries` hides the helper of the same name.
        setLists({}, TstAlarmPage::entries(entries, "告警"));
        QQuickItem* list = below(QStringLiteral("alarmList"));
        const qreal contentHeight = list->property("contentHeight").toReal();
        QVERIFY(list->clip());
        QCOMPARE(contentHeight > list->height(), scrolls);
        // The list is as high as its content up to 80 % of the page: on a page 700 high it stops
        // at 560 and scrolls from there.
        QCOMPARE(list->height(), scrolls ? page()->height() * 0.8 : contentHeight);
        QQuickItem* card = below(QStringLiteral("alarmCard"));
        // The card is its content plus 32: 14 of padding above the content, 18 below the list.
        QCOMPARE(card->height(), list->mapToItem(card, QPointF(0, list->height())).y() + 18);

        // Found by its class among the direct children of the list.
        QQuickItem* bar = nullptr;
        for (QQuickItem* child : list->childItems())
            if (child->inherits("QQuickScrollBar")) bar = child;
        QVERIFY(bar);
        // `size` is the visible share of the content, 1.0 when everything fits. A bar that is
        // visible at full size therefore counts as not scrolling.
        QCOMPARE(bar->isVisible() && bar->property("size").toReal() < 1.0, scrolls);
        // The bar stays clear of the times at the right end of the rows, and inside the card.
        QQuickItem* time = UiFixture::childNamed(row(0), QStringLiteral("alarmTime"));
        // Both edges are mapped into the card, since the time and the bar have different parents.
        QVERIFY(time->mapToItem(card, QPointF(time->width(), 0)).x() <=
                bar->mapToItem(card, QPointF(0, 0)).x());
        QVERIFY(bar->mapToItem(card, QPointF(bar->width(), 0)).x() <= card->width());
    }

    void newEventScrollsTheListToTheTop() {
        setLists(entries(40, "事件"), entries(40, "告警"));
        QQuickItem* list = below(QStringLiteral("alarmList"));
        list->setProperty("contentY", 300.0);
        ui->settle(1);
        ui->model().eventLog()->log(QStringLiteral("串口已断开"), EventLog::Level::Warn);
        ui->settle(1);
        QCOMPARE(list->property("contentY").toReal(), 0.0);
        QCOMPARE(rowText(0, QStringLiteral("alarmTitle")), QStringLiteral("串口已断开"));
        // What the model logged, as it logged it: a lost link is a warning, drawn amber.
        QCOMPARE(rowText(0, QStringLiteral("alarmDesc")), QStringLiteral("通讯方式：模拟数据（内置演示）"));
        QCOMPARE(UiFixture::childNamed(row(0), QStringLiteral("levelDot"))->property("color").value<QColor>(),
                 QColor("#ffb547"));
        ui->model().eventLog()->log(QStringLiteral("已连接"), EventLog::Level::Ok);
        ui->settle(1);
        QCOMPARE(rowText(0, QStringLiteral("alarmTitle")), QStringLiteral("已连接"));
        QCOMPARE(rowText(1, QStringLiteral("alarmTitle")), QStringLiteral("串口已断开"));
        QCOMPARE(UiFixture::childNamed(row(0), QStringLiteral("levelDot"))->property("color").value<QColor>(),
                 QColor("#34e08a"));
    }
};

// The generated code included below belongs to the Q_OBJECT class defined in this source file.
QTEST_MAIN(TstAlarmPage)
#include "tst_alarmpage.moc"
