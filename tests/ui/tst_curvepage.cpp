// SPDX-License-Identifier: MIT
#include <QPointer>
#include <QTest>

#include "../model/ModelTestSupport.h"
#include "../model/ScriptedLink.h"
#include "UiFixture.h"

// The curves page: which series the chart draws for each metric and source, when the archive may be
// chosen, the peak tiles, and a chart that keeps its room on a page that does not scroll.
class TstCurvePage : public QObject {
    Q_OBJECT

    std::unique_ptr<UiFixture> ui;
    // A serial module the test plays: the archive keeps only a real module's samples.
    QPointer<ScriptedLink> link;

    // Looked up again on each call, so the helpers below hold no item pointer between steps.
    QQuickItem* page() const { return ui->item(QStringLiteral("curvePage")); }
    QQuickItem* below(const QString& name) const { return UiFixture::childNamed(page(), name); }
    // The chart's own property is read, not the model's, so a comparison with the model covers the
    // binding between them.
    QVariantList chartValues() const {
        return below(QStringLiteral("curveChart"))->property("values").toList();
    }
    QColor chartColour() const {
        return below(QStringLiteral("curveChart"))->property("lineColor").value<QColor>();
    }
    bool selected(const QString& chip) const { return below(chip)->property("selected").toBool(); }
    QString source() const { return page()->property("source").toString(); }
    // A failed check in here marks the test as failed but returns only from this helper; the
    // calling test carries on with its next line.
    void clickNamed(const QString& name) {
        QQuickItem* item = below(name);
        QVERIFY2(item, qPrintable(name));
        QVERIFY(ui->click(item));
    }

    // Puts model doubles into the type chartValues() returns, because QCOMPARE needs both sides to
    // have the same type.
    static QVariantList listOf(const QList<double>& values) {
        QVariantList out;
        for (const double v : values) out << v;
        return out;
    }
    // Live records with a different value per metric, so each series is recognisable.
    void feed(int records) {
        // The ramp restarts at zero on each call: feed(3) sends voltages 51.00, 51.01, 51.02 and
        // currents -10.0, -10.5, -11.0.
        for (int i = 0; i < records; ++i) {
            BmsFrame::Live lv = ModelTest::quietRecord();
            lv.voltage = 51.0 + 0.01 * i;
            lv.current = -10.0 - 0.5 * i;
            lv.temp = 25.0 + 0.1 * i;
            link->deliverRecord(lv);
        }
        ui->settle(1);
    }

private slots:
    void initTestCase() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        ui = std::make_unique<UiFixture>();
        QVERIFY2(ui->loaded(), "main.qml did not load");
        ui->model().session()->setLinkFactory(scriptedLinks(link));
        ui->model().link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
        ui->model().link()->setSrcMode(QStringLiteral("serial"));
        QVERIFY(link);
        QVERIFY(ui->showPage(2));
    }
    void cleanupTestCase() { ui.reset(); }
    void init() {
        clickNamed(QStringLiteral("sourceLive"));
        clickNamed(QStringLiteral("curveMetric_v"));
    }

    void liveSeriesPerMetric_data() {
        QTest::addColumn<QString>("metric");
        QTest::addColumn<QString>("colour");
        QTest::newRow("voltage") << "v"
                                 << "#35c2ff";
        QTest::newRow("current") << "a"
                                 << "#a99bff";
        QTest::newRow("temperature") << "t"
                                     << "#34e08a";
        QTest::newRow("power") << "p"
                               << "#ffb547";
    }
    void liveSeriesPerMetric() {
        QFETCH(QString, metric);
        QFETCH(QString, colour);
        feed(3);
        clickNamed("curveMetric_" + metric);
        for (const QString m : {"v", "a", "t", "p"}) QCOMPARE(selected("curveMetric_" + m), m == metric);
        const QList<double> expected = metric == "a"   ? ui->model().pack()->histA()
                                       : metric == "t" ? ui->model().pack()->histT()
                                       : metric == "p" ? ui->model().pack()->histP()
                                                       : ui->model().pack()->histV();
        QCOMPARE(chartValues(), listOf(expected));
        QCOMPARE(chartColour(), QColor(colour));
        QCOMPARE(below(QStringLiteral("rangeText"))->property("text").toString(),
                 QStringLiteral("实时（最近 80 点）"));
        // Every new record redraws.
        feed(1);
        QCOMPARE(chartValues().size(), expected.size() + 1);
    }

    void archiveNeedsTwoSamples() {
        ui->model().records()->clearHistory();
        feed(15);  // one archived sample per 15 records
        QCOMPARE(ui->model().records()->sampleCount(), 1);
        clickNamed(QStringLiteral("sourceArchive"));
        QVERIFY(!selected(QStringLiteral("sourceArchive")));
        QVERIFY(selected(QStringLiteral("sourceLive")));
        QCOMPARE(chartValues(), listOf(ui->model().pack()->histV()));

        feed(15);
        QCOMPARE(ui->model().records()->sampleCount(), 2);
        clickNamed(QStringLiteral("sourceArchive"));
        QVERIFY(selected(QStringLiteral("sourceArchive")));
        QVERIFY(!selected(QStringLiteral("sourceLive")));
        QCOMPARE(below(QStringLiteral("rangeText"))->property("text").toString(),
                 QStringLiteral("本地归档（2 点）"));
        QCOMPARE(chartValues(), ui->model().records()->archivedSeries(QStringLiteral("v")));
    }

    void archiveFollowsTheMetric_data() {
        QTest::addColumn<QString>("metric");
        QTest::addColumn<QString>("colour");
        QTest::newRow("current") << "a"
                                 << "#a99bff";
        QTest::newRow("temperature") << "t"
                                     << "#34e08a";
        QTest::newRow("power") << "p"
                               << "#ffb547";
    }
    void archiveFollowsTheMetric() {
        QFETCH(QString, metric);
        QFETCH(QString, colour);
        ui->model().records()->clearHistory();
        feed(45);
        clickNamed(QStringLiteral("sourceArchive"));
        QCOMPARE(source(), QStringLiteral("archive"));
        clickNamed("curveMetric_" + metric);
        QCOMPARE(source(), QStringLiteral("archive"));
        const QVariantList archived = ui->model().records()->archivedSeries(metric);
        QCOMPARE(archived.size(), 3);
        QCOMPARE(chartValues(), archived);
        QCOMPARE(chartColour(), QColor(colour));
    }

    void clearedHistoryWaits_data() {
        QTest::addColumn<QString>("sourceChip");
        QTest::addColumn<QString>("range");
        QTest::newRow("live") << "sourceLive"
                              << "实时（最近 80 点）";
        QTest::newRow("archive") << "sourceArchive"
                                 << "本地归档（0 点）";
    }
    void clearedHistoryWaits() {
        QFETCH(QString, sourceChip);
        QFETCH(QString, range);
        feed(30);
        clickNamed(sourceChip);
        QVERIFY(chartValues().size() >= 2);
        ui->model().records()->clearHistory();
        ui->settle(1);
        // Fewer than two values: the chart writes its waiting text instead of a curve.
        QVERIFY(chartValues().size() < 2);
        QCOMPARE(below(QStringLiteral("rangeText"))->property("text").toString(), range);
        feed(1);
        QVERIFY(chartValues().size() < 2);
    }

    void liveCurveReturnsAfterTwoRecords() {
        ui->model().records()->clearHistory();
        feed(1);
        QCOMPARE(chartValues().size(), 1);
        feed(1);
        QCOMPARE(chartValues().size(), 2);
    }

    void peakTiles_data() {
        QTest::addColumn<QByteArray>("peak");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("foot");
        QTest::newRow("peak voltage") << QByteArray("peakVmax") << 52.456 << "peakVmaxTile"
                                      << "52.46 V"
                                      << "今日 10:24";
        QTest::newRow("lowest voltage") << QByteArray("peakVmin") << 48.1 << "peakVminTile"
                                        << "48.10 V"
                                        << "今日 10:24";
        QTest::newRow("peak power") << QByteArray("peakPmax") << 1234.0 << "peakPmaxTile"
                                    << "1234 W"
                                    << "今日 10:24";
        QTest::newRow("highest temperature") << QByteArray("peakTmax") << 41.2 << "peakTmaxTile"
                                             << "41.2 °C"
                                             << "今日 10:24";
        QTest::newRow("no voltage peak") << QByteArray("peakVmax") << 0.0 << "peakVmaxTile"
                                         << "—"
                                         << "待数据";
        QTest::newRow("no power peak") << QByteArray("peakPmax") << 0.0 << "peakPmaxTile"
                                       << "—"
                                       << "待数据";
    }
    void peakTiles() {
        QFETCH(QByteArray, peak);
        QFETCH(double, value);
        QFETCH(QString, tile);
        QFETCH(QString, shown);
        QFETCH(QString, foot);
        QVERIFY(ModelTest::setModelProperty(ui->model(), peak.constData(), value));
        QVERIFY(ModelTest::setModelProperty(ui->model(), peak + "T", QStringLiteral("10:24")));
        ui->settle(1);
        QQuickItem* item = below(tile);
        QVERIFY(item);
        QCOMPARE(UiFixture::childNamed(item, QStringLiteral("statValue"))->property("text").toString(),
                 shown);
        QCOMPARE(UiFixture::childNamed(item, QStringLiteral("statFoot"))->property("text").toString(), foot);
    }

    void chartKeepsItsRoom_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("tileRows");
        QTest::addColumn<double>("minChartHeight");
        QTest::newRow("phone") << QSize(430, 800) << 2 << 250.0;
        QTest::newRow("desktop") << QSize(1440, 780) << 1 << 350.0;
    }
    void chartKeepsItsRoom() {
        QFETCH(QSize, window);
        QFETCH(int, tileRows);
        QFETCH(double, minChartHeight);
        ui->resize(window.width(), window.height());
        QVERIFY(ui->showPage(2));
        QQuickItem* tiles = below(QStringLiteral("peakTiles"));
        // Rows are 110 high with 10 between them: two rows on the phone make 230, the single
        // desktop row 110. Rounding absorbs fractional layout heights.
        QCOMPARE(qRound(tiles->height()), tileRows * 110 + (tileRows - 1) * 10);
        QVERIFY(below(QStringLiteral("curveChart"))->height() >= minChartHeight);
        // Nothing runs off the bottom of a page that cannot scroll.
        const qreal bottom = tiles->mapToItem(page(), QPointF(0, tiles->height())).y();
        // The tiles must end at least 14 above the page's lower edge, with half a pixel of
        // tolerance; the measured position is printed on failure.
        QVERIFY2(bottom <= page()->height() - 14 + 0.5, qPrintable(QString::number(bottom)));
        QQuickItem* card = below(QStringLiteral("curveCard"));
        // Card and tiles are mapped to page coordinates to compare them. The gap must be at least
        // 12, less the tolerance: a card ending at 500 needs tiles starting at 511.5 or lower
        // down.
        QVERIFY(card->mapToItem(page(), QPointF(0, card->height())).y() + 12 <=
                tiles->mapToItem(page(), {}).y() + 0.5);
        // The window is shared, so the desktop size must not carry over into whatever runs next.
        ui->resize(430, 800);
    }
};

// Generates main() with the application object. The moc include after it is needed because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TstCurvePage)
#include "tst_curvepage.moc"
