// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>

#include "PlotItem.h"

// Ring gauge: a faint full track and an arc for `value` (0..100) from `startAngle`, clockwise, with
// round ends and a glow (a wider, fading stroke beneath the arc) that reaches past the item's box.
class GaugeArc : public PlotItem {
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor ringColor READ ringColor WRITE setRingColor NOTIFY colorsChanged)
    Q_PROPERTY(QString ringColor2 READ ringColor2 WRITE setRingColor2 NOTIFY colorsChanged)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(double startAngle READ startAngle WRITE setStartAngle NOTIFY startAngleChanged)

public:
    explicit GaugeArc(QQuickItem* parent = nullptr);

    [[nodiscard]] double value() const { return m_value; }
    void setValue(double value);
    [[nodiscard]] QColor trackColor() const { return m_trackColor; }
    void setTrackColor(const QColor& color);
    [[nodiscard]] QColor ringColor() const { return m_ringColor; }
    void setRingColor(const QColor& color);
    [[nodiscard]] QString ringColor2() const { return m_ringColor2; }
    // A string rather than a colour, so that empty can mean no gradient.
    void setRingColor2(const QString& color);
    [[nodiscard]] double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    [[nodiscard]] double startAngle() const { return m_startAngle; }
    void setStartAngle(double angle);

signals:
    void valueChanged();
    // Shared by the three colour properties, so a change to one makes bindings on the others
    // evaluate again too.
    void colorsChanged();
    void lineWidthChanged();
    void startAngleChanged();

protected:
    // There is no layout to compute for QML; catchUp() still marks the mesh dirty after this call,
    // so the ring is redrawn.
    void relayout() override {}
    void buildShapes(std::vector<Shape>& shapes) override;
    // At 300 × 300 and line width 14 the radius is 136; the glow adds 9 for half its stroke and 10
    // of fade, reaching 155 from the centre, 5 past the box.
    double overhang() const override { return 16; }

private:
    double m_value = 0;
    QColor m_trackColor{160, 200, 255, int(0.12 * 255)};
    QColor m_ringColor{QStringLiteral("#35c2ff")};
    QString m_ringColor2;
    double m_lineWidth = 14;
    // In radians, with y pointing down: -π/2 is the top, and growing angles run clockwise.
    double m_startAngle = -M_PI / 2;
};
