// SPDX-License-Identifier: MIT
#include "UiFixture.h"

#include <QQmlContext>
#include <QTest>
#include <QTimer>

#include "../model/ModelTestSupport.h"
#include "AppShell.h"
#include "Language.h"
#include "SceneWait.h"
#include "SettingsStore.h"

namespace {

// The model and the fixture write the settings store (the model at its first start, the fixture the
// language): only ever the throw-away one the test command gives the suites, never a user's own.
std::unique_ptr<BmsModel> inScratchHome(std::unique_ptr<BmsModel> model) {
    if (!ModelTest::storeIsInScratchHome()) qFatal("UiFixture: the settings store is not in a scratch home");
    return model ? std::move(model) : std::make_unique<BmsModel>();
}

}  // namespace

UiFixture::UiFixture(std::unique_ptr<BmsModel> model, std::unique_ptr<QObject> updater)
    : m_model(inScratchHome(std::move(model))),
      m_updater(std::make_unique<Updater>()),
      m_updaterStandIn(std::move(updater)),
      m_engine(std::make_unique<QQmlApplicationEngine>()) {
    for (QTimer* timer : m_model->findChildren<QTimer*>()) timer->stop();
    // The suites check the window's Chinese texts and run under any locale: the language is pinned.
    SettingsStore::open()->setValue(QString::fromLatin1(Language::kSettingsKey),
                                    QString::fromLatin1(Language::kChinese));
    AppShell::publish(*m_engine, m_model.get(), m_updater.get());
    if (m_updaterStandIn)
        m_engine->rootContext()->setContextProperty(QStringLiteral("Upd"), m_updaterStandIn.get());
    m_engine->load(QUrl(QString::fromLatin1(AppShell::kMainDocument)));
    if (!m_engine->rootObjects().isEmpty())
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
    if (m_window) {
        m_window->resize(430, 800);
        settle();
        // The pages other than the overview are made in the background after the first frame; a suite
        // may look any of them up by name.
        QObject* pages = find(QStringLiteral("pageSwipe"));
        for (int i = 0; i < 1000 && pages && !pages->property("pagesReady").toBool(); ++i) settle(1);
    }
}

UiFixture::~UiFixture() {
    m_engine.reset();  // the window goes before the objects it binds to
}

namespace {

// Items made by a Repeater have a visual parent but no object parent: walk the visual tree as well.
QQuickItem* findVisual(QQuickItem* item, const QString& objectName) {
    // Depth first, starting with the item itself: with duplicate names the first one in child
    // order wins.
    if (item->objectName() == objectName) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* hit = findVisual(child, objectName)) return hit;
    }
    return nullptr;
}

}  // namespace

Language* UiFixture::language() const {
    return qobject_cast<Language*>(
        qvariant_cast<QObject*>(m_engine->rootContext()->contextProperty(QStringLiteral("Lang"))));
}

// Tries the window, then the object tree, then the visual tree, which also reaches Repeater items.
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
    // Null also when the name belongs to something that is not an item, such as the window.
    return qobject_cast<QQuickItem*>(find(objectName));
}

QString UiFixture::text(const QString& objectName) const {
    QObject* o = find(objectName);
    // A missing object and an object without a text property both give an empty string.
    return o ? o->property("text").toString() : QString();
}

QStringList UiFixture::textsBelow(QQuickItem* parent) {
    QStringList out;
    if (!parent) return out;
    for (QQuickItem* child : parent->childItems()) {
        // isVisible() is false under a hidden ancestor too, so the texts of a hidden branch stay
        // out although the walk goes through it.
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
    // The window is paced to the live pacer's rhythm; what a suite fed last is shown before it looks.
    m_model->pack()->livePacer().flush();
    SceneWait::frames(m_window, frames);
}

bool UiFixture::showPage(int index) {
    return SceneWait::showPage(m_window, item(QStringLiteral("pageSwipe")), index);
}

QPoint UiFixture::centreOf(QQuickItem* item) const {
    // Scene coordinates are the window's own, which is what mouseClick() expects.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void UiFixture::scrollIntoView(QQuickItem* item) {
    QQuickItem* flick = item ? item->parentItem() : nullptr;
    while (flick && !flick->inherits("QQuickFlickable")) flick = flick->parentItem();
    if (!flick) return;
    auto* content = qvariant_cast<QQuickItem*>(flick->property("contentItem"));
    if (!content) return;
    // Measured in the content item, so the value does not depend on how far the view is scrolled.
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal viewH = flick->height();
    // Zero when the content is shorter than the view, which leaves nothing to scroll.
    const qreal maxY = std::max<qreal>(0, flick->property("contentHeight").toReal() - viewH);
    const qreal contentY = flick->property("contentY").toReal();
    // An item that is already fully in view is left where it is.
    if (top >= contentY && top + item->height() <= contentY + viewH) return;
    // Puts the item's top a third of the way down, within the scroll range. With a view of 600 and
    // content of 2000, a top of 900 scrolls to 700, while a top of 100 would give -100 and becomes
    // 0.
    flick->setProperty("contentY", std::clamp<qreal>(top - viewH / 3, 0, maxY));
    settle(1);
}

// True says that the click was sent to a visible item, not that the item reacted to it.
bool UiFixture::click(QQuickItem* item) {
    if (!item || !item->isVisible()) return false;
    scrollIntoView(item);
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centreOf(item));
    settle(1);
    return true;
}

bool UiFixture::typeInto(QQuickItem* field, const QString& text) {
    if (!field) return false;
    // Emptied first, so the typed text replaces the old one instead of joining it.
    field->setProperty("text", QString());
    if (!click(field)) return false;
    // Focus may arrive some frames after the click, and keys sent before that would go elsewhere.
    for (int i = 0; i < 100 && !field->hasActiveFocus(); ++i) settle(1);
    if (!field->hasActiveFocus()) return false;
    // Keys are sent one by one, so the field's input handlers run as for a user. The text has to
    // stay within Latin-1.
    for (const QChar c : text) QTest::keyClick(m_window, c.toLatin1());
    settle(1);
    return true;
}

QImage UiFixture::grab() { return m_window->grabWindow(); }
