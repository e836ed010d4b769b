// SPDX-License-Identifier: MIT
#include <QTest>

#include "../model/ModelTestSupport.h"
#include "RecordingModel.h"
#include "UiFixture.h"

// The cells page: statistics, the notes on the pack, the chart series that exist only while the page is
// shown, and the export button.
class TstCellsPage : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;

    RecordingModel& model() { return static_cast<RecordingModel&>(ui->model()); }
    QQuickItem* page() const { return ui->item(QStringLiteral("cellsPage")); }
    // Names repeat across pages (the overview shows the same cell list): look only inside this page.
    QQuickItem* below(const QString& name) const { return UiFixture::childNamed(page(), name); }
    QString textOf(const QString& name) const {
        QQuickItem* item = below(name);
        return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    void set(const char* property, const QVariant& value) {
        QVERIFY2(ModelTest::setModelProperty(model(), property, value), property);
    }

    // Depth first, the item itself before its children, and siblings in the order of childItems().
    // Items that are not visible are left out.
    static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
        if (item->objectName() == name && item->isVisible()) out << item;
        for (QQuickItem* child : item->childItems()) collect(child, name, out);
    }
    // Texts of the visible items with this name below `parent`, in drawing order.
    static QStringList textsNamed(QQuickItem* parent, const QString& name) {
        QList<QQuickItem*> items;
        // A missing parent gives an empty list, so the comparison in the test reports it.
        if (parent) collect(parent, name, items);
        QStringList texts;
        for (QQuickItem* item : items) texts << item->property("text").toString();
        return texts;
    }
    QStringList adviceTitles() const {
        return textsNamed(below(QStringLiteral("adviceColumn")), QStringLiteral("adviceTitle"));
    }
    QStringList adviceTexts() const {
        return textsNamed(below(QStringLiteral("adviceColumn")), QStringLiteral("adviceText"));
    }
    // Titles and texts are collected separately and matched by position, so each visible row must
    // show one of both. An unknown title gives a marker text instead of a wrong row.
    QString adviceText(const QString& title) const {
        const int at = adviceTitles().indexOf(title);
        return at < 0 ? QStringLiteral("<no row %1>").arg(title) : adviceTexts().value(at);
    }

    // Sixteen cells of a resting pack with one high and one low cell.
    void setPack() {
        // The list counts from 0 and the labels from 1: cells[4] is #5 and cells[10] is #11. The
        // figures below are set by hand and have to agree with the list: 14 × 3.300 + 3.312 +
        // 3.297 = 52.809, shown as 52.81; divided by 16 that is 3.301; and 3.312 - 3.297 = 0.015.
        QList<double> cells(16, 3.300);
        cells[4] = 3.312;
        cells[10] = 3.297;
        set("cells", QVariant::fromValue(cells));
        set("cellCount", 16);
        set("cMax", 3.312);
        set("cMin", 3.297);
        set("iMax", 5);
        set("iMin", 11);
        set("avgV", 3.301);
        set("dV", 0.015);
        set("packSum", 52.81);
        set("balancing", false);
        set("balanceCount", 0);
        set("current", -12.3);
        set("temp", 28.7);
        set("tempMax", 29.4);
        set("soc", 76.1);
        set("soh", 98.2);
        set("protReported", false);
        // Lets the page take up the new values before a test reads its texts.
        ui->settle(1);
    }

private slots:
    void initTestCase() {
        // Checked first, since the next line clears the store.
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        // Done before the model is built; the "0 / 65535" record count, the empty chart and the
        // refused export all rely on there being no records.
        ModelTest::prepareEmptyRecordFile();
        ui = std::make_unique<UiFixture>(std::make_unique<RecordingModel>());
        QVERIFY2(ui->loaded(), "main.qml did not load");
        QVERIFY(ui->showPage(1));
    }
    void cleanupTestCase() { ui.reset(); }
    // Puts back the pack values that the tests change, so each test and data row starts from the
    // same pack. Window size and page are not restored here; a test that changes them has to do it
    // itself.
    void init() { setPack(); }

    void notesOnAMeasuredPack() {
        QCOMPARE(adviceTitles(), (QStringList{"电压一致性", "电流", "温度", "SOC", "SOH", "内阻"}));
        QCOMPARE(
            adviceTexts(),
            (QStringList{
                "最高 #5 3.312 V，最低 #11 3.297 V，平均 3.301 V。"
                "压差低于 20 mV 门槛，下位机不会启动旁路，这个区间对可放出容量影响很小。",
                "干路电流 -12.30 A（放电中；正为充电、负为放电）。"
                "电流越大，线阻与内阻造成的压降越明显，单体压差会被放大，"
                "所以判断一致性最好在静置或小电流时看。",
                "实测 28.7 °C，本次峰值 29.4 °C。尚未读回模块保护参数（0x24），无法给出阈值余量。",
                "当前 76.1%。SOC 是剩余电量占额定容量的估算比例，由安时积分配合电压修正得到，"
                "长时间静置后会有漂移；它是估算值而非实测容量，满充后显示 99% 属正常。",
                "当前 98.2%。SOH 是当前可放出容量相对额定容量的比例，"
                "反映老化程度；短期波动不代表衰减，要看几个月尺度的趋势。",
                "当前固件不上报内阻，CSV 中该列写 0。内阻的意义：同样电流下内阻越大压降越大、"
                "发热越多，电芯老化通常先表现为内阻上升。若需要该指标，得由下位机增加测量并纳入上报协议。",
            }));
        QStringList colours;
        // Read from the rows' data, key "c", and not from drawn pixels; the order is that of the
        // titles above.
        for (const QVariant& row : page()->property("adviceRows").toList())
            colours << row.toMap().value(QStringLiteral("c")).toString();
        QCOMPARE(colours, (QStringList{"#35c2ff", "#a99bff", "#ff5a6a", "#34e08a", "#ffb547", "#9db3d2"}));
    }

    void waitingForCells() {
        set("cells", QVariant::fromValue(QList<double>{}));
        set("cellCount", 0);
        set("packSum", 0.0);
        ui->settle(1);
        // With no cells, a single waiting row takes the place of the six notes, even though
        // current and temperature still have values.
        QCOMPARE(adviceTitles(), QStringList{"等待数据"});
        QCOMPARE(adviceTexts(),
                 QStringList{"尚未收到电芯电压。连接模块或切到真实数据源后，这里会基于实测值给出意见。"});
        QCOMPARE(page()->property("adviceRows").toList().value(0).toMap().value("c").toString(),
                 QStringLiteral("#ffb547"));
        QVERIFY(!below(QStringLiteral("cellRow0")));
        QCOMPARE(textOf(QStringLiteral("sumCount")), QStringLiteral("0 串累加"));
        QCOMPARE(UiFixture::textsBelow(below(QStringLiteral("cellListHeader"))).first(),
                 QStringLiteral("电芯详情 · 0 串"));
        // No records yet: no series has the two points a line needs, so the chart shows its waiting text.
        for (const QVariant& series : below(QStringLiteral("cellChart"))->property("series").toList())
            QVERIFY(series.toList().size() < 2);
    }

    // Each row names an item, the property to read from it and the expected string, so the number
    // of decimals is tested along with the value.
    void statistics_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("shown");
        QTest::newRow("list header") << "cellListHeader" << QByteArray("title") << "电芯详情 · 16 串";
        QTest::newRow("sum count") << "sumCount" << QByteArray("text") << "16 串累加";
        QTest::newRow("sum") << "sumValue" << QByteArray("text") << "52.81 V";
        QTest::newRow("highest") << "maxCellTile" << QByteArray("value") << "3.312";
        QTest::newRow("highest foot") << "maxCellTile" << QByteArray("foot") << "#5 号电芯";
        QTest::newRow("lowest") << "minCellTile" << QByteArray("value") << "3.297";
        QTest::newRow("lowest foot") << "minCellTile" << QByteArray("foot") << "#11 号电芯";
        QTest::newRow("average") << "avgCellTile" << QByteArray("value") << "3.301";
        QTest::newRow("average foot") << "avgCellTile" << QByteArray("foot") << "16 串串联";
        QTest::newRow("spread") << "spreadTile" << QByteArray("value") << "0.015";
        QTest::newRow("spread foot") << "spreadTile" << QByteArray("foot") << "均衡门槛 0.020 V";
        QTest::newRow("chart header") << "cellChartHeader" << QByteArray("title") << "电芯曲线 · 16 串";
        QTest::newRow("records") << "recordRow" << QByteArray("value") << "0 / 65535 条";
    }
    void statistics() {
        QFETCH(QString, item);
        QFETCH(QByteArray, property);
        QFETCH(QString, shown);
        QQuickItem* target = below(item);
        // Stops with the item's name if it is missing, before it is dereferenced below.
        QVERIFY2(target, qPrintable(item));
        QCOMPARE(target->property(property.constData()).toString(), shown);
    }

    void cellRowsFollowTheCount() {
        // Row names count from 0: sixteen cells end at cellRow15. cellRow4 further down is cell
        // #5, the highest, whose bar ends in amber.
        QVERIFY(below(QStringLiteral("cellRow15")));
        QVERIFY(!below(QStringLiteral("cellRow16")));
        QQuickItem* highest =
            UiFixture::childNamed(below(QStringLiteral("cellRow4")), QStringLiteral("cellBar"));
        QCOMPARE(highest->property("endColor").value<QColor>(), QColor(QStringLiteral("#ffb547")));
    }

    // A wide page lays the rows out in two columns filled top to bottom, so sixteen cells take eight
    // rows; a narrow one keeps one column.
    void cellRowsTakeTwoColumnsWhenWide() {
        // Looks the row up again at each call, so no pointer is kept across the resizes.
        const auto at = [this](int i) {
            return below(QStringLiteral("cellRow%1").arg(i))->mapToItem(page(), QPointF(0, 0));
        };
        QCOMPARE(at(8).x(), at(0).x());
        QVERIFY(at(8).y() > at(7).y());
        ui->resize(1440, 780);
        QVERIFY(ui->showPage(1));
        // Sixteen cells in two columns make eight rows each: row 8 heads the second column, level
        // with row 0, while row 7 is still the last of the first.
        QCOMPARE(at(8).y(), at(0).y());
        QVERIFY(at(8).x() > at(0).x() + below(QStringLiteral("cellRow0"))->width());
        QCOMPARE(at(7).x(), at(0).x());
        // init() does not touch the window, so the narrow size and the page are put back for the
        // tests that follow.
        ui->resize(430, 800);
        QVERIFY(ui->showPage(1));
    }

    void balancingSentence_data() {
        QTest::addColumn<double>("dV");
        QTest::addColumn<bool>("balancing");
        QTest::addColumn<QString>("sentence");
        const QString steps =
            QStringLiteral("下位机每轮只挑最高的 4 串旁路，压差是阶梯式下降，不会一次拉平。");
        // Exactly 0.020 V already counts as reached, whether or not the balancer is running.
        QTest::newRow("20 mV, idle") << 0.020 << false
                                     << "压差已达到下位机 20 mV 的旁路门槛，但均衡未启动；" + steps;
        QTest::newRow("20 mV, bypassing")
            << 0.020 << true << "压差已达到下位机 20 mV 的旁路门槛，当前正旁路 3 节；" + steps;
        // The flag is set here on purpose: below the threshold the gap alone decides the sentence,
        // and the three bypassed cells are not mentioned.
        QTest::newRow("19 mV") << 0.019 << true
                               << "压差低于 20 mV 门槛，下位机不会启动旁路，这个区间对可放出容量影响很小。";
    }
    void balancingSentence() {
        QFETCH(double, dV);
        QFETCH(bool, balancing);
        QFETCH(QString, sentence);
        set("dV", dV);
        set("balancing", balancing);
        set("balanceCount", 3);
        ui->settle(1);
        const QString text = adviceText(QStringLiteral("电压一致性"));
        // The "V。" in front ties the sentence to the end of the voltage figures, so nothing may
        // stand between them; the figures themselves are covered by notesOnAMeasuredPack().
        QVERIFY2(text.endsWith(QStringLiteral("V。") + sentence), qPrintable(text));
    }

    // Less than 0.5 A in either direction is rest: 0.49 rests, while 0.5 charges and -0.5
    // discharges. The sign gives the direction.
    void currentDirection_data() {
        QTest::addColumn<double>("current");
        QTest::addColumn<QString>("opening");
        QTest::newRow("-0.4 is at rest") << -0.4 << "干路电流 -0.40 A（基本静置；";
        QTest::newRow("0.49 is at rest") << 0.49 << "干路电流 0.49 A（基本静置；";
        QTest::newRow("0.5 charges") << 0.5 << "干路电流 0.50 A（充电中；";
        QTest::newRow("-0.5 discharges") << -0.5 << "干路电流 -0.50 A（放电中；";
    }
    void currentDirection() {
        QFETCH(double, current);
        QFETCH(QString, opening);
        set("current", current);
        ui->settle(1);
        const QString text = adviceText(QStringLiteral("电流"));
        QVERIFY2(text.startsWith(opening), qPrintable(text));
    }

    // The margin is taken from the charging limit of 55, the lower of the two over-temperature
    // limits. 55 - 49.9 = 5.1 is stated as a margin, 55 - 50.0 = 5.0 already warns, and a peak of
    // 55 counts as reached.
    void temperatureMargin_data() {
        QTest::addColumn<double>("tempMax");
        QTest::addColumn<QString>("ending");
        QTest::newRow("50.0 is within 5 of 55") << 50.0 << "距过温阈值不足 5 °C，注意散热。";
        QTest::newRow("49.9 leaves 5.1") << 49.9 << "距过温阈值还有 5.1 °C 余量。";
        QTest::newRow("55 reached") << 55.0 << "峰值已触及过温阈值，会触发保护关断。";
    }
    void temperatureMargin() {
        QFETCH(double, tempMax);
        QFETCH(QString, ending);
        // The limits are in place before protReported turns true. init() has set that flag back to
        // false, so it changes in every row.
        model().protReply = {{"otc", 55}, {"otd", 60}, {"utc", 0}, {"utd", -20}};
        set("tempMax", tempMax);
        set("protReported", true);
        ui->settle(1);
        QCOMPARE(adviceText(QStringLiteral("温度")),
                 QStringLiteral("实测 28.7 °C，本次峰值 %1 °C。").arg(tempMax, 0, 'f', 1) +
                     "模块生效阈值：充电过温 55 °C、放电过温 60 °C、充电低温 0 °C、放电低温 -20 °C。" +
                     ending);
    }

    void exportWithoutRecordsExplains() {
        QQuickItem* button = below(QStringLiteral("exportButton"));
        QVERIFY(button);
        QCOMPARE(button->size(), QSizeF(110, 34));
        QVERIFY(ui->click(button));
        // The click must leave an explanation beside the button when there is nothing to write.
        QCOMPARE(textOf(QStringLiteral("exportStatus")),
                 QStringLiteral("暂无记录可导出（需先连接模块采集至少一拍）"));
        QCOMPARE(below(QStringLiteral("exportStatus"))->property("color").value<QColor>(),
                 QColor(QStringLiteral("#34e08a")));
    }

    void chartSeriesOnlyWhileShown() {
        QVERIFY(model().records()->cellChartActive());
        QVERIFY(!model().records()->cellSeries().isEmpty());

        QVERIFY(ui->click(ui->item(QStringLiteral("navItem0"))));
        QVERIFY(ui->showPage(0));
        QVERIFY(!model().records()->cellChartActive());
        QVERIFY(model().records()->cellSeries().isEmpty());
        QVERIFY(below(QStringLiteral("cellChart"))->property("series").toList().isEmpty());

        QVERIFY(ui->click(ui->item(QStringLiteral("navItem1"))));
        QVERIFY(model().records()->cellChartActive());
        // Rebuilt at once, one series per cell, without waiting for the next record.
        QCOMPARE(below(QStringLiteral("cellChart"))->property("series").toList().size(), 16);
        QVERIFY(ui->showPage(1));
    }
};

// Generates main(), which runs the private slots in the order they are declared, with
// initTestCase() first and cleanupTestCase() last.
QTEST_MAIN(TstCellsPage)
#include "tst_cellspage.moc"
