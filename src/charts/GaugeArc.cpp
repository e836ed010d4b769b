// SPDX-License-Identifier: MIT
#include "GaugeArc.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

// Draws the gauge as three strokes on one circle, pushed back to front as track, glow and arc.
// Each setter drops an unchanged value; otherwise it stores the new one, emits its signal and
// calls invalidate(), so PlotItem decides when to redraw. buildShapes() later reads the size and
// the stored members together, so several changes in between end up in one drawing.
GaugeArc::GaugeArc(QQuickItem* parent) : PlotItem(parent) { setImplicitSize(300, 300); }

void GaugeArc::setValue(double value) {
    if (value == m_value) return;
    m_value = value;
    emit valueChanged();
    invalidate();
}

void GaugeArc::setTrackColor(const QColor& color) {
    if (color == m_trackColor) return;
    m_trackColor = color;
    emit colorsChanged();
    invalidate();
}

void GaugeArc::setRingColor(const QColor& color) {
    if (color == m_ringColor) return;
    m_ringColor = color;
    emit colorsChanged();
    invalidate();
}

void GaugeArc::setRingColor2(const QString& color) {
    if (color == m_ringColor2) return;
    m_ringColor2 = color;
    emit colorsChanged();
    invalidate();
}

void GaugeArc::setLineWidth(double width) {
    if (width == m_lineWidth) return;
    m_lineWidth = width;
    emit lineWidthChanged();
    invalidate();
}

void GaugeArc::setStartAngle(double angle) {
    if (angle == m_startAngle) return;
    m_startAngle = angle;
    emit startAngleChanged();
    invalidate();
}

void GaugeArc::buildShapes(std::vector<Shape>& shapes) {
    const double w = width();
    const double h = height();
    const double r = std::min(w, h) / 2 - m_lineWidth;
    if (r <= 0) return;
    const QPointF centre(w / 2, w / 2);
    const auto at = [&](double angle) { return centre + QPointF(std::cos(angle), std::sin(angle)) * r; };
    const int circleSteps = std::clamp(int(2 * M_PI * r / 3), 24, 360);

    Shape track;
    for (int i = 0; i < circleSteps; ++i) track.points.push_back(at(2 * M_PI * i / circleSteps));
    track.closed = true;
    track.arcRadius = r;
    track.arcCentre = centre;
    track.arcSweep = 2 * M_PI;
    track.width = float(m_lineWidth);
    track.color = m_trackColor;
    shapes.push_back(std::move(track));

    // Never less than a dot, so 0 still shows where the ring starts.
    const double sweep = 2 * M_PI * std::clamp(m_value / 100, 0.001, 1.0);
    const int steps = std::max(2, int(std::ceil(circleSteps * sweep / (2 * M_PI))));
    Shape arc;
    for (int i = 0; i <= steps; ++i) arc.points.push_back(at(m_startAngle + sweep * i / steps));
    arc.roundCaps = true;
    arc.arcRadius = r;
    arc.arcCentre = centre;
    arc.arcStart = m_startAngle;
    arc.arcSweep = sweep;

    // The glow: a wider stroke in the ring colour, fading over 10 px beyond the ring's edge.
    Shape glow = arc;
    glow.color = m_ringColor;
    glow.color.setAlphaF(0.35);
    glow.width = float(m_lineWidth + 4);
    glow.feather = 10;
    shapes.push_back(std::move(glow));

    arc.width = float(m_lineWidth);
    arc.color = m_ringColor;
    const QColor second(m_ringColor2);
    if (!m_ringColor2.isEmpty() && second.isValid()) {
        // A linear gradient from the top-left corner to the bottom-right one.
        arc.gradient = true;
        arc.color2 = second;
        arc.from = QPointF(0, 0);
        arc.to = QPointF(w, h);
    }
    shapes.push_back(std::move(arc));
}
