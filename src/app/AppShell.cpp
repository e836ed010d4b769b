// SPDX-License-Identifier: MIT
#include "AppShell.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QScreen>
#include <QSettings>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "AlarmNotifier.h"
#include "BmsModel.h"
#include "ChartTypes.h"
#include "DbusNotifications.h"
#include "DesktopPaths.h"
#include "InstanceLock.h"
#include "Language.h"
#include "SettingsStore.h"
#include "Updater.h"
#include "WindowState.h"

namespace AppShell {

void setIdentity(QGuiApplication& app) {
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrelon"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrosel"));
    Q_UNUSED(app);
    // The installed menu entry's name: a Wayland compositor finds the window's title and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrelon-bms"));
}

void publish(QQmlApplicationEngine& engine, BmsModel* model, Updater* updater, Language* language) {
    ChartTypes::registerTypes();
    if (!language) {
        language = new Language(&engine, &engine);
        language->load();
        // The model was made before this catalogue was installed: its texts are made again in it. The
        // monitor and the screenshot tool load the language before they make the model.
        model->retranslate();
    } else {
        language->setEngine(&engine);
    }
    engine.rootContext()->setContextProperty(QStringLiteral("Lang"), language);
    // The parts' status texts are read again in the new language; lines already written stay as they are.
    QObject::connect(language, &Language::changed, model, &BmsModel::retranslate);
    // A window shows the live values at most ten times a second, however fast records arrive.
    model->pack()->livePacer().setWindowMs(LivePacer::kWindowMs);
    engine.rootContext()->setContextProperty(QStringLiteral("Bms"), model);
    engine.rootContext()->setContextProperty(QStringLiteral("Upd"), updater);
    engine.rootContext()->setContextProperty(QStringLiteral("Desk"), new DesktopPaths(&engine));
}

QRect initialGeometry(const QRect& available, const QRect& screen) {
    const bool hasAvailW = available.width() > 0;
    const bool hasAvailH = available.height() > 0;
    int sw = hasAvailW ? available.width() : screen.width();
    int sh = hasAvailH ? available.height() : screen.height();
    int ox = hasAvailW ? available.x() : screen.x();
    int oy = hasAvailH ? available.y() : screen.y();
    if (sw <= 0 || sh <= 0) {
        sw = 1440;
        sh = 900;
        ox = 0;
        oy = 0;
    }
    const int w = std::max(360, qRound(sw * 0.75));
    const int h = std::max(480, qRound(sh * 0.75));
    return {qRound(ox + (sw - w) / 2.0), qRound(oy + (sh - h) / 2.0), w, h};
}

QString alreadyRunningText(qint64 holderPid) {
    const QString who =
        holderPid > 0 ? QCoreApplication::translate("AppShell", "（进程 %1）").arg(holderPid) : QString();
    return QCoreApplication::translate(
               "AppShell",
               "Kestrelon BMS 已在运行%1。为保护记录文件与设置，本次启动没有打开它们，"
               "请切换到已打开的窗口。")
        .arg(who);
}

namespace {

// Says so on the terminal and, where someone can see a window, in a small one of its own.
int tellAlreadyRunning(QGuiApplication& app, qint64 holderPid) {
    const QString text = alreadyRunningText(holderPid);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return kExitAlreadyRunning;
    setIconAfterFirstFrame(app, nullptr);
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/AlreadyRunning.qml")));
    std::unique_ptr<QObject> window(
        component.createWithInitialProperties({{QStringLiteral("message"), text}}));
    if (window) app.exec();
    return kExitAlreadyRunning;
}

}  // namespace

int run(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    setIdentity(app);
    // Before the first text is made, so a second copy already speaks the chosen language.
    Language language;
    language.load();

    // Before anything opens the record file or the settings store.
    InstanceLock lock(InstanceLock::defaultPath());
    if (lock.acquire() == InstanceLock::Result::HeldByAnother)
        return tellAlreadyRunning(app, lock.holderPid());

    // Declared in construction order so they are destroyed in reverse: engine (and the window), updater,
    // model, and the application object last.
    BmsModel model;
    Updater updater;
    // An integrator's own update server, or a local one for testing, is named in the settings store.
    updater.applySettings(*SettingsStore::open());
    QQmlApplicationEngine engine;
    publish(engine, &model, &updater, &language);

    const QUrl url(QString::fromLatin1(kMainDocument));
    // Queued, so the handler runs once the loop has started and exec() returns -1 for a failed document.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [url](QObject* object, const QUrl& objectUrl) {
            if (!object && objectUrl == url) QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    engine.load(url);
    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QWindow*>(engine.rootObjects().first());
    setIconAfterFirstFrame(app, window);
#ifndef Q_OS_ANDROID
    // Where it was at the last close; on a first start placed here rather than in the document: QML's
    // Screen only knows the whole desktop's available area, which spans every monitor.
    std::unique_ptr<WindowState> windowState;
    if (window) {
        windowState = std::make_unique<WindowState>(window);
        if (!windowState->restore() && window->screen())
            window->setGeometry(
                initialGeometry(window->screen()->availableGeometry(), window->screen()->geometry()));
    }
#endif
    DbusNotifications notifications;
    AlarmNotifier notifier(model.clock(), notifications,
                           [&model](const QString& text) { model.eventLog()->log(text); });
    notifier.follow(model, window);
    return app.exec();
}

}  // namespace AppShell
