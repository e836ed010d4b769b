// SPDX-License-Identifier: MIT
// The model's two hot paths: applying a live record, and saving the whole settings set, alone and in an
// alarm storm. Runs in a scratch home so no real settings are touched.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchUtil.h"
#include "BmsModel.h"

namespace {

constexpr double kLineRate = 11520.0;  // bytes per second at 115200 baud, 8N1

// Bytes of one full 32-cell live frame on the serial link.
int liveFrameBytes32() {
    QByteArray payload(14 + 2, '\0');
    payload += QByteArray(2 * 32, '\x0C');
    return int(BmsFrame::build(BmsFrame::Cmd::Live, payload).size());
}

QSettings* openStore() {
    return new QSettings(QString::fromLatin1(BmsModel::kSettingsOrganization),
                         QString::fromLatin1(BmsModel::kSettingsApplication));
}

// A quiet 32-cell record: spread below 0.030 V and 31 °C, so neither alarm rule holds.
BmsFrame::Live quietRecord(int i) {
    BmsFrame::Live lv;
    lv.soc = 76.4 - i * 0.001;
    lv.soh = 98.2;
    lv.current = -12.0 + (i % 7) * 0.05;
    lv.voltage = 107.1 + (i % 5) * 0.01;
    lv.temp = 31.0 + (i % 3) * 0.1;
    lv.tempMax = 31.4;
    lv.mode = 2;
    for (int c = 0; c < 32; ++c) lv.cells.append(3.340 + ((c * 7 + i) % 11) * 0.001);
    return lv;
}

// Both rules hold: a spread of 0.061 V and 47 °C.
BmsFrame::Live stormRecord(int i) {
    BmsFrame::Live lv = quietRecord(i);
    lv.cells[6] = 3.401;
    lv.cells[11] = 3.340;
    lv.temp = 47.0;
    return lv;
}

// 2000 archived samples and 200 alarms, as a long alarm storm leaves them.
void fillStore() {
    QByteArray samples("[");
    for (int i = 0; i < SampleArchive::kCapacity; ++i) {
        const BmsFrame::Live lv = quietRecord(i);
        samples += QByteArray(i ? "," : "") + QByteArray::number(lv.voltage) + ',' +
                   QByteArray::number(-lv.current) + ',' + QByteArray::number(lv.temp) + ',' +
                   QByteArray::number(qRound(lv.voltage * -lv.current));
    }
    samples += ']';
    AlarmList alarms;
    QVariantList entries;
    for (int i = 0; i < AlarmList::kCapacity; ++i) {
        entries.append(
            i % 2 ? AlarmList::makeEntry("warn", "E01", "单体压差偏大",
                                         "#7 与 #12 压差 0.061 V，超过预警阈值 0.030 V，已启动均衡", "10:24")
                  : AlarmList::makeEntry("warn", "E02", "温度偏高",
                                         "当前 47.0 °C，超过 45 °C 预警线，请检查散热与放电倍率", "10:24"));
    }
    alarms.setItems(entries);
    std::unique_ptr<QSettings> store(openStore());
    store->clear();
    store->setValue("alarms/json", alarms.toJson());
    store->setValue("samples/json", samples);
    store->sync();
}

void applyLiveRate() {
    ManualClock clock(1'750'000'000'000);
    BmsModel model(&clock);
    std::vector<BmsFrame::Live> records;
    for (int i = 0; i < 64; ++i) records.push_back(quietRecord(i));
    const int alarmsBefore = model.alarmCenter()->alarmCount();

    constexpr int kCalls = 100000;
    const double ns = Bench::bestNs(5, [&] {
        for (int i = 0; i < kCalls; ++i) model.session()->applyLive(records[i % records.size()]);
    });
    if (model.alarmCenter()->alarmCount() != alarmsBefore)
        std::printf("WARNING: an alarm fired during the quiet run\n");

    const double frameRate = kLineRate / liveFrameBytes32();
    const double callRate = kCalls / (ns / 1e9);
    std::printf("32-cell live frame: %d bytes, %.1f frames/s at 115200 baud\n", liveFrameBytes32(),
                frameRate);
    Bench::ratioLine("applyLive 32 cells, quiet: calls/s / 115200-baud frames/s", callRate, "calls/s",
                     frameRate, "frames/s", ">= 100");
}

void alarmStorm(BmsModel& model, ManualClock& clock, double saveNs);

void settingsSave() {
    fillStore();
    ManualClock clock(1'750'000'000'000);
    BmsModel model(&clock);
    if (model.records()->archived() != SampleArchive::kCapacity ||
        model.alarmCenter()->alarmCount() != AlarmList::kCapacity)
        std::printf("WARNING: loaded %d samples and %d alarms\n", model.records()->archived(),
                    model.alarmCenter()->alarmCount());

    // Each round first archives one more sample, so the save has to serialise the archive afresh
    // (the worst case); the records themselves stay outside the timing.
    int record = 0;
    double saveNs = 1e300;
    double cachedNs = 1e300;
    for (int round = 0; round < 31; ++round) {
        for (int i = 0; i < ModuleSession::kArchiveEvery; ++i)
            model.session()->applyLive(quietRecord(record++));
        QElapsedTimer t;
        t.start();
        model.saveAll();
        saveNs = std::min(saveNs, double(t.nsecsElapsed()));
        t.start();
        model.saveAll();  // nothing changed since: the archive text is reused
        cachedNs = std::min(cachedNs, double(t.nsecsElapsed()));
    }

    const QString path = std::unique_ptr<QSettings>(openStore())->fileName();
    QFile stored(path);
    if (!stored.open(QIODevice::ReadOnly)) std::printf("WARNING: cannot read %s\n", qPrintable(path));
    const QByteArray bytes = stored.readAll();
    const QString copyPath = QFileInfo(path).dir().filePath("bench-copy.bin");
    const double writeNs = Bench::bestNs(31, [&] {
        QFile out(copyPath);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(bytes);
        out.close();
    });

    // How much of a save is the program's own JSON text; the rest is the settings store's work.
    AlarmList alarms;
    alarms.setItems(model.alarmCenter()->alarms());
    const QList<ArchivedSample> samples =
        SampleArchive::fromJson(std::unique_ptr<QSettings>(openStore())->value("samples/json").toByteArray());
    SampleArchive archive;
    const double jsonNs = Bench::bestNs(31, [&] {
        archive.assign(samples);  // forgets the cached text
        Bench::keep(archive.toJson());
        Bench::keep(alarms.toJson());
    });

    std::printf("settings file: %lld bytes holding %d samples and %d alarms\n",
                static_cast<long long>(bytes.size()), model.records()->archived(),
                model.alarmCenter()->alarmCount());
    Bench::ratioLine("whole settings save, archive changed / one buffered write of its bytes", saveNs, "ns",
                     writeNs, "ns", "<= 3");
    Bench::ratioLine("whole settings save, archive unchanged / one buffered write of its bytes", cachedNs,
                     "ns", writeNs, "ns", "<= 3");
    Bench::ratioLine("JSON text of 2000 samples and 200 alarms / whole settings save", jsonNs, "ns", saveNs,
                     "ns", "report");

    alarmStorm(model, clock, saveNs);
}

// The storm itself, in real time on the event loop: storm records at the serial frame rate for
// kStormSeconds, the clock moving ten minutes per record so that both rules are accepted on every
// record and every record asks for a save (the worst case; in a real storm the repeat window lets each
// rule in once per ten minutes). The saves actually written, each at the measured cost of one whole
// save, against the wall time.
void alarmStorm(BmsModel& model, ManualClock& clock, double saveNs) {
    constexpr int kStormSeconds = 10;
    const double frameRate = kLineRate / liveFrameBytes32();
    // Whatever the save lines above left pending is written first, outside the measured storm.
    model.saveScheduler().flush();
    const int writesBefore = model.saveScheduler().writes();
    const int alarmsBefore = model.alarmCenter()->alarmCount();
    int records = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    feeder.setInterval(int(1000 / frameRate));
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        clock.advanceMs(AlarmList::kRepeatWindowMs);
        model.session()->applyLive(stormRecord(records++));
    });
    QElapsedTimer wall;
    wall.start();
    feeder.start();
    while (wall.elapsed() < kStormSeconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    feeder.stop();
    const double wallNs = double(wall.nsecsElapsed());
    const int writes = model.saveScheduler().writes() - writesBefore;
    const int accepted = 2 * records;  // both rules on every record
    if (model.alarmCenter()->alarmCount() != AlarmList::kCapacity || alarmsBefore != AlarmList::kCapacity)
        std::printf("WARNING: alarm list at %d, expected %d\n", model.alarmCenter()->alarmCount(),
                    AlarmList::kCapacity);

    std::printf("alarm storm: %d records in %.1f s (%.1f records/s), %d alarms accepted, %d saves written\n",
                records, wallNs / 1e9, records / (wallNs / 1e9), accepted, writes);
    Bench::ratioLine("alarm storm at the serial frame rate: GUI-thread time saving / wall time",
                     writes * saveNs, "ns", wallNs, "ns", "<= 0.01");
    std::printf(
        "(before coalescing, every accepted alarm saved: %d saves would have cost %.3f of the wall time)\n",
        accepted, accepted * saveNs / wallNs);
}

// A model's start with stored lists far over their caps (a settings file grown by hand or by an older
// program), against the start with full lists of the usual size: 20 000 alarms, a million samples. Both
// load capped; what is left is reading the stored text.
void startWithOversizedStore() {
    fillStore();
    const auto startNs = [] {
        return Bench::bestNs(3, [] {
            ManualClock clock(1'750'000'000'000);
            BmsModel model(&clock);
            Bench::keep(model.alarmCenter()->alarmCount());
        });
    };
    const double usualNs = startNs();
    const std::unique_ptr<QSettings> store(openStore());
    const QByteArray usualAlarms = store->value("alarms/json").toByteArray();
    const QByteArray usualSamples = store->value("samples/json").toByteArray();

    QByteArray alarms("[");
    for (int i = 0; i < 20000; ++i)
        alarms += (i ? "," : "") + QByteArray(R"({"level":"warn","code":"E01","title":"单体压差偏大",)") +
                  R"("desc":"#7 与 #12 压差 0.061 V，超过预警阈值 0.030 V，已启动均衡","time":"10:24"})";
    alarms += ']';
    QByteArray samples("[");
    samples.reserve(1000000 * 20);
    for (int i = 0; i < 1000000; ++i) samples += (i ? ",51.2," : "51.2,") + QByteArray("10,25.5,512");
    samples += ']';

    const auto startWith = [&](const QByteArray& a, const QByteArray& s) {
        store->setValue("alarms/json", a);
        store->setValue("samples/json", s);
        store->sync();
        return startNs();
    };
    const double alarmsNs = startWith(alarms, usualSamples);
    const double samplesNs = startWith(usualAlarms, samples);
    {
        ManualClock clock(1'750'000'000'000);
        BmsModel model(&clock);
        std::printf("oversized store loads %d alarms and %d samples\n", model.alarmCenter()->alarmCount(),
                    model.records()->archived());
    }
    startWith(usualAlarms, usualSamples);
    Bench::ratioLine("model start, 20 000 alarms stored / 200 stored", alarmsNs, "ns", usualNs, "ns",
                     "report");
    Bench::ratioLine("model start, 1 M samples stored / 2000 stored", samplesNs, "ns", usualNs, "ns",
                     "report");
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!Bench::useScratchHome(home)) return 1;
    QCoreApplication app(argc, argv);

    applyLiveRate();
    settingsSave();
    startWithOversizedStore();
    return 0;
}
