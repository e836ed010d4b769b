// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QSGRenderNode>
#include <vector>

#include "StrokeGeometry.h"

class QPainter;
class QQuickWindow;

// Paints chart shapes with a QPainter: how the charts draw under the software scene-graph renderer
// (no OpenGL, as offscreen and on some remote desktops), which does not draw custom geometry.
namespace ShapePainter {
void paint(QPainter& painter, const std::vector<Shape>& shapes);
}

// The software renderer's node for a chart: paints its shapes when the renderer asks, which is only
// when the chart marked it dirty or something over it changed.
// The software renderer in Qt 6.4 neither skips a render node under a hidden item nor clips it to its
// clipping ancestors, so the node asks its item for both; that renderer draws on the GUI thread, where
// reading the item is safe.
class PaintedShapesNode final : public QSGRenderNode {
public:
    PaintedShapesNode(QQuickWindow* window, QQuickItem* item) : m_window(window), m_item(item) {}
    void setShapes(std::vector<Shape> shapes, const QRectF& bounds);
    void render(const RenderState* state) override;
    [[nodiscard]] RenderingFlags flags() const override { return BoundedRectRendering; }
    [[nodiscard]] QRectF rect() const override { return m_bounds; }

private:
    QQuickWindow* m_window;
    QPointer<QQuickItem> m_item;
    std::vector<Shape> m_shapes;
    QRectF m_bounds;
};
