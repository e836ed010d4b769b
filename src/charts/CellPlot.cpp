// SPDX-License-Identifier: MIT
#include "CellPlot.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {

// Draws one line per list in the series over a shared value axis. The setters store their input
// and call invalidate(); relayout() then derives the axis, the plot rectangle and the tick labels,
// and buildShapes() turns them into grid boxes and lines. Both place values through yOf(), which
// reads m_axis and m_plot, so relayout() has to run before buildShapes().
const QColor kGrid(160, 200, 255, int(0.12 * 255));
const QColor kBase(160, 200, 255, int(0.30 * 255));
const QColor kFrame(160, 200, 255, int(0.22 * 255));

}  // namespace

CellPlot::CellPlot(QQuickItem* parent) : PlotItem(parent) {}

QColor CellPlot::seriesColor(int i) {
    // Steps the hue by the golden ratio's fraction, so neighbouring indices land far apart without
    // knowing the series count: 0, 0.618, 0.236, 0.854 for i = 0 to 3.
    const double h = i * 0.6180339887;
    return QColor::fromHslF(float(h - std::floor(h)), 0.70f, 0.60f);
}

void CellPlot::setSeries(const QVariantList& series) {
    m_series = series;
    // Read once here, not on every frame: the lists come from the model as variants.
    m_values.clear();
    m_values.reserve(size_t(series.size()));
    for (const QVariant& s : series) {
        std::vector<double> values;
        const QVariantList list = s.toList();
        values.reserve(size_t(list.size()));
        for (const QVariant& v : list) values.push_back(v.toDouble());
        m_values.push_back(std::move(values));
    }
    emit seriesChanged();
    invalidate();
}

void CellPlot::setFixedRange(bool fixed) {
    if (fixed == m_fixedRange) return;
    m_fixedRange = fixed;
    emit fixedRangeChanged();
    invalidate();
}

void CellPlot::setPadL(double pad) {
    if (pad == m_padL) return;
    m_padL = pad;
    emit padLChanged();
    invalidate();
}

double CellPlot::yOf(double v) const {
    const double span = m_axis.max - m_axis.min;
    // An axis without height puts the value halfway up. NaN would pass through std::clamp, so a
    // non-finite result, +infinity included, goes to the bottom edge.
    double f = span > 0 ? (v - m_axis.min) / span : 0.5;
    if (!std::isfinite(f)) f = 0;
    // Values outside the axis stick to the frame.
    return m_plot.bottom() - m_plot.height() * std::clamp(f, 0.0, 1.0);
}

void CellPlot::relayout() {
    const QRectF oldPlot = m_plot;
    const int oldPoints = m_points;
    m_points = 0;
    for (const auto& s : m_values) m_points = std::max(m_points, int(s.size()));
    const double plotHeight = std::max(0.0, height() - kTop - kBottom);
    const int targets = std::clamp(int(plotHeight / 34), 2, 8);
    if (m_fixedRange) {
        m_axis = ChartScale::fit(0, 5, 5);
    } else {
        // Cells 10 mV apart must not read as one line: the axis follows them, at least 20 mV high,
        // with a fifth of their spread above and below.
        std::vector<double> all;
        for (const auto& s : m_values) {
            if (s.size() >= 2) all.insert(all.end(), s.cbegin(), s.cend());
        }
        m_axis = ChartScale::fitValues(all, targets, 0.02, 0.2);
        if (!m_axis.valid) m_axis = ChartScale::fit(0, 5, 5);
    }
    const QFontMetricsF metrics(labelFont());
    QStringList labels;
    double widest = 0;
    for (const double t : m_axis.ticks) {
        labels << ChartScale::label(t, m_axis.decimals);
        widest = std::max(widest, metrics.horizontalAdvance(labels.last()));
    }
    const double left = std::max(m_padL, std::ceil(6 + widest + 6));
    m_plot = QRectF(left, kTop, std::max(0.0, width() - left - 8), plotHeight);
    QVariantList ticks;
    for (qsizetype i = 0; i < labels.size(); ++i)
        ticks.append(QVariantMap{{QStringLiteral("pos"), yOf(m_axis.ticks[size_t(i)])},
                                 {QStringLiteral("text"), labels[i]}});
    // Only a layout that differs reaches the labels: most records move no tick, and a new tick list
    // makes the labels anew.
    if (ticks == m_yTicks && m_plot == oldPlot && m_points == oldPoints &&
        int(m_values.size()) == m_laidOutSeries)
        return;
    m_yTicks = ticks;
    m_laidOutSeries = int(m_values.size());
    emit layoutChanged();
}

void CellPlot::buildShapes(std::vector<Shape>& shapes) {
    if (width() < 40 || height() < 40 || m_plot.width() <= 0) return;
    for (const double t : m_axis.ticks) {
        Shape grid;
        grid.kind = Shape::Box;
        grid.box = QRectF(m_plot.left(), std::round(yOf(t)), m_plot.width(), 1);
        grid.color = t == m_axis.min ? kBase : kGrid;
        shapes.push_back(grid);
    }
    Shape frame;
    frame.kind = Shape::Box;
    frame.box = QRectF(std::round(m_plot.left()), m_plot.top(), 1, m_plot.height());
    frame.color = kFrame;
    shapes.push_back(frame);
    // The grid and frame stay without data; past here m_points - 1 is at least 1, so the division
    // below holds.
    if (m_points < 2) return;

    for (size_t s = 0; s < m_values.size(); ++s) {
        const auto& values = m_values[s];
        if (values.size() < 2) continue;
        Shape line;
        line.points.reserve(values.size());
        // Spacing follows the longest series: with 5 points across 400 px, a series of 3 values
        // ends at 200 px.
        for (size_t i = 0; i < values.size(); ++i)
            line.points.emplace_back(m_plot.left() + m_plot.width() * double(i) / (m_points - 1),
                                     yOf(values[i]));
        line.points = Stroke::decimate(line.points, m_plot.left(), m_plot.width());
        line.width = 1.2f;
        // Coloured by position in m_values, so a skipped series does not shift the colours after
        // it.
        line.color = seriesColor(int(s));
        shapes.push_back(std::move(line));
    }
}
