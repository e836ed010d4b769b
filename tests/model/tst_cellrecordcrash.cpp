// SPDX-License-Identifier: MIT
// A recording process killed at random moments leaves a record file that loads, holds every record
// whose header update had completed, and holds no torn or made-up record.
//
// The same executable is the recording child: started with "--record-writer <dir>" it opens the ring in
// <dir>, continues the record sequence it finds there as fast as it can, and prints "<count> <seq>" after
// each header write has returned. The test kills it with SIGKILL after a seeded random delay.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <random>

#include "CellRecordTestSupport.h"

using CellRecordTest::makeRecord;
using CellRecordTest::seqOf;

namespace {

constexpr int kCap = CellRecordRing::kCapacity;
constexpr char kWriterFlag[] = "--record-writer";

int runWriter(const QString& dir) {
    CellRecordRing ring;
    if (ring.open(dir).state == CellRecordRing::Start::Unopened) return 2;
    qint64 seq = ring.count() > 0 ? seqOf(ring.at(ring.slotOf(ring.count() - 1))) + 1 : 1;
    // Never outlive a parent that lost track of it.
    QElapsedTimer alive;
    alive.start();
    while (alive.elapsed() < 60000) {
        ring.append(makeRecord(seq));
        std::printf("%d %lld\n", ring.count(), static_cast<long long>(seq));
        std::fflush(stdout);
        ++seq;
    }
    return 0;
}

struct Printed {
    bool any = false;
    int count = 0;
    qint64 seq = 0;
};

// The last complete line the child printed.
Printed lastPrinted(const QByteArray& out) {
    Printed p;
    const qsizetype end = out.lastIndexOf('\n');
    if (end < 0) return p;
    const qsizetype begin = out.lastIndexOf('\n', end - 1) + 1;
    const QList<QByteArray> fields = out.mid(begin, end - begin).split(' ');
    if (fields.size() != 2) return p;
    p.any = true;
    p.count = fields.at(0).toInt();
    p.seq = fields.at(1).toLongLong();
    return p;
}

}  // namespace

class TstCellRecordCrash : public QObject {
    Q_OBJECT

private slots:
    void killedWriterLeavesALoadableFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(CellRecordRing::fileName());
        // A full ring whose head is 20 slots before the end: the records written during the kills cross
        // the end of the file and overwrite the oldest ones, the hardest case.
        QVERIFY(CellRecordTest::writeAll(path, CellRecordTest::fileWith(kCap - 20, kCap, 1)));
        qint64 newestSeq = kCap;

        std::mt19937 rng(20260601);
        std::uniform_int_distribution<int> delayUs(0, 15000);
        constexpr int kRounds = 60;
        int killedWhileRecording = 0;
        int oldestReplaced = 0;
        uchar expected[CellRecordRing::kRecordSize];

        for (int round = 0; round < kRounds; ++round) {
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QString::fromLatin1(kWriterFlag), dir.path()});
            child.start();
            QVERIFY(child.waitForStarted());

            QByteArray out;
            // Most kills land while the child records; every sixth while it may still be opening and
            // loading the file.
            const bool early = round % 6 == 5;
            if (!early) {
                QElapsedTimer waited;
                waited.start();
                while (!out.contains('\n') && waited.elapsed() < 30000) {
                    child.waitForReadyRead(100);
                    out += child.readAllStandardOutput();
                }
                QVERIFY2(out.contains('\n'), "the writer never recorded");
            }
            // Keep draining the pipe while waiting, so the child never blocks on a full pipe and the
            // kill finds it recording rather than printing.
            const int delay = delayUs(rng);
            QElapsedTimer waited;
            waited.start();
            while (waited.nsecsElapsed() / 1000 < delay) {
                child.waitForReadyRead(1);
                out += child.readAllStandardOutput();
            }
            child.kill();  // SIGKILL
            QVERIFY(child.waitForFinished(30000));
            out += child.readAllStandardOutput();
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            const Printed printed = lastPrinted(out);
            if (printed.any && !early) ++killedWhileRecording;

            CellRecordRing ring;
            QCOMPARE(ring.open(dir.path()).state, CellRecordRing::Start::Loaded);
            QCOMPARE(ring.count(), kCap);
            const qint64 newest = seqOf(ring.at(ring.slotOf(kCap - 1)));
            // Every record the child reported as complete is there; at most one more made it into the
            // header before the child could print it.
            const qint64 floor = printed.any ? printed.seq : newestSeq;
            if (printed.any) QCOMPARE(printed.count, kCap);
            QVERIFY2(
                newest >= floor && newest <= floor + 1,
                qPrintable(
                    QStringLiteral("round %1: newest %2, reported %3").arg(round).arg(newest).arg(floor)));
            // And every record is exactly the one of its place in the sequence, byte for byte. In a full
            // ring the next record's slot is the oldest record's: a kill between the record write and the
            // header write leaves the next record, complete, where the oldest was.
            for (int i = 0; i < kCap; ++i) {
                const uchar* slot = ring.slotBytes(ring.slotOf(i));
                makeRecord(newest - kCap + 1 + i).encode(expected);
                if (std::memcmp(slot, expected, sizeof expected) == 0) continue;
                if (i == 0) {
                    makeRecord(newest + 1).encode(expected);
                    if (std::memcmp(slot, expected, sizeof expected) == 0) {
                        ++oldestReplaced;
                        continue;
                    }
                }
                QFAIL(qPrintable(
                    QStringLiteral("round %1: record %2 is not the one expected").arg(round).arg(i)));
            }
            newestSeq = newest;
        }
        qInfo("%d of %d kills landed between a record and its header", oldestReplaced, kRounds);
        QVERIFY(killedWhileRecording >= 50);
        QVERIFY2(newestSeq > kCap + 20, "the records never crossed the end of the file");
    }
};

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kWriterFlag) == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TstCellRecordCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cellrecordcrash.moc"
