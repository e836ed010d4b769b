// SPDX-License-Identifier: MIT
// The serial source under a full line: the module emulator streams 32-cell live frames paced at the
// 115200-baud line rate into the real model. Prints frames applied ÷ frames sent and the monitor's
// CPU time ÷ wall time.
//   bench_serial [seconds]   (default 60)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSerialPort>
#include <QTimer>
#include <cstdio>

#include "BenchUtil.h"
#include "BmsModel.h"
#include <sys/resource.h>

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A real event loop: it sleeps between events, as the monitor's own does.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Reads emulator output until a line starting with `prefix` appears; returns the rest of that line.
QByteArray waitForLine(QProcess& emulator, QByteArray& pending, const QByteArray& prefix, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        pending += emulator.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed();
        }
        emulator.waitForReadyRead(100);
        QCoreApplication::processEvents();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!Bench::useScratchHome(home)) return 1;
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(5, QByteArray(argv[1]).toInt()) : 60;

    QProcess emulator;
    emulator.start(QStringLiteral(KBMS_EMULATOR_PATH),
                   {QStringLiteral("--rate"), QStringLiteral("max"), QStringLiteral("--cells"),
                    QStringLiteral("32"), QStringLiteral("--no-modbus")});
    if (!emulator.waitForStarted(30000)) {
        std::fprintf(stderr, "cannot start the emulator: %s\n", qPrintable(emulator.errorString()));
        return 1;
    }
    QByteArray pending;
    const QByteArray port = waitForLine(emulator, pending, "PORT ", 30000);
    if (port.isEmpty()) {
        std::fprintf(stderr, "the emulator printed no port\n");
        return 1;
    }

    BmsModel model;
    model.link()->setSerialPort(QString::fromLocal8Bit(port));
    model.link()->setSrcMode(QStringLiteral("serial"));
    QElapsedTimer wait;
    wait.start();
    while (!model.link()->linkUp() && wait.elapsed() < 30000) runFor(50);
    if (!model.link()->linkUp()) {
        std::fprintf(stderr, "the link did not come up: %s\n", qPrintable(model.link()->commStatus()));
        return 1;
    }

    // Counted between two quiet moments, so no frame is on the line when either side is read.
    emulator.write("stream off\n");
    runFor(500);
    emulator.write("stats\n");
    const qint64 sentBefore = waitForLine(emulator, pending, "TX-LIVE ", 30000).toLongLong();
    const quint64 appliedBefore = model.session()->liveRecordsApplied();
    emulator.write("stream on\n");
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();

    runFor(seconds * 1000);

    const double cpu = cpuSeconds() - cpuBefore;
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    emulator.write("stream off\n");
    runFor(500);
    emulator.write("stats\n");
    const qint64 sentAfter = waitForLine(emulator, pending, "TX-LIVE ", 30000).toLongLong();
    const quint64 applied = model.session()->liveRecordsApplied() - appliedBefore;
    const qint64 sent = sentAfter - sentBefore;

    std::printf("alarms raised during the run: %d, events: %lld\n", model.alarmCenter()->alarmCount(),
                static_cast<long long>(model.eventLog()->events().size()));
    emulator.write("quit\n");
    if (!emulator.waitForFinished(30000)) emulator.kill();

    std::printf("serial line at 115200 baud for %d s: %lld frames of 32 cells sent, %.1f frames/s\n", seconds,
                static_cast<long long>(sent), double(sent) / wallSeconds);
    std::printf("serial 32-cell frames: applied / sent: %llu frames / %lld frames = %.4f (goal 1.0)\n",
                static_cast<unsigned long long>(applied), static_cast<long long>(sent),
                sent > 0 ? double(applied) / double(sent) : 0.0);
    std::printf("serial monitor process: CPU time / wall time: %.3f s / %.3f s = %.4f (goal <= 0.03)\n", cpu,
                wallSeconds, cpu / wallSeconds);
    return 0;
}
