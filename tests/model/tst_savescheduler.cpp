// SPDX-License-Identifier: MIT
// When the settings set is written: at once for a lone change, once per window for a burst, within a
// bounded delay for archive appends, and at once on flush. The timers are fired instead of waited for.
#include <QTest>
#include <QTimer>

#include "SaveScheduler.h"

namespace {

void fire(QTimer* timer) {
    QVERIFY(timer->isActive());
    timer->stop();
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

}  // namespace

class TstSaveScheduler : public QObject {
    Q_OBJECT

    int written = 0;
    std::unique_ptr<SaveScheduler> saver;

private slots:
    void init() {
        written = 0;
        saver = std::make_unique<SaveScheduler>([this] { ++written; });
    }

    void aLoneChangeIsWrittenAtOnce() {
        saver->request();
        QCOMPARE(written, 1);
        QVERIFY(saver->windowTimer()->isActive());
        QCOMPARE(saver->windowTimer()->interval(), SaveScheduler::kCoalesceMs);
        QVERIFY(saver->windowTimer()->isSingleShot());
        QVERIFY(!saver->pending());
        // The window closes with nothing to write: nothing is written and no new window opens.
        fire(saver->windowTimer());
        QCOMPARE(written, 1);
        QVERIFY(!saver->windowTimer()->isActive());
        saver->request();
        QCOMPARE(written, 2);
    }

    void aBurstIsWrittenOncePerWindow() {
        for (int i = 0; i < 500; ++i) saver->request();
        QCOMPARE(written, 1);
        QVERIFY(saver->pending());
        fire(saver->windowTimer());
        QCOMPARE(written, 2);
        // A burst that goes on is written once per window, not once per change.
        for (int i = 0; i < 500; ++i) saver->request();
        fire(saver->windowTimer());
        QCOMPARE(written, 3);
        fire(saver->windowTimer());
        QCOMPARE(written, 3);
    }

    void anArchiveAppendWaitsItsBoundedDelay() {
        saver->requestArchive();
        QCOMPARE(written, 0);
        QVERIFY(saver->archiveTimer()->isActive());
        QCOMPARE(saver->archiveTimer()->interval(), SaveScheduler::kArchiveDelayMs);
        QVERIFY(SaveScheduler::kArchiveDelayMs <= 60000);
        // Later appends do not push the deadline back.
        const int remaining = saver->archiveTimer()->remainingTime();
        for (int i = 0; i < 100; ++i) saver->requestArchive();
        QVERIFY(saver->archiveTimer()->remainingTime() <= remaining);
        fire(saver->archiveTimer());
        QCOMPARE(written, 1);
        QVERIFY(!saver->pending());
    }

    void anyWriteCarriesTheArchive() {
        saver->requestArchive();
        saver->request();
        QCOMPARE(written, 1);
        QVERIFY(!saver->archiveTimer()->isActive());
        // Inside a window an append rides along with the trailing write.
        saver->request();
        saver->requestArchive();
        QVERIFY(!saver->archiveTimer()->isActive());
        fire(saver->windowTimer());
        QCOMPARE(written, 2);
        QVERIFY(!saver->pending());
    }

    void flushWritesOnlyWhatIsPending_data() {
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("archive");
        QTest::addColumn<int>("afterFlush");
        QTest::newRow("nothing asked") << 0 << false << 0;
        QTest::newRow("written at once, nothing left") << 1 << false << 1;
        QTest::newRow("a burst") << 5 << false << 2;
        QTest::newRow("an archive append") << 0 << true << 1;
    }
    void flushWritesOnlyWhatIsPending() {
        QFETCH(int, requests);
        QFETCH(bool, archive);
        QFETCH(int, afterFlush);
        for (int i = 0; i < requests; ++i) saver->request();
        if (archive) saver->requestArchive();
        saver->flush();
        QCOMPARE(written, afterFlush);
        QVERIFY(!saver->pending());
        QVERIFY(!saver->windowTimer()->isActive());
        QVERIFY(!saver->archiveTimer()->isActive());
    }
};

QTEST_GUILESS_MAIN(TstSaveScheduler)
#include "tst_savescheduler.moc"
