// SPDX-License-Identifier: MIT
#include "ShapePainter.h"

#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
#include <vector>

namespace ShapePainter {

// Antialiased lines cost the software rasteriser about a hundred times what plain ones do; past this
// much line length in one frame (32 flat cells across a wide chart need about 45 000 pixels), lines are
// drawn plain, so a frame costs tens of milliseconds whatever the values do, not seconds.
constexpr double kAntialiasedLength = 150000;

void paint(QPainter& painter, const std::vector<Shape>& shapes) {
    double length = 0;
    for (const Shape& shape : shapes) {
        if (shape.kind != Shape::Line) continue;
        const int passes = shape.feather > 2 ? 4 : 1;
        for (size_t i = 0; i + 1 < shape.points.size(); ++i)
            length += passes * QLineF(shape.points[i], shape.points[i + 1]).length();
    }
    const bool smoothLines = length <= kAntialiasedLength;
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const Shape& shape : shapes) {
        switch (shape.kind) {
            case Shape::Line: {
                if (shape.points.size() < 2) break;
                QBrush brush(shape.color);
                if (shape.gradient) {
                    QLinearGradient g(shape.from, shape.to);
                    g.setColorAt(0, shape.color);
                    g.setColorAt(1, shape.color2);
                    brush = QBrush(g);
                }
                // A wide soft edge (a glow) as a few strokes, each wider and fainter; a narrow one as
                // antialiasing does it.
                const int passes = shape.feather > 2 ? 4 : 1;
                std::vector<QLineF> segments;
                segments.reserve(shape.points.size());
                for (size_t i = 0; i + 1 < shape.points.size(); ++i)
                    segments.emplace_back(shape.points[i], shape.points[i + 1]);
                if (shape.closed) segments.emplace_back(shape.points.back(), shape.points.front());
                const qreal opacity = painter.opacity();
                for (int k = passes; k >= 1; --k) {
                    const qreal extra = passes > 1 ? 2.0 * shape.feather * k / passes : shape.feather / 2;
                    // Round ends join the segments of an opaque line; a translucent one would darken
                    // where they overlap, so it keeps flat ends.
                    const bool opaque = shape.color.alpha() == 255 && passes == 1;
                    QPen pen(brush, shape.width + extra, Qt::SolidLine,
                             shape.roundCaps || opaque ? Qt::RoundCap : Qt::FlatCap, Qt::RoundJoin);
                    painter.setOpacity(opacity / passes);
                    if (passes == 1) painter.setOpacity(opacity);
                    painter.setPen(pen);
                    painter.setBrush(Qt::NoBrush);
                    painter.setRenderHint(QPainter::Antialiasing, smoothLines);
                    // Segment by segment: a polyline is stroked as one path, and a zigzag that crosses
                    // itself at every point made that path cost seconds; segments cost their pixels only.
                    painter.drawLines(segments.data(), int(segments.size()));
                }
                painter.setOpacity(opacity);
                painter.setRenderHint(QPainter::Antialiasing, true);
                break;
            }
            case Shape::Area: {
                if (shape.points.size() < 2) break;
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
                painter.setPen(Qt::NoPen);
                painter.setBrush(shape.color);
                painter.drawEllipse(shape.centre, shape.radius + shape.feather / 2,
                                    shape.radius + shape.feather / 2);
                break;
            case Shape::Box:
                painter.fillRect(shape.box, shape.color);
                break;
        }
    }
}

}  // namespace ShapePainter

void PaintedShapesNode::setShapes(std::vector<Shape> shapes, const QRectF& bounds) {
    m_shapes = std::move(shapes);
    m_bounds = bounds;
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
    ShapePainter::paint(*painter, m_shapes);
    painter->restore();
}
