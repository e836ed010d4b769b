// SPDX-License-Identifier: MIT
// A recorder killed without warning (SIGKILL: no destructor, no close) leaves every entry it had written
// in the file, whole: each entry reaches the operating system as it is appended.
//
// The same executable is the recorder: started with "--recording FILE" it appends entries, prints how
// many after each one, and after the last waits to be killed.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "CaptureFile.h"

namespace {

constexpr char kChildFlag[] = "--recording";
constexpr int kEntries = 40;
constexpr qint64 kStart = 1'781'000'000'000;

// Entry i: i + 1 bytes of value i, so a mixed-up or partial entry shows.
QByteArray unit(int i) { return QByteArray(i + 1, char(i)); }

int runChild(const QString& file) {
    Capture::Writer writer;
    if (!writer.open(file, Capture::Source::Serial, kStart)) return 3;
    for (int i = 0; i < kEntries; ++i) {
        if (writer.append(kStart + 100 * i, unit(i)) != Capture::Writer::Append::Written) return 4;
        std::printf("WROTE %d\n", i + 1);
    }
    std::fflush(stdout);
    QElapsedTimer alive;  // never outlive a parent that lost track of it
    alive.start();
    while (alive.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return 0;
}

}  // namespace

class TstCaptureCrash : public QObject {
    Q_OBJECT

private slots:
    void killedRecorderKeepsEveryWrittenEntry() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("killed.kbcap"));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag), file});
        QVERIFY(child.waitForStarted(30000));
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        const QByteArray last = QByteArray("WROTE ") + QByteArray::number(kEntries) + '\n';
        while (!out.contains(last)) {
            QVERIFY2(waited.elapsed() < 120000 && child.state() == QProcess::Running, out.constData());
            child.waitForReadyRead(1000);
            out += child.readAllStandardOutput();
        }
        child.kill();  // SIGKILL: the writer is never closed or destroyed
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        Capture::Reader reader;
        QVERIFY2(reader.open(file), qPrintable(reader.refusal()));
        Capture::Entry e;
        int n = 0;
        Capture::Reader::Next next;
        while ((next = reader.next(&e)) == Capture::Reader::Next::Entry) {
            QCOMPARE(e.bytes, unit(n));
            QCOMPARE(e.offsetMs, quint32(100 * n));
            ++n;
        }
        QCOMPARE(next, Capture::Reader::Next::End);
        QCOMPARE(n, kEntries);
    }
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 2 && std::strcmp(argv[1], kChildFlag) == 0) return runChild(QString::fromLocal8Bit(argv[2]));
    TstCaptureCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capturecrash.moc"
