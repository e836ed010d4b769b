// SPDX-License-Identifier: MIT
#include "StrokeGeometry.h"

#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

// Scales each channel by the colour's own alpha times `alpha`, then rounds to bytes. Opaque red
// with alpha 0.2 becomes (51, 0, 0, 51), and alpha 0 becomes four zero bytes, which is how the
// outer edge of a feather fades out.
QSGGeometry::ColoredPoint2D vertex(QPointF p, const QColor& c, float alpha) {
    // The vertex-colour material expects premultiplied colour.
    const float a = float(c.alphaF()) * alpha;
    QSGGeometry::ColoredPoint2D v;
    v.set(float(p.x()), float(p.y()), uchar(qRound(c.redF() * a * 255)), uchar(qRound(c.greenF() * a * 255)),
          uchar(qRound(c.blueF() * a * 255)), uchar(qRound(a * 255)));
    return v;
}

// A zero-length vector yields (1, 0) instead of a division by zero, so callers get a usable
// direction even from two coinciding points.
QPointF unit(QPointF d) {
    const double len = std::hypot(d.x(), d.y());
    return len > 0 ? d / len : QPointF(1, 0);
}

// The unit direction from a to b turned by a quarter: (dx, dy) becomes (-dy, dx). Every row of a
// polyline must use the same turn, or the strip between two rows would cross over itself.
QPointF normalOf(QPointF a, QPointF b) {
    const QPointF d = unit(b - a);
    return {-d.y(), d.x()};
}

// Splits the quad into the triangles a-b-c and b-d-c, which share the edge b-c. Indices are
// narrowed to 16 bits here, so callers check `fits` before they add vertices.
void quad(std::vector<quint16>& idx, int a, int b, int c, int d) {
    // a-b on one side, c-d on the other, in the same order.
    idx.insert(idx.end(), {quint16(a), quint16(b), quint16(c), quint16(b), quint16(d), quint16(c)});
}

}  // namespace

namespace Stroke {

void polyline(ColorMesh& mesh, const std::vector<QPointF>& input, float width, float feather,
              const QColor& color, bool closed, const std::vector<QColor>* pointColors) {
    std::vector<QPointF> pts;
    std::vector<QColor> colors;
    pts.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        const QPointF p = input[i];
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
        // The distance is taken to the last point kept, not to the previous input, so tiny steps
        // add up: with steps of 0.004 the third one is 0.012 away and is kept.
        if (!pts.empty() && std::hypot(p.x() - pts.back().x(), p.y() - pts.back().y()) < 0.01) continue;
        pts.push_back(p);
        // `i` counts input points, so colours stay with their points even after some are skipped.
        // A colour list that is too short falls back to `color`.
        colors.push_back(pointColors && i < pointColors->size() ? (*pointColors)[i] : color);
    }
    // A closed outline may repeat its first point at the end. Kept, it would form a segment of
    // almost no length, whose direction says nothing about the outline and would spoil the join.
    if (closed && pts.size() > 2 &&
        std::hypot(pts.front().x() - pts.back().x(), pts.front().y() - pts.back().y()) < 0.01) {
        pts.pop_back();
        colors.pop_back();
    }
    const size_t n = pts.size();
    if (n < 2) return;
    // A closed line repeats its first row at the end, so the last strip needs no wrapped index: a
    // triangle has 3 points, 4 rows, 16 vertices and 3 strips.
    const size_t rows = closed ? n + 1 : n;
    // The check comes before the first push, so a line is added whole or not at all. At four
    // vertices a row, an empty mesh takes up to 16383 rows.
    if (!mesh.fits(rows * 4)) return;
    const double hw = width / 2.0;
    const int base = int(mesh.vertices.size());
    for (size_t r = 0; r < rows; ++r) {
        const size_t i = r % n;
        const bool hasPrev = closed || i > 0;
        const bool hasNext = closed || i + 1 < n;
        const QPointF p = pts[i];
        // At an open end only one segment exists, so both normals are that segment's and the end
        // is cut square. `+ n - 1` keeps the unsigned index from going below zero at i = 0.
        QPointF n0 = hasPrev ? normalOf(pts[(i + n - 1) % n], p) : normalOf(p, pts[(i + 1) % n]);
        QPointF n1 = hasNext ? normalOf(p, pts[(i + 1) % n]) : n0;
        QPointF m = n0 + n1;
        double scale = 1;
        if (std::hypot(m.x(), m.y()) < 1e-6) {
            m = n0;  // the line turns right back: no mitre to speak of
        } else {
            // The join lies along the middle of the two normals and must be longer than half the
            // width by 1 / cosine to keep the stroke's width. A right-angle turn has cosine 0.707
            // and scale 1.41; from a turn of 120 degrees on, the scale stays at 2.
            m = unit(m);
            const double cosine = m.x() * n0.x() + m.y() * n0.y();
            // A sharp tip would need a mitre many widths long; cap it at about two widths.
            scale = 1.0 / std::max(cosine, 0.5);
        }
        const QColor& c = colors[i];
        const QPointF inner = m * (hw * scale);
        const QPointF outer = m * ((hw + feather) * scale);
        // Each row runs across the stroke as outer, inner, inner, outer, with alpha 0, 1, 1, 0.
        // The index loop below relies on exactly this order.
        mesh.vertices.push_back(vertex(p + outer, c, 0));
        mesh.vertices.push_back(vertex(p + inner, c, 1));
        mesh.vertices.push_back(vertex(p - inner, c, 1));
        mesh.vertices.push_back(vertex(p - outer, c, 0));
    }
    // Three quads join each row to the next: feather, solid core, feather. Vertex k of a row is
    // always linked to vertex k of the row four places on.
    for (size_t r = 0; r + 1 < rows; ++r) {
        const int a = base + int(r * 4);
        const int b = a + 4;
        quad(mesh.indices, a, b, a + 1, b + 1);
        quad(mesh.indices, a + 1, b + 1, a + 2, b + 2);
        quad(mesh.indices, a + 2, b + 2, a + 3, b + 3);
    }
}

void disc(ColorMesh& mesh, QPointF centre, float radius, float feather, const QColor& color) {
    // Bigger discs get more segments, within 12 to 64: radius 4 gives 12 and radius 10 gives 30.
    // The largest disc thus takes 129 vertices, which the reserve in `meshes` covers.
    const int segments = std::clamp(int(radius * 3), 12, 64);
    if (!mesh.fits(size_t(segments) * 2 + 1)) return;
    const int base = int(mesh.vertices.size());
    mesh.vertices.push_back(vertex(centre, color, 1));
    for (int s = 0; s < segments; ++s) {
        const double a = 2 * M_PI * s / segments;
        const QPointF d(std::cos(a), std::sin(a));
        mesh.vertices.push_back(vertex(centre + d * radius, color, 1));
        mesh.vertices.push_back(vertex(centre + d * (radius + feather), color, 0));
    }
    for (int s = 0; s < segments; ++s) {
        const int cur = base + 1 + s * 2;
        // The modulo leads the last segment back to the first spoke, which closes the circle
        // without a repeated vertex.
        const int next = base + 1 + ((s + 1) % segments) * 2;
        mesh.indices.insert(mesh.indices.end(), {quint16(base), quint16(cur), quint16(next)});
        quad(mesh.indices, cur, next, cur + 1, next + 1);
    }
}

void cap(ColorMesh& mesh, QPointF centre, QPointF outward, float radius, float feather, const QColor& color) {
    const int segments = std::clamp(int(radius * 2), 8, 32);
    if (!mesh.fits(size_t(segments + 1) * 2 + 1)) return;
    const QPointF d = unit(outward);
    // The arc starts a quarter turn before `outward` and sweeps half a turn, so its middle points
    // outward. For (1, 0) it runs from -90 to +90 degrees.
    const double start = std::atan2(d.y(), d.x()) - M_PI / 2;
    const int base = int(mesh.vertices.size());
    mesh.vertices.push_back(vertex(centre, color, 1));
    // A half circle has two separate ends, so it needs one spoke more than segments: radius 1
    // gives 8 segments, 9 spokes and 19 vertices.
    for (int s = 0; s <= segments; ++s) {
        const double a = start + M_PI * s / segments;
        const QPointF r(std::cos(a), std::sin(a));
        mesh.vertices.push_back(vertex(centre + r * radius, color, 1));
        mesh.vertices.push_back(vertex(centre + r * (radius + feather), color, 0));
    }
    for (int s = 0; s < segments; ++s) {
        const int cur = base + 1 + s * 2;
        const int next = cur + 2;
        mesh.indices.insert(mesh.indices.end(), {quint16(base), quint16(cur), quint16(next)});
        quad(mesh.indices, cur, next, cur + 1, next + 1);
    }
}

void area(ColorMesh& mesh, const std::vector<QPointF>& points, float baseY, float topY, const QColor& color,
          float topAlpha) {
    if (points.size() < 2 || !mesh.fits(points.size() * 2)) return;
    // At least 1, so a plot without height does not divide by zero. `topY` must not lie below
    // `baseY`, because the clamp in the loop needs its bounds in order.
    const double span = std::max(1.0, double(baseY - topY));
    const int base = int(mesh.vertices.size());
    for (const QPointF& p : points) {
        const double y = std::clamp(p.y(), double(topY), double(baseY));
        // Alpha follows the height above the base: with baseY 112, topY 12 and topAlpha 0.33, a
        // point at y 62 gets 0.165. Each point makes a pair, itself and its foot on the base line.
        const float alpha = float(topAlpha * std::clamp((baseY - y) / span, 0.0, 1.0));
        mesh.vertices.push_back(vertex({p.x(), y}, color, alpha));
        mesh.vertices.push_back(vertex({p.x(), baseY}, color, 0));
    }
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const int a = base + int(i * 2);
        quad(mesh.indices, a, a + 2, a + 1, a + 3);
    }
}

void rect(ColorMesh& mesh, QRectF r, const QColor& color) {
    if (!mesh.fits(4)) return;
    const int base = int(mesh.vertices.size());
    mesh.vertices.push_back(vertex(r.topLeft(), color, 1));
    mesh.vertices.push_back(vertex(r.topRight(), color, 1));
    mesh.vertices.push_back(vertex(r.bottomLeft(), color, 1));
    mesh.vertices.push_back(vertex(r.bottomRight(), color, 1));
    quad(mesh.indices, base, base + 1, base + 2, base + 3);
}

// Points must come in x order, since a column is read as one unbroken run. A series with at most
// two points per column is returned unchanged.
std::vector<QPointF> decimate(const std::vector<QPointF>& points, double left, double pixelWidth) {
    const size_t columns = size_t(std::max(1.0, std::ceil(pixelWidth)));
    if (points.size() <= columns * 2) return points;
    std::vector<QPointF> out;
    // Two more than the columns need, for a point exactly on the right edge: with left 44 and
    // width 100, x 144 falls into column 100, the 101st.
    out.reserve(columns * 2 + 2);
    size_t i = 0;
    while (i < points.size()) {
        const long column = long(std::floor(points[i].x() - left));
        QPointF lo = points[i];
        QPointF hi = points[i];
        size_t loAt = i;
        size_t hiAt = i;
        size_t j = i + 1;
        for (; j < points.size() && long(std::floor(points[j].x() - left)) == column; ++j) {
            if (points[j].y() < lo.y()) {
                lo = points[j];
                loAt = j;
            }
            if (points[j].y() > hi.y()) {
                hi = points[j];
                hiAt = j;
            }
        }
        // One index for both means a single point or a flat run, and one point is enough.
        // Otherwise the earlier extreme goes first, so the line never runs backwards in x.
        if (loAt == hiAt) {
            out.push_back(lo);
        } else if (loAt < hiAt) {
            out.push_back(lo);
            out.push_back(hi);
        } else {
            out.push_back(hi);
            out.push_back(lo);
        }
        i = j;
    }
    return out;
}

std::vector<ColorMesh> meshes(const std::vector<Shape>& shapes) {
    // Starts with one mesh, so `out.back()` is valid from the first shape on and an empty list of
    // shapes gives one empty mesh.
    std::vector<ColorMesh> out(1);
    for (const Shape& shape : shapes) {
        // Every shape but a long line fits many times over; a new mesh when this one is nearly full.
        const size_t need = shape.points.size() * 4 + 200;
        if (!out.back().fits(need)) out.emplace_back();
        // Taken only after the possible `emplace_back`, which may move the meshes and would leave
        // an older reference dangling. Earlier meshes are never filled up later, which keeps the
        // drawing order.
        ColorMesh& mesh = out.back();
        switch (shape.kind) {
            case Shape::Line: {
                std::vector<QColor> colors;
                if (shape.gradient) {
                    const QPointF axis = shape.to - shape.from;
                    const double len2 = axis.x() * axis.x() + axis.y() * axis.y();
                    for (const QPointF& p : shape.points) {
                        const QPointF d = p - shape.from;
                        // Projects the point onto the gradient axis and clamps to its ends: from
                        // (0, 0) to (100, 0), the point (25, 40) gives 0.25. An axis without
                        // length gives `color` throughout.
                        const double t =
                            len2 > 0 ? std::clamp((d.x() * axis.x() + d.y() * axis.y()) / len2, 0.0, 1.0) : 0;
                        const auto mix = [t](double a, double b) { return float(a + (b - a) * t); };
                        QColor c = QColor::fromRgbF(mix(shape.color.redF(), shape.color2.redF()),
                                                    mix(shape.color.greenF(), shape.color2.greenF()),
                                                    mix(shape.color.blueF(), shape.color2.blueF()),
                                                    mix(shape.color.alphaF(), shape.color2.alphaF()));
                        colors.push_back(c);
                    }
                }
                polyline(mesh, shape.points, shape.width, shape.feather, shape.color, shape.closed,
                         shape.gradient ? &colors : nullptr);
                // Half the width and the same feather make the cap's edge meet the stroke's. The
                // direction runs from the neighbour to the end point, so the cap bulges away from
                // the line.
                if (shape.roundCaps && shape.points.size() >= 2 && !shape.closed) {
                    const auto& pts = shape.points;
                    const size_t n = pts.size();
                    cap(mesh, pts[0], pts[0] - pts[1], shape.width / 2, shape.feather,
                        shape.gradient ? colors.front() : shape.color);
                    cap(mesh, pts[n - 1], pts[n - 1] - pts[n - 2], shape.width / 2, shape.feather,
                        shape.gradient ? colors.back() : shape.color);
                }
                break;
            }
            case Shape::Area:
                area(mesh, shape.points, shape.baseY, shape.topY, shape.color, shape.topAlpha);
                break;
            case Shape::Disc:
                disc(mesh, shape.centre, shape.radius, shape.feather, shape.color);
                break;
            case Shape::Box:
                rect(mesh, shape.box, shape.color);
                break;
        }
    }
    return out;
}

// A node passed in must have this geometry layout, as the ones made here do. The ownership flags
// make the node delete its geometry and material with itself.
QSGGeometryNode* meshNode(QSGGeometryNode* node, const ColorMesh& mesh) {
    if (!node) {
        node = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0,
                                         QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    QSGGeometry* geometry = node->geometry();
    // Allocation comes first, since it sets the buffers that the two copies fill. Without the
    // dirty mark afterwards the renderer would not know that the data changed.
    geometry->allocate(int(mesh.vertices.size()), int(mesh.indices.size()));
    std::copy(mesh.vertices.cbegin(), mesh.vertices.cend(), geometry->vertexDataAsColoredPoint2D());
    std::copy(mesh.indices.cbegin(), mesh.indices.cend(), geometry->indexDataAsUShort());
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

}  // namespace Stroke
