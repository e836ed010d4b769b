// SPDX-License-Identifier: MIT
#include "ShapePainter.h"

#include <QLineF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ColumnRaster.h"

namespace ShapePainter {

namespace {

// The column rasteriser draws a line that runs left to right in one colour; the charts' lines all do,
// and the gauge's arcs go to the ring. Anything else (a line that turns back, is closed or changes
// colour) is still drawn, plainly: segment by segment, since one path over a long zigzag costs the
// software rasteriser seconds.
bool drawnByColumns(const Shape& shape) {
    return !shape.gradient && !shape.closed && ColumnRaster::drawsLine(shape.points);
}

void strokeWithPainter(QPainter& painter, const Shape& shape) {
    QBrush brush(shape.color);
    if (shape.gradient) {
        QLinearGradient g(shape.from, shape.to);
        g.setColorAt(0, shape.color);
        g.setColorAt(1, shape.color2);
        brush = QBrush(g);
    }
    QList<QLineF> segments;
    segments.reserve(qsizetype(shape.points.size()));
    for (size_t i = 0; i + 1 < shape.points.size(); ++i)
        segments.append({shape.points[i], shape.points[i + 1]});
    if (shape.closed && shape.points.size() > 2) segments.append({shape.points.back(), shape.points.front()});
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(brush, shape.width + shape.feather / 2, Qt::SolidLine,
                        shape.roundCaps ? Qt::RoundCap : Qt::FlatCap, Qt::RoundJoin));
    painter.drawLines(segments);
}

}  // namespace

void paint(QImage& image, const std::vector<Shape>& shapes, QPointF origin, double scale) {
    const auto map = [&](QPointF p) { return (p - origin) * scale; };
    const auto mapAll = [&](const std::vector<QPointF>& points) {
        std::vector<QPointF> out;
        out.reserve(points.size());
        for (const QPointF& p : points) out.push_back(map(p));
        return out;
    };
    for (const Shape& shape : shapes) {
        switch (shape.kind) {
            case Shape::Line: {
                if (shape.points.size() < 2) break;
                if (shape.arcRadius > 0) {
                    // As wide as a line of the same shape below: a glow keeps its soft edge.
                    const bool glow = shape.feather > 2;
                    ColumnRaster::Ring ring;
                    ring.centre = map(shape.arcCentre);
                    ring.radius = shape.arcRadius * scale;
                    ring.startAngle = shape.arcStart;
                    ring.sweep = shape.arcSweep;
                    ring.width = (glow ? shape.width : shape.width + shape.feather / 2) * scale;
                    ring.feather = glow ? shape.feather * scale : 1.0;
                    ring.color = shape.color;
                    if (shape.gradient) {
                        ring.color2 = shape.color2;
                        ring.from = map(shape.from);
                        ring.to = map(shape.to);
                    }
                    ColumnRaster(image).ring(ring);
                    break;
                }
                if (drawnByColumns(shape)) {
                    // A glow keeps its wide soft edge; a plain line takes half its feather as width and
                    // one device pixel of antialiasing.
                    const bool glow = shape.feather > 2;
                    const double width = glow ? shape.width : shape.width + shape.feather / 2;
                    ColumnRaster(image).line(mapAll(shape.points), width * scale,
                                             glow ? shape.feather * scale : 1.0, shape.color);
                    break;
                }
                QPainter painter(&image);
                painter.setTransform(QTransform::fromScale(scale, scale).translate(-origin.x(), -origin.y()));
                strokeWithPainter(painter, shape);
                break;
            }
            case Shape::Area: {
                if (ColumnRaster::drawsLine(shape.points)) {
                    ColumnRaster(image).area(mapAll(shape.points), (shape.baseY - origin.y()) * scale,
                                             (shape.topY - origin.y()) * scale, shape.color, shape.topAlpha);
                    break;
                }
                if (shape.points.size() < 2) break;
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setTransform(QTransform::fromScale(scale, scale).translate(-origin.x(), -origin.y()));
                QPainterPath path;
                path.moveTo(shape.points.front().x(), shape.baseY);
                for (const QPointF& p : shape.points) path.lineTo(p);
                path.lineTo(shape.points.back().x(), shape.baseY);
                path.closeSubpath();
                QLinearGradient g(0, shape.topY, 0, shape.baseY);
                QColor top = shape.color;
                top.setAlphaF(shape.color.alphaF() * shape.topAlpha);
                QColor bottom = shape.color;
                bottom.setAlphaF(0);
                g.setColorAt(0, top);
                g.setColorAt(1, bottom);
                painter.fillPath(path, g);
                break;
            }
            case Shape::Disc:
                ColumnRaster(image).disc(map(shape.centre), (shape.radius + shape.feather / 2) * scale,
                                         shape.color);
                break;
            case Shape::Box:
                ColumnRaster(image).box(QRectF(map(shape.box.topLeft()), map(shape.box.bottomRight())),
                                        shape.color);
                break;
        }
    }
}

}  // namespace ShapePainter

void PaintedShapesNode::setShapes(std::vector<Shape> shapes, const QRectF& bounds) {
    m_shapes = std::move(shapes);
    m_bounds = bounds;
    m_imageStale = true;
    markDirty(QSGNode::DirtyMaterial);
}

void PaintedShapesNode::render(const RenderState* state) {
    auto* painter = static_cast<QPainter*>(
        m_window->rendererInterface()->getResource(m_window, QSGRendererInterface::PainterResource));
    if (!painter || !m_item || !m_item->isVisible()) return;
    painter->save();
    // The clipping ancestors' boxes, in window coordinates (a page switcher, a scrolled page).
    QRectF clipRect(QPointF(-1e6, -1e6), QPointF(1e6, 1e6));
    for (const QQuickItem* a = m_item->parentItem(); a; a = a->parentItem()) {
        if (a->clip()) clipRect &= a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
    }
    const QRegion* clip = state->clipRegion();
    if (clip && !clip->isEmpty()) painter->setClipRegion(*clip, Qt::ReplaceClip);  // before the transform
    painter->setTransform(matrix()->toTransform());
    // In the item's own coordinates, so the device pixel ratio is the transform's business.
    const QRectF local = m_item->mapRectFromScene(clipRect);
    painter->setClipRect(local, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // The opacity of the item and its ancestors (a card of stale values is dimmed).
    qreal opacity = 1;
    for (const QQuickItem* a = m_item; a; a = a->parentItem()) opacity *= a->opacity();
    painter->setOpacity(opacity);
    // Drawn at the pixels it is shown at, so the copy below maps one image pixel to one device pixel.
    const QTransform device = painter->combinedTransform();
    const double scale = std::max(std::hypot(device.m11(), device.m12()), 1e-3) *
                         (painter->device() ? painter->device()->devicePixelRatio() : 1.0);
    const QSize pixels(int(std::ceil(m_bounds.width() * scale)), int(std::ceil(m_bounds.height() * scale)));
    if (pixels.isEmpty() || pixels.width() > 16384 || pixels.height() > 16384) {
        painter->restore();
        return;
    }
    if (m_imageStale || scale != m_imageScale || m_image.size() != pixels) {
        if (m_image.size() != pixels) m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        ShapePainter::paint(m_image, m_shapes, m_bounds.topLeft(), scale);
        m_image.setDevicePixelRatio(scale);
        m_imageScale = scale;
        m_imageStale = false;
    }
    painter->drawImage(m_bounds.topLeft(), m_image);
    painter->restore();
}
