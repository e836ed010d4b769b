// SPDX-License-Identifier: MIT
// Fan-out through the broker: one gateway publishing the emulator's records (one a second, from the
// serial line rate) and 50 monitors-as-clients (our MQTT client, 50 connections in this one process)
// subscribed to its data topic on one mosquitto. Prints messages delivered ÷ (published × 50).
//   bench_gateway_fanout [seconds]   (default 30)
#include <memory>
#include <vector>

#include "BenchUtil.h"
#include "GatewayBench.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(5, QByteArray(argv[1]).toInt()) : 30;
    constexpr int kMonitors = 50;
    GatewayBench::Rig rig;
    if (!rig.start()) return 1;

    std::vector<std::unique_ptr<MqttClient>> monitors;
    quint64 delivered = 0;
    int subscribed = 0;
    bool counting = false;
    MqttSettings settings;
    settings.host = rig.broker().host();
    settings.port = rig.broker().port();
    settings.tls = false;
    settings.userName = MosquittoBroker::appAccount().name;
    settings.password = MosquittoBroker::appAccount().password;
    settings.topic = rig.gateway.dataTopic();
    for (int i = 0; i < kMonitors; ++i) {
        monitors.push_back(std::make_unique<MqttClient>());
        MqttClient* c = monitors.back().get();
        QObject::connect(c, &MqttClient::message, c, [&] { delivered += counting ? 1 : 0; });
        QObject::connect(c, &MqttClient::status, c, [&](const QString& s) {
            if (s.startsWith(QStringLiteral("已订阅"))) ++subscribed;
        });
        c->connectToBroker(settings);
    }
    if (!GatewayBench::runUntil([&] { return subscribed == kMonitors; }, 60000)) {
        std::fprintf(stderr, "gateway fan-out: only %d of %d monitors subscribed\n", subscribed, kMonitors);
        return 1;
    }

    // Counted between two quiet moments: the input stops, the last record goes out, deliveries settle.
    rig.stream(false);
    GatewayBench::runFor(2500);
    const quint64 publishedBefore = rig.gateway.recordsPublished();
    counting = true;
    rig.stream(true);
    GatewayBench::runFor(seconds * 1000);
    rig.stream(false);
    GatewayBench::runFor(2500);
    counting = false;
    const quint64 published = rig.gateway.recordsPublished() - publishedBefore;
    for (auto& c : monitors) c->disconnectFromBroker();
    rig.stop();

    const double expected = double(published) * kMonitors;
    std::printf("gateway fan-out for %d s: %llu records published, %d monitors, %llu messages delivered\n",
                seconds, static_cast<unsigned long long>(published), kMonitors,
                static_cast<unsigned long long>(delivered));
    Bench::ratioLine("gateway fan-out: messages delivered / published x 50 monitors", double(delivered),
                     "msg", expected, "msg", "1.0");
    return 0;
}
