// SPDX-License-Identifier: MIT
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtMath>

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
    // read what the components computed. A scene without a canvas stops drawing after its first frame,
    // so it waits for one frame only.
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
        connect(window, &QQuickWindow::frameSwapped, this, [&] { ++frames; });
        QElapsedTimer waited;
        waited.start();
        while (frames < minFrames && waited.elapsed() < 10000) {
            window->requestUpdate();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        if (frames >= minFrames) scene.frame = window->grabWindow();
        return scene;
    }
    QImage render(const QByteArray& qml, QSize size, int minFrames = 3) {
        return renderScene(qml, size, minFrames).frame;
    }

private slots:
    void initTestCase() {
        QQmlComponent component(&engine);
        component.setData(
            "import QtQml\nimport \"qrc:/qml/ChartMath.js\" as M\n"
            "QtObject { function call(name, args) { return M[name].apply(null, args) } }",
            QUrl());
        math = component.create();
        QVERIFY2(math, qPrintable(component.errorString()));
    }
    void cleanupTestCase() { delete math; }

    void trendRangeWidensFlatData_data() {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<double>("mn");
        QTest::addColumn<double>("mx");
        QTest::addColumn<int>("decimals");
        QTest::newRow("3.30 and 3.31") << QVariantList{3.30, 3.31} << 3.225 << 3.385 << 3;
        QTest::newRow("flat line") << QVariantList{51.2, 51.2, 51.2} << 51.12 << 51.28 << 3;
        QTest::newRow("span 0.25 kept") << QVariantList{1.0, 1.25} << 1.0 << 1.25 << 3;
        QTest::newRow("span 2 kept") << QVariantList{50.0, 52.0, 51.0} << 50.0 << 52.0 << 2;
        QTest::newRow("span 40") << QVariantList{0.0, 40.0} << 0.0 << 40.0 << 1;
    }
    void trendRangeWidensFlatData() {
        QFETCH(QVariantList, values);
        QFETCH(double, mn);
        QFETCH(double, mx);
        QFETCH(int, decimals);
        const QVariantMap range = call("trendRange", {QVariant(values)}).toMap();
        QVERIFY(qAbs(range.value("mn").toDouble() - mn) < 1e-9);
        QVERIFY(qAbs(range.value("mx").toDouble() - mx) < 1e-9);
        const double step = range.value("rng").toDouble() / 4;
        QCOMPARE(call("labelDecimals", {step}).toInt(), decimals);
    }

    void labelDecimals_data() {
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("decimals");
        QTest::newRow("1") << 1.0 << 1;
        QTest::newRow("0.5") << 0.5 << 2;
        QTest::newRow("0.1") << 0.1 << 2;
        QTest::newRow("0.099") << 0.099 << 3;
    }
    void labelDecimals() {
        QFETCH(double, step);
        QFETCH(int, decimals);
        QCOMPARE(call("labelDecimals", {step}).toInt(), decimals);
    }

    void gaugeSweepHasAMinimum() {
        QVERIFY(qAbs(call("gaugeSweep", {0.0}).toDouble() - 2 * M_PI * 0.001) < 1e-12);
        QVERIFY(qAbs(call("gaugeSweep", {-5.0}).toDouble() - 2 * M_PI * 0.001) < 1e-12);
        QVERIFY(qAbs(call("gaugeSweep", {50.0}).toDouble() - M_PI) < 1e-12);
    }

    void cellChartClipsToItsAxis_data() {
        QTest::addColumn<double>("volts");
        QTest::addColumn<double>("y");
        QTest::newRow("6 V sticks to the top") << 6.0 << 10.0;
        QTest::newRow("-1 V sticks to the bottom") << -1.0 << 110.0;
        QTest::newRow("2.5 V in the middle") << 2.5 << 60.0;
    }
    void cellChartClipsToItsAxis() {
        QFETCH(double, volts);
        QFETCH(double, y);
        QCOMPARE(call("cellY", {volts, 0.0, 5.0, 10.0, 110.0}).toDouble(), y);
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
        // 107.13 … 107.14 widens to 107.055 … 107.215 with 3 decimals: "107.215" is wider than padL.
        // A red line keeps plot pixels apart from the grey-blue labels (green channel above 60).
        const Scene scene = renderScene(
            "TrendChart { objectName: \"chart\"; width: 300; height: 140; lineColor: \"#ff0000\";"
            " values: [107.13, 107.14, 107.135] }",
            {300, 140});
        QVERIFY(!scene.frame.isNull());
        const QObject* chart = scene.window->findChild<QObject*>(QStringLiteral("chart"));
        QVERIFY(chart);
        const double plotLeft = chart->property("plotLeft").toDouble();
        QCOMPARE(chart->property("padL").toDouble(), 44.0);
        int labelRight = -1;
        for (int y = 0; y < scene.frame.height(); ++y) {
            for (int x = 0; x < scene.frame.width(); ++x) {
                if (scene.frame.pixelColor(x, y).green() > 60) labelRight = qMax(labelRight, x);
            }
        }
        QVERIFY2(labelRight > 44, "the labels should need more than padL here");
        QVERIFY2(
            labelRight < plotLeft,
            qPrintable(QStringLiteral("label pixel at x %1, plot from %2").arg(labelRight).arg(plotLeft)));
        // The line starts at the plot's left edge: at the first value, 107.13, y = 12 + 118 × 0.53125.
        const QColor start = scene.frame.pixelColor(qCeil(plotLeft) + 1, qRound(12 + 118 * 0.53125));
        QVERIFY2(start.red() > 150, qPrintable(start.name()));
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
        // Unselected: rgba(110, 150, 205, 0.30) over black, no blue fill.
        const QColor plain = frame.pixelColor(118, 25);
        QVERIFY2(qAbs(plain.red() - 33) <= 4 && qAbs(plain.green() - 45) <= 4 && qAbs(plain.blue() - 62) <= 4,
                 qPrintable(plain.name()));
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
        const QImage frame =
            render("CellChart { width: 300; height: 126; series: [[3.0], [4, 4, 4, 4, 4]] }", {300, 126});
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
};

QTEST_MAIN(TstComponents)
#include "tst_components.moc"
