// SPDX-License-Identifier: MIT
#include "UiFixture.h"

#include <QElapsedTimer>
#include <QTimer>

#include "AppShell.h"

UiFixture::UiFixture()
    : m_model(std::make_unique<BmsModel>()),
      m_updater(std::make_unique<Updater>()),
      m_engine(std::make_unique<QQmlApplicationEngine>()) {
    for (QTimer* timer : m_model->findChildren<QTimer*>()) timer->stop();
    AppShell::publish(*m_engine, m_model.get(), m_updater.get());
    m_engine->load(QUrl(QString::fromLatin1(AppShell::kMainDocument)));
    if (!m_engine->rootObjects().isEmpty())
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
    if (m_window) {
        m_window->resize(430, 800);
        settle();
    }
}

UiFixture::~UiFixture() {
    m_engine.reset();  // the window goes before the objects it binds to
}

namespace {

// Items made by a Repeater have a visual parent but no object parent: walk the visual tree as well.
QQuickItem* findVisual(QQuickItem* item, const QString& objectName) {
    if (item->objectName() == objectName) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* hit = findVisual(child, objectName)) return hit;
    }
    return nullptr;
}

}  // namespace

QObject* UiFixture::find(const QString& objectName) const {
    if (!m_window) return nullptr;
    if (m_window->objectName() == objectName) return m_window;
    if (QObject* hit = m_window->findChild<QObject*>(objectName)) return hit;
    return findVisual(m_window->contentItem(), objectName);
}

QQuickItem* UiFixture::childNamed(QQuickItem* parent, const QString& objectName) {
    return parent ? findVisual(parent, objectName) : nullptr;
}

QQuickItem* UiFixture::item(const QString& objectName) const {
    return qobject_cast<QQuickItem*>(find(objectName));
}

QString UiFixture::text(const QString& objectName) const {
    QObject* o = find(objectName);
    return o ? o->property("text").toString() : QString();
}

QStringList UiFixture::textsBelow(QQuickItem* parent) {
    QStringList out;
    if (!parent) return out;
    for (QQuickItem* child : parent->childItems()) {
        if (child->metaObject()->indexOfProperty("text") >= 0 && child->isVisible()) {
            const QString t = child->property("text").toString();
            if (!t.isEmpty()) out << t;
        }
        out << textsBelow(child);
    }
    return out;
}

void UiFixture::resize(int width, int height) {
    m_window->resize(width, height);
    settle();
}

void UiFixture::settle(int frames) {
    if (!m_window) return;
    int swapped = 0;
    const auto c = QObject::connect(m_window, &QQuickWindow::frameSwapped, [&] { ++swapped; });
    QElapsedTimer t;
    t.start();
    while (swapped < frames && t.elapsed() < 10000) {
        m_window->requestUpdate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QObject::disconnect(c);
}

QPoint UiFixture::centreOf(QQuickItem* item) const {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}
