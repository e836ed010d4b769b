// SPDX-License-Identifier: MIT
#include "PlotItem.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGRendererInterface>

#include "ShapePainter.h"

// Gathers change notices into few layouts and mesh builds. invalidate() sets m_stale, and
// schedule() asks for a polish at once or through the timer; updatePolish() then reaches
// catchUp(), which runs relayout(), sets m_meshDirty and requests the sync where updatePaintNode()
// builds the shapes. A change made while hidden or during construction stays noted in m_stale
// until itemChange() or componentComplete() picks it up.
PlotItem::PlotItem(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    m_labelFont.setPixelSize(12);
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, this, [this] {
        if (isVisible()) polish();
    });
}

void PlotItem::schedule() {
    // The first change after a quiet spell is drawn with the next frame; a stream of them no more
    // often than every kMinIntervalMs.
    if (m_lastDrawn.isValid() && m_lastDrawn.elapsed() < kMinIntervalMs) {
        // A running timer is not restarted, so a steady stream cannot postpone the drawing; a
        // change 20 ms after the last one waits 30 ms.
        if (!m_later.isActive()) m_later.start(int(kMinIntervalMs - m_lastDrawn.elapsed()));
        return;
    }
    polish();
}

void PlotItem::updatePolish() {
    // The timer will ask for its own polish, and being single-shot it is no longer active by then.
    if (m_later.isActive()) return;
    catchUp();
}

void PlotItem::setLabelFont(const QFont& font) {
    if (font == m_labelFont) return;
    m_labelFont = font;
    emit labelFontChanged();
    invalidate();
}

void PlotItem::invalidate() {
    m_stale = true;
    if (isComponentComplete() && isVisible()) schedule();
}

void PlotItem::catchUp() {
    if (!m_stale) return;
    // Cleared before relayout(), so an invalidate() set off by the new layout, say through a
    // binding, is kept for a later pass.
    m_stale = false;
    m_lastDrawn.start();
    ++m_layoutCount;
    relayout();
    m_meshDirty = true;
    update();
}

void PlotItem::componentComplete() {
    QQuickItem::componentComplete();
    // An item made before its layout gave it a size waits for that size: laid out at nothing, it would
    // count as just drawn and show its labels in a heap until the next allowed drawing.
    if (isVisible() && width() > 0 && height() > 0) catchUp();
}

void PlotItem::itemChange(ItemChange change, const ItemChangeData& value) {
    // Sent for an item's own visibility and for an ancestor's (a page being shown or hidden).
    if (change == ItemVisibleHasChanged && value.boolValue && m_stale) schedule();
    QQuickItem::itemChange(change, value);
}

void PlotItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size()) return;
    // A new size is followed with the next frame, whatever the pacing of the data: a chart laid out for
    // the old size would show its line and labels where they no longer belong.
    m_stale = true;
    if (isComponentComplete() && isVisible()) {
        m_later.stop();
        polish();
    }
}

QSGNode* PlotItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    const bool software =
        window() && window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    // A sync that did not follow catchUp() keeps the node as it is.
    if (!m_meshDirty && old) return old;
    m_meshDirty = false;
    ++m_paintCount;

    std::vector<Shape> shapes;
    buildShapes(shapes);
    if (software) {
        auto* node = old ? static_cast<PaintedShapesNode*>(old) : new PaintedShapesNode(window(), this);
        const double m = overhang();
        // Bounds include the overhang: 300 × 300 with 16 becomes 332 × 332 from (-16, -16).
        node->setShapes(std::move(shapes), QRectF(-m, -m, width() + 2 * m, height() + 2 * m));
        return node;
    }

    auto* root = old ? old : new QSGNode;
    // Reuse the child nodes that are there; drop the ones no longer needed.
    QSGNode* child = root->firstChild();
    for (const ColorMesh& mesh : Stroke::meshes(shapes)) {
        // Skipped without using up a child, so existing nodes pair with the non-empty meshes in
        // order.
        if (mesh.indices.empty()) continue;
        auto* node = static_cast<QSGGeometryNode*>(child);
        if (node) {
            Stroke::meshNode(node, mesh);
            child = child->nextSibling();
        } else {
            root->appendChildNode(Stroke::meshNode(nullptr, mesh));
        }
    }
    while (child) {
        // Read first, since the child loses its siblings once removed.
        QSGNode* next = child->nextSibling();
        root->removeChildNode(child);
        delete child;
        child = next;
    }
    return root;
}
