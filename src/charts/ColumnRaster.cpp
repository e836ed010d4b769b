// SPDX-License-Identifier: MIT
#include "ColumnRaster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// How much a slanted stroke is widened vertically, at most: a stroke `w` wide crossing a column at
// slope s covers w·√(1+s²) of it, but at a zigzag's tip that would overshoot the turn by as much, so
// the widening stops at about a 45° line's.
constexpr double kMaxStretch = 1.42;

// Each 8-bit channel of `x` times a / 255.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ffU) * a;
    t = (t + ((t >> 8) & 0xff00ffU) + 0x800080U) >> 8;
    t &= 0xff00ffU;
    x = ((x >> 8) & 0xff00ffU) * a;
    x = x + ((x >> 8) & 0xff00ffU) + 0x800080U;
    x &= 0xff00ff00U;
    return x | t;
}

// floor(v) and ceil(v) as pixel indices, held within one pixel of [0, limit) first: a value a source
// should never send (1e12 V, or NaN from arithmetic on it) must not overflow the conversion.
inline double held(double v, int limit) { return v > -1.0 ? std::min(v, double(limit)) : -1.0; }
inline int floorIn(double v, int limit) { return int(std::floor(held(v, limit))); }
inline int ceilIn(double v, int limit) { return int(std::ceil(held(v, limit))); }

inline int coverOf(double fraction) { return int(std::lround(std::clamp(fraction, 0.0, 1.0) * 255)); }

quint32 premultiplied(const QColor& color, double alphaScale = 1) {
    const QRgb c = color.rgba();
    return qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), coverOf(qAlpha(c) / 255.0 * alphaScale)));
}

// The y of the polyline at x, walking `at` forward (x only grows between calls).
double yAt(const std::vector<QPointF>& points, size_t& at, double x) {
    while (at + 2 < points.size() && points[at + 1].x() < x) ++at;
    const QPointF& a = points[at];
    const QPointF& b = points[at + 1];
    const double dx = b.x() - a.x();
    if (dx <= 1e-9) return b.y();
    return a.y() + (b.y() - a.y()) * std::clamp((x - a.x()) / dx, 0.0, 1.0);
}

}  // namespace

ColumnRaster::ColumnRaster(QImage& image)
    : m_bits(reinterpret_cast<quint32*>(image.bits())),
      m_stride(image.bytesPerLine() / 4),
      m_width(image.format() == QImage::Format_ARGB32_Premultiplied ? image.width() : 0),
      m_height(image.format() == QImage::Format_ARGB32_Premultiplied ? image.height() : 0) {}

bool ColumnRaster::drawsLine(const std::vector<QPointF>& points) {
    if (points.size() < 2) return false;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].x()) || !std::isfinite(points[i].y())) return false;
        if (i > 0 && points[i].x() < points[i - 1].x()) return false;
    }
    return true;
}

void ColumnRaster::blend(int x, int y, quint32 color, int cover) {
    quint32* pixel = m_bits + qsizetype(y) * m_stride + x;
    const quint32 s = cover >= 255 ? color : byteMul(color, quint32(cover));
    const quint32 alpha = s >> 24;
    *pixel = alpha == 255 ? s : s + byteMul(*pixel, 255 - alpha);
}

void ColumnRaster::line(const std::vector<QPointF>& points, double width, double feather,
                        const QColor& color) {
    if (m_width <= 0 || m_height <= 0 || !drawsLine(points)) return;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Per column: the lowest and highest y of the line inside it, and how steep it is there.
    std::vector<double> lo(size_t(m_width), inf);
    std::vector<double> hi(size_t(m_width), -inf);
    std::vector<double> stretch(size_t(m_width), 1.0);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF a = points[i];
        const QPointF b = points[i + 1];
        if (b.x() < 0 || a.x() >= m_width) continue;
        const double dx = b.x() - a.x();
        const bool upright = dx <= 1e-9;
        const double slope = upright ? 0 : (b.y() - a.y()) / dx;
        const double widen = upright ? kMaxStretch : std::min(std::sqrt(1 + slope * slope), kMaxStretch);
        const int first = std::max(0, floorIn(a.x(), m_width));
        const int last = std::min(m_width - 1, floorIn(b.x(), m_width));
        for (int c = first; c <= last; ++c) {
            const double y0 = upright ? a.y() : a.y() + slope * (std::max(a.x(), double(c)) - a.x());
            const double y1 = upright ? b.y() : a.y() + slope * (std::min(b.x(), double(c + 1)) - a.x());
            const auto k = size_t(c);
            lo[k] = std::min({lo[k], y0, y1});
            hi[k] = std::max({hi[k], y0, y1});
            stretch[k] = std::max(stretch[k], widen);
        }
    }

    const quint32 premul = premultiplied(color);
    const bool opaque = (premul >> 24) == 255;
    // Coverage ramps from 0 at edge - ramp + 0.5 to full at edge + 0.5 (a one-pixel ramp is plain
    // antialiasing), on both sides of the run.
    const double ramp = std::max(feather, 1.0);
    const auto coverAt = [ramp](double yc, double top, double bottom) {
        const double up = std::clamp((yc - (top - ramp + 0.5)) / ramp, 0.0, 1.0);
        const double down = std::clamp(((bottom + ramp - 0.5) - yc) / ramp, 0.0, 1.0);
        return coverOf(up * down);
    };
    for (int c = 0; c < m_width; ++c) {
        const auto k = size_t(c);
        if (lo[k] > hi[k]) continue;
        const double half = width / 2 * stretch[k];
        const double top = lo[k] - half;
        const double bottom = hi[k] + half;
        const int r0 = std::max(0, floorIn(top - ramp + 0.5, m_height));
        const int r1 = std::min(m_height - 1, ceilIn(bottom + ramp - 0.5, m_height));
        // With plain antialiasing the rows between the edges are fully covered: an opaque line stores them.
        const bool store = opaque && ramp <= 1.0;
        const int full0 = store ? std::max(r0, ceilIn(top, m_height)) : r1 + 1;
        const int full1 = store ? std::min(r1, floorIn(bottom, m_height) - 1) : r0 - 1;
        for (int r = r0; r <= r1; ++r) {
            if (r >= full0 && r <= full1) {
                quint32* pixel = m_bits + qsizetype(r) * m_stride + c;
                for (int f = r; f <= full1; ++f, pixel += m_stride) *pixel = premul;
                r = full1;
                continue;
            }
            const int cover = coverAt(r + 0.5, top, bottom);
            if (cover > 0) blend(c, r, premul, cover);
        }
    }
}

void ColumnRaster::area(const std::vector<QPointF>& points, double baseY, double topY, const QColor& color,
                        double topAlpha) {
    if (m_width <= 0 || m_height <= 0 || !drawsLine(points)) return;
    const double span = std::max(1.0, baseY - topY);
    // One premultiplied colour per row: the fade depends on the row alone.
    std::vector<quint32> rowColor(static_cast<size_t>(m_height));
    for (int r = 0; r < m_height; ++r)
        rowColor[size_t(r)] =
            premultiplied(color, topAlpha * std::clamp((baseY - (r + 0.5)) / span, 0.0, 1.0));
    const int first = std::max(0, floorIn(points.front().x(), m_width));
    const int last = std::min(m_width - 1, ceilIn(points.back().x(), m_width) - 1);
    const int bottomRow = std::min(m_height - 1, ceilIn(baseY, m_height) - 1);
    size_t at = 0;
    for (int c = first; c <= last; ++c) {
        const double xc = c + 0.5;
        if (xc < points.front().x() || xc > points.back().x()) continue;
        const double y = std::max(0.0, yAt(points, at, xc));
        for (int r = floorIn(y, m_height); r <= bottomRow; ++r) {
            const double covered = std::min(r + 1.0, baseY) - std::max(double(r), y);
            const int cover = coverOf(covered);
            if (cover > 0) blend(c, r, rowColor[size_t(r)], cover);
        }
    }
}

void ColumnRaster::box(const QRectF& rect, const QColor& color) {
    const QRectF r = rect.normalized();
    const int x0 = std::max(0, floorIn(r.left(), m_width));
    const int x1 = std::min(m_width - 1, ceilIn(r.right(), m_width) - 1);
    const int y0 = std::max(0, floorIn(r.top(), m_height));
    const int y1 = std::min(m_height - 1, ceilIn(r.bottom(), m_height) - 1);
    const quint32 premul = premultiplied(color);
    for (int y = y0; y <= y1; ++y) {
        const double cy = std::min(y + 1.0, r.bottom()) - std::max(double(y), r.top());
        for (int x = x0; x <= x1; ++x) {
            const double cx = std::min(x + 1.0, r.right()) - std::max(double(x), r.left());
            const int cover = coverOf(cx * cy);
            if (cover > 0) blend(x, y, premul, cover);
        }
    }
}

void ColumnRaster::disc(QPointF centre, double radius, const QColor& color) {
    if (!(radius > 0)) return;
    const int x0 = std::max(0, floorIn(centre.x() - radius - 1, m_width));
    const int x1 = std::min(m_width - 1, ceilIn(centre.x() + radius + 1, m_width));
    const int y0 = std::max(0, floorIn(centre.y() - radius - 1, m_height));
    const int y1 = std::min(m_height - 1, ceilIn(centre.y() + radius + 1, m_height));
    const quint32 premul = premultiplied(color);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            const int cover = coverOf(radius - d + 0.5);
            if (cover > 0) blend(x, y, premul, cover);
        }
    }
}

void ColumnRaster::ring(const Ring& ring) {
    if (m_width <= 0 || m_height <= 0 || !(ring.radius > 0) || !(ring.width > 0)) return;
    if (!std::isfinite(ring.centre.x()) || !std::isfinite(ring.centre.y()) || !std::isfinite(ring.radius))
        return;
    constexpr double kTurn = 2 * M_PI;
    const double ramp = std::max(ring.feather, 1.0);
    // Coverage falls from full at half + 0.5 to nothing at half + ramp - 0.5 from the circle, as line()'s.
    const double reach = ring.width / 2 + ramp - 0.5;
    const double outer = ring.radius + reach;
    const double inner = std::max(0.0, ring.radius - reach);
    const bool whole = !(ring.sweep < kTurn);
    const double sweep = std::clamp(ring.sweep, 0.0, kTurn);
    const double cx = ring.centre.x();
    const double cy = ring.centre.y();
    const QPointF endA =
        ring.centre + QPointF(std::cos(ring.startAngle), std::sin(ring.startAngle)) * ring.radius;
    const QPointF endB =
        ring.centre +
        QPointF(std::cos(ring.startAngle + sweep), std::sin(ring.startAngle + sweep)) * ring.radius;
    const quint32 first = premultiplied(ring.color);
    const QPointF axis = ring.to - ring.from;
    const double axisLength2 = QPointF::dotProduct(axis, axis);
    const bool gradient = axisLength2 > 1e-9 && ring.color2.isValid();
    const quint32 second = gradient ? premultiplied(ring.color2) : first;

    const int y0 = std::max(0, floorIn(cy - outer, m_height));
    const int y1 = std::min(m_height - 1, ceilIn(cy + outer, m_height));
    for (int y = y0; y <= y1; ++y) {
        const double dy = y + 0.5 - cy;
        if (std::abs(dy) > outer) continue;
        const double xo = std::sqrt(outer * outer - dy * dy);
        // The hole inside the ring is skipped: only the band near the circle is visited.
        const double xi = std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : 0;
        const int left = std::max(0, floorIn(cx - xo, m_width));
        const int right = std::min(m_width - 1, ceilIn(cx + xo, m_width));
        const int holeLeft = xi > 1 ? ceilIn(cx - xi, m_width) : right + 1;
        const int holeRight = xi > 1 ? floorIn(cx + xi, m_width) - 1 : right;
        for (int x = left; x <= right; ++x) {
            if (x == holeLeft && holeRight >= holeLeft) {
                x = holeRight;
                continue;
            }
            const double dx = x + 0.5 - cx;
            double dist = std::abs(std::hypot(dx, dy) - ring.radius);
            if (dist >= reach) continue;
            if (!whole) {
                double along = std::atan2(dy, dx) - ring.startAngle;
                along -= kTurn * std::floor(along / kTurn);
                if (along > sweep) {
                    const QPointF p(x + 0.5, y + 0.5);
                    dist = std::min(std::hypot(p.x() - endA.x(), p.y() - endA.y()),
                                    std::hypot(p.x() - endB.x(), p.y() - endB.y()));
                }
            }
            const int cover = coverOf((reach - dist) / ramp);
            if (cover <= 0) continue;
            quint32 color = first;
            if (gradient) {
                const double t = std::clamp(
                    QPointF::dotProduct(QPointF(x + 0.5, y + 0.5) - ring.from, axis) / axisLength2, 0.0, 1.0);
                const auto k = quint32(std::lround(t * 255));
                color = byteMul(first, 255 - k) + byteMul(second, k);
            }
            blend(x, y, color, cover);
        }
    }
}
