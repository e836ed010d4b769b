// SPDX-License-Identifier: MIT
// What the window costs with the real main document rendered offscreen, records applied to the real
// model as a module would send them:
//   - CPU ÷ wall while 2 records per second stream, with each page shown (goal <= 0.05);
//   - the same at the serial line rate, 134 records per second, every record applied (goal <= 0.30);
//   - page switch to the first drawn frame under the 2 records/s stream, 95th percentile (goal <= 50 ms);
//   - the all-cells chart's frame with 32 cells × 150 points zigzagging 0-5 V against the same chart
//     with flat lines (goal: as fast, <= 1.5, and a few milliseconds).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "../BenchUtil.h"
#include "AppShell.h"
#include "BmsModel.h"
#include "LivePack.h"
#include "Updater.h"

namespace {

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A realistic record: 32 cells with a little noise, a pack voltage and current that wander.
BmsFrame::Live record(std::mt19937& rng, int i) {
    std::normal_distribution<double> noise(0, 0.002);
    BmsFrame::Live lv;
    lv.soc = 60 + 0.01 * (i % 100);
    lv.soh = 98;
    lv.current = -12 + std::sin(i * 0.1) * 3;
    lv.temp = 28 + noise(rng) * 50;
    lv.tempMax = 29;
    lv.mode = 2;
    lv.capAh = 80;
    for (int c = 0; c < 32; ++c) lv.cells << 3.34 + noise(rng);
    double sum = 0;
    for (const double v : lv.cells) sum += v;
    lv.voltage = sum;
    return lv;
}

QQuickItem* findByName(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findByName(child, name)) return found;
    return nullptr;
}

// Runs the event loop for `ms` without spinning: the process sleeps while nothing happens, as the
// window's own loop does.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` or `ms` passed, waking at least every millisecond to look.
template <typename Done>
void waitUntil(Done done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
}

// Streams records at `perSecond` for `ms` and returns CPU ÷ wall; `applied` counts the records.
double streamCost(BmsModel& model, std::mt19937& rng, double perSecond, int ms, int* applied) {
    int fed = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    // Records come in bursts no shorter than 5 ms apart, as a serial line delivers them.
    const double interval = 1000.0 / perSecond;
    const int tick = std::max(5, int(interval));
    const int perTick = std::max(1, int(std::round(tick / interval)));
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        for (int k = 0; k < perTick; ++k) model.session()->applyLive(record(rng, fed++));
    });
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    feeder.start(tick);
    spin(ms);
    feeder.stop();
    const double cpu = cpuSeconds() - cpu0;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    if (applied) *applied = fed;
    return cpu / seconds;
}

double cellChartFrameMs(QQmlEngine& engine, bool zigzag) {
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport QtQuick.Window\nimport \"qrc:/qml\"\n"
        "Window { visible: true; width: 1400; height: 420; color: \"#0e2244\"\n"
        " CellChart { objectName: \"chart\"; anchors.fill: parent } }",
        QUrl());
    std::unique_ptr<QObject> window(component.create());
    auto* quick = qobject_cast<QQuickWindow*>(window.get());
    if (!quick) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return -1;
    }
    QObject* chart = window->findChild<QObject*>(QStringLiteral("chart"));
    int frames = 0;
    QObject::connect(quick, &QQuickWindow::frameSwapped, [&] { ++frames; });
    spin(200);
    std::vector<double> times;
    for (int round = 0; round < 12; ++round) {
        QVariantList series;
        for (int c = 0; c < 32; ++c) {
            QVariantList points;
            for (int i = 0; i < 150; ++i)
                points << (zigzag ? ((i + c + round) % 2 ? 5.0 : 0.0) : 3.3 + 0.001 * c + 0.0001 * round);
            series << QVariant(points);
        }
        // Apart by more than the charts' 50 ms pacing, so each change is drawn at the next frame.
        spin(120);
        const int before = frames;
        QElapsedTimer t;
        t.start();
        chart->setProperty("series", series);
        waitUntil([&] { return frames != before; }, 10000);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!Bench::useScratchHome(home)) return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AppShell::setIdentity(app);
    BmsModel model;
    Updater updater;
    QQmlApplicationEngine engine;
    AppShell::publish(engine, &model, &updater);
    engine.load(QUrl(QString::fromLatin1(AppShell::kMainDocument)));
    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) return 1;
    window->resize(1440, 900);
    // The model's own simulation stopped: the records below are the only ones.
    for (QTimer* timer : model.findChildren<QTimer*>()) timer->stop();
    std::mt19937 rng(7);
    spin(1500);
    QQuickItem* pages = findByName(window->contentItem(), QStringLiteral("pageSwipe"));
    for (int i = 0; i < 200 && !pages->property("pagesReady").toBool(); ++i) spin(20);
    // A full trend and cell chart first.
    for (int i = 0; i < 160; ++i) model.session()->applyLive(record(rng, i));

    const char* names[] = {"overview", "cells", "curves", "alarms", "settings", "safety", "advanced"};
    // "--profile PAGE": only the serial-rate stream on that page, for ten seconds, to run under a profiler.
    if (argc >= 3 && QByteArray(argv[1]) == "--profile") {
        pages->setProperty("currentIndex", QByteArray(argv[2]).toInt());
        spin(500);
        int fed = 0;
        const double fast = streamCost(model, rng, 134, 10000, &fed);
        std::printf("%s 134 rec/s: %.3f (%d records)\n", names[QByteArray(argv[2]).toInt() % 7], fast, fed);
        return 0;
    }
    double worstSlow = 0;
    double worstFast = 0;
    for (int page = 0; page < 7; ++page) {
        pages->setProperty("currentIndex", page);
        spin(500);
        const double slow = streamCost(model, rng, 2, 6000, nullptr);
        int fed = 0;
        const int before = int(model.pack()->historyVersion());
        const double fast = streamCost(model, rng, 134, 3000, &fed);
        const int applied = (int(model.pack()->historyVersion()) - before) / 4;
        std::printf("  %-9s 2 rec/s: %.3f   134 rec/s: %.3f (%d of %d records applied)\n", names[page], slow,
                    fast, applied, fed);
        worstSlow = std::max(worstSlow, slow);
        worstFast = std::max(worstFast, fast);
    }
    std::printf("window CPU / wall at 2 records/s, worst page: %.3f (goal <= 0.05)\n", worstSlow);
    std::printf("window CPU / wall at 134 records/s, worst page: %.3f (goal <= 0.30)\n", worstFast);
    std::fflush(stdout);

    // Page switches while the slow stream runs.
    std::vector<double> switchMs;
    int fed = 0;
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] { model.session()->applyLive(record(rng, fed++)); });
    feeder.start(500);
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    const int order[] = {0, 4, 1, 2, 3, 0, 2, 4, 1, 3, 6, 5, 0};
    for (int round = 0; round < 4; ++round) {
        for (const int page : order) {
            if (pages->property("currentIndex").toInt() == page) continue;
            spin(120);
            const int before = frames;
            QElapsedTimer t;
            t.start();
            pages->setProperty("currentIndex", page);
            waitUntil([&] { return frames != before; }, 5000);
            switchMs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    feeder.stop();
    std::sort(switchMs.begin(), switchMs.end());
    const double p95 = switchMs[size_t(double(switchMs.size() - 1) * 0.95)];
    std::printf(
        "page switch to first drawn frame, 95th percentile of %zu: %.1f ms / goal 50 ms = %.3f (goal <= 1)\n",
        switchMs.size(), p95, p95 / 50);

    const double flat = cellChartFrameMs(engine, false);
    const double zig = cellChartFrameMs(engine, true);
    Bench::ratioLine("all-cells chart frame, 32 x 150 zigzag 0-5 V", zig, "ms", flat, "ms flat",
                     "<= 1.5, a few ms");
    return 0;
}
