// SPDX-License-Identifier: MIT
// Renders every page of the real window, with the real model, offscreen to one PNG per page.
//   kbms-screenshot [--size 1440x780] [--out DIR] [--source sim|serial|ble|mqtt|replay] [--capture]
//                   [--scroll] [--port PATH] [--wait SECONDS] [--load-profile FILE] [--language zh|en]
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "AppShell.h"
#include "BmsModel.h"
#include "Language.h"
#include "SceneWait.h"
#include "Updater.h"

namespace {

// The first flickable at or below `item`: the scrolling part of a page, if it has one.
QQuickItem* scrollingPart(QQuickItem* item) {
    // A null item comes from a current page that could not be read as a QQuickItem. The null
    // result makes the caller take one picture of the page and not scroll.
    if (!item) return nullptr;
    // The test goes by class name because QQuickFlickable is declared only in Qt's private
    // headers. It also matches derived types such as ListView. The search is depth first, so a
    // flickable nested inside an earlier child wins over a later sibling.
    if (item->inherits("QQuickFlickable")) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* hit = scrollingPart(child)) return hit;
    }
    return nullptr;
}

// The position in this list is the page index given to the switcher, so the order must match the
// order of the pages there. The names themselves only go into file names and messages.
const char* const kPageNames[] = {"home", "cells", "curves", "alarms", "settings", "safety", "advanced"};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AppShell::setIdentity(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders every page of the monitor to PNG files."));
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size WxH."),
                                        QStringLiteral("WxH"), QStringLiteral("1440x780"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Output folder."),
                                       QStringLiteral("dir"), QStringLiteral("shots"));
    const QCommandLineOption sourceOption(
        QStringLiteral("source"), QStringLiteral("Data source to show (sim, serial, ble, mqtt, replay)."),
        QStringLiteral("name"), QStringLiteral("sim"));
    parser.addOption(sizeOption);
    parser.addOption(outOption);
    const QCommandLineOption scrollOption(
        QStringLiteral("scroll"),
        QStringLiteral("Also capture each scrolling page further down, one view at a time."));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Serial port to open with --source serial."),
                                        QStringLiteral("PATH"));
    const QCommandLineOption waitOption(
        QStringLiteral("wait"), QStringLiteral("Let the model run this long before the first picture."),
        QStringLiteral("SECONDS"), QStringLiteral("0"));
    const QCommandLineOption captureOption(
        QStringLiteral("capture"),
        QStringLiteral(
            "Switch the capture on (a link source only; writes a capture file to the data folder)."));
    parser.addOption(sourceOption);
    parser.addOption(scrollOption);
    parser.addOption(captureOption);
    parser.addOption(portOption);
    parser.addOption(waitOption);
    const QCommandLineOption profileOption(
        QStringLiteral("load-profile"),
        QStringLiteral("Load a parameter profile (name or absolute path) after the wait, so the pages show "
                       "its confirmation."),
        QStringLiteral("file"));
    parser.addOption(profileOption);
    const QCommandLineOption languageOption(
        QStringLiteral("language"),
        QStringLiteral("Language of the pictures (zh, en); the stored choice is left alone."),
        QStringLiteral("zh|en"), QStringLiteral("zh"));
    parser.addOption(languageOption);
    parser.process(app);
    const QString languageName = parser.value(languageOption);
    if (languageName != QLatin1String(Language::kChinese) &&
        languageName != QLatin1String(Language::kEnglish)) {
        std::fprintf(stderr, "kbms-screenshot: bad --language %s\n", qPrintable(languageName));
        return 2;
    }

    const QStringList wh = parser.value(sizeOption).split(QLatin1Char('x'));
    const int width = wh.value(0).toInt();
    const int height = wh.value(1).toInt();
    if (width < 100 || height < 100) {
        std::fprintf(stderr, "kbms-screenshot: bad --size %s\n", qPrintable(parser.value(sizeOption)));
        return 2;
    }
    const QDir out(parser.value(outOption));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "kbms-screenshot: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }

    // Before the model, as at the monitor's start: the texts it makes at construction speak the language.
    Language language;
    language.load();
    language.show(languageName);
    BmsModel model;
    // Another source shows its settings (the port picker, the broker form) on the settings page.
    if (parser.isSet(portOption)) model.link()->setSerialPort(parser.value(portOption));
    model.link()->setSrcMode(parser.value(sourceOption));
    if (parser.isSet(captureOption)) model.capture()->setCaptureEnabled(true);
    Updater updater;
    QQmlApplicationEngine engine;
    AppShell::publish(engine, &model, &updater, &language);
    engine.load(QUrl(QString::fromLatin1(AppShell::kMainDocument)));
    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "kbms-screenshot: the main document did not load\n");
        return 1;
    }
    window->resize(width, height);
    auto* pages = window->findChild<QQuickItem*>(QStringLiteral("pageSwipe"));
    if (!pages) {
        std::fprintf(stderr, "kbms-screenshot: no page switcher named pageSwipe\n");
        return 1;
    }
    SceneWait::frames(window, 3);
    // A live source shows what it has received by then (a module that stopped sending shows as stale).
    if (const int wait = parser.value(waitOption).toInt(); wait > 0) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < qint64(wait) * 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
        SceneWait::frames(window, 3);
    }
    if (parser.isSet(profileOption)) {
        model.profiles()->loadParamProfile(parser.value(profileOption));
        SceneWait::frames(window, 3);
    }

    int index = 0;
    for (const char* name : kPageNames) {
        // A page caught mid-transition shows its neighbour beside it: wait until it is in place.
        if (!SceneWait::showPage(window, pages, index)) {
            std::fprintf(stderr, "kbms-screenshot: page %s did not settle\n", name);
            return 1;
        }
        // Further views of a scrolling page are numbered after the first: 02-cells-1440x780-2.png, ...
        QQuickItem* flick = parser.isSet(scrollOption)
                                ? scrollingPart(qvariant_cast<QQuickItem*>(pages->property("currentItem")))
                                : nullptr;
        const qreal viewHeight = flick ? flick->height() : 0;
        const qreal contentHeight = flick ? flick->property("contentHeight").toReal() : 0;
        for (int view = 1;; ++view) {
            const QString suffix = view == 1 ? QString() : QStringLiteral("-%1").arg(view);
            const QString file = out.filePath(QStringLiteral("%1-%2-%3x%4%5.png")
                                                  .arg(index + 1, 2, 10, QLatin1Char('0'))
                                                  .arg(QLatin1String(name))
                                                  .arg(width)
                                                  .arg(height)
                                                  .arg(suffix));
            if (!window->grabWindow().save(file)) {
                std::fprintf(stderr, "kbms-screenshot: cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
            if (!flick || view * viewHeight >= contentHeight) break;
            flick->setProperty("contentY", std::min(view * viewHeight, contentHeight - viewHeight));
            SceneWait::frames(window, 2);
        }
        if (flick) flick->setProperty("contentY", 0);
        ++index;
    }
    return 0;
}
