// SPDX-License-Identifier: MIT
#include "WindowIcon.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQuickWindow>

namespace AppShell {

void setIconAfterFirstFrame(QGuiApplication& app, QWindow* window) {
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    const auto apply = [&app, window] {
        const QIcon icon(QString::fromLatin1(kWindowIcon));
        app.setWindowIcon(icon);
        if (window) window->setIcon(icon);
    };
    if (!quickWindow) {
        apply();
        return;
    }
    // Queued: the frame is out and whoever else waits for it has heard of it first.
    QObject::connect(quickWindow, &QQuickWindow::frameSwapped, quickWindow, apply,
                     static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

}  // namespace AppShell
