// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QQuickItem>
#include <QTimer>
#include <atomic>
#include <vector>

#include "StrokeGeometry.h"

// Base of the scene-graph charts: geometry is rebuilt only after the data or the size changed, and
// only while the item can be seen. A hidden chart notes that it is out of date and catches up once,
// when it is shown again; until then it costs nothing per record but its bindings.
class PlotItem : public QQuickItem {
    Q_OBJECT
    // How often the geometry was built; for tests and benchmarks that count the work done.
    Q_PROPERTY(int paintCount READ paintCount)
    // How often the layout (ticks, labels, plot area) was computed.
    Q_PROPERTY(int layoutCount READ layoutCount)
    // The font the axis labels are drawn in, so the plot leaves room for the widest one.
    Q_PROPERTY(QFont labelFont READ labelFont WRITE setLabelFont NOTIFY labelFontChanged)

public:
    explicit PlotItem(QQuickItem* parent = nullptr);

    [[nodiscard]] int paintCount() const { return m_paintCount.load(); }
    [[nodiscard]] int layoutCount() const { return m_layoutCount; }
    [[nodiscard]] QFont labelFont() const { return m_labelFont; }
    void setLabelFont(const QFont& font);

signals:
    void labelFontChanged();

protected:
    // Data changed: recompute and redraw now when visible, else once when shown again.
    void invalidate();
    // Recomputes what the QML side shows around the plot (ticks, texts); runs on the GUI thread.
    virtual void relayout() = 0;
    // The shapes to draw, back to front; runs while the GUI thread is blocked.
    virtual void buildShapes(std::vector<Shape>& shapes) = 0;
    // How far the drawing may reach past the item's box (a glow).
    virtual double overhang() const { return 2; }

    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void componentComplete() override;
    void updatePolish() override;

private:
    void catchUp();
    void schedule();

    QFont m_labelFont;
    bool m_stale = true;      // layout and geometry out of date
    bool m_meshDirty = true;  // geometry to rebuild at the next sync
    int m_layoutCount = 0;
    // Records can arrive far faster than anyone reads a chart (134 a second on a serial line): a
    // chart lays out and draws at most once per frame and, while changes keep coming, at most
    // every kMinIntervalMs.
    static constexpr int kMinIntervalMs = 50;
    QElapsedTimer m_lastDrawn;
    QTimer m_later;
    std::atomic<int> m_paintCount{0};
};
