// SPDX-License-Identifier: MIT
// The command path on its own: a frame leaves only where the link says it can carry one, the refusal
// names why, and delayed steps belong to their link and their sequence. Delayed steps are observed
// through their timers (interval, precision) and fired by hand, so no test waits for them.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "CommandPath.h"
#include "ScriptedLink.h"

namespace {

const QByteArray kFrame = QByteArray::fromHex("AA5503140101");

// The one pending step's timer (null unless there is exactly one), as the path scheduled it.
QTimer* pendingTimer(CommandPath& path) {
    QList<QTimer*> timers;
    for (QTimer* t : path.findChildren<QTimer*>())
        if (t->isActive()) timers << t;
    return timers.size() == 1 ? timers.first() : nullptr;
}

// Fires `timer` as its time-out would, and lets a step that is done with its timer delete it.
bool fire(QTimer* timer) {
    if (!timer || !QMetaObject::invokeMethod(timer, "timeout")) return false;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

}  // namespace

class TstCommandPathPart : public QObject {
    Q_OBJECT

private slots:
    void whatLeavesAndWhy_data() {
        QTest::addColumn<int>("linkState");  // 0 none, 1 not carrying, 2 read-only, 3 carrying
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no link") << 0 << "未连接模块，命令未下发";
        QTest::newRow("port closed") << 1 << "未连接模块，命令未下发";
        QTest::newRow("read-only source") << 2 << "当前数据源只读，命令未下发";
        QTest::newRow("module reachable") << 3 << QString();
    }
    void whatLeavesAndWhy() {
        QFETCH(int, linkState);
        QFETCH(QString, refusal);
        ScriptedLink link(true);
        link.carries = linkState == 3;
        link.listenOnly = linkState == 2;
        CommandPath path;
        path.setLink(linkState == 0 ? nullptr : &link);
        QList<QByteArray> seen;
        path.setObserver([&seen](const QByteArray& frame) { seen << frame; });
        QCOMPARE(path.canSend(), refusal.isEmpty());
        QCOMPARE(path.refusalText(), refusal);
        QCOMPARE(path.send(kFrame), refusal.isEmpty());
        const QList<QByteArray> expected =
            refusal.isEmpty() ? QList<QByteArray>{kFrame} : QList<QByteArray>{};
        QCOMPARE(link.sent, expected);
        QCOMPARE(seen, expected);           // the observer sees only what left
        QVERIFY(!path.send(QByteArray()));  // an empty frame is nothing to send
        QCOMPARE(link.sent, expected);
    }

    // A link that is gone is no link, without anyone telling the path.
    void aDestroyedLinkIsNoLink() {
        CommandPath path;
        auto* link = new ScriptedLink(true);
        path.setLink(link);
        QVERIFY(path.canSend());
        delete link;
        QVERIFY(!path.canSend());
        QVERIFY(!path.send(kFrame));
        QCOMPARE(path.refusalText(), CommandPath::notConnectedText());
    }

    // A step waits on a precise timer (a coarse one may fire early and close the module's gaps) and
    // runs once.
    void aStepRunsOnceAfterItsDelay() {
        CommandPath path;
        int runs = 0;
        path.after(150, [&runs] { ++runs; });
        QTimer* timer = pendingTimer(path);
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 150);
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
        QCOMPARE(runs, 0);
        QVERIFY(fire(timer));
        QCOMPARE(runs, 1);
        // Done with: the timer goes, so nothing is left to run again.
        QVERIFY(path.findChildren<QTimer*>().isEmpty());
    }

    // Every setLink begins a generation, the same link again included: the old one's steps never run.
    void aNewGenerationEndsEveryStep_data() {
        QTest::addColumn<bool>("sameLink");
        QTest::addColumn<bool>("inSequence");
        QTest::newRow("another link") << false << false;
        QTest::newRow("the same link again") << true << false;
        QTest::newRow("another link, a sequence's step") << false << true;
    }
    void aNewGenerationEndsEveryStep() {
        QFETCH(bool, sameLink);
        QFETCH(bool, inSequence);
        ScriptedLink first(true);
        ScriptedLink second(true);
        CommandPath path;
        path.setLink(&first);
        const int generation = path.generation();
        const int sequence = inSequence ? path.beginSequence() : 0;
        int runs = 0;
        path.after(
            300, [&runs] { ++runs; }, sequence);
        QTimer* timer = pendingTimer(path);
        QVERIFY(timer);
        QSignalSpy changed(&path, &CommandPath::generationChanged);
        path.setLink(sameLink ? &first : &second);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(path.generation(), generation + 1);
        if (inSequence) QVERIFY(!path.sequenceAlive(sequence));
        QVERIFY(fire(timer));
        QCOMPARE(runs, 0);
        // Steps scheduled in the new generation run.
        path.after(0, [&runs] { ++runs; });
        QVERIFY(fire(pendingTimer(path)));
        QCOMPARE(runs, 1);
    }

    // A cancelled sequence's steps never run; other sequences and plain steps go on.
    void aCancelledSequenceEndsOnlyItsOwnSteps() {
        ScriptedLink link(true);
        CommandPath path;
        path.setLink(&link);
        const int cancelled = path.beginSequence();
        const int kept = path.beginSequence();
        QVERIFY(cancelled != kept);
        QVERIFY(path.sequenceAlive(cancelled) && path.sequenceAlive(kept));
        QStringList ran;
        path.after(
            10, [&ran] { ran << QStringLiteral("cancelled"); }, cancelled);
        path.after(
            20, [&ran] { ran << QStringLiteral("kept"); }, kept);
        path.after(30, [&ran] { ran << QStringLiteral("plain"); });
        path.cancelSequence(cancelled);
        QVERIFY(!path.sequenceAlive(cancelled));
        QVERIFY(path.sequenceAlive(kept));
        QList<QTimer*> timers = path.findChildren<QTimer*>();
        std::sort(timers.begin(), timers.end(),
                  [](QTimer* a, QTimer* b) { return a->interval() < b->interval(); });
        QCOMPARE(timers.size(), 3);
        for (QTimer* t : timers) QVERIFY(fire(t));
        QCOMPARE(ran, (QStringList{QStringLiteral("kept"), QStringLiteral("plain")}));
    }
};

QTEST_GUILESS_MAIN(TstCommandPathPart)
#include "tst_commandpathpart.moc"
