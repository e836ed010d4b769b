// SPDX-License-Identifier: MIT
// Start-up cost of the monitor against a bare Qt Quick window, both rendered offscreen:
// process start to first frame, and resident memory once that frame is up.
//   bench_startup               runs the comparison (spawns itself as the children below)
//   bench_startup --seed        fills the settings store of $HOME with a full sample archive, checked
//                               by reading it back
//   bench_startup --child full  the monitor's own start-up sequence, reporting its first frame
//   bench_startup --child bare  one window showing one text
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "AppShell.h"
#include "BmsModel.h"
#include "Records.h"
#include "SampleArchive.h"
#include "Updater.h"

namespace {

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Prints "FRAME <rss kB>" when the window's first frame is on screen, then quits.
void reportFirstFrame(QQmlApplicationEngine& engine) {
    auto* window =
        engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        std::printf("FAILED\n");
        std::fflush(stdout);
        QCoreApplication::exit(1);
        return;
    }
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            std::printf("FRAME %ld\n", residentKb());
            std::fflush(stdout);
            QCoreApplication::quit();
        },
        Qt::SingleShotConnection);
}

// With KBMS_STARTUP_PHASES set, a child prints the times of its phases to stderr, to see where the
// start-up goes.
struct Phases {
    bool on = qEnvironmentVariableIsSet("KBMS_STARTUP_PHASES");
    QElapsedTimer t;
    Phases() { t.start(); }
    void operator()(const char* what) const {
        if (on) std::fprintf(stderr, "%-14s %6.1f ms\n", what, double(t.nsecsElapsed()) / 1e6);
    }
    void atFirstFrame(QQmlApplicationEngine& engine) const {
        auto* window = engine.rootObjects().isEmpty()
                           ? nullptr
                           : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        if (on && window)
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { (*this)("first frame"); });
    }
};

int childFull(int argc, char** argv) {
    const Phases phase;
    QGuiApplication app(argc, argv);
    AppShell::setIdentity(app);
    phase("application");
    BmsModel model;
    phase("model");
    Updater updater;
    QQmlApplicationEngine engine;
    AppShell::publish(engine, &model, &updater);
    phase("engine");
    engine.load(QUrl(QString::fromLatin1(AppShell::kMainDocument)));
    phase("main document");
    phase.atFirstFrame(engine);
    reportFirstFrame(engine);
    // As the monitor does it, after the first frame.
    AppShell::setIconAfterFirstFrame(app, engine.rootObjects().isEmpty()
                                              ? nullptr
                                              : qobject_cast<QQuickWindow*>(engine.rootObjects().first()));
    return app.exec();
}

int childBare(int argc, char** argv) {
    const Phases phase;
    QGuiApplication app(argc, argv);
    phase("application");
    QQmlApplicationEngine engine;
    engine.loadData(
        "import QtQuick\nWindow { visible: true; width: 1440; height: 780\n"
        "Text { anchors.centerIn: parent; text: \"Kestrelon\" } }");
    phase("main document");
    phase.atFirstFrame(engine);
    reportFirstFrame(engine);
    return app.exec();
}

int seed(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    AppShell::setIdentity(app);
    {
        BmsModel model;
        // The archive a module's run leaves: a full one, of samples that wander as a pack's do. The
        // simulation's own records are never archived, so the samples go in as the live path puts a kept
        // record there, and the model's save writes them to the settings store.
        for (int i = 0; i < SampleArchive::kCapacity; ++i) {
            const double current = -12 + 4 * std::sin(i * 0.05);
            const double voltage = 52.8 + 0.4 * std::sin(i * 0.01);
            model.records()->archive(
                {voltage, std::abs(current), 25 + 3 * std::sin(i * 0.02), voltage * current});
        }
        model.saveAll();
    }
    // What a start-up finds in the store.
    const BmsModel reread;
    std::printf("SEEDED %d\n", reread.records()->archived());
    return 0;
}

struct Sample {
    double ms;
    long rssKb;
};

bool runChild(const QString& self, const QString& mode, const QString& home, Sample& out) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    child.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    child.start(self, {QStringLiteral("--child"), mode});
    QByteArray output;
    while (!output.contains('\n')) {
        if (!child.waitForReadyRead(60000)) break;
        output += child.readAllStandardOutput();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(60000);
    if (!output.startsWith("FRAME ")) {
        std::fprintf(stderr, "child %s failed: %s\n", qPrintable(mode), output.constData());
        return false;
    }
    out = {ms, output.mid(6).trimmed().toLong()};
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && QByteArray(argv[1]) == "--child") {
        return QByteArray(argv[2]) == "full" ? childFull(argc, argv) : childBare(argc, argv);
    }
    if (argc >= 2 && QByteArray(argv[1]) == "--seed") return seed(argc, argv);

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir home;
    QProcess seeder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    seeder.setProcessEnvironment(env);
    seeder.start(self, {QStringLiteral("--seed")});
    seeder.waitForFinished(300000);
    std::printf("settings store: %s", seeder.readAllStandardOutput().constData());

    // Alternate the two so both see the same machine load; the first of each warms the file cache.
    std::vector<double> fullMs, bareMs, fullKb, bareKb;
    for (int round = 0; round < 8; ++round) {
        Sample full{}, bare{};
        if (!runChild(self, QStringLiteral("full"), home.path(), full)) return 1;
        if (!runChild(self, QStringLiteral("bare"), home.path(), bare)) return 1;
        if (round == 0) continue;
        fullMs.push_back(full.ms);
        bareMs.push_back(bare.ms);
        fullKb.push_back(double(full.rssKb));
        bareKb.push_back(double(bare.rssKb));
    }
    const double f = median(fullMs), b = median(bareMs);
    std::printf(
        "start-up to first frame, full archive: %.1f ms / bare Qt Quick window %.1f ms = %.3f (goal <= "
        "1.5)\n",
        f, b, f / b);
    const double fk = median(fullKb), bk = median(bareKb);
    std::printf("resident memory after start-up: %.0f kB / bare Qt Quick window %.0f kB = %.3f (report)\n",
                fk, bk, fk / bk);
    return 0;
}
