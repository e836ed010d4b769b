// SPDX-License-Identifier: MIT
#include <QTest>

#include "LinePacer.h"

namespace {
constexpr qint64 kRate = LinePacer::kLineBytesPerSecond;
constexpr qint64 kBurst = LinePacer::kDefaultBurstBytes;
}  // namespace

class TstLinePacer : public QObject {
    Q_OBJECT

private slots:
    void neverFasterThanTheLine_data() {
        QTest::addColumn<QList<int>>("stepsUs");  // repeated until 5 s have passed
        QTest::addColumn<int>("atLeastPerSecond");
        QTest::newRow("1 ms ticks") << QList<int>{1000} << 11500;
        QTest::newRow("4 ms ticks") << QList<int>{4000} << 11500;
        QTest::newRow("87 us, one byte time") << QList<int>{87} << 11500;
        QTest::newRow("20 ms ticks") << QList<int>{20000} << 11500;
        // A tick later than a burst lasts (22 ms) loses the line time it overslept: no catching up.
        QTest::newRow("37 ms ticks") << QList<int>{37000} << 6800;
        QTest::newRow("irregular") << QList<int>{100, 9000, 1, 2500, 40000, 700} << 7000;
    }
    void neverFasterThanTheLine() {
        QFETCH(QList<int>, stepsUs);
        QFETCH(int, atLeastPerSecond);
        LinePacer pacer;
        pacer.push(QByteArray(200000, 'x'), LinePacer::Kind::Live);
        qint64 now = 1000000;
        const qint64 start = now;
        qint64 sent = 0;
        for (int i = 0; now - start < 5000000; ++i) {
            now += stepsUs[i % stepsUs.size()];
            const qsizetype n = pacer.allowance(now);
            QVERIFY(pacer.peek(n).size() == n);
            pacer.consume(n);
            sent += n;
            // Never more than the line carries in the elapsed time plus one burst.
            QVERIFY2(sent <= kBurst + kRate * (now - start) / 1000000,
                     qPrintable(QStringLiteral("%1 bytes after %2 us").arg(sent).arg(now - start)));
        }
        // And it keeps the line busy when ticked often enough.
        QVERIFY2(sent >= atLeastPerSecond * (now - start) / 1000000, qPrintable(QString::number(sent)));
        QCOMPARE(pacer.bytesSent(), sent);
    }

    void idleLineAllowsOneBurstOnly() {
        LinePacer pacer;
        pacer.push(QByteArray(10000, 'x'), LinePacer::Kind::Reply);
        QCOMPARE(pacer.allowance(0), qsizetype(kBurst));
        pacer.consume(kBurst);
        QCOMPARE(pacer.allowance(0), qsizetype(0));
        QVERIFY(pacer.usUntilNextByte() > 0);
        QVERIFY(pacer.usUntilNextByte() <= 1000000 / kRate + 1);
        QCOMPARE(pacer.allowance(3600LL * 1000000), qsizetype(kBurst));  // an hour later
    }

    void allowanceIsBoundedByWhatIsQueued() {
        LinePacer pacer;
        QCOMPARE(pacer.allowance(0), qsizetype(0));
        pacer.push(QByteArray(10, 'a'), LinePacer::Kind::Live);
        QCOMPARE(pacer.allowance(1000000), qsizetype(10));
        QCOMPARE(pacer.peek(100), QByteArrayView("aaaaaaaaaa"));
    }

    void countsWholePiecesOnly() {
        LinePacer pacer(kRate, 1000);
        pacer.push(QByteArray(10, 'L'), LinePacer::Kind::Live);
        pacer.push(QByteArray(3, 'n'), LinePacer::Kind::Noise);
        pacer.push(QByteArray(5, 'R'), LinePacer::Kind::Reply);
        pacer.push(QByteArray(4, 'd'), LinePacer::Kind::Damaged);
        QCOMPARE(pacer.queued(), qsizetype(22));

        pacer.consume(9);  // one byte of the live frame still waits
        QCOMPARE(pacer.framesSent(), 0);
        QCOMPARE(pacer.liveSent(), 0);
        pacer.consume(1);
        QCOMPARE(pacer.framesSent(), 1);
        QCOMPARE(pacer.liveSent(), 1);
        pacer.consume(3 + 4);  // noise, then most of the reply
        QCOMPARE(pacer.framesSent(), 1);
        pacer.consume(1 + 4);  // rest of the reply and the damaged frame
        QCOMPARE(pacer.framesSent(), 2);
        QCOMPARE(pacer.liveSent(), 1);
        QCOMPARE(pacer.damagedSent(), 1);
        QCOMPARE(pacer.bytesSent(), 22);
        QCOMPARE(pacer.queued(), qsizetype(0));
    }

    void clearDropsTheQueueButKeepsTheCounts() {
        LinePacer pacer;
        pacer.push(QByteArray(6, 'a'), LinePacer::Kind::Reply);
        pacer.push(QByteArray(6, 'b'), LinePacer::Kind::Reply);
        pacer.consume(8);
        pacer.clear();
        QCOMPARE(pacer.queued(), qsizetype(0));
        QCOMPARE(pacer.framesSent(), 1);
        pacer.push(QByteArray(6, 'c'), LinePacer::Kind::Reply);
        pacer.consume(6);  // the half-sent piece is gone and does not complete with these bytes
        QCOMPARE(pacer.framesSent(), 2);
        QCOMPARE(pacer.peek(1).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TstLinePacer)
#include "tst_linepacer.moc"
