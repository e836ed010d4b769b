// SPDX-License-Identifier: MIT
// Capture and replay through the model: a capture ends with its link session, and the replay source
// plays captures of each kind through the real replay link into the live values, at the chosen speed.
// The capture's own rules (what it records, its file names, its limit, its refusals) are in
// tst_capturepart.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "ModelTestSupport.h"
#include "ReplayLink.h"
#include "ScriptedLink.h"

namespace {

// Builds a capture file by hand in the model's capture folder, so a replay test controls each
// entry's bytes and time. The header carries the injected clock's start time. An empty return
// means the file could not be written, and the callers check for it before they replay.
QString writeCapture(const QString& name, Capture::Source source, const QList<QByteArray>& units) {
    QDir().mkpath(BmsModel::captureFolder());
    const QString path = BmsModel::captureFolder() + QLatin1Char('/') + name;
    QFile::remove(path);
    QByteArray bytes = Capture::encodeHeader(source, ModelTest::startMs());
    quint32 at = 0;
    // The offset is raised before it is used, so three units land at 500, 1000 and 1500 ms. The
    // first entry is therefore never at 0, which the pace timer check in the speed test relies on.
    for (const QByteArray& u : units) bytes += Capture::encodeEntry(at += 500, u);
    QFile f(path);
    // A short write counts as a failure too. On success the file is closed when f goes out of
    // scope, so the caller gets the path of a finished file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return path;
}

void clearCaptureFolder() { QDir(BmsModel::captureFolder()).removeRecursively(); }

}  // namespace

// The source kind is a column in two data tables, and QTest carries columns as metatypes.
Q_DECLARE_METATYPE(Capture::Source)

class TstCaptureReplay : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    // Holds a raw pointer to the clock, so it is declared after it and destroyed before it.
    std::unique_ptr<BmsModel> model;
    QPointer<ScriptedLink> link;  // the scripted link the model made last

    // The tests read index 0 as the latest event. They use value(0), which gives an empty string
    // on an empty log, so the comparison fails instead of the process stopping.
    QStringList titles() const { return ModelTest::eventTitles(*model); }

    void useSource(const QString& source) {
        link = nullptr;
        if (source == QLatin1String("serial")) model->link()->setSerialPort(QStringLiteral("ttyKS0"));
        model->link()->setSrcMode(source);
        // The broker link is made once the credential store has answered.
        QTRY_VERIFY_WITH_TIMEOUT(link && link->opens > 0, 10000);
    }

    // Reads a capture back with the real reader. If the file does not open, the list is empty and
    // the source is left as the caller set it. Reading stops at the first result that is not an
    // entry, whatever the reason, so callers compare the number of entries as well.
    static QList<Capture::Entry> entriesOf(const QString& path, Capture::Source* source) {
        Capture::Reader reader;
        QList<Capture::Entry> out;
        if (!reader.open(path)) return out;
        *source = reader.source();
        Capture::Entry e;
        while (reader.next(&e) == Capture::Reader::Next::Entry) out << e;
        return out;
    }

    ReplayLink* replayLink() const { return qobject_cast<ReplayLink*>(model->session()->currentLink()); }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        clearCaptureFolder();
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        model = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        // Scripted links for the live sources; the replay stays the real one.
        model->session()->setLinkFactory(scriptedLinks(link));
    }
    void cleanup() {
        model.reset();
        clock.reset();
    }

    // ---- Capture ---------------------------------------------------------------------------------------

    void aCaptureEndsWithItsLinkSession_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("source switch") << "sim";
        QTest::newRow("port chosen again") << "port";
        QTest::newRow("to another link source") << "ble";
    }
    void aCaptureEndsWithItsLinkSession() {
        QFETCH(QString, how);
        useSource(QStringLiteral("serial"));
        model->capture()->setCaptureEnabled(true);
        const QString name = model->capture()->captureInfo().value(QStringLiteral("file")).toString();
        QPointer<ScriptedLink> first = link;
        emit first->received("abc");
        if (how == QLatin1String("port")) {
            model->link()->setSerialPort(QStringLiteral("ttyKS1"));
        } else {
            model->link()->setSrcMode(how);
        }
        QVERIFY(!model->capture()->capturing());
        QVERIFY(titles().contains(QStringLiteral("记录已停止：%1 · 35 B").arg(name)));
        // The next session is not recorded until the switch is turned on again.
        QTest::qWait(0);
        if (link && link != first) emit link->received("next");
        Capture::Source recorded{};
        QCOMPARE(entriesOf(BmsModel::captureFolder() + QLatin1Char('/') + name, &recorded).size(), 1);
        QCOMPARE(model->capture()->captureFiles().size(), 1);
    }

    // ---- Replay -------------------------------------------------------------------------------------------

    void eachKindReplaysThroughItsOwnPath_data() {
        QTest::addColumn<Capture::Source>("kind");
        QTest::addColumn<QList<QByteArray>>("units");
        QTest::addColumn<quint64>("records");
        QTest::addColumn<double>("voltage");
        QTest::addColumn<QList<double>>("cells");
        const QByteArray full = ModelTest::fullLiveFrame();
        const QByteArray compact = ModelTest::compactLiveFrame();
        QTest::newRow("serial, a frame split over reads")
            << Capture::Source::Serial << QList<QByteArray>{full.left(9), full.mid(9), full} << quint64(2)
            << 51.2 << QList<double>(4, 3.2);
        // Read with the full layout, these bytes would give other values: the short one must be used.
        QTest::newRow("ble, compact frames split over notifications")
            << Capture::Source::Ble
            << QList<QByteArray>{compact.left(3), compact.mid(3, 10), compact.mid(13) + compact.left(5),
                                 compact.mid(5)}
            << quint64(2) << 51.2 << QList<double>(4, 3.3);
        QTest::newRow("mqtt, a payload that is no object is dropped")
            << Capture::Source::Mqtt
            << QList<QByteArray>{R"({"voltage":12.8,"cells":[3.2,3.2,3.2,3.2]})", "[1]",
                                 R"({"voltage":12.9,"cells":[3.2,3.2,3.2,3.3]})"}
            << quint64(2) << 12.9 << QList<double>{3.2, 3.2, 3.2, 3.3};
    }
    void eachKindReplaysThroughItsOwnPath() {
        QFETCH(Capture::Source, kind);
        QFETCH(QList<QByteArray>, units);
        QFETCH(quint64, records);
        QFETCH(double, voltage);
        QFETCH(QList<double>, cells);
        QVERIFY(!writeCapture(QStringLiteral("played.kbcap"), kind, units).isEmpty());
        model->capture()->setReplaySpeed(0);
        model->capture()->setReplayFile(QStringLiteral("played.kbcap"));
        const quint64 before = model->session()->liveRecordsApplied();
        model->link()->setSrcMode(QStringLiteral("replay"));
        QVERIFY(replayLink());
        QVERIFY(model->pack()->noData());
        QTRY_COMPARE_WITH_TIMEOUT(model->link()->commStatus(),
                                  QStringLiteral("回放结束：共 %1 条").arg(units.size()), 10000);
        QCOMPARE(model->session()->liveRecordsApplied() - before, records);
        QCOMPARE(model->pack()->voltage(), voltage);
        QCOMPARE(model->pack()->cells(), cells);
        const QStringList log = titles();
        QVERIFY(log.contains(QStringLiteral("回放中：played.kbcap · 极速")));
        QVERIFY(log.contains(QStringLiteral("已连接")));
        // The event lines name the replay as their source.
        QCOMPARE(model->eventLog()->events().value(0).toMap().value(QStringLiteral("desc")).toString(),
                 QStringLiteral("通讯方式：回放记录文件"));
        // The replay ended: the link is down, so nothing turns stale later.
        QVERIFY(!model->link()->linkUp());
    }

    void replayWithoutAChoicePlaysTheNewest() {
        QVERIFY(!writeCapture(QStringLiteral("older.kbcap"), Capture::Source::Mqtt, {"{}"}).isEmpty());
        QFile older(BmsModel::captureFolder() + QStringLiteral("/older.kbcap"));
        QVERIFY(older.open(QIODevice::ReadWrite));
        QVERIFY(
            older.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
        older.close();
        QVERIFY(!writeCapture(QStringLiteral("newer.kbcap"), Capture::Source::Mqtt, {"{}"}).isEmpty());
        QSignalSpy changed(model->capture(), &CaptureReplay::captureChanged);
        model->link()->setSrcMode(QStringLiteral("replay"));
        QCOMPARE(model->capture()->replayFile(), QStringLiteral("newer.kbcap"));
        QVERIFY(changed.count() > 0);
        QCOMPARE(model->link()->commStatus(), QStringLiteral("回放中：newer.kbcap · 1×"));
    }

    void replayWithoutAnyCaptureSaysSo() {
        model->link()->setSrcMode(QStringLiteral("replay"));
        QCOMPARE(model->link()->commStatus(),
                 QStringLiteral("回放失败：没有记录文件（请先在 USB 串口 / BLE / MQTT 下打开记录）"));
        QVERIFY(!model->session()->currentLink());
        QVERIFY(model->pack()->noData());
    }

    void aForeignFileIsRefusedOnTheStatus() {
        QDir().mkpath(BmsModel::captureFolder());
        QFile f(BmsModel::captureFolder() + QStringLiteral("/photo.kbcap"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG\r\n\x1a\n and the rest of a picture");
        f.close();
        model->capture()->setReplayFile(QStringLiteral("photo.kbcap"));
        model->link()->setSrcMode(QStringLiteral("replay"));
        QCOMPARE(model->link()->commStatus(),
                 QStringLiteral("回放失败：photo.kbcap · 不是本程序的记录文件（文件标识不符）"));
        QCOMPARE(model->link()->linkState(), QStringLiteral("failed"));
    }

    void speedAndFileApplyToTheReplayInProgress() {
        QVERIFY(!writeCapture(QStringLiteral("slow.kbcap"), Capture::Source::Mqtt,
                              {R"({"voltage":10})", R"({"voltage":11})"})
                     .isEmpty());
        model->capture()->setReplayFile(QStringLiteral("slow.kbcap"));
        model->link()->setSrcMode(QStringLiteral("replay"));
        ReplayLink* first = replayLink();
        QVERIFY(first);
        QCOMPARE(first->paceTimer()->interval(), 500);  // the first entry came 500 ms after the start
        model->capture()->setReplaySpeed(10);
        QCOMPARE(model->capture()->replaySpeed(), 10);
        QCOMPARE(first->speed(), 10);
        QVERIFY(first->paceTimer()->interval() <= 50);
        QCOMPARE(model->link()->commStatus(), QStringLiteral("回放中：slow.kbcap · 10×"));
        model->capture()->setReplaySpeed(-1);  // refused
        model->capture()->setReplaySpeed(CaptureReplay::kMaxReplaySpeed + 1);
        QCOMPARE(model->capture()->replaySpeed(), 10);

        // Fired rather than waited for: the first record lands.
        first->paceTimer()->stop();
        QVERIFY(QMetaObject::invokeMethod(first->paceTimer(), "timeout"));
        QCOMPARE(model->pack()->voltage(), 10.0);

        // Choosing the file again starts over on a new link with clean values.
        model->capture()->setReplayFile(QStringLiteral("slow.kbcap"));
        QVERIFY(replayLink() && replayLink() != first);
        QCOMPARE(replayLink()->speed(), 10);
        QVERIFY(model->pack()->noData());
        QCOMPARE(model->pack()->voltage(), 0.0);

        // Away from the replay nothing more arrives.
        model->link()->setSrcMode(QStringLiteral("sim"));
        QVERIFY(!replayLink());
    }
};

// A core application is enough: the timers and timed waits need an event loop but no display.
QTEST_GUILESS_MAIN(TstCaptureReplay)
#include "tst_capturereplay.moc"
