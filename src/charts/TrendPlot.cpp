// SPDX-License-Identifier: MIT
#include "TrendPlot.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {

// The alpha is truncated to a byte: 0.12 gives 30 here and 0.30 gives 76 for the zero line, so
// both share a hue and differ only in strength.
const QColor kGrid(160, 200, 255, int(0.12 * 255));
const QColor kZero(160, 200, 255, int(0.30 * 255));

// QList's own comparison hands a null pointer to memcmp for two empty lists of different origin.
bool sameValues(const QList<double>& a, const QList<double>& b) {
    return a.size() == b.size() && (a.isEmpty() || a == b);
}

}  // namespace

TrendPlot::TrendPlot(QQuickItem* parent) : PlotItem(parent) {}

void TrendPlot::setValues(const QList<double>& values) {
    if (sameValues(values, m_values)) return;
    m_values = values;
    emit valuesChanged();
    invalidate();
}

void TrendPlot::setTimes(const QList<double>& times) {
    if (sameValues(times, m_times)) return;
    m_times = times;
    emit timesChanged();
    invalidate();
}

void TrendPlot::setLineColor(const QColor& color) {
    if (color == m_lineColor) return;
    m_lineColor = color;
    emit lineColorChanged();
    invalidate();
}

void TrendPlot::setUnit(const QString& unit) {
    if (unit == m_unit) return;
    m_unit = unit;
    emit unitChanged();
    invalidate();
}

void TrendPlot::setMinSpan(double span) {
    if (span == m_minSpan) return;
    m_minSpan = span;
    emit minSpanChanged();
    invalidate();
}

void TrendPlot::setPadL(double pad) {
    if (pad == m_padL) return;
    m_padL = pad;
    emit padLChanged();
    invalidate();
}

bool TrendPlot::timed() const {
    if (m_times.size() != m_values.size() || m_times.size() < 2) return false;
    // A clock set back mid-series would fold the line onto itself: then the sample numbers are used.
    for (qsizetype i = 1; i < m_times.size(); ++i) {
        // Written as a negated `>=` so that a NaN time also fails. Equal neighbours pass; the last
        // line then demands a range above zero, by which `xOf` divides.
        if (!(m_times[i] >= m_times[i - 1])) return false;
    }
    return m_times.last() > m_times.first();
}

// Maps a sample to x by its time, or by its index when `timed` says no: 5 samples over 100 pixels
// lie 25 apart. With fewer than two there is no range to divide by, so the left edge is returned.
double TrendPlot::xOf(int i) const {
    if (m_count < 2) return m_plot.left();
    if (timed()) {
        const double t0 = m_times.first();
        return m_plot.left() + m_plot.width() * (m_times[i] - t0) / (m_times.last() - t0);
    }
    return m_plot.left() + m_plot.width() * i / (m_count - 1);
}

double TrendPlot::yOf(double v) const {
    const double span = m_axis.max - m_axis.min;
    // The fraction is turned over because y grows downwards: on an axis from 0 to 10, with top 12
    // and height 100, the value 2.5 lands at 87. A flat axis or a value that is not finite lands
    // in the middle.
    const double f = span > 0 ? (v - m_axis.min) / span : 0.5;
    // Whatever a source sends, the line stays inside the plot.
    return m_plot.top() + m_plot.height() * (1 - std::clamp(std::isfinite(f) ? f : 0.5, 0.0, 1.0));
}

// The order matters: the value axis gives the labels, their width gives the left edge, that gives
// the plot rectangle, and only then can `yOf` and `xOf` place ticks.
void TrendPlot::relayout() {
    const QRectF oldPlot = m_plot;
    const int oldCount = m_count;
    m_count = int(m_values.size());
    m_utcOffset = QDateTime::currentDateTime().offsetFromUtc();
    const QFontMetricsF metrics(labelFont());
    const double plotHeight = std::max(0.0, height() - kTop - 30);
    // About one tick per 34 pixels, from 2 to 8: an item 212 high leaves 170 and asks for 5. The
    // height is an estimate, as the real bottom edge is worked out further down.
    const int yTargets = std::clamp(int(plotHeight / 34), 2, 8);
    m_axis =
        ChartScale::fitValues(std::vector<double>(m_values.cbegin(), m_values.cend()), yTargets, m_minSpan);

    QVariantList yTicks;
    double widest = 0;
    QStringList labels;
    if (m_count >= 2 && m_axis.valid) {
        for (const double t : m_axis.ticks) {
            labels << ChartScale::label(t, m_axis.decimals, m_unit);
            widest = std::max(widest, metrics.horizontalAdvance(labels.last()));
        }
    }
    // Labels start at x 4; a pack voltage such as "107.1 V" may need more than padL.
    const double left = std::max(m_padL, std::ceil(4 + widest + 8));
    // Room for a line of x labels is kept only when there are two values or more. The lower bounds
    // keep a tiny item from getting a plot of negative size.
    const double bottom = std::max(kTop, height() - (m_count >= 2 ? 10 + metrics.height() + 4 : 10));
    m_plot = QRectF(left, kTop, std::max(0.0, width() - left - 10), std::max(0.0, bottom - kTop));
    for (qsizetype i = 0; i < labels.size(); ++i)
        yTicks.append(QVariantMap{{QStringLiteral("pos"), yOf(m_axis.ticks[size_t(i)])},
                                  {QStringLiteral("text"), labels[i]}});

    QVariantList xTicks;
    if (m_count >= 2) {
        const int xTargets = std::clamp(int(m_plot.width() / 110), 1, 12);
        if (timed()) {
            m_timeAxis = ChartScale::fitTime(m_times.first(), m_times.last(), xTargets, m_utcOffset);
            // Ticks fall on times between samples, so their x is worked out from the time
            // directly, with the same formula `xOf` uses for samples.
            for (const double t : m_timeAxis.ticks) {
                const double x = m_plot.left() +
                                 m_plot.width() * (t - m_times.first()) / (m_times.last() - m_times.first());
                xTicks.append(QVariantMap{
                    {QStringLiteral("pos"), x},
                    {QStringLiteral("text"), ChartScale::timeLabel(t, m_timeAxis.step, m_utcOffset)}});
            }
        } else {
            const ChartScale::Axis samples = ChartScale::fit(1, m_count, xTargets);
            for (const double k : samples.ticks) {
                // Round ticks may fall outside the samples. Labels count from 1 and indices from
                // 0, so tick 50 is placed at `xOf(49)` and reads "#50".
                if (k < 1 || k > m_count) continue;
                xTicks.append(QVariantMap{{QStringLiteral("pos"), xOf(int(k) - 1)},
                                          {QStringLiteral("text"), QStringLiteral("#%1").arg(qint64(k))}});
            }
        }
    }
    // Only a layout that differs reaches the labels: most records move no tick.
    if (yTicks != m_yTicks || xTicks != m_xTicks || m_plot != oldPlot || m_count != oldCount) {
        m_yTicks = yTicks;
        m_xTicks = xTicks;
        emit layoutChanged();
    }
}

// Shapes are painted in the order they are added, so the grid comes first, then the fill, the glow
// and the line, with the dot on top. Without a plot area or two values nothing is drawn.
void TrendPlot::buildShapes(std::vector<Shape>& shapes) {
    if (m_count < 2 || !m_axis.valid || m_plot.width() <= 0 || m_plot.height() <= 0) return;
    for (const double t : m_axis.ticks) {
        Shape grid;
        grid.kind = Shape::Box;
        // A whole pixel row keeps the one-pixel grid line sharp instead of spreading it over two
        // rows.
        const double y = std::round(yOf(t));
        grid.box = QRectF(m_plot.left(), y, m_plot.width(), 1);
        // The zero line of a signed value stands out a little.
        grid.color = t == 0 && m_axis.min < 0 ? kZero : kGrid;
        shapes.push_back(grid);
    }

    std::vector<QPointF> points;
    points.reserve(size_t(m_count));
    for (int i = 0; i < m_count; ++i) {
        // Values that are not finite are left out, so the line runs straight from the neighbour
        // before the gap to the one after it.
        if (std::isfinite(m_values[i])) points.emplace_back(xOf(i), yOf(m_values[i]));
    }
    points = Stroke::decimate(points, m_plot.left(), m_plot.width());
    if (points.empty()) return;

    Shape fill;
    fill.kind = Shape::Area;
    fill.points = points;
    fill.baseY = float(m_plot.bottom());
    fill.topY = float(m_plot.top());
    fill.topAlpha = 0.33f;
    fill.color = m_lineColor;
    shapes.push_back(fill);

    Shape glow;
    glow.points = points;
    glow.color = m_lineColor;
    // Replaces the line colour's alpha, while the fill multiplies it by `topAlpha`. Width 5 with a
    // feather of 3 on both sides makes the glow 11 pixels across.
    glow.color.setAlphaF(0.22);
    glow.width = 5;
    glow.feather = 3;
    shapes.push_back(glow);

    Shape line;
    line.points = std::move(points);
    line.color = m_lineColor;
    line.width = 2;
    shapes.push_back(line);

    Shape dot;
    dot.kind = Shape::Disc;
    // Read before `line` is moved into the list, because a moved-from vector no longer holds the
    // point.
    dot.centre = line.points.back();
    dot.radius = 4;
    dot.color = m_lineColor;
    shapes.push_back(std::move(line));
    shapes.push_back(dot);
}

QVariantMap TrendPlot::readoutAt(double x) const {
    if (m_count < 2 || !m_axis.valid) return {{QStringLiteral("valid"), false}};
    int best = 0;
    double bestDistance = INFINITY;
    for (int i = 0; i < m_count; ++i) {
        const double d = std::abs(xOf(i) - x);
        // A strict comparison keeps the earlier sample when two are equally near. The search goes
        // by x as drawn, so it agrees with the plot for both timed and numbered samples.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    const double v = m_values[best];
    // One more decimal than the axis: the readout is for the exact value.
    const QString value = ChartScale::label(v, std::min(m_axis.decimals + 1, 6), m_unit);
    // The fixed step of 1000 replaces the time axis's step, so the form of the readout's time does
    // not change with the range shown.
    const QString when = timed() ? ChartScale::timeLabel(m_times[best], 1000, m_utcOffset)
                                 : QStringLiteral("#%1").arg(best + 1);
    return {{QStringLiteral("valid"), true},
            {QStringLiteral("x"), xOf(best)},
            {QStringLiteral("y"), yOf(v)},
            {QStringLiteral("value"), value},
            {QStringLiteral("time"), when}};
}
