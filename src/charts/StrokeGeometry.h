// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPointF>
#include <QSGGeometry>
#include <vector>

class QSGGeometryNode;
class QSGNode;

// Triangles with a colour per vertex: strokes, areas and dots, each with a soft edge one feather wide
// (alpha falling to 0) instead of multisampling, so they look the same on every scene-graph backend.
// A glow is the same stroke drawn wider and fainter underneath; nothing is blurred.
struct ColorMesh {
    std::vector<QSGGeometry::ColoredPoint2D> vertices;
    std::vector<quint16> indices;

    void clear() {
        vertices.clear();
        indices.clear();
    }
    // Room for `more` vertices in one 16-bit indexed mesh.
    [[nodiscard]] bool fits(size_t more) const { return vertices.size() + more < 65535; }
};

// One thing a chart draws, independent of how: the scene graph's own renderers get triangles
// (meshes below), the software renderer paints the same shapes with a QPainter.
struct Shape {
    enum Kind { Line, Area, Disc, Box };
    Kind kind = Line;
    std::vector<QPointF> points;
    QColor color;
    // Line only: a colour running from `color` at `from` to `color2` at `to`.
    bool gradient = false;
    QColor color2;
    QPointF from;
    QPointF to;
    float width = 1;
    float feather = 1;
    bool closed = false;
    bool roundCaps = false;
    // Line only, when its points run along a circle (a gauge's ring): that circle, the start angle and
    // the sweep (clockwise on screen, radians; 2π the whole circle), so that a software painter can
    // draw the ring by its pixels instead of stroking its points.
    double arcRadius = 0;
    QPointF arcCentre;
    double arcStart = 0;
    double arcSweep = 0;
    // Area only: filled down to baseY, fading from topAlpha at topY to nothing at baseY.
    float baseY = 0;
    float topY = 0;
    float topAlpha = 0;
    // Disc only.
    QPointF centre;
    float radius = 0;
    // Box only.
    QRectF box;
};

namespace Stroke {

// The meshes that draw `shapes` in order, as few as the 16-bit indices allow.
std::vector<ColorMesh> meshes(const std::vector<Shape>& shapes);

// A polyline `width` wide with mitred joins (limited, so a zigzag's tips never shoot out), in one
// colour or with a colour per point. Points closer than a hundredth of a pixel to their predecessor
// are skipped. `closed` joins the last point back to the first.
void polyline(ColorMesh& mesh, const std::vector<QPointF>& points, float width, float feather,
              const QColor& color, bool closed = false, const std::vector<QColor>* pointColors = nullptr);

// A filled disc.
void disc(ColorMesh& mesh, QPointF centre, float radius, float feather, const QColor& color);

// A half disc that rounds off a stroke's end: centred at the end, bulging along `outward`.
void cap(ColorMesh& mesh, QPointF centre, QPointF outward, float radius, float feather, const QColor& color);

// The area between a polyline and the horizontal line `baseY`, its colour fading from `color` with
// alpha `topAlpha` at `topY` to transparent at `baseY`.
void area(ColorMesh& mesh, const std::vector<QPointF>& points, float baseY, float topY, const QColor& color,
          float topAlpha);

// An axis-aligned rectangle in one colour (grid lines, frames), with no soft edge: grid lines stay crisp.
void rect(ColorMesh& mesh, QRectF r, const QColor& color);

// Reduces a long series to at most two points per pixel column (the lowest and highest, in their
// order), so a frame costs the same for 150 or 150 000 points and for flat or zigzagging values.
std::vector<QPointF> decimate(const std::vector<QPointF>& points, double left, double pixelWidth);

// The node drawing `mesh`: `node` updated in place, or a new one when null. A node owns its
// geometry and material.
QSGGeometryNode* meshNode(QSGGeometryNode* node, const ColorMesh& mesh);

}  // namespace Stroke
