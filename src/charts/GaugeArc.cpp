// SPDX-License-Identifier: MIT
#include "GaugeArc.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

GaugeArc::GaugeArc(QQuickItem* parent) : PlotItem(parent) {
    setImplicitSize(300, 300);
}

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

void GaugeArc::buildMeshes(std::vector<ColorMesh>& layers) {
    const double w = width();
    const double h = height();
    const double r = std::min(w, h) / 2 - m_lineWidth;
    if (r <= 0) return;
    const QPointF centre(w / 2, w / 2);
    const auto at = [&](double angle) { return centre + QPointF(std::cos(angle), std::sin(angle)) * r; };
    const int circleSteps = std::clamp(int(2 * M_PI * r / 3), 24, 360);

    ColorMesh track;
    std::vector<QPointF> circle;
    for (int i = 0; i < circleSteps; ++i) circle.push_back(at(2 * M_PI * i / circleSteps));
    Stroke::polyline(track, circle, float(m_lineWidth), 1, m_trackColor, true);
    layers.push_back(std::move(track));

    // Never less than a dot, so 0 still shows where the ring starts.
    const double sweep = 2 * M_PI * std::clamp(m_value / 100, 0.001, 1.0);
    const int steps = std::max(2, int(std::ceil(circleSteps * sweep / (2 * M_PI))));
    std::vector<QPointF> arc;
    std::vector<QColor> colors;
    const QColor second(m_ringColor2);
    const bool gradient = !m_ringColor2.isEmpty() && second.isValid();
    for (int i = 0; i <= steps; ++i) {
        const QPointF p = at(m_startAngle + sweep * i / steps);
        arc.push_back(p);
        if (gradient) {
            // A linear gradient from the top-left corner to the bottom-right one.
            const double t = std::clamp((p.x() * w + p.y() * h) / (w * w + h * h), 0.0, 1.0);
            colors.push_back(QColor::fromRgbF(float(m_ringColor.redF() + (second.redF() - m_ringColor.redF()) * t),
                                              float(m_ringColor.greenF() + (second.greenF() - m_ringColor.greenF()) * t),
                                              float(m_ringColor.blueF() + (second.blueF() - m_ringColor.blueF()) * t)));
        } else {
            colors.push_back(m_ringColor);
        }
    }
    const QPointF startOut = arc[0] - arc[1];
    const QPointF endOut = arc[arc.size() - 1] - arc[arc.size() - 2];

    // The glow: a wider stroke in the ring colour, fading over 10 px beyond the ring's edge.
    ColorMesh glow;
    QColor faint = m_ringColor;
    faint.setAlphaF(0.35);
    const float glowHalf = float(m_lineWidth / 2 + 2);
    Stroke::polyline(glow, arc, glowHalf * 2, 10, faint);
    Stroke::cap(glow, arc.front(), startOut, glowHalf, 10, faint);
    Stroke::cap(glow, arc.back(), endOut, glowHalf, 10, faint);
    layers.push_back(std::move(glow));

    ColorMesh ring;
    Stroke::polyline(ring, arc, float(m_lineWidth), 1, m_ringColor, false, &colors);
    Stroke::cap(ring, arc.front(), startOut, float(m_lineWidth / 2), 1, colors.front());
    Stroke::cap(ring, arc.back(), endOut, float(m_lineWidth / 2), 1, colors.back());
    layers.push_back(std::move(ring));
}
