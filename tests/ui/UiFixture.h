// SPDX-License-Identifier: MIT
#pragma once

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "../model/ModelTestSupport.h"
#include "BmsModel.h"
#include "Language.h"
#include "Updater.h"

// The real model and updater behind the real main document, rendered offscreen. The simulation is
// paused after start-up so values set by a test stay put until it checks them.
class UiFixture {
public:
    // `model` replaces the plain model (a suite passes a subclass that records the calls the window
    // makes); `updater` is published as `Upd` in place of the real updater when given.
    explicit UiFixture(std::unique_ptr<BmsModel> model = nullptr, std::unique_ptr<QObject> updater = nullptr);
    ~UiFixture();

    [[nodiscard]] bool loaded() const { return m_window != nullptr; }
    BmsModel& model() { return *m_model; }
    QObject* updater() { return m_updaterStandIn ? m_updaterStandIn.get() : m_updater.get(); }
    QQuickWindow* window() { return m_window; }
    // The window's language switch (published as `Lang`); Chinese when the fixture starts.
    [[nodiscard]] Language* language() const;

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
    // Passes on the live record the model's pacer holds back, then renders at least `frames` frames so
    // bindings, layouts and canvases have caught up.
    void settle(int frames = 2);
    // Switches the page switcher to `index` and waits until the page is in place and drawn.
    [[nodiscard]] bool showPage(int index);
    // Centre of an item in window coordinates.
    QPoint centreOf(QQuickItem* item) const;
    // Scrolls the page's Flickable (the first one above `item`) so that `item` is in view; a click
    // lands on what the user sees.
    void scrollIntoView(QQuickItem* item);
    // Clicks the centre of the item, after scrolling it into view.
    [[nodiscard]] bool click(QQuickItem* item);
    // Empties a text field, focuses it with a click and types `text` (ASCII) into it, as a user would;
    // false when the field could not be focused.
    [[nodiscard]] bool typeInto(QQuickItem* field, const QString& text);
    // The window's drawn frame.
    QImage grab();

private:
    std::unique_ptr<BmsModel> m_model;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<QObject> m_updaterStandIn;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
};
