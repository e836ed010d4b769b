// SPDX-License-Identifier: MIT
#include "AppShell.h"

#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>

#include "BmsModel.h"
#include "Updater.h"

namespace AppShell {

void setIdentity(QGuiApplication& app) {
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrelon"));
    QCoreApplication::setApplicationName(QStringLiteral("Ambrosel"));
    app.setWindowIcon(QIcon(QString::fromLatin1(kWindowIcon)));
}

void publish(QQmlApplicationEngine& engine, BmsModel* model, Updater* updater) {
    engine.rootContext()->setContextProperty(QStringLiteral("Bms"), model);
    engine.rootContext()->setContextProperty(QStringLiteral("Upd"), updater);
}

int run(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    setIdentity(app);

    // Declared in construction order so they are destroyed in reverse: engine (and the window), updater,
    // model, and the application object last.
    BmsModel model;
    Updater updater;
    QQmlApplicationEngine engine;
    publish(engine, &model, &updater);

    const QUrl url(QString::fromLatin1(kMainDocument));
    // Queued, so the handler runs once the loop has started and exec() returns -1 for a failed document.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [url](QObject* object, const QUrl& objectUrl) {
            if (!object && objectUrl == url) QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    engine.load(url);
    return app.exec();
}

}  // namespace AppShell
