// SPDX-License-Identifier: MIT
#include "WindowState.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWindow>
#include <algorithm>

#include "SettingsStore.h"

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kMaximizedKey = QStringLiteral("window/maximized");
const QString kPageKey = QStringLiteral("window/page");
// The window's own minimum size (main.qml).
constexpr int kMinWidth = 360;
constexpr int kMinHeight = 480;

QObject* pageSwitcher(const QWindow* window) {
    return window->findChild<QObject*>(QStringLiteral("pageSwipe"));
}

}  // namespace

QRect WindowState::placement(const QRect& stored, const QList<QRect>& screens, const QList<QRect>& availables,
                             int primary) {
    if (screens.isEmpty() || !stored.isValid()) return stored;
    const auto areaOf = [&](int i) {
        const QRect avail = i < availables.size() ? availables.at(i) : QRect();
        return avail.isValid() ? avail : screens.at(i);
    };
    int home = -1;
    for (int i = 0; i < screens.size() && home < 0; ++i)
        if (screens.at(i).contains(stored.center())) home = i;
    const QRect area = areaOf(home >= 0 ? home : std::clamp(primary, 0, int(screens.size()) - 1));
    const int w = std::max(kMinWidth, std::min(stored.width(), area.width()));
    const int h = std::max(kMinHeight, std::min(stored.height(), area.height()));
    if (home < 0) return {area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h};
    // Kept on its screen as far as it fits: the title bar within reach above all.
    const int x = std::max(area.left(), std::min(stored.x(), area.left() + area.width() - w));
    const int y = std::max(area.top(), std::min(stored.y(), area.top() + area.height() - h));
    return {x, y, w, h};
}

WindowState::Stored WindowState::read(QSettings& settings) {
    Stored state;
    state.geometry = settings.value(kGeometryKey).toRect();
    state.maximized = settings.value(kMaximizedKey, false).toBool();
    state.page = settings.value(kPageKey, 0).toInt();
    return state;
}

void WindowState::write(QSettings& settings, const Stored& state) {
    settings.setValue(kGeometryKey, state.geometry);
    settings.setValue(kMaximizedKey, state.maximized);
    settings.setValue(kPageKey, state.page);
    settings.sync();
}

WindowState::WindowState(QWindow* window, QObject* parent)
    : QObject(parent), m_window(window), m_normal(window->geometry()) {
    connect(window, &QWindow::xChanged, this, &WindowState::noteGeometry);
    connect(window, &QWindow::yChanged, this, &WindowState::noteGeometry);
    connect(window, &QWindow::widthChanged, this, &WindowState::noteGeometry);
    connect(window, &QWindow::heightChanged, this, &WindowState::noteGeometry);
    connect(window, &QWindow::windowStateChanged, this, &WindowState::noteGeometry);
    window->installEventFilter(this);
}

bool WindowState::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Close) save();
    return QObject::eventFilter(watched, event);
}

void WindowState::noteGeometry() {
    if (m_window->windowStates() == Qt::WindowNoState && m_window->visibility() != QWindow::Hidden)
        m_normal = m_window->geometry();
}

WindowState::Stored WindowState::current() const {
    Stored state;
    state.maximized = m_window->windowStates().testFlag(Qt::WindowMaximized);
    state.geometry = m_window->windowStates() == Qt::WindowNoState ? m_window->geometry() : m_normal;
    if (const QObject* pages = pageSwitcher(m_window)) state.page = pages->property("currentIndex").toInt();
    return state;
}

void WindowState::apply(const Stored& state) {
    if (!state.geometry.isValid()) return;
    QList<QRect> screens;
    QList<QRect> availables;
    const QList<QScreen*> all = QGuiApplication::screens();
    for (const QScreen* s : all) {
        screens.append(s->geometry());
        availables.append(s->availableGeometry());
    }
    const int primary = std::max(0, int(all.indexOf(QGuiApplication::primaryScreen())));
    m_normal = placement(state.geometry, screens, availables, primary);
    m_window->setGeometry(m_normal);
    if (state.maximized) m_window->setWindowStates(Qt::WindowMaximized);
    if (QObject* pages = pageSwitcher(m_window)) {
        const int count = pages->property("count").toInt();
        if (state.page >= 0 && state.page < count) pages->setProperty("currentIndex", state.page);
    }
}

bool WindowState::restore() {
    const Stored state = read(*SettingsStore::open());
    if (!state.geometry.isValid()) return false;
    apply(state);
    return true;
}

void WindowState::save() const {
    const std::unique_ptr<QSettings> settings = SettingsStore::open();
    write(*settings, current());
}
