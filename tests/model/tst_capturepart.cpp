// SPDX-License-Identifier: MIT
// Capture on its own: the switch records what the link it was given receives, with the injected clock's
// arrival times, names its file from that clock, stops with an event line when switched off and at the
// size limit, and refuses where there is nothing to record. The capture folder is a scratch one.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "CaptureReplay.h"
#include "Clock.h"
#include "EventLog.h"
#include "ScriptedLink.h"
#include "TestRecords.h"

Q_DECLARE_METATYPE(Capture::Source)

namespace {

const qint64 kStartMs = ModelTest::startMs();

}  // namespace

class TstCapturePart : public QObject {
    Q_OBJECT

    ManualClock clock{kStartMs};
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<EventLog> log;
    std::unique_ptr<ScriptedLink> link;
    std::unique_ptr<CaptureReplay> capture;

    // Where the captures are written: a folder not made yet, as on a first start.
    QString folder() const { return dir->filePath(QStringLiteral("captures")); }
    QStringList titles() const {
        QStringList out;
        for (const QVariant& e : log->events()) out << e.toMap().value(QStringLiteral("title")).toString();
        return out;
    }
    // The link of `source` is the one the capture records.
    void useSource(const QString& source) { capture->setLink(link.get(), source); }

    static QList<Capture::Entry> entriesOf(const QString& path, Capture::Source* source) {
        Capture::Reader reader;
        QList<Capture::Entry> out;
        if (!reader.open(path)) return out;
        *source = reader.source();
        Capture::Entry e;
        while (reader.next(&e) == Capture::Reader::Next::Entry) out << e;
        return out;
    }

private slots:
    void init() {
        clock.setNowMs(kStartMs);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        log = std::make_unique<EventLog>(clock);
        link = std::make_unique<ScriptedLink>(true);
        capture = std::make_unique<CaptureReplay>(clock, *log, folder());
    }
    void cleanup() {
        capture.reset();
        link.reset();
        log.reset();
        dir.reset();
    }

    void theSwitchRecordsWhatTheLinkReceives_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<Capture::Source>("kind");
        QTest::newRow("serial") << "serial" << Capture::Source::Serial;
        QTest::newRow("ble") << "ble" << Capture::Source::Ble;
        QTest::newRow("mqtt") << "mqtt" << Capture::Source::Mqtt;
    }

    void theSwitchRecordsWhatTheLinkReceives() {
        QFETCH(QString, source);
        QFETCH(Capture::Source, kind);
        useSource(source);
        emit link->received("before");  // not recorded: the switch is still off
        capture->setCaptureEnabled(true);
        QVERIFY(capture->capturing());
        const QString name = QStringLiteral("capture-20260601-102400-%1.kbcap").arg(source);
        QCOMPARE(capture->captureInfo().value(QStringLiteral("file")).toString(), name);
        QCOMPARE(titles().value(0), QStringLiteral("开始记录：") + name);
        QCOMPARE(capture->captureFiles(), QStringList{name});

        clock.advanceMs(120);
        emit link->received("one");
        clock.advanceMs(2000);
        emit link->received(QByteArray(2000, 'x'));
        const QVariantMap info = capture->captureInfo();
        QCOMPARE(info.value(QStringLiteral("entries")).toULongLong(), quint64(2));
        const qint64 size = Capture::kHeaderSize + 2 * Capture::kEntryHeaderSize + 3 + 2000;
        QCOMPARE(info.value(QStringLiteral("bytes")).toLongLong(), size);
        QCOMPARE(info.value(QStringLiteral("size")).toString(), QStringLiteral("2.0 KB"));

        capture->setCaptureEnabled(false);
        QVERIFY(!capture->capturing());
        QVERIFY(capture->captureInfo().isEmpty());
        QCOMPARE(titles().value(0), QStringLiteral("记录已停止：%1 · 2.0 KB").arg(name));
        emit link->received("after");  // not recorded either

        Capture::Source recorded{};
        const QList<Capture::Entry> entries = entriesOf(folder() + QLatin1Char('/') + name, &recorded);
        QCOMPARE(recorded, kind);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].offsetMs, quint32(120));
        QCOMPARE(entries[0].bytes, QByteArray("one"));
        QCOMPARE(entries[1].offsetMs, quint32(2120));
        QCOMPARE(entries[1].bytes.size(), 2000);
    }

    void nothingToRecordIsRefused_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("event");
        QTest::newRow("simulation") << "sim"
                                    << "当前数据来源无法记录：请先切到 USB 串口 / BLE / MQTT";
        QTest::newRow("replay") << "replay"
                                << "当前数据来源无法记录：请先切到 USB 串口 / BLE / MQTT";
        QTest::newRow("serial without a port") << "serial-no-port"
                                               << "没有可记录的连接：请先打开数据来源";
    }

    void nothingToRecordIsRefused() {
        QFETCH(QString, source);
        QFETCH(QString, event);
        // The simulation has no link; a replay has one, but records nothing; a port not chosen is none.
        if (source == QLatin1String("serial-no-port"))
            capture->setLink(nullptr, QStringLiteral("serial"));
        else
            capture->setLink(source == QLatin1String("replay") ? link.get() : nullptr, source);
        QSignalSpy changed(capture.get(), &CaptureReplay::captureChanged);
        capture->setCaptureEnabled(true);
        QVERIFY(!capture->capturing());
        QCOMPARE(titles().value(0), event);
        QCOMPARE(changed.count(), 0);
        QVERIFY(!QDir(folder()).exists() || capture->captureFiles().isEmpty());
    }

    void theLimitStopsTheCaptureWithAnEvent() {
        useSource(QStringLiteral("ble"));
        capture->setCaptureLimit(Capture::kHeaderSize + 2 * (Capture::kEntryHeaderSize + 100));
        capture->setCaptureEnabled(true);
        const QString name = capture->captureInfo().value(QStringLiteral("file")).toString();
        emit link->received(QByteArray(100, 'a'));
        emit link->received(QByteArray(100, 'b'));
        QVERIFY(capture->capturing());
        emit link->received(QByteArray(100, 'c'));
        QVERIFY(!capture->capturing());
        QCOMPARE(titles().value(0), QStringLiteral("记录已达上限 240 B，已停止：%1").arg(name));
        Capture::Source recorded{};
        QCOMPARE(entriesOf(folder() + QLatin1Char('/') + name, &recorded).size(), 2);
    }

    void twoCapturesInOneSecondKeepBothFiles() {
        useSource(QStringLiteral("serial"));
        capture->setCaptureEnabled(true);
        capture->setCaptureEnabled(false);
        capture->setCaptureEnabled(true);
        QCOMPARE(capture->captureInfo().value(QStringLiteral("file")).toString(),
                 QStringLiteral("capture-20260601-102400-serial-2.kbcap"));
        QCOMPARE(capture->captureFiles().size(), 2);
    }

    void captureFilesAreListedNewestFirst() {
        QDir().mkpath(folder());
        const QDateTime base = QDateTime::fromMSecsSinceEpoch(kStartMs);
        const QStringList names{QStringLiteral("b-old.kbcap"), QStringLiteral("a-new.kbcap"),
                                QStringLiteral("c-mid.kbcap")};
        const QList<int> ageMinutes{30, 1, 10};
        for (int i = 0; i < names.size(); ++i) {
            QFile f(folder() + QLatin1Char('/') + names[i]);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(Capture::encodeHeader(Capture::Source::Serial, 0));
            QVERIFY(f.flush());  // a write after the time is set would set it again
            QVERIFY(f.setFileTime(base.addSecs(-60 * ageMinutes[i]), QFileDevice::FileModificationTime));
        }
        QFile other(folder() + QStringLiteral("/notes.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        QCOMPARE(capture->captureFiles(),
                 (QStringList{QStringLiteral("a-new.kbcap"), QStringLiteral("c-mid.kbcap"),
                              QStringLiteral("b-old.kbcap")}));
    }
};

QTEST_GUILESS_MAIN(TstCapturePart)
#include "tst_capturepart.moc"
