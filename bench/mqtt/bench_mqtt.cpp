// SPDX-License-Identifier: MIT
// MQTT telemetry throughput: 20,000 messages of a 32-cell JSON sample pushed by mosquitto_pub as fast
// as it can through a loopback mosquitto. The monitor's client (packet reader plus payload reader) and
// mosquitto_sub listen to the same stream in the same run; the figure is how many messages per second
// the client parses against how many mosquitto_sub receives, plus the peak receive-buffer size.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cstdio>

#include "BenchUtil.h"
#include "MosquittoBroker.h"
#include "MqttClient.h"
#include "MqttPayload.h"

namespace {

constexpr int kMessages = 20000;
constexpr int kIdleLimitMs = 15000;  // the stream counts as over after this long without a message

const QString kTopic = QStringLiteral("kestrelon/bms/SN20260601001/data");

QByteArray samplePayload() {
    QByteArray cells;
    for (int i = 0; i < 32; ++i) {
        if (i) cells += ',';
        cells += QByteArray::number(3.281 + (i * 7 % 23) / 1000.0, 'f', 3);
    }
    return R"({"soc":76.4,"soh":98.2,"current":-12.3,"voltage":105.2,"temp":28.6,"tempMax":29.4,)"
           R"("mode":"dis","cycles":126,"capAh":80,"alarm":0,"cells":[)" +
           cells + "]}";
}

// Arrival counts and the span between the first and the last stream message on one side.
struct Side {
    int count = 0;
    qint64 firstNs = -1;
    qint64 lastNs = -1;

    void seen(qint64 nowNs) {
        if (firstNs < 0) firstNs = nowNs;
        lastNs = nowNs;
        ++count;
    }
    double perSecond() const {
        const qint64 span = lastNs - firstNs;
        return count > 1 && span > 0 ? (count - 1) * 1e9 / double(span) : 0.0;
    }
};

// Runs the event loop until `done` holds or `timeoutMs` passes.
template <typename Done>
bool waitFor(Done done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    // Plain TCP by default, the figure the goal is set for; --tls runs the same stream encrypted.
    const bool tls = app.arguments().contains(QStringLiteral("--tls"));
    MosquittoBroker broker;
    broker.setVerboseLog(false);  // a log line per message would measure the pipe, not the client
    if (!broker.start(tls)) {
        std::fprintf(stderr, "bench_mqtt: %s\n", qPrintable(broker.lastError()));
        return 1;
    }
    const QByteArray payload = samplePayload();
    QElapsedTimer clock;
    clock.start();

    // The client under test, parsing every payload into a live record.
    Side client;
    MqttClient mqtt;
    QString lastStatus;
    QObject::connect(&mqtt, &MqttClient::status, [&](const QString& s) { lastStatus = s; });
    QObject::connect(&mqtt, &MqttClient::message, [&](const QByteArray&, const QByteArray& body) {
        const BmsFrame::Live live = mqttPayloadToLive(body);
        Bench::keep(live);
        if (live.cells.size() == 32) client.seen(clock.nsecsElapsed());
    });
    MqttSettings settings;
    settings.host = broker.host();
    settings.port = broker.port();
    settings.tls = tls;
    settings.topic = kTopic;
    settings.userName = MosquittoBroker::appAccount().name;
    settings.password = MosquittoBroker::appAccount().password;
    mqtt.setExtraCaCertificates(broker.caCertificates());
    mqtt.connectToBroker(settings);
    if (!waitFor([&] { return lastStatus == MqttClient::subscribedText(kTopic); }, 30000)) {
        std::fprintf(stderr, "bench_mqtt: the client did not subscribe (%s)\n", qPrintable(lastStatus));
        return 1;
    }

    // The baseline: mosquitto_sub on the same topic, one payload per line on its standard output.
    Side reference;
    int warmups = 0;
    QByteArray partial;
    QProcess sub;
    QObject::connect(&sub, &QProcess::readyReadStandardOutput, [&] {
        partial += sub.readAllStandardOutput();
        qsizetype start = 0;
        qsizetype end;
        while ((end = partial.indexOf('\n', start)) >= 0) {
            const QByteArrayView line(partial.constData() + start, end - start);
            if (line.contains("\"cells\"")) {
                reference.seen(clock.nsecsElapsed());
            } else {
                ++warmups;
            }
            start = end + 1;
        }
        partial.remove(0, start);
    });
    sub.start(MosquittoBroker::findProgram(QStringLiteral("mosquitto_sub")),
              broker.clientArguments(MosquittoBroker::appAccount()) << QStringLiteral("-t") << kTopic);
    if (!sub.waitForStarted(30000)) {
        std::fprintf(stderr, "bench_mqtt: mosquitto_sub did not start\n");
        return 1;
    }

    // Both listeners are subscribed once each has seen a warm-up message.
    const QString pub = MosquittoBroker::findProgram(QStringLiteral("mosquitto_pub"));
    QStringList pubArguments = broker.clientArguments(MosquittoBroker::gatewayAccount());
    pubArguments << QStringLiteral("-t") << kTopic;
    int clientWarmups = 0;
    auto warmupCounter =
        QObject::connect(&mqtt, &MqttClient::message, [&](const QByteArray&, const QByteArray& b) {
            if (!b.contains("\"cells\"")) ++clientWarmups;
        });
    for (int attempt = 0; attempt < 30 && (warmups == 0 || clientWarmups == 0); ++attempt) {
        QProcess::execute(pub, QStringList(pubArguments)
                                   << QStringLiteral("-m") << QStringLiteral("{\"warm\":1}"));
        waitFor([&] { return warmups > 0 && clientWarmups > 0; }, 1000);
    }
    QObject::disconnect(warmupCounter);
    if (warmups == 0 || clientWarmups == 0) {
        std::fprintf(stderr, "bench_mqtt: the listeners never saw the warm-up message\n");
        return 1;
    }

    // The stream: one mosquitto_pub publishing the sample 20,000 times back to back.
    QProcess publisher;
    publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    publisher.start(pub, QStringList(pubArguments)
                             << QStringLiteral("-m") << QString::fromUtf8(payload)
                             << QStringLiteral("--repeat") << QString::number(kMessages));
    if (!publisher.waitForStarted(30000)) {
        std::fprintf(stderr, "bench_mqtt: mosquitto_pub did not start\n");
        return 1;
    }
    qint64 lastProgressNs = clock.nsecsElapsed();
    int lastTotal = 0;
    while (client.count < kMessages || reference.count < kMessages) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        const int total = client.count + reference.count;
        if (total != lastTotal) {
            lastTotal = total;
            lastProgressNs = clock.nsecsElapsed();
        } else if (clock.nsecsElapsed() - lastProgressNs > qint64(kIdleLimitMs) * 1000000) {
            break;  // whatever was lost stays lost; the counts below say how much
        }
    }
    publisher.waitForFinished(30000);
    sub.terminate();
    if (!sub.waitForFinished(10000)) sub.kill();
    mqtt.disconnectFromBroker();

    std::printf("mqtt stream (%s): %d messages of %d bytes; client parsed %d, mosquitto_sub received %d\n",
                tls ? "TLS" : "plain TCP", kMessages, int(payload.size()), client.count, reference.count);
    Bench::ratioLine("mqtt messages parsed per second, client vs mosquitto_sub", client.perSecond(), "msg/s",
                     reference.perSecond(), "msg/s", ">= 0.5");
    Bench::ratioLine("mqtt peak receive buffer vs 1 MiB bound", double(mqtt.peakBufferSize()), "bytes",
                     double(Mqtt::kMaxPacketBytes), "bytes", "<= 1");
    return client.count == kMessages ? 0 : 1;
}
