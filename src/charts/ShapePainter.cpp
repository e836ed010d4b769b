// SPDX-License-Identifier: MIT
#include "ShapePainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace ShapePainter {

void paint(QPainter& painter, const std::vector<Shape>& shapes) {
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
            const qreal opacity = painter.opacity();
            for (int k = passes; k >= 1; --k) {
                const qreal extra = passes > 1 ? 2.0 * shape.feather * k / passes : shape.feather / 2;
                QPen pen(brush, shape.width + extra, Qt::SolidLine, shape.roundCaps ? Qt::RoundCap : Qt::FlatCap,
                         Qt::RoundJoin);
                painter.setOpacity(opacity / passes);
                if (passes == 1) painter.setOpacity(opacity);
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                if (shape.closed)
                    painter.drawPolygon(shape.points.data(), int(shape.points.size()));
                else
                    painter.drawPolyline(shape.points.data(), int(shape.points.size()));
            }
            painter.setOpacity(opacity);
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
            painter.drawEllipse(shape.centre, shape.radius + shape.feather / 2, shape.radius + shape.feather / 2);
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
