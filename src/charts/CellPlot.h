// SPDX-License-Identifier: MIT
#pragma once

#include <QVariantList>
#include <algorithm>

#include "ChartScale.h"
#include "PlotItem.h"

// Every cell's voltage over the last records, one colour per cell. The value axis follows the cells'
// range with a margin, so cells 10 mV apart stay apart; `fixedRange` shows the whole 0–5 V instead.
class CellPlot : public PlotItem {
    Q_OBJECT
    Q_PROPERTY(QVariantList series READ series WRITE setSeries NOTIFY seriesChanged)
    Q_PROPERTY(bool fixedRange READ fixedRange WRITE setFixedRange NOTIFY fixedRangeChanged)
    Q_PROPERTY(double padL READ padL WRITE setPadL NOTIFY padLChanged)

    Q_PROPERTY(int seriesCount READ seriesCount NOTIFY layoutChanged)
    Q_PROPERTY(int pointCount READ pointCount NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList yTicks READ yTicks NOTIFY layoutChanged)
    Q_PROPERTY(double yMin READ yMin NOTIFY layoutChanged)
    Q_PROPERTY(double yMax READ yMax NOTIFY layoutChanged)
    Q_PROPERTY(double plotLeft READ plotLeft NOTIFY layoutChanged)
    Q_PROPERTY(double plotTop READ plotTop CONSTANT)
    Q_PROPERTY(double plotRight READ plotRight NOTIFY layoutChanged)
    Q_PROPERTY(double plotBottom READ plotBottom NOTIFY layoutChanged)

public:
    explicit CellPlot(QQuickItem* parent = nullptr);

    [[nodiscard]] QVariantList series() const { return m_series; }
    void setSeries(const QVariantList& series);
    [[nodiscard]] bool fixedRange() const { return m_fixedRange; }
    void setFixedRange(bool fixed);
    [[nodiscard]] double padL() const { return m_padL; }
    void setPadL(double pad);

    // As laid out, like pointCount: a binding read between a new series and its layout (a language switch
    // re-reads every text while the chart is hidden) must not keep a count the next layout never signals.
    [[nodiscard]] int seriesCount() const { return std::max(0, m_laidOutSeries); }
    [[nodiscard]] int pointCount() const { return m_points; }
    [[nodiscard]] QVariantList yTicks() const { return m_yTicks; }
    [[nodiscard]] double yMin() const { return m_axis.min; }
    [[nodiscard]] double yMax() const { return m_axis.max; }
    [[nodiscard]] double plotLeft() const { return m_plot.left(); }
    [[nodiscard]] double plotTop() const { return kTop; }
    [[nodiscard]] double plotRight() const { return m_plot.right(); }
    [[nodiscard]] double plotBottom() const { return m_plot.bottom(); }

    // The colour of series i: golden-angle hues, so neighbouring cells never look alike.
    Q_INVOKABLE static QColor seriesColor(int i);

signals:
    void seriesChanged();
    void fixedRangeChanged();
    void padLChanged();
    void layoutChanged();

protected:
    void relayout() override;
    void buildShapes(std::vector<Shape>& shapes) override;

private:
    static constexpr double kTop = 10;
    static constexpr double kBottom = 16;
    [[nodiscard]] double yOf(double v) const;

    QVariantList m_series;
    bool m_fixedRange = false;
    double m_padL = 34;

    std::vector<std::vector<double>> m_values;  // read out of the series once per change
    int m_points = 0;
    int m_laidOutSeries = -1;  // the series count the labels were last told about
    ChartScale::Axis m_axis;
    QRectF m_plot{34, kTop, 0, 0};
    QVariantList m_yTicks;
};
