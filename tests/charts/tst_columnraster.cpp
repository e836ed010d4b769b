// SPDX-License-Identifier: MIT
// The software renderer's line drawing: lines as thick as asked wherever they sit, no gaps in steep
// parts, translucent lines that cover each pixel once (no dark dots at the joints), values far outside
// the plot clipped, and areas that fade as the scene-graph path does.
#include <QImage>
#include <QTest>
#include <cmath>

#include "ColumnRaster.h"
#include "ShapePainter.h"

namespace {

QImage blank(int w = 200, int h = 100) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

// How much of column x is covered, in pixels.
double columnCover(const QImage& image, int x) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) sum += alphaAt(image, x, y) / 255.0;
    return sum;
}

}  // namespace

class TstColumnRaster : public QObject {
    Q_OBJECT

private slots:
    void drawsLine_data() {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("left to right") << QList<QPointF>{{0, 5}, {10, 50}, {20, 5}} << true;
        QTest::newRow("straight up") << QList<QPointF>{{3, 5}, {3, 90}} << true;
        QTest::newRow("one point") << QList<QPointF>{{3, 5}} << false;
        QTest::newRow("none") << QList<QPointF>{} << false;
        QTest::newRow("turns back (a ring)") << QList<QPointF>{{0, 0}, {10, 0}, {5, 5}} << false;
        QTest::newRow("not a number") << QList<QPointF>{{0, 0}, {10, NAN}} << false;
        QTest::newRow("infinite") << QList<QPointF>{{0, 0}, {INFINITY, 3}} << false;
    }
    void drawsLine() {
        QFETCH(QList<QPointF>, points);
        QFETCH(bool, drawn);
        QCOMPARE(ColumnRaster::drawsLine(std::vector<QPointF>(points.cbegin(), points.cend())), drawn);
    }

    // A flat line covers its width in every column, wherever it sits between pixel rows.
    void flatLineKeepsItsWidth_data() {
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("width");
        QTest::newRow("on a row, 1.2") << 40.0 << 1.2;
        QTest::newRow("between rows, 1.2") << 40.5 << 1.2;
        QTest::newRow("a third in, 2") << 40.33 << 2.0;
        QTest::newRow("wide, 5") << 40.7 << 5.0;
    }
    void flatLineKeepsItsWidth() {
        QFETCH(double, y);
        QFETCH(double, width);
        QImage image = blank();
        ColumnRaster(image).line({{10, y}, {190, y}}, width, 1, Qt::white);
        for (const int x : {20, 100, 180}) {
            const double cover = columnCover(image, x);
            QVERIFY2(std::abs(cover - width) < 0.1,
                     qPrintable(QStringLiteral("%1 at x %2").arg(cover).arg(x)));
        }
        // Nothing far from the line.
        QCOMPARE(alphaAt(image, 100, int(y) - 4), 0);
        QCOMPARE(alphaAt(image, 100, int(y) + 5), 0);
        QCOMPARE(alphaAt(image, 5, int(y)), 0);
    }

    // A jump from the bottom to the top within a column is drawn as a solid run, not as dots.
    void steepPartsLeaveNoGaps() {
        QImage image = blank();
        ColumnRaster(image).line({{10, 95}, {10.5, 5}, {11, 95}, {60, 50}}, 1.2, 1, Qt::white);
        for (int y = 6; y < 95; ++y) QVERIFY2(alphaAt(image, 10, y) == 255, qPrintable(QString::number(y)));
        // The gentle part after it is continuous too: every column between x 12 and 59 has ink.
        for (int x = 12; x < 60; ++x) QVERIFY2(columnCover(image, x) > 1, qPrintable(QString::number(x)));
    }

    // A translucent zigzag blends each pixel once: where segments meet, it is no darker than elsewhere.
    void translucentLinesCoverEachPixelOnce() {
        QImage image = blank();
        std::vector<QPointF> zigzag;
        for (int i = 0; i < 40; ++i) zigzag.emplace_back(5 + i * 4.7, i % 2 ? 90.0 : 10.0);
        const QColor glow(40, 160, 255, 100);
        ColumnRaster(image).line(zigzag, 5, 3, glow);
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) most = std::max(most, alphaAt(image, x, y));
        QVERIFY2(most <= 101, qPrintable(QString::number(most)));
        QVERIFY(most >= 99);
    }

    // Values a source should never send end at the image's edge; nothing is written outside it.
    void valuesFarOutsideAreClipped() {
        QImage image = blank(50, 40);
        ColumnRaster(image).line({{-1e9, 20}, {10, -1e12}, {20, 1e12}, {30, 20}, {1e9, 20}}, 1.2, 1,
                                 Qt::white);
        QCOMPARE(alphaAt(image, 15, 0), 255);
        QCOMPARE(alphaAt(image, 15, 39), 255);
        QVERIFY(columnCover(image, 49) > 0.5);
    }

    // The area below a line fades from its top alpha at the plot's top to nothing at its base, and
    // leaves what is above the line alone.
    void areaFadesTowardsItsBase() {
        QImage image = blank();
        ColumnRaster(image).area({{0, 20}, {200, 20}}, 100, 20, Qt::white, 0.5);
        QCOMPARE(alphaAt(image, 100, 10), 0);
        QVERIFY(std::abs(alphaAt(image, 100, 20) - 127) <= 3);
        QVERIFY(std::abs(alphaAt(image, 100, 60) - 63) <= 3);
        QVERIFY(alphaAt(image, 100, 99) <= 3);
    }

    void boxAndDiscBlendTheirEdges() {
        QImage image = blank();
        ColumnRaster raster(image);
        raster.box(QRectF(10, 10.5, 50, 1), Qt::white);
        QVERIFY(std::abs(alphaAt(image, 30, 10) - 127) <= 2);
        QVERIFY(std::abs(alphaAt(image, 30, 11) - 127) <= 2);
        QCOMPARE(alphaAt(image, 9, 10), 0);
        raster.disc(QPointF(100, 50), 4, Qt::white);
        QCOMPARE(alphaAt(image, 100, 50), 255);
        QCOMPARE(alphaAt(image, 100, 40), 0);
        QVERIFY(alphaAt(image, 103, 52) > 0 && alphaAt(image, 103, 52) < 255);
    }

    void anotherFormatIsLeftAlone() {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        ColumnRaster(image).line({{0, 10}, {20, 10}}, 2, 1, Qt::white);
        QCOMPARE(image.pixel(10, 10), qRgb(0, 0, 0));
    }

    // A gauge's ring: drawn where the stroke is and nowhere else, its arc only over its sweep with round
    // ends, the whole circle at a full sweep, the glow fading outwards, the hole left alone. Probes on a
    // ring of radius 40 about the centre of pixel (50, 50), starting at the top and running clockwise.
    void ringCoversItsStrokeOnly_data() {
        QTest::addColumn<double>("sweep");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("feather");
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<int>("minAlpha");
        QTest::addColumn<int>("maxAlpha");
        const double quarter = M_PI / 2;
        QTest::newRow("arc, its middle") << quarter << 6.0 << 1.0 << QPoint(78, 22) << 250 << 255;
        QTest::newRow("arc, its start") << quarter << 6.0 << 1.0 << QPoint(50, 10) << 250 << 255;
        QTest::newRow("arc, the hole") << quarter << 6.0 << 1.0 << QPoint(50, 50) << 0 << 0;
        QTest::newRow("arc, past its edge") << quarter << 6.0 << 1.0 << QPoint(50, 5) << 0 << 0;
        QTest::newRow("arc, edge pixel antialiased") << quarter << 6.0 << 1.0 << QPoint(50, 13) << 1 << 254;
        QTest::newRow("arc, beyond its sweep") << quarter << 6.0 << 1.0 << QPoint(50, 90) << 0 << 0;
        QTest::newRow("arc, the left half") << quarter << 6.0 << 1.0 << QPoint(10, 50) << 0 << 0;
        QTest::newRow("arc, its round start") << quarter << 6.0 << 1.0 << QPoint(48, 10) << 250 << 255;
        QTest::newRow("arc, past its round start") << quarter << 6.0 << 1.0 << QPoint(45, 10) << 0 << 0;
        QTest::newRow("arc, its round end") << quarter << 6.0 << 1.0 << QPoint(90, 52) << 250 << 255;
        QTest::newRow("a dot of an arc") << 0.001 << 6.0 << 1.0 << QPoint(50, 10) << 250 << 255;
        QTest::newRow("a dot of an arc, beside it") << 0.001 << 6.0 << 1.0 << QPoint(56, 10) << 0 << 0;
        QTest::newRow("whole circle, bottom") << 2 * M_PI << 6.0 << 1.0 << QPoint(50, 90) << 250 << 255;
        QTest::newRow("whole circle, left") << 2 * M_PI << 6.0 << 1.0 << QPoint(10, 50) << 250 << 255;
        QTest::newRow("whole circle, the hole") << 2 * M_PI << 6.0 << 1.0 << QPoint(50, 50) << 0 << 0;
        QTest::newRow("glow, on the circle") << 2 * M_PI << 4.0 << 10.0 << QPoint(50, 10) << 250 << 255;
        QTest::newRow("glow, fading") << 2 * M_PI << 4.0 << 10.0 << QPoint(50, 3) << 60 << 200;
        QTest::newRow("glow, past its reach inwards") << 2 * M_PI << 4.0 << 10.0 << QPoint(50, 22) << 0 << 0;
    }
    void ringCoversItsStrokeOnly() {
        QFETCH(double, sweep);
        QFETCH(double, width);
        QFETCH(double, feather);
        QFETCH(QPoint, pixel);
        QFETCH(int, minAlpha);
        QFETCH(int, maxAlpha);
        QImage image = blank(100, 100);
        ColumnRaster::Ring ring;
        ring.centre = {50.5, 50.5};
        ring.radius = 40;
        ring.startAngle = -M_PI / 2;
        ring.sweep = sweep;
        ring.width = width;
        ring.feather = feather;
        ring.color = Qt::white;
        ColumnRaster(image).ring(ring);
        const int alpha = alphaAt(image, pixel.x(), pixel.y());
        QVERIFY2(alpha >= minAlpha && alpha <= maxAlpha, qPrintable(QString::number(alpha)));
    }

    // The arc's colour runs from its first colour at `from` to the second at `to`; without a second
    // colour it is the first throughout.
    void ringGradientRunsFromOneColourToTheOther() {
        QImage image = blank(100, 100);
        ColumnRaster::Ring ring;
        ring.centre = {50.5, 50.5};
        ring.radius = 40;
        ring.sweep = 2 * M_PI;
        ring.width = 6;
        ring.color = QColor(255, 0, 0);
        ring.color2 = QColor(0, 0, 255);
        ring.from = {0, 0};
        ring.to = {100, 100};
        ColumnRaster(image).ring(ring);
        const QRgb nearFrom = image.pixel(22, 22);  // on the circle, towards the top-left corner
        const QRgb nearTo = image.pixel(78, 78);
        QVERIFY2(qRed(nearFrom) > 180 && qBlue(nearFrom) < 75, qPrintable(QString::number(nearFrom, 16)));
        QVERIFY2(qBlue(nearTo) > 180 && qRed(nearTo) < 75, qPrintable(QString::number(nearTo, 16)));

        QImage plain = blank(100, 100);
        ring.color2 = QColor();
        ColumnRaster(plain).ring(ring);
        QCOMPARE(plain.pixel(78, 78), plain.pixel(22, 22));
        QCOMPARE(qRed(plain.pixel(78, 78)), 255);
    }

    // Nothing outside the image is touched, and a ring with no size draws nothing.
    void ringStaysInTheImage() {
        QImage image = blank(40, 40);
        ColumnRaster::Ring ring;
        ring.centre = {0, 0};
        ring.radius = 30;
        ring.sweep = 2 * M_PI;
        ring.width = 8;
        ring.feather = 10;
        ring.color = Qt::white;
        ColumnRaster(image).ring(ring);  // most of it lies off the image
        QVERIFY(alphaAt(image, 21, 21) > 0);
        QImage empty = blank(40, 40);
        ring.radius = 0;
        ColumnRaster(empty).ring(ring);
        ring.radius = NAN;
        ColumnRaster(empty).ring(ring);
        QCOMPARE(empty, blank(40, 40));
    }

    // A line the columns cannot draw (it turns back, or closes on itself) is still drawn, in its colour.
    void linesThatTurnBackAreStillDrawn_data() {
        QTest::addColumn<bool>("closed");
        QTest::newRow("turning back") << false;
        QTest::newRow("closed") << true;
    }
    void linesThatTurnBackAreStillDrawn() {
        QFETCH(bool, closed);
        QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        Shape line;
        line.points = {{10, 10}, {50, 10}, {10, 50}};
        QVERIFY(!ColumnRaster::drawsLine(line.points));
        line.closed = closed;
        line.color = Qt::red;
        line.width = 3;
        ShapePainter::paint(image, {line}, {0, 0}, 1.0);
        QCOMPARE(image.pixelColor(30, 10).red(), 255);             // the first segment
        QVERIFY(image.pixelColor(30, 30).red() > 200);             // the one turning back
        QCOMPARE(image.pixelColor(10, 30).alpha() > 200, closed);  // the closing one
        QCOMPARE(image.pixelColor(45, 45).alpha(), 0);
    }
};

QTEST_GUILESS_MAIN(TstColumnRaster)
#include "tst_columnraster.moc"
