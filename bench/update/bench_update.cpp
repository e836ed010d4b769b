// SPDX-License-Identifier: MIT
// What a refused update body costs in memory: the peak resident size of a whole check that refuses a
// 1 GiB manifest, or a 1 GiB installer over a 64 MiB limit, both sent without a length, against the peak
// of a check that finds nothing to do. Each case runs in a process of its own (this program started
// again with the case's name), so every peak is that case's alone.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "BenchUtil.h"
#include "HttpsTestServer.h"
#include "Updater.h"

namespace {

constexpr qint64 kGiB = qint64(1) << 30;
constexpr qint64 kInstallerLimit = qint64(64) << 20;

// The peak resident size of this process so far, in KiB (VmHWM).
qint64 peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Runs one case in this process and prints its state and peak; 0 when it ended as the case expects.
int runCase(const QString& name) {
    HttpsTestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(server.lastError()));
        return 1;
    }
    QTemporaryDir folder;
    Updater updater;
    updater.setSourceUrl(server.url(QStringLiteral("/bms/version.json")));
    updater.setExtraCaCertificates(server.caCertificates());
    updater.setDownloadFolder(folder.path());
    updater.setFolderOpener([](const QUrl&) {});
    updater.setMaximumBytes(kInstallerLimit);

    const auto manifest = [&](const QString& version) {
        HttpsTestServer::Response r;
        r.body = QJsonDocument(QJsonObject{{QStringLiteral("version"), version},
                                           {QStringLiteral("exe"), server.url(QStringLiteral("/dl/x.exe"))}})
                     .toJson();
        return r;
    };
    HttpsTestServer::Response streamed;
    streamed.chunked = true;
    streamed.streamedBytes = kGiB;
    QString expected;
    if (name == QLatin1String("baseline")) {
        server.setResponse(QStringLiteral("/bms/version.json"), manifest(QStringLiteral("2.7.3")));
        expected = QStringLiteral("已是最新版本");
    } else if (name == QLatin1String("manifest")) {
        server.setResponse(QStringLiteral("/bms/version.json"), streamed);
        expected = QStringLiteral("更新清单超过");
    } else {
        server.setResponse(QStringLiteral("/bms/version.json"), manifest(QStringLiteral("9.0.0")));
        server.setResponse(QStringLiteral("/dl/x.exe"), streamed);
        expected = QStringLiteral("下载文件超过");
    }
    QEventLoop loop;
    QObject::connect(&updater, &Updater::changed, &loop, [&] {
        if (!updater.busy()) loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    updater.check();
    if (updater.busy()) loop.exec();
    std::printf("%lld %lld %s\n", static_cast<long long>(peakKiB()),
                static_cast<long long>(server.streamedSoFar()), qPrintable(updater.state()));
    return updater.state().contains(expected) ? 0 : 1;
}

struct Outcome {
    double peakMiB = -1;
    double streamedMiB = -1;
};

Outcome inChild(const QString& self, const QString& name) {
    QProcess child;
    child.start(self, {QStringLiteral("--case"), name});
    if (!child.waitForFinished(900000) || child.exitCode() != 0) {
        std::printf("WARNING: case %s failed: %s %s\n", qPrintable(name),
                    child.readAllStandardOutput().constData(), child.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> fields = child.readAllStandardOutput().split(' ');
    return {fields.value(0).toDouble() / 1024.0, fields.value(1).toDouble() / (1 << 20)};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--case")) return runCase(args.at(2));

    const QString self = QCoreApplication::applicationFilePath();
    const Outcome baseline = inChild(self, QStringLiteral("baseline"));
    const Outcome manifest = inChild(self, QStringLiteral("manifest"));
    const Outcome installer = inChild(self, QStringLiteral("installer"));
    std::printf(
        "a check that finds nothing to do peaks at %.1f MiB; the server sent %.1f MiB of the 1 GiB "
        "manifest and %.1f MiB of the 1 GiB installer before each was refused\n",
        baseline.peakMiB, manifest.streamedMiB, installer.streamedMiB);
    Bench::ratioLine("peak memory refusing a 1 GiB manifest (64 KiB limit) / a check with nothing to do",
                     manifest.peakMiB, "MiB", baseline.peakMiB, "MiB", "<= 1.5");
    Bench::ratioLine(
        "peak memory refusing a 1 GiB installer over a 64 MiB limit / a check with nothing to do",
        installer.peakMiB, "MiB", baseline.peakMiB, "MiB", "<= 1.5");
    Bench::ratioLine("memory the refused installer added / its 64 MiB limit",
                     installer.peakMiB - baseline.peakMiB, "MiB", double(kInstallerLimit >> 20), "MiB",
                     "< 0.25");
    return 0;
}
