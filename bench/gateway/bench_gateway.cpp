// SPDX-License-Identifier: MIT
// The gateway at the serial line rate: the emulator streams 32-cell frames at 115200 baud (about 134 a
// second) into the serial link, and the gateway publishes at most one record a second to a local
// mosquitto. Prints the records in and out per second and the process's CPU time ÷ wall time.
//   bench_gateway [seconds]   (default 60)
#include "BenchUtil.h"
#include "GatewayBench.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(5, QByteArray(argv[1]).toInt()) : 60;
    GatewayBench::Rig rig;
    if (!rig.start()) return 1;

    GatewayBench::runFor(2000);  // the line settles into its pace
    const quint64 inBefore = rig.recordsIn;
    const quint64 outBefore = rig.gateway.recordsPublished();
    const double cpuBefore = GatewayBench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    GatewayBench::runFor(seconds * 1000);
    const double cpu = GatewayBench::cpuSeconds() - cpuBefore;
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const quint64 in = rig.recordsIn - inBefore;
    const quint64 out = rig.gateway.recordsPublished() - outBefore;
    rig.stop();

    std::printf("gateway for %d s: %llu records in (%.1f/s), %llu published (%.2f/s)\n", seconds,
                static_cast<unsigned long long>(in), double(in) / wallSeconds,
                static_cast<unsigned long long>(out), double(out) / wallSeconds);
    Bench::ratioLine("gateway records published per second vs one a second", double(out) / wallSeconds,
                     "msg/s", 1.0, "msg/s", "<= 1.0");
    std::printf(
        "gateway process at the serial line rate: CPU time / wall time: %.3f s / %.3f s = %.4f "
        "(goal <= 0.02)\n",
        cpu, wallSeconds, cpu / wallSeconds);
    return 0;
}
