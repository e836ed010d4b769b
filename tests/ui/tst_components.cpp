// SPDX-License-Identifier: MIT
#include <QDateTime>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>
#include <cmath>

#include "ChartTypes.h"

// The chart and gauge rules, on the pure functions the components draw with and on drawn pixels.
class TstComponents : public QObject {
    Q_OBJECT

    QQmlEngine engine;
    QObject* math = nullptr;

    QVariant call(const char* name, const QVariantList& args) {
        QVariant result;
        QMetaObject::invokeMethod(math, "call", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, QString::fromLatin1(name)),
                                  Q_ARG(QVariant, QVariant(args)));
        return result;
    }

    struct Scene {
        std::unique_ptr<QObject> window;
        QImage frame;
    };

    // Renders `qml` (components placed in a black window) and keeps the window, so that a test can
    // read what the components computed.
    Scene renderScene(const QByteArray& qml, QSize size, int minFrames = 3) {
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport QtQuick.Window\nimport \"qrc:/qml\"\n"
            "Window { color: \"black\"; visible: true; width: " +
                QByteArray::number(size.width()) + "; height: " + QByteArray::number(size.height()) + "\n" +
                qml + "\n}",
            QUrl());
        Scene scene{std::unique_ptr<QObject>(component.create()), {}};
        if (!scene.window) {
            qWarning() << component.errors();
            return scene;
        }
        auto* window = qobject_cast<QQuickWindow*>(scene.window.get());
        // Canvases paint a frame after they are asked to: let a few frames pass.
        int frames = 0;
        // Disconnected before returning: the window lives on with the scene, the counter does not.
        const auto counting = connect(window, &QQuickWindow::frameSwapped, this, [&] { ++frames; });
        QElapsedTimer waited;
        waited.start();
        while (frames < minFrames && waited.elapsed() < 10000) {
            // A frame even when nothing changed: requestUpdate() renders only a dirty scene.
            window->update();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        disconnect(counting);
        if (frames >= minFrames) scene.frame = window->grabWindow();
        return scene;
    }
    QColor themeColor(const char* name) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport \"qrc:/qml\"\nQtObject { property color c: Theme." +
                              QByteArray(name) + " }",
                          QUrl());
        std::unique_ptr<QObject> o(component.create());
        return o ? o->property("c").value<QColor>() : QColor();
    }
    QImage render(const QByteArray& qml, QSize size, int minFrames = 3) {
        return renderScene(qml, size, minFrames).frame;
    }

private slots:
    void initTestCase() {
        ChartTypes::registerTypes();
        QQmlComponent component(&engine);
        component.setData(
            "import QtQml\nimport \"qrc:/qml/ChartMath.js\" as M\n"
            "QtObject { function call(name, args) { return M[name].apply(null, args) } }",
            QUrl());
        math = component.create();
        QVERIFY2(math, qPrintable(component.errorString()));
    }
    void cleanupTestCase() { delete math; }

    // The value axis at round steps with the unit, around the values (widened to the least span).
    void trendAxisFollowsTheValues_data() {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("minSpan");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("3.30 and 3.31 V") << QList<double>{3.30, 3.31} << 0.16 << "V"
                                         << QStringList{"3.20 V", "3.25 V", "3.30 V", "3.35 V", "3.40 V"};
        QTest::newRow("flat pack voltage")
            << QList<double>{51.2, 51.2, 51.2} << 0.16 << "V"
            << QStringList{"51.10 V", "51.15 V", "51.20 V", "51.25 V", "51.30 V"};
        QTest::newRow("signed current")
            << QList<double>{-12.5, 4.0} << 1.0 << "A" << QStringList{"-15 A", "-10 A", "-5 A", "0 A", "5 A"};
    }
    void trendAxisFollowsTheValues() {
        QFETCH(QList<double>, values);
        QFETCH(double, minSpan);
        QFETCH(QString, unit);
        QFETCH(QStringList, labels);
        const Scene scene =
            renderScene("TrendChart { objectName: \"chart\"; width: 400; height: 200 }", {400, 200});
        QVERIFY(scene.window);
        QObject* chart = scene.window->findChild<QObject*>(QStringLiteral("chart"));
        chart->setProperty("minSpan", minSpan);
        chart->setProperty("unit", unit);
        chart->setProperty("values", QVariant::fromValue(values));
        const auto* plot = qvariant_cast<QObject*>(chart->property("plotItem"));
        // Laid out before the next frame.
        auto* window = qobject_cast<QQuickWindow*>(scene.window.get());
        const int laidOut = plot->property("layoutCount").toInt();
        QElapsedTimer waited;
        waited.start();
        while (plot->property("layoutCount").toInt() == laidOut && waited.elapsed() < 5000) {
            window->update();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        QStringList got;
        double lastPos = 1e9;
        for (const QVariant& tick : plot->property("yTicks").toList()) {
            got << tick.toMap().value("text").toString();
            // Higher values further up.
            QVERIFY(tick.toMap().value("pos").toDouble() < lastPos);
            lastPos = tick.toMap().value("pos").toDouble();
        }
        QCOMPARE(got, labels);
    }

    void cellChartClipsToItsAxis() {
        // On the fixed axis (plot from y 10 to 110): 6 V sticks to the top line, -1 V to the bottom one,
        // 2.5 V runs midway. Each series is drawn in its own colour, bright at x 150.
        const QImage frame = render(
            "CellChart { width: 300; height: 126; fixedRange: true;"
            " series: [[6, 6, 6], [-1, -1, -1], [2.5, 2.5, 2.5]] }",
            {300, 126});
        QVERIFY(!frame.isNull());
        const auto brightest = [&](int y) {
            int best = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                const QColor c = frame.pixelColor(150, y + dy);
                best = qMax(best, qMax(c.red(), qMax(c.green(), c.blue())));
            }
            return best;
        };
        QVERIFY2(brightest(10) > 150, "6 V at the top line");
        QVERIFY2(brightest(110) > 150, "-1 V at the bottom line");
        QVERIFY2(brightest(60) > 150, "2.5 V midway");
        QVERIFY2(brightest(35) < 60, "nothing between");
    }

    void cellChartFollowsTheCellsRange() {
        // Two cells 10 mV apart: on the cells' own axis they are tens of pixels apart, not one line.
        const Scene scene = renderScene(
            "CellChart { objectName: \"chart\"; width: 400; height: 240;"
            " series: [[3.30, 3.30, 3.30], [3.31, 3.31, 3.31]] }",
            {400, 240});
        QVERIFY(!scene.frame.isNull());
        const auto* plot = qvariant_cast<QObject*>(
            scene.window->findChild<QObject*>(QStringLiteral("chart"))->property("plotItem"));
        const double lo = plot->property("yMin").toDouble();
        const double hi = plot->property("yMax").toDouble();
        QVERIFY2(lo < 3.30 && lo > 3.2 && hi > 3.31 && hi < 3.4,
                 qPrintable(QStringLiteral("%1 … %2").arg(lo).arg(hi)));
        const double top = plot->property("plotTop").toDouble();
        const double bottom = plot->property("plotBottom").toDouble();
        const double gap = (bottom - top) * 0.01 / (hi - lo);
        QVERIFY2(gap > 30, qPrintable(QString::number(gap)));
        // And the labels say volts with the decimals the step needs.
        QStringList labels;
        for (const QVariant& t : plot->property("yTicks").toList())
            labels << t.toMap().value("text").toString();
        QVERIFY2(labels.contains(QStringLiteral("3.300")) && labels.contains(QStringLiteral("3.310")),
                 qPrintable(labels.join(", ")));
    }

    // A chart that cannot be seen builds no geometry and lays out nothing, however often its data
    // change; shown again, it catches up once.
    void hiddenChartsDoNoWork_data() {
        QTest::addColumn<QByteArray>("qml");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariantList>("updates");
        QVariantList trend;
        QVariantList cells;
        for (int i = 0; i < 5; ++i) {
            trend << QVariant::fromValue(QList<double>{1.0, 2.0 + i, 3.0});
            cells << QVariant(QVariantList{QVariantList{3.3, 3.3 + i * 0.01}, QVariantList{3.2, 3.25}});
        }
        QTest::newRow("trend") << QByteArray("TrendChart { width: 300; height: 140; values: [1, 2] }")
                               << QByteArray("values") << trend;
        QTest::newRow("cells") << QByteArray("CellChart { width: 300; height: 140 }") << QByteArray("series")
                               << cells;
    }
    void hiddenChartsDoNoWork() {
        QFETCH(QByteArray, qml);
        QFETCH(QByteArray, property);
        QFETCH(QVariantList, updates);
        // Hidden as a page is: through a parent.
        const Scene scene = renderScene("Item { objectName: \"page\"; anchors.fill: parent; " +
                                            qml.replace("{ ", "{ objectName: \"chart\"; ") + " }",
                                        {300, 140});
        QVERIFY(!scene.frame.isNull());
        auto* window = qobject_cast<QQuickWindow*>(scene.window.get());
        auto* page = scene.window->findChild<QQuickItem*>(QStringLiteral("page"));
        QObject* chart = scene.window->findChild<QObject*>(QStringLiteral("chart"));
        const auto* plot = qvariant_cast<QObject*>(chart->property("plotItem"));
        const auto frames = [&](int n) {
            int swapped = 0;
            const auto c = connect(window, &QQuickWindow::frameSwapped, this, [&] { ++swapped; });
            QElapsedTimer waited;
            waited.start();
            while (swapped < n && waited.elapsed() < 5000) {
                window->update();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            disconnect(c);
        };
        page->setVisible(false);
        frames(2);
        const int painted = plot->property("paintCount").toInt();
        const int laidOut = plot->property("layoutCount").toInt();
        for (const QVariant& v : updates) {
            chart->setProperty(property.constData(), v);
            frames(1);
        }
        QCOMPARE(plot->property("paintCount").toInt(), painted);
        QCOMPARE(plot->property("layoutCount").toInt(), laidOut);
        // Frames until the chart has drawn `count` times (a stream of changes is drawn at most every
        // 50 ms), then a few more to see that it draws no more than that.
        const auto framesUntilPainted = [&](int count) {
            QElapsedTimer waited;
            waited.start();
            while (plot->property("paintCount").toInt() < count && waited.elapsed() < 5000) frames(1);
            frames(3);
        };
        page->setVisible(true);
        framesUntilPainted(painted + 1);
        QCOMPARE(plot->property("paintCount").toInt(), painted + 1);
        QCOMPARE(plot->property("layoutCount").toInt(), laidOut + 1);
        // Visible, a change is drawn once.
        chart->setProperty(property.constData(), updates.first());
        framesUntilPainted(painted + 2);
        QCOMPARE(plot->property("paintCount").toInt(), painted + 2);
    }

    // A chart made before its layout gives it a size waits for that size and is then laid out at once:
    // laid out at nothing first, it counted as just drawn and showed its labels in a heap at the top
    // until its next allowed drawing.
    void chartMadeWithoutASizeWaitsForOne() {
        const Scene scene = renderScene(
            "TrendChart { objectName: \"chart\"; unit: \"V\"; values: [51, 52, 53];"
            " times: [36000000, 36002000, 36004000] }",
            {400, 200});
        QVERIFY(scene.window);
        auto* chart = scene.window->findChild<QQuickItem*>(QStringLiteral("chart"));
        QVERIFY(chart);
        auto* plot = qvariant_cast<QObject*>(chart->property("plotItem"));
        QVERIFY(plot);
        QCOMPARE(plot->property("layoutCount").toInt(), 0);
        chart->setSize({400, 200});
        QTRY_COMPARE(plot->property("layoutCount").toInt(), 1);
        const QVariantList ticks = plot->property("yTicks").toList();
        QVERIFY(ticks.size() >= 2);
        // Spread over the plot's height, not heaped at its top.
        QVERIFY(std::abs(ticks.first().toMap().value("pos").toDouble() -
                         ticks.last().toMap().value("pos").toDouble()) > 50);
    }

    // A new size is followed with the next frame even right after a record was drawn: the pacing that
    // holds back a stream of records must not leave the line and labels where the old size had them.
    void chartFollowsANewSizeAtOnce() {
        const Scene scene = renderScene(
            "TrendChart { objectName: \"chart\"; width: 300; height: 200; unit: \"V\"; values: [51, 52, 53];"
            " times: [36000000, 36002000, 36004000] }",
            {800, 400});
        QVERIFY(scene.window);
        auto* window = qobject_cast<QQuickWindow*>(scene.window.get());
        auto* chart = scene.window->findChild<QQuickItem*>(QStringLiteral("chart"));
        QVERIFY(chart);
        auto* plot = qvariant_cast<QObject*>(chart->property("plotItem"));
        QVERIFY(plot);
        const auto oneFrame = [window] {
            QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
            window->update();
            return swapped.wait(10000);
        };
        // A record is drawn, and the window is resized within the pacing interval after it.
        const int laidOut = plot->property("layoutCount").toInt();
        QSignalSpy relaidOut(plot, SIGNAL(layoutChanged()));
        chart->setProperty("values", QVariant::fromValue(QList<double>{51, 52, 53, 54}));
        QVERIFY(relaidOut.wait(10000));
        QCOMPARE(plot->property("layoutCount").toInt(), laidOut + 1);
        chart->setWidth(700);
        QVERIFY(oneFrame());
        QCOMPARE(plot->property("layoutCount").toInt(), laidOut + 2);
        QCOMPARE(plot->property("plotRight").toDouble(), 700.0 - 10);
    }

    void trendReadoutUnderThePointer() {
        const Scene scene = renderScene(
            "TrendChart { objectName: \"chart\"; width: 400; height: 200; unit: \"A\";"
            " values: [-3.5, 2, 4.25]; times: [36000000, 36002000, 36004000] }",
            {400, 200});
        QVERIFY(!scene.frame.isNull());
        const auto* plot = qvariant_cast<QObject*>(
            scene.window->findChild<QObject*>(QStringLiteral("chart"))->property("plotItem"));
        QVariantMap readout;
        QMetaObject::invokeMethod(const_cast<QObject*>(plot), "readoutAt", Q_RETURN_ARG(QVariantMap, readout),
                                  Q_ARG(double, plot->property("plotLeft").toDouble() + 3));
        QVERIFY(readout.value("valid").toBool());
        // The first point, with its sign, its unit and its clock time (local).
        QCOMPARE(readout.value("value").toString(), QStringLiteral("-3.5 A"));
        QCOMPARE(readout.value("time").toString(),
                 QDateTime::fromMSecsSinceEpoch(36000000).toString(QStringLiteral("HH:mm:ss")));
        // The time axis reads clock times.
        const QVariantList xTicks = plot->property("xTicks").toList();
        QVERIFY(!xTicks.isEmpty());
        QVERIFY2(xTicks.first().toMap().value("text").toString().count(QLatin1Char(':')) == 2,
                 qPrintable(xTicks.first().toMap().value("text").toString()));
    }

    void barRules_data() {
        QTest::addColumn<double>("volts");
        QTest::addColumn<double>("fraction");
        QTest::newRow("3.20 V: 5 %") << 3.20 << 0.05;
        QTest::newRow("3.25 V: 5 %") << 3.25 << 0.05;
        QTest::newRow("3.35 V: half") << 3.35 << 0.5;
        QTest::newRow("3.50 V: full") << 3.50 << 1.0;
        QTest::newRow("0 V: none") << 0.0 << 0.0;
    }
    void barRules() {
        QFETCH(double, volts);
        QFETCH(double, fraction);
        QVERIFY(qAbs(call("barFraction", {volts}).toDouble() - fraction) < 1e-9);
    }

    void gaugeAtZeroStillDrawsADot() {
        // Ring radius 100 - 14 = 86 around (100, 100): the arc starts at the top, (100, 14).
        const QImage frame =
            render("GaugeRing { width: 200; height: 200; value: 0; ringColor: \"#35c2ff\" }", {200, 200});
        QVERIFY(!frame.isNull());
        const QColor top = frame.pixelColor(100, 14);
        const QColor right = frame.pixelColor(186, 100);  // track only
        QVERIFY2(top.blue() > 180 && top.green() > 120, qPrintable(top.name()));
        QVERIFY2(right.blue() < 80, qPrintable(right.name()));
    }

    void trendLabelsStayLeftOfThePlot() {
        // "107.15 V" is wider than padL allows. A red line keeps plot pixels apart from the grey-blue
        // labels (green channel above 60); the sample numbers below the plot are left out.
        const Scene scene = renderScene(
            "TrendChart { objectName: \"chart\"; width: 300; height: 140; lineColor: \"#ff0000\"; unit: "
            "\"V\";"
            " minSpan: 0.16; values: [107.13, 107.14, 107.135] }",
            {300, 140});
        QVERIFY(!scene.frame.isNull());
        const QObject* chart = scene.window->findChild<QObject*>(QStringLiteral("chart"));
        QVERIFY(chart);
        const double plotLeft = chart->property("plotLeft").toDouble();
        const auto* plot = qvariant_cast<QObject*>(chart->property("plotItem"));
        const int plotBottom = qFloor(plot->property("plotBottom").toDouble());
        QCOMPARE(chart->property("padL").toDouble(), 44.0);
        int labelRight = -1;
        for (int y = 0; y < plotBottom; ++y) {
            for (int x = 0; x < scene.frame.width(); ++x) {
                if (scene.frame.pixelColor(x, y).green() > 60) labelRight = qMax(labelRight, x);
            }
        }
        QVERIFY2(labelRight > 44, "the labels should need more than padL here");
        QVERIFY2(
            labelRight < plotLeft,
            qPrintable(QStringLiteral("label pixel at x %1, plot from %2").arg(labelRight).arg(plotLeft)));
        // The line starts at the plot's left edge, at the first value.
        QVariantMap first;
        QMetaObject::invokeMethod(const_cast<QObject*>(plot), "readoutAt", Q_RETURN_ARG(QVariantMap, first),
                                  Q_ARG(double, plotLeft));
        const QColor start = scene.frame.pixelColor(qCeil(plotLeft) + 1, qRound(first.value("y").toDouble()));
        QVERIFY2(start.red() > 150, qPrintable(start.name()));
    }

    // Longer texts (English, a long value) in a narrow row: the label goes on to a second line, the
    // value is cut rather than drawn over the label, and a card's tag is left out rather than drawn over
    // its title.
    void longTextsNeverOverlap() {
        Scene scene = renderScene(
            "KvRow { objectName: \"kv\"; width: 300; label: \"Storage backend of this computer\";\n"
            "        value: \"Local storage (cloud not yet available)\" }\n"
            "CardHd { objectName: \"hd\"; y: 60; width: 300; title: \"Publish to MQTT (gateway) now\";\n"
            "         tag: \"GATEWAY\" }",
            {320, 100}, 1);
        QVERIFY(scene.window);
        auto* kv = scene.window->findChild<QQuickItem*>(QStringLiteral("kv"));
        auto* hd = scene.window->findChild<QQuickItem*>(QStringLiteral("hd"));
        QVERIFY(kv && hd);
        QQuickItem* label = kv->childItems().value(0);
        QQuickItem* value = kv->childItems().value(1);
        QVERIFY(label && value);
        QVERIFY2(label->x() + label->width() <= value->x(), qPrintable(QString::number(value->x())));
        QVERIFY(value->property("truncated").toBool());
        QVERIFY(label->property("lineCount").toInt() >= 1);
        QVERIFY(label->width() >= 0.4 * kv->width() - 1);
        QQuickItem* title = hd->findChild<QQuickItem*>(QStringLiteral("cardTitle"));
        QQuickItem* tag = hd->findChild<QQuickItem*>(QStringLiteral("cardTag"));
        QVERIFY(title && tag);
        QVERIFY(title->mapToItem(hd, QPointF(title->width(), 0)).x() <= hd->width());
        QVERIFY(!tag->isVisible());
    }

    void selectedChipIsFilledBlue() {
        // Both chips 30 high at y 10; "电压" is two 13 px glyphs centred in a chip at least 52 wide, so x + 8
        // lies left of the text, inside the rounded end.
        const QImage frame = render(
            "ChipBtn { x: 10; y: 10; text: \"电压\"; selected: true }\n"
            "ChipBtn { x: 110; y: 10; text: \"电流\" }",
            {200, 50}, 1);
        QVERIFY(!frame.isNull());
        const QColor selected = frame.pixelColor(18, 25);
        QVERIFY2(selected.blue() > 230 && selected.green() > 150 && selected.red() < 90,
                 qPrintable(selected.name()));
        // Unselected: rgba(110, 150, 205, 0.30) as it shows over a card (opaque, so no seam), no blue fill.
        const QColor plain = frame.pixelColor(118, 25);
        const QColor expected = themeColor("chipFill");
        QVERIFY2(qAbs(plain.red() - expected.red()) <= 2 && qAbs(plain.green() - expected.green()) <= 2 &&
                     qAbs(plain.blue() - expected.blue()) <= 2 && plain.blue() < 160,
                 qPrintable(plain.name() + QLatin1Char(' ') + expected.name()));
    }

    void gaugeGlowSpillsPastItsBox() {
        // A full ring in a 120 box at (40, 40): radius 60 - 10 = 50, so the stroke's outer edge is 5 inside
        // the box's top edge (y 45). Its glow must go on past y 40 and fade out further up.
        const QImage frame = render(
            "GaugeRing { x: 40; y: 40; width: 120; height: 120; value: 100; lineWidth: 10;"
            " ringColor: \"#35c2ff\" }",
            {200, 200});
        QVERIFY(!frame.isNull());
        const QColor justOutside = frame.pixelColor(100, 38);
        const QColor farOutside = frame.pixelColor(100, 14);
        QVERIFY2(justOutside.blue() > 20 && justOutside.blue() > justOutside.red(),
                 qPrintable(justOutside.name()));
        QVERIFY2(farOutside.blue() < 4, qPrintable(farOutside.name()));
    }

    void cellChartDrawsOnlySeriesWithTwoPoints() {
        // Series 0 has one point (not drawn); series 1 (hue 0.618, blue-violet) spans the full width at 4 V.
        const QImage frame = render(
            "CellChart { width: 300; height: 126; fixedRange: true; series: [[3.0], [4, 4, 4, 4, 4]] }",
            {300, 126});
        QVERIFY(!frame.isNull());
        const int y = qRound(110 - 100 * 4.0 / 5.0);  // y1 = 126 - 16, plot height 100
        // A 1.2 px antialiased line may straddle two pixel rows: take the brightest of three.
        const auto bluest = [&](int x) {
            int best = 0;
            for (int dy = -1; dy <= 1; ++dy) best = qMax(best, frame.pixelColor(x, y + dy).blue());
            return best;
        };
        QVERIFY2(bluest(36) > 110, qPrintable(frame.pixelColor(36, y).name()));
        QVERIFY2(bluest(290) > 110, qPrintable(frame.pixelColor(290, y).name()));
        // Nothing at 3 V, where the one-point series would sit.
        const QColor at3 = frame.pixelColor(150, qRound(110 - 100 * 3.0 / 5.0));
        QVERIFY2(at3.red() < 60 && at3.blue() < 80, qPrintable(at3.name()));
    }

    // A field, a button and a chip on a card, the whole scaled by 0.975 (1440 × 780 under the old
    // scaling): across each edge the colour runs from the card through the border to the fill without a
    // darker line between border and fill, the seam translucent boxes showed at fractional scales.
    void noSeamAtFractionalScale_data() {
        QTest::addColumn<QByteArray>("control");
        QTest::newRow("field") << QByteArray("FormField { text: \"\"");
        QTest::newRow("button") << QByteArray("CpButton { text: \"\"");
        QTest::newRow("combo") << QByteArray("StyledCombo { model: []");
    }
    // Inside the border of `box`, in its rounded corners too, every pixel has the colour at `ref` (the
    // combo's arrow and, with `cornersOnly`, everything away from the corners left out).
    static QString seamIn(const QImage& frame, const QRectF& box, double radius, QPoint ref,
                          bool cornersOnly) {
        const QColor fill = frame.pixelColor(ref);
        for (int y = qCeil(box.top() + 2); y <= qFloor(box.bottom() - 2); ++y) {
            for (int x = qCeil(box.left() + 2); x <= qFloor(box.right() - (cornersOnly ? 2 : 28)); ++x) {
                const double px = x + 0.5;
                const double py = y + 0.5;
                const bool nearX = px < box.left() + radius || px > box.right() - radius;
                const bool nearY = py < box.top() + radius || py > box.bottom() - radius;
                if (nearX && nearY) {
                    const double cx = px < box.left() + radius ? box.left() + radius : box.right() - radius;
                    const double cy = py < box.top() + radius ? box.top() + radius : box.bottom() - radius;
                    if (std::hypot(px - cx, py - cy) > radius - 2.5) continue;
                } else if (cornersOnly) {
                    continue;
                }
                const QColor c = frame.pixelColor(x, y);
                if (qAbs(c.red() - fill.red()) > 3 || qAbs(c.green() - fill.green()) > 3 ||
                    qAbs(c.blue() - fill.blue()) > 3)
                    return QStringLiteral("(%1, %2) is %3, the fill %4")
                        .arg(x)
                        .arg(y)
                        .arg(c.name(), fill.name());
            }
        }
        return {};
    }

    void noSeamAtFractionalScale() {
        QFETCH(QByteArray, control);
        // Copies at several fractional places and widths: where a seam falls depends on both.
        QByteArray copies;
        const QList<QPair<double, double>> places{{6, 60}, {6.3, 70}, {80.6, 65}, {160.45, 100}, {6.8, 240}};
        for (int i = 0; i < places.size(); ++i) {
            copies += control + "; objectName: \"control" + QByteArray::number(i) +
                      "\"; x: " + QByteArray::number(places[i].first) +
                      "; y: " + QByteArray::number(10 + 46.3 * i) +
                      "; width: " + QByteArray::number(places[i].second) + " }\n";
        }
        const Scene scene = renderScene(
            "Rectangle { anchors.fill: parent; color: Theme.pageBg\n"
            " Item { scale: 0.975; transformOrigin: Item.TopLeft; width: 400; height: 320\n"
            "  CAppCard { objectName: \"card\"; x: 10.4; y: 10; width: 300; height: 290\n" +
                copies + " } } }",
            {400, 320});
        QVERIFY(!scene.frame.isNull());
        // The software renderer draws a rounded box in pieces; translucent pieces showed a lighter line
        // where they overlap, in the corners.
        for (int i = 0; i < places.size(); ++i) {
            auto* item = scene.window->findChild<QQuickItem*>(QStringLiteral("control%1").arg(i));
            QVERIFY(item);
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const QString seam = seamIn(scene.frame, box, 9 * 0.975, box.center().toPoint(), false);
            QVERIFY2(seam.isEmpty(), qPrintable(QStringLiteral("copy %1: ").arg(i) + seam));
        }
        auto* card = scene.window->findChild<QQuickItem*>(QStringLiteral("card"));
        const QRectF cardBox = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        // The card's own corners, against its colour below the top-left one (clear of the shadow's edge).
        const QString seam = seamIn(scene.frame, cardBox, 14 * 0.975,
                                    QPoint(qRound(cardBox.left() + 8), qRound(cardBox.top() + 30)), true);
        QVERIFY2(seam.isEmpty(), qPrintable(QStringLiteral("card: ") + seam));
    }
};

QTEST_MAIN(TstComponents)
#include "tst_components.moc"
