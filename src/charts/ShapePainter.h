// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QSGRenderNode>
#include <vector>

#include "StrokeGeometry.h"

class QPainter;
class QQuickWindow;

// Draws chart shapes into an image: how the charts draw under the software scene-graph renderer (no
// OpenGL, as offscreen and on some remote desktops), which does not draw custom geometry. Lines and
// areas that run left to right (every series) go through the column rasteriser, whose cost is bounded
// by the pixels covered; the rest (the gauge's ring) through a QPainter.
namespace ShapePainter {
// `image` (ARGB32 premultiplied) shows the item's rectangle starting at `origin`, `scale` pixels per
// item unit; the shapes are given in item coordinates.
void paint(QImage& image, const std::vector<Shape>& shapes, QPointF origin, double scale);
}  // namespace ShapePainter

// The software renderer's node for a chart. The shapes are drawn into an image once after each change
// (at the scale they are shown at); the renderer, which repaints the node whenever anything over or
// next to it changed (a label, a readout), then only copies that image.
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
    QImage m_image;
    bool m_imageStale = true;
    double m_imageScale = 0;
};
