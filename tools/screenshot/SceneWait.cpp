// SPDX-License-Identifier: MIT
#include "SceneWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>
#include <cmath>

namespace SceneWait {

bool frames(QQuickWindow* window, int frames, int timeoutMs) {
    if (!window) return false;
    int swapped = 0;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++swapped; });
    QElapsedTimer timer;
    timer.start();
    while (swapped < frames && timer.elapsed() < timeoutMs) {
        // A frame even when nothing changed: requestUpdate() alone renders only a dirty scene.
        window->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QObject::disconnect(connection);
    return swapped >= frames;
}

namespace {

// The page is in place when its left edge lies on the switcher's and the switcher's list is at rest.
bool pageInPlace(QQuickItem* pageSwitcher) {
    auto* page = qvariant_cast<QQuickItem*>(pageSwitcher->property("currentItem"));
    if (!page) return false;
    // A page made on demand is in place once its loader holds it.
    if (page->metaObject()->indexOfProperty("item") >= 0 &&
        !qvariant_cast<QQuickItem*>(page->property("item")))
        return false;
    const qreal offset = page->mapToItem(pageSwitcher, QPointF(0, 0)).x();
    if (std::abs(offset) > 0.5) return false;
    auto* list = qvariant_cast<QQuickItem*>(pageSwitcher->property("contentItem"));
    return !list || !list->property("moving").toBool();
}

}  // namespace

bool showPage(QQuickWindow* window, QQuickItem* pageSwitcher, int index, int timeoutMs) {
    if (!window || !pageSwitcher) return false;
    pageSwitcher->setProperty("currentIndex", index);
    QElapsedTimer timer;
    timer.start();
    int steadyFrames = 0;
    while (timer.elapsed() < timeoutMs) {
        if (!frames(window, 1, timeoutMs)) return false;
        steadyFrames = pageInPlace(pageSwitcher) ? steadyFrames + 1 : 0;
        // Two frames in place: the first may still carry the last step of a transition.
        if (steadyFrames >= 2) return frames(window, 1, timeoutMs);
    }
    return false;
}

}  // namespace SceneWait
