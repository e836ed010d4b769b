// SPDX-License-Identifier: MIT
// The replay link: each capture goes through the receive path of the link that recorded it (serial
// buffer, BLE extraction, MQTT payload reader) with the same counters; entries follow at their recorded
// gaps divided by the speed; the end, a cut end and a foreign file are reported.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "CaptureFile.h"
#include "PipeWriter.h"
#include "ReplayLink.h"
#include <sys/stat.h>

using Capture::Source;

namespace {

// Upper bound in milliseconds for the waits on playback. A wait returns as soon as its condition
// holds, so the full 30 s passes only when a test is about to fail.
constexpr int kWait = 30000;

// One record to be written into a capture. `atMs` counts from the start of the recording, not from
// the entry before: times 1500 and 3500 give waits of 1500 and 2000. Two entries may share a time.
struct Entry {
    quint32 atMs;
    QByteArray bytes;
};

// Builds a Modbus RTU answer to a read of input registers: address 01, function 04, byte count,
// registers high byte first, CRC. Eight registers give a count of 16 and 21 bytes in all. The
// count is a single byte, so a list longer than 127 registers would not fit.
QByteArray modbusReply(const QList<quint16>& registers) {
    QByteArray reply = QByteArray::fromHex("0104");
    reply += char(registers.size() * 2);
    for (const quint16 r : registers) {
        reply += char(r >> 8);
        reply += char(r & 0xFF);
    }
    // Computed once the header and registers are complete, as it covers both. It is appended low
    // byte first, the opposite of the registers; swapped, the reply would not pass the CRC check.
    const quint16 crc = BmsFrame::crc16(reply);
    reply += char(crc & 0xFF);
    reply += char(crc >> 8);
    return reply;
}

// A compact (BLE) live frame: soc 80 %, soh 99, -5.0 A, 51.20 V, 27.0/26.0 °C, discharging, two cells.
QByteArray compactLive() {
    // Voltage and cells are scaled integers, high byte first: 0x1400 is 5120 for 51.20 V, 0x0cc8
    // is 3272 for 3.272 V and 0x0cd0 is 3280 for 3.280 V. The BLE test checks these three values
    // after playback, so change both together.
    return BmsFrame::build(BmsFrame::Cmd::Live, QByteArray::fromHex("a063ffce1400010e010402020cc80cd0"));
}

// Inverts the last byte, so the frame is certain to differ while its header and length stay
// believable: the receiver has to take it whole before it can reject it. The argument is a copy,
// so the caller's frame stays intact. Needs a frame of at least one byte.
QByteArray damaged(QByteArray frame) {
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0xFF);
    return frame;
}

}  // namespace

// The tests share one temporary folder and nothing else: each writes its own capture there, builds
// its own link and attaches spies before `open()`, because some signals are emitted inside that
// call. File names matter, since the expected status texts contain them.
class TstReplayLink : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Writes a capture and returns its path, or an empty path when the file can't be written; the
    // link then reports that no file was chosen and the calling test fails. `cutBytes` is taken
    // off the encoded end, so a small cut leaves the last entry incomplete and the earlier ones
    // whole. The file is closed on return, before a link reads it.
    QString capture(const QString& name, Source source, const QList<Entry>& entries, int cutBytes = 0) {
        QByteArray bytes = Capture::encodeHeader(source, 1'781'000'000'000);
        for (const Entry& e : entries) bytes += Capture::encodeEntry(e.atMs, e.bytes);
        bytes.chop(cutBytes);
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return {};
        return path;
    }

    // Plays `path` as fast as possible to its end; the spies see everything.
    static bool playToEnd(ReplayLink& link, QSignalSpy& down) {
        // `down` must already be spying on this link. A refused file emits `unreachable` instead,
        // so here it would show as false after the whole of `kWait`.
        link.open();
        return QTest::qWaitFor([&] { return down.count() > 0; }, kWait);
    }

    // Takes the first argument of each recorded signal in order of arrival, so one comparison
    // checks the wording, the order and the number of messages.
    static QStringList texts(const QSignalSpy& spy) {
        QStringList out;
        for (const QList<QVariant>& args : spy) out << args.at(0).toString();
        return out;
    }

private slots:
    // When this fails, Qt Test runs none of the other tests, so they can rely on the folder being
    // there.
    void initTestCase() { QVERIFY(dir.isValid()); }

    // The recording ends in the middle of something that looks like a frame header: what follows it is
    // still the recording's, and is read out when the file ends, on either frame path.
    void framesBehindAFalseHeaderAtTheEndArePlayed_data() {
        QTest::addColumn<int>("source");
        QTest::newRow("serial") << int(Source::Serial);
        QTest::newRow("ble") << int(Source::Ble);
    }
    void framesBehindAFalseHeaderAtTheEndArePlayed() {
        QFETCH(int, source);
        const QByteArray beat = BmsFrame::build(BmsFrame::Cmd::Heartbeat, QByteArray::fromHex("020101"));
        const QByteArray query = BmsFrame::build(BmsFrame::Cmd::WorkStatus, {});
        // AA 55 FF claims 260 bytes that never come; two whole frames stand behind it.
        const QString path = capture(QStringLiteral("false-header-%1.kbcap").arg(source), Source(source),
                                     {{10, beat}, {20, QByteArray::fromHex("aa55ff15") + query + beat}});
        ReplayLink link(path, 0);
        QSignalSpy frames(&link, &Link::frameReceived);
        QSignalSpy down(&link, &Link::down);
        QVERIFY(playToEnd(link, down));
        // One heartbeat from the first entry, then the query and the heartbeat held back behind
        // the false header. Without the read-out at the end of the file the count would stay at 1.
        QCOMPARE(frames.count(), 3);
        QCOMPARE(frames.at(1).at(0).toByteArray(), query);
        QCOMPARE(frames.at(2).at(0).toByteArray(), beat);
        // At least the four bytes of the false header, AA 55 FF 15, count as discarded; the frames
        // after them must not be lost with them.
        QVERIFY(link.counters().discardedBytes >= 4);
    }

    void serialCaptureTakesTheSerialReceivePath() {
        const QByteArray beat = BmsFrame::build(BmsFrame::Cmd::Heartbeat, QByteArray::fromHex("020101"));
        const QByteArray pack =
            BmsFrame::build(BmsFrame::Cmd::PackReport, QByteArray::fromHex("0100320f0010"));
        const QByteArray reply = modbusReply({1234, 0, 500, 1000, 250, 250, 7, 0});
        // The heartbeat is split after four bytes, so it must be put together across two entries.
        // The last entry holds a damaged frame, two stray bytes and a good frame, so the receiver
        // has to find its place again within a single read.
        const QString path = capture(QStringLiteral("serial.kbcap"), Source::Serial,
                                     {
                                         {10, beat.left(4)},
                                         {12, beat.mid(4)},
                                         {2000, reply},
                                         {2100, damaged(pack) + QByteArray("\x11\x22") + pack},
                                     });
        ReplayLink link(path, 0);
        // Asked before `open()`: a serial capture gives this answer without having been played.
        // The BLE test asks after the end and expects the opposite.
        QVERIFY(link.fullLiveLayout());
        QSignalSpy frames(&link, &Link::frameReceived);
        QSignalSpy registers(&link, &Link::registersReceived);
        QSignalSpy units(&link, &Link::received);
        QSignalSpy status(&link, &Link::status);
        QSignalSpy down(&link, &Link::down);
        QVERIFY(playToEnd(link, down));

        QCOMPARE(frames.count(), 2);
        QCOMPARE(frames[0][0].toByteArray(), beat);
        QCOMPARE(frames[1][0].toByteArray(), pack);
        QCOMPARE(registers.count(), 1);
        QCOMPARE(registers[0][0].value<QList<quint16>>(),
                 (QList<quint16>{1234, 0, 500, 1000, 250, 250, 7, 0}));
        // The tap sees each entry as one unit, as the live link's reads were.
        QCOMPARE(units.count(), 4);
        QCOMPARE(units[1][0].toByteArray(), beat.mid(4));
        const LinkCounters& c = link.counters();
        // Counts what was read, not what was decoded: the damaged frame and the stray bytes are
        // included, hence two packs and 2.
        QCOMPARE(c.bytesReceived, quint64(beat.size() + reply.size() + 2 * pack.size() + 2));
        QCOMPARE(c.framesAccepted, quint64(2));
        QCOMPARE(c.crcFailures, quint64(1));
        // The Modbus reply has its own counter and is not among the two accepted frames above.
        QCOMPARE(c.modbusAccepted, quint64(1));
        QVERIFY(c.discardedBytes >= quint64(pack.size()));  // the damaged frame and the two stray bytes
        QCOMPARE(texts(status), (QStringList{QStringLiteral("回放中：serial.kbcap · 极速"),
                                             QStringLiteral("回放结束：共 4 条")}));
        // Entries, not messages: the two halves of the heartbeat count as two, and the last entry
        // as one despite its two frames.
        QCOMPARE(link.entriesPlayed(), quint64(4));
    }

    void bleCaptureTakesTheBleExtraction() {
        const QByteArray live = compactLive();
        // Two junk bytes lead, and the first frame is split after seven bytes. The third entry
        // holds a whole frame and the first nine bytes of a damaged one, whose rest comes in the
        // fourth, so neither entry edges nor frame edges can be taken for each other.
        const QString path = capture(QStringLiteral("ble.kbcap"), Source::Ble,
                                     {
                                         {0, QByteArray("\x01\x02") + live.left(7)},
                                         {50, live.mid(7)},
                                         {550, live + damaged(live).left(9)},
                                         {600, damaged(live).mid(9)},
                                     });
        ReplayLink link(path, 0);
        QSignalSpy frames(&link, &Link::frameReceived);
        QSignalSpy down(&link, &Link::down);
        QVERIFY(playToEnd(link, down));
        QVERIFY(!link.fullLiveLayout());  // the short live layout, as over BLE
        // The joined frame and the whole one arrive as identical bytes; the damaged one, completed
        // by the last entry, shows up only as a CRC failure.
        QCOMPARE(frames.count(), 2);
        for (const QList<QVariant>& f : frames) QCOMPARE(f[0].toByteArray(), live);
        const BmsFrame::Live lv = BmsFrame::parseLiveCompact(frames[0][0].toByteArray());
        QCOMPARE(lv.voltage, 51.2);
        QCOMPARE(lv.cells, (QList<double>{3.272, 3.28}));
        const LinkCounters& c = link.counters();
        QCOMPARE(c.framesAccepted, quint64(2));
        QCOMPARE(c.crcFailures, quint64(1));
        QCOMPARE(c.bytesReceived, quint64(2 + 3 * live.size()));
        QVERIFY(c.discardedBytes >= 2);
    }

    void mqttCaptureTakesThePayloadReader() {
        // The second payload is valid JSON but an array, the third is no JSON; both are dropped
        // and playback goes on. The last one has no current or cells and is still accepted, so a
        // record may be partial.
        const QString path =
            capture(QStringLiteral("mqtt.kbcap"), Source::Mqtt,
                    {
                        {100, R"({"soc":87.5,"voltage":52.1,"current":-12.3,"cells":[3.26,3.27]})"},
                        {1100, "[1,2,3]"},
                        {2100, "not json"},
                        {3100, R"({"soc":87,"voltage":52.0})"},
                    });
        ReplayLink link(path, 0);
        QSignalSpy records(&link, &Link::recordReceived);
        QSignalSpy frames(&link, &Link::frameReceived);
        QSignalSpy down(&link, &Link::down);
        QVERIFY(playToEnd(link, down));
        QCOMPARE(frames.count(), 0);
        QCOMPARE(records.count(), 2);
        const auto first = records[0][0].value<BmsFrame::Live>();
        QCOMPARE(first.soc, 87.5);
        QCOMPARE(first.voltage, 52.1);
        QCOMPARE(first.cells, (QList<double>{3.26, 3.27}));
        QCOMPARE(records[1][0].value<BmsFrame::Live>().voltage, 52.0);
        QCOMPARE(link.counters().mqttAccepted, quint64(2));
        QCOMPARE(link.counters().mqttDropped, quint64(2));
    }

    void entriesFollowTheirRecordedGaps_data() {
        QTest::addColumn<int>("speed");
        QTest::addColumn<QList<int>>("intervals");  // before each of the four entries
        // The first wait runs from the start of the recording: 1500, then 3500 - 1500 = 2000, then
        // 0 for the equal times, then 30. At 10× these become 150, 200, 0 and 3.
        QTest::newRow("1×") << 1 << QList<int>{1500, 2000, 0, 30};
        QTest::newRow("10×") << 10 << QList<int>{150, 200, 0, 3};
        QTest::newRow("as fast as possible") << 0 << QList<int>{0, 0, 0, 0};
    }
    void entriesFollowTheirRecordedGaps() {
        QFETCH(int, speed);
        QFETCH(QList<int>, intervals);
        // An empty object still yields a record, so the record count below equals the number of
        // entries played.
        const QString path = capture(QStringLiteral("pace.kbcap"), Source::Mqtt,
                                     {{1500, "{}"}, {3500, "{}"}, {3500, "{}"}, {3530, "{}"}});
        ReplayLink link(path, speed);
        QSignalSpy records(&link, &Link::recordReceived);
        QSignalSpy down(&link, &Link::down);
        link.open();
        QTimer* pace = link.paceTimer();
        // Each wait is read, then cut short: the entry is due, and it alone is played.
        for (int i = 0; i < intervals.size(); ++i) {
            QVERIFY(pace->isActive());
            QCOMPARE(pace->interval(), intervals[i]);
            QCOMPARE(records.count(), i);
            // Stopped by hand so that `isActive()` in the next round proves the link armed the
            // timer again. Emitting `timeout` directly plays the entry within the call, with no
            // event loop and no real waiting.
            pace->stop();
            QVERIFY(QMetaObject::invokeMethod(pace, "timeout"));
            QCOMPARE(records.count(), i + 1);
        }
        // The end is reported in the same step as the last entry, with no further wait armed.
        QVERIFY(!pace->isActive());
        QCOMPARE(down.count(), 1);
    }

    void aNewSpeedRescalesTheWaitInProgress() {
        const QString path =
            capture(QStringLiteral("speed.kbcap"), Source::Mqtt, {{20000, "{}"}, {40000, "{}"}});
        ReplayLink link(path, 1);
        QSignalSpy status(&link, &Link::status);
        link.open();
        QTimer* pace = link.paceTimer();
        QCOMPARE(pace->interval(), 20000);
        // The lower bound leaves room for a slow machine: after 5 s of delay, (20000 - 5000) / 10
        // would still be 1500.
        link.setSpeed(10);
        // What was left of 20 s (a moment less), a tenth of it.
        QVERIFY2(pace->interval() > 1500 && pace->interval() <= 2000,
                 qPrintable(QString::number(pace->interval())));
        QCOMPARE(status.last()[0].toString(), QStringLiteral("回放中：speed.kbcap · 10×"));
        link.setSpeed(0);
        QCOMPARE(pace->interval(), 0);
        QCOMPARE(status.last()[0].toString(), QStringLiteral("回放中：speed.kbcap · 极速"));
        // Back from "as fast as possible": the whole gap at the new pace.
        link.setSpeed(2);
        // Exact, unlike the range above: 20000 / 2, with nothing taken off for the time already
        // spent at the earlier speeds.
        QCOMPARE(pace->interval(), 10000);
        QCOMPARE(link.speed(), 2);
    }

    void endsAndRefusalsAreReported_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("cut");
        QTest::addColumn<bool>("foreign");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<bool>("played");
        QTest::newRow("whole") << "whole.kbcap" << 0 << false
                               << QStringList{"回放中：whole.kbcap · 极速", "回放结束：共 3 条"} << true;
        // Three bytes are missing from the third entry, so two are played. This still counts as an
        // end, with `down`, and not as a refusal.
        QTest::newRow("cut mid-entry")
            << "cut.kbcap" << 3 << false
            << QStringList{"回放中：cut.kbcap · 极速",
                           "回放结束：共 2 条（文件末尾不完整，已回放到最后一条完整记录）"}
            << true;
        // The text is longer than a header, so the refusal comes from the file mark and not from a
        // file that is too short.
        QTest::newRow("not a capture")
            << "foreign.kbcap" << 0 << true
            << QStringList{"回放失败：foreign.kbcap · 不是本程序的记录文件（文件标识不符）"} << false;
        QTest::newRow("no file chosen")
            << "" << 0 << false << QStringList{"回放失败：请先选择记录文件"} << false;
    }
    void endsAndRefusalsAreReported() {
        QFETCH(QString, file);
        QFETCH(int, cut);
        QFETCH(bool, foreign);
        QFETCH(QStringList, statuses);
        QFETCH(bool, played);
        QString path;
        if (foreign) {
            path = dir.filePath(file);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("{\"soc\": 50} and more text than a header");
        } else if (!file.isEmpty()) {
            path = capture(file, Source::Mqtt, {{0, "{}"}, {10, "{}"}, {20, R"({"soc":1})"}}, cut);
        }
        ReplayLink link(path, 0);
        QSignalSpy status(&link, &Link::status);
        QSignalSpy down(&link, &Link::down);
        QSignalSpy unreachable(&link, &Link::unreachable);
        QSignalSpy records(&link, &Link::recordReceived);
        link.open();
        if (played) {
            QTRY_COMPARE_WITH_TIMEOUT(down.count(), 1, kWait);
        } else {
            // Checked straight after `open()` with no event loop in between: a refusal is reported
            // inside the call.
            QCOMPARE(unreachable.count(), 1);
            QVERIFY(!link.paceTimer()->isActive());
        }
        QCOMPARE(texts(status), statuses);
        // Three entries, less the one that was cut; a refused file delivers none.
        QCOMPARE(records.count(), played ? 3 - (cut > 0 ? 1 : 0) : 0);
    }

    // A capture may come through a pipe (`--capture <(zcat x.kbcap.gz)`): it is read whole, once, then
    // played and labelled from what was read. Anything else that is no regular file is refused by
    // kind, and nothing holds the event loop meanwhile.
    void pipesAndOtherKinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("records");
        QTest::newRow("named pipe") << "named pipe"
                                    << QStringList{"正在读取记录文件：pipe.kbcap",
                                                   "回放中：pipe.kbcap · 极速", "回放结束：共 3 条"}
                                    << 3;
        QTest::newRow("named pipe whose writer comes later")
            << "late writer"
            << QStringList{"正在读取记录文件：pipe.kbcap", "回放中：pipe.kbcap · 极速", "回放结束：共 3 条"}
            << 3;
        QTest::newRow("named pipe closed without a byte")
            << "empty pipe"
            << QStringList{"正在读取记录文件：pipe.kbcap", "回放失败：pipe.kbcap · 管道中没有数据"} << 0;
        QTest::newRow("pipe that is not a capture")
            << "foreign pipe"
            << QStringList{"正在读取记录文件：pipe.kbcap",
                           "回放失败：pipe.kbcap · 不是本程序的记录文件（文件标识不符）"}
            << 0;
        QTest::newRow("folder") << "folder"
                                << QStringList{"回放失败：folder.kbcap · 不是普通文件（是文件夹）"} << 0;
        QTest::newRow("device") << "device" << QStringList{"回放失败：null · 不是普通文件（是设备文件）"}
                                << 0;
    }
    void pipesAndOtherKinds() {
        QFETCH(QString, kind);
        QFETCH(QStringList, statuses);
        QFETCH(int, records);
        QByteArray bytes = Capture::encodeHeader(Source::Mqtt, 1'781'000'000'000);
        // The same three entries as in the test of regular files, so a pipe has to end with the
        // same count.
        for (const Entry& e : QList<Entry>{{0, "{}"}, {10, "{}"}, {20, R"({"soc":1})"}})
            bytes += Capture::encodeEntry(e.atMs, e.bytes);
        if (kind == QLatin1String("empty pipe")) bytes.clear();
        if (kind == QLatin1String("foreign pipe")) bytes = "{\"soc\": 50} and more text than a header";

        QString path = dir.filePath(QStringLiteral("pipe.kbcap"));
        // The pipe rows share this name, and `mkfifo` fails on a path that exists. Removing a file
        // that isn't there just returns false, which is ignored.
        QFile::remove(path);
        // Declared before the link and so destroyed after it: the link goes away while the writer
        // still exists.
        std::unique_ptr<PipeWriter> writer;
        if (kind == QLatin1String("folder")) {
            path = dir.filePath(QStringLiteral("folder.kbcap"));
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("device")) {
            path = QStringLiteral("/dev/null");
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }

        ReplayLink link(path, 0);
        QSignalSpy status(&link, &Link::status);
        QSignalSpy down(&link, &Link::down);
        QSignalSpy unreachable(&link, &Link::unreachable);
        QSignalSpy received(&link, &Link::recordReceived);
        // Opened before any writer exists. A blocking open of a named pipe waits for its other
        // end, so if `open()` did that, the lines that create the writer would never be reached.
        link.open();
        // Starts with a value other than the expected one, so the comparison at the end proves
        // that the link filled it in.
        Source recorded = Source::Serial;
        QVERIFY(!link.recordedSource(&recorded));  // nothing read yet
        // "late writer" doesn't contain "pipe", so it is named separately. The folder and device
        // rows get no writer.
        if (kind.contains(QLatin1String("pipe")) || kind == QLatin1String("late writer"))
            writer =
                std::make_unique<PipeWriter>(path, bytes, kind == QLatin1String("late writer") ? 200 : 0);
        // The sum accepts either outcome; the status texts then tell which one it was.
        QTRY_COMPARE_WITH_TIMEOUT(down.count() + unreachable.count(), 1, kWait);
        QCOMPARE(texts(status), statuses);
        QCOMPARE(received.count(), records);
        // A source is known only after a readable capture; an empty or foreign pipe leaves the
        // answer at false, as before the read.
        QCOMPARE(link.recordedSource(&recorded), records > 0);
        if (records > 0) QCOMPARE(recorded, Source::Mqtt);
    }

    void afterCloseNothingMoreArrives() {
        const QString path =
            capture(QStringLiteral("close.kbcap"), Source::Mqtt, {{0, "{}"}, {5, "{}"}, {9, "{}"}});
        ReplayLink link(path, 0);
        QSignalSpy records(&link, &Link::recordReceived);
        QSignalSpy status(&link, &Link::status);
        // The owner drops the link from inside the first delivery, as a source switch would.
        connect(&link, &Link::recordReceived, &link, [&] { link.close(); });
        link.open();
        QTRY_COMPARE_WITH_TIMEOUT(records.count(), 1, kWait);
        // At speed 0 the next entries would be due at once, so this pause gives a timer left
        // running the chance to deliver them and fail the test.
        QTest::qWait(50);
        QCOMPARE(records.count(), 1);
        QVERIFY(!link.paceTimer()->isActive());
        QCOMPARE(status.count(), 1);         // no end report either
        link.send(BmsFrame::statusQuery());  // nowhere to go, and no complaint
        QCOMPARE(status.count(), 1);
    }
};

// The link needs an event loop for its timer but no display, so the test runs on a core
// application.
QTEST_GUILESS_MAIN(TstReplayLink)
#include "tst_replaylink.moc"
