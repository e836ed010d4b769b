// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include "ChartScale.h"
#include "PlotItem.h"

// One series over time: grid at round values, a fading area, the line with a glow (a wider, fainter
// stroke beneath it) and a dot at the newest value. With clock times for every value the x axis shows
// clock times; without, sample numbers. The axis labels are Text items on the QML side, placed from
// `yTicks` and `xTicks`.
class TrendPlot : public PlotItem {
    Q_OBJECT
    Q_PROPERTY(QList<double> values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(QList<double> times READ times WRITE setTimes NOTIFY timesChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY lineColorChanged)
    Q_PROPERTY(QString unit READ unit WRITE setUnit NOTIFY unitChanged)
    // The value axis spans at least this much, so noise on a steady value does not fill the chart.
    Q_PROPERTY(double minSpan READ minSpan WRITE setMinSpan NOTIFY minSpanChanged)
    Q_PROPERTY(double padL READ padL WRITE setPadL NOTIFY padLChanged)

    Q_PROPERTY(int count READ count NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList yTicks READ yTicks NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList xTicks READ xTicks NOTIFY layoutChanged)
    Q_PROPERTY(double plotLeft READ plotLeft NOTIFY layoutChanged)
    Q_PROPERTY(double plotTop READ plotTop CONSTANT)
    Q_PROPERTY(double plotRight READ plotRight NOTIFY layoutChanged)
    Q_PROPERTY(double plotBottom READ plotBottom NOTIFY layoutChanged)

public:
    explicit TrendPlot(QQuickItem* parent = nullptr);

    [[nodiscard]] QList<double> values() const { return m_values; }
    void setValues(const QList<double>& values);
    [[nodiscard]] QList<double> times() const { return m_times; }
    void setTimes(const QList<double>& times);
    [[nodiscard]] QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor& color);
    [[nodiscard]] QString unit() const { return m_unit; }
    void setUnit(const QString& unit);
    [[nodiscard]] double minSpan() const { return m_minSpan; }
    void setMinSpan(double span);
    [[nodiscard]] double padL() const { return m_padL; }
    void setPadL(double pad);

    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] QVariantList yTicks() const { return m_yTicks; }
    [[nodiscard]] QVariantList xTicks() const { return m_xTicks; }
    [[nodiscard]] double plotLeft() const { return m_plot.left(); }
    [[nodiscard]] double plotTop() const { return kTop; }
    [[nodiscard]] double plotRight() const { return m_plot.right(); }
    [[nodiscard]] double plotBottom() const { return m_plot.bottom(); }

    // The value nearest to x: {valid, x, y, value (with unit), time}.
    Q_INVOKABLE QVariantMap readoutAt(double x) const;

signals:
    void valuesChanged();
    void timesChanged();
    void lineColorChanged();
    void unitChanged();
    void minSpanChanged();
    void padLChanged();
    void layoutChanged();

protected:
    void relayout() override;
    void buildShapes(std::vector<Shape>& shapes) override;

private:
    static constexpr double kTop = 12;
    [[nodiscard]] bool timed() const;
    [[nodiscard]] double xOf(int i) const;
    [[nodiscard]] double yOf(double v) const;

    QList<double> m_values;
    QList<double> m_times;
    QColor m_lineColor{QStringLiteral("#35c2ff")};
    QString m_unit;
    double m_minSpan = 0;
    double m_padL = 44;

    // Layout, recomputed while visible.
    int m_count = 0;
    ChartScale::Axis m_axis;
    ChartScale::Axis m_timeAxis;
    QRectF m_plot{44, kTop, 0, 0};
    QVariantList m_yTicks;
    QVariantList m_xTicks;
    qint64 m_utcOffset = 0;
};
