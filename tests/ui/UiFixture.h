// SPDX-License-Identifier: MIT
#pragma once

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "BmsModel.h"
#include "Updater.h"

// The real model and updater behind the real main document, rendered offscreen. The simulation is
// paused after start-up so values set by a test stay put until it checks them.
class UiFixture {
public:
    UiFixture();
    ~UiFixture();

    [[nodiscard]] bool loaded() const { return m_window != nullptr; }
    BmsModel& model() { return *m_model; }
    QQuickWindow* window() { return m_window; }

    // The first object with this object name anywhere in the scene, or null.
    QObject* find(const QString& objectName) const;
    QQuickItem* item(const QString& objectName) const;
    // Text of the named item's `text` property.
    QString text(const QString& objectName) const;
    // The first item with this object name in the visual tree below `parent` (itself included).
    static QQuickItem* childNamed(QQuickItem* parent, const QString& objectName);
    // Text items below `parent` (depth first), their `text` values.
    static QStringList textsBelow(QQuickItem* parent);

    void resize(int width, int height);
    // Renders at least `frames` frames so bindings, layouts and canvases have caught up.
    void settle(int frames = 2);
    // Centre of an item in window coordinates.
    QPoint centreOf(QQuickItem* item) const;

private:
    std::unique_ptr<BmsModel> m_model;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};
