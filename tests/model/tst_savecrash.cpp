// SPDX-License-Identifier: MIT
// A monitor killed without warning loses at most the samples archived since the last archive write, and
// that write comes at the latest kArchiveDelayMs after an append.
//
// The same executable is the monitor: started with "--archiving-model" it archives samples through the
// real model, lets the archive delay run out once (the timer is fired, not waited for), archives more,
// prints what it holds, and waits to be killed.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "ModelTestSupport.h"
#include "ScriptedLink.h"

namespace {

constexpr char kChildFlag[] = "--archiving-model";

void archive(BmsModel& model, int samples) {
    // One sample is archived for every fifteen records.
    for (int i = 0; i < samples * ModuleSession::kArchiveEvery; ++i)
        model.session()->applyLive(ModelTest::quietRecord());
}

int runChild() {
    ManualClock clock(ModelTest::startMs());
    BmsModel model(&clock, ModelTest::steadyUniform());
    QPointer<ScriptedLink> link;
    upOnScriptedSerial(model, link);  // only a module's samples are archived
    for (QTimer* timer : model.findChildren<QTimer*>()) {
        if (timer->parent() != &model.saveScheduler()) timer->stop();
    }
    ModelTest::passSaveWindow(model);

    archive(model, 5);
    QTimer* deadline = model.saveScheduler().archiveTimer();
    if (!deadline->isActive()) return 3;
    deadline->stop();
    QMetaObject::invokeMethod(deadline, "timeout");  // the delay has run out
    std::printf("SAVED %d\n", model.records()->archived());

    archive(model, 3);
    std::printf("HELD %d %d %d\n", model.records()->archived(), int(deadline->isActive()),
                deadline->interval());
    std::fflush(stdout);
    QElapsedTimer alive;  // never outlive a parent that lost track of it
    alive.start();
    while (alive.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return 0;
}

}  // namespace

class TstSaveCrash : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(ModelTest::storeIsInScratchHome()); }

    void killedMonitorLosesOnlyWhatTheDelayHeldBack() {
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildFlag)});
        QVERIFY(child.waitForStarted(30000));
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        while (!out.contains("HELD") || !out.endsWith('\n')) {
            QVERIFY2(waited.elapsed() < 120000 && child.state() == QProcess::Running, out.constData());
            child.waitForReadyRead(1000);
            out += child.readAllStandardOutput();
        }
        child.kill();  // SIGKILL: no quit, no destructor
        QVERIFY(child.waitForFinished(30000));

        int saved = -1;
        int held = -1;
        int timerActive = -1;
        int interval = -1;
        QVERIFY(std::sscanf(out.constData(), "SAVED %d\nHELD %d %d %d", &saved, &held, &timerActive,
                            &interval) == 4);
        QCOMPARE(saved, 5);
        QCOMPARE(held, 8);
        // What was held back was due within the bounded delay.
        QCOMPARE(timerActive, 1);
        QVERIFY(interval <= 60000);
        // Everything up to the last archive write survived; only the three newer samples are lost.
        QCOMPARE(SampleArchive::fromJson(ModelTest::storedValue("samples/json").toByteArray()).size(), saved);
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) {
        QCoreApplication app(argc, argv);
        return runChild();
    }
    QCoreApplication app(argc, argv);
    TstSaveCrash test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_savecrash.moc"
