// SPDX-License-Identifier: MIT
// Build-time helper: renders an SVG to a PNG of a given width or height (0 keeps the aspect ratio).
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: svg2png IN.svg OUT.png WIDTH HEIGHT\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // text in the drawing needs the font database
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "svg2png: cannot read %s\n", argv[1]);
        return 1;
    }
    const QSizeF natural = svg.defaultSize();
    int w = QByteArray(argv[3]).toInt();
    int h = QByteArray(argv[4]).toInt();
    if (w <= 0 && h > 0) w = qRound(natural.width() * h / natural.height());
    if (h <= 0 && w > 0) h = qRound(natural.height() * w / natural.width());
    if (w <= 0 || h <= 0) {
        w = natural.toSize().width();
        h = natural.toSize().height();
    }
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "svg2png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
