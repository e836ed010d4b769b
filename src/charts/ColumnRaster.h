// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <vector>

// Draws chart shapes straight into an ARGB32 premultiplied image, one pixel column at a time, for the
// software renderer. A line that runs left to right is, in every pixel column it crosses, one vertical
// run from its lowest to its highest point there (widened by the stroke and softened at both ends), so
//   - a frame costs the pixels the lines cover, at most the plot's width × height per line, however
//     the values jump: 32 cells zigzagging 0–5 V cost about what 32 flat ones do, not the seconds a
//     general path rasteriser needs for thousands of overlapping antialiased segments;
//   - a translucent line never darkens where its segments meet, as each pixel is covered once.
// Coordinates are the image's pixels.
class ColumnRaster {
public:
    // Draws into `image`, which must stay alive and unshared while this does; an image of any other
    // format is left alone.
    explicit ColumnRaster(QImage& image);

    // Whether line() can draw `points`: at least two, x never decreasing, all finite.
    [[nodiscard]] static bool drawsLine(const std::vector<QPointF>& points);

    // A polyline `width` thick whose edges fade out over `feather` pixels (at least one pixel: the
    // antialiasing). `points` must satisfy drawsLine().
    void line(const std::vector<QPointF>& points, double width, double feather, const QColor& color);
    // The area between a left-to-right polyline and `baseY`, its alpha falling from `topAlpha` at
    // `topY` to none at `baseY`.
    void area(const std::vector<QPointF>& points, double baseY, double topY, const QColor& color,
              double topAlpha);
    // A rectangle, its partly covered edge pixels blended by how much of them it covers.
    void box(const QRectF& rect, const QColor& color);
    // A disc with an antialiased edge.
    void disc(QPointF centre, double radius, const QColor& color);

    // A stroke along a circle, as thick and as soft at its edges as line()'s, touching only the pixels
    // near the circle: a ring's points cost a general path rasteriser several milliseconds per gauge.
    struct Ring {
        QPointF centre;
        double radius = 0;
        // From `startAngle` (radians, 0 along +x) clockwise on screen over `sweep`, with round ends;
        // a sweep of 2π or more is the whole circle, without ends.
        double startAngle = 0;
        double sweep = 0;
        double width = 1;
        double feather = 1;
        QColor color;
        // When `from` and `to` differ: the colour runs from `color` at `from` to `color2` at `to`.
        QColor color2;
        QPointF from;
        QPointF to;
    };
    void ring(const Ring& ring);

private:
    // Blends `color` (premultiplied) over pixel (x, y) at coverage `cover` (0..256).
    void blend(int x, int y, quint32 color, int cover);

    quint32* m_bits;
    qsizetype m_stride;
    int m_width;
    int m_height;
};
