// SPDX-License-Identifier: MIT
// The command path and the parameter write job on a scripted link: a frame leaves only where the link
// can carry it, delayed steps die with their link or their sequence, and a write ends in what the module
// showed (read-back, refusal, silence) and nothing else.
#include <QSignalSpy>
#include <QTest>

#include "CommandPath.h"
#include "ParamWriteJob.h"
#include "ProtectionRules.h"
#include "ScriptedLink.h"

namespace {

using Outcome = ParamWriteJob::Outcome;
using Kind = ParamWriteJob::Kind;

BmsFrame::ProtParams thresholds(int ovMv) {
    BmsFrame::ProtParams p = ProtectionRules::libraryDefaults(3, 1000);
    p.ovMv = ovMv;
    return p;
}

BmsFrame::PackReport packReport(int chemistry, int capacityMah, int series, int parallel) {
    BmsFrame::PackReport r;
    r.configured = true;
    r.chemistry = chemistry;
    r.capacityMah = capacityMah;
    r.series = series;
    r.parallel = parallel;
    return r;
}

// Read-backs at 10 and 30 ms, an answer limit of 300 ms: the same rules at a test's pace.
ParamWriteJob::Timing quick() { return {{10, 30}, 300, 0}; }

}  // namespace

Q_DECLARE_METATYPE(Outcome)

class TstParamWriteJob : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedLink> link;
    std::unique_ptr<CommandPath> path;

    int sentCount(const QByteArray& frame) const { return int(link->sent.count(frame)); }

private slots:
    void init() {
        link = std::make_unique<ScriptedLink>(true);
        path = std::make_unique<CommandPath>();
        path->setLink(link.get());
    }
    void cleanup() {
        path.reset();
        link.reset();
    }

    // ---- The command path ------------------------------------------------------------------------------

    void sendsOnlyWhereTheLinkCarries() {
        QVERIFY(path->send(BmsFrame::statusQuery()));
        link->carries = false;
        QVERIFY(!path->canSend());
        QVERIFY(!path->send(BmsFrame::statusQuery()));
        path->setLink(nullptr);
        QVERIFY(!path->send(BmsFrame::statusQuery()));
        QCOMPARE(link->sent, QList<QByteArray>{BmsFrame::statusQuery()});
    }

    void delayedStepsDieWithTheirLinkOrSequence() {
        int ran = 0;
        path->after(0, [&] { ++ran; });
        const int sequence = path->beginSequence();
        path->after(
            0, [&] { ran += 10; }, sequence);
        path->cancelSequence(sequence);
        const int other = path->beginSequence();
        path->after(
            0, [&] { ran += 100; }, other);
        QTRY_COMPARE(ran, 101);

        path->after(0, [&] { ran += 1000; });
        path->setLink(link.get());  // the same link made anew is a new generation
        QTest::qWait(20);
        QCOMPARE(ran, 101);
        QVERIFY(!path->sequenceAlive(other));
    }

    // ---- Outcomes ---------------------------------------------------------------------------------------

    void protectionOutcomes_data() {
        QTest::addColumn<int>("statusReply");  // -1: none
        QTest::addColumn<int>("readBackOv");   // 0: no read-back
        QTest::addColumn<Outcome>("expected");
        QTest::newRow("read-back as written") << 0 << 3650 << Outcome::Confirmed;
        QTest::newRow("as written, no acknowledgement") << -1 << 3650 << Outcome::Confirmed;
        QTest::newRow("read-back differs") << 0 << 3700 << Outcome::Mismatch;
        QTest::newRow("refused under current") << 4 << 3700 << Outcome::Refused;
        QTest::newRow("silence") << -1 << 0 << Outcome::NoAnswer;
        QTest::newRow("acknowledged, never read back") << 0 << 0 << Outcome::NoAnswer;
    }
    void protectionOutcomes() {
        QFETCH(int, statusReply);
        QFETCH(int, readBackOv);
        QFETCH(Outcome, expected);
        ParamWriteJob job(*path, Kind::Protection);
        job.setProtection(thresholds(3650));
        job.setTiming(quick());
        QSignalSpy finished(&job, &ParamWriteJob::finished);
        QVERIFY(job.start());
        QCOMPARE(link->sent.value(0), BmsFrame::protWrite(thresholds(3650)));
        if (statusReply >= 0) job.onStatusReply(BmsFrame::Cmd::ProtWrite, statusReply);
        if (expected != Outcome::Refused) {
            QTRY_COMPARE(sentCount(BmsFrame::protQuery()), 2);  // the read-backs at 10 and 30 ms
            if (readBackOv != 0) job.onProtReport(thresholds(readBackOv));
        }
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(job.outcome(), expected);
        QVERIFY(!job.running());
        if (expected == Outcome::Refused) QCOMPARE(job.refusalStatus(), 4);
        if (expected == Outcome::Mismatch)
            QCOMPARE(job.differences(), QStringList{QStringLiteral("过充保护 OV 写 3650 / 读 3700 mV")});
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);  // one outcome, never a second
    }

    // A report that comes before the last read-back was asked for cannot decide: the module may still be
    // restarting, and what it says then is the old set.
    void anEarlyReportDecidesNothing() {
        ParamWriteJob job(*path, Kind::PackConfig);
        job.setPack({3, 37000, 16, 1});
        job.setTiming({{10, 60000}, 1000, 0});
        QVERIFY(job.start());
        job.onPackReport(packReport(3, 10000, 16, 1));
        QTRY_COMPARE(sentCount(BmsFrame::packQuery()), 1);
        job.onPackReport(packReport(3, 10000, 16, 1));
        job.onPackReport(packReport(3, 37000, 16, 1));
        QVERIFY(job.running());
    }

    // The last read-back is asked again while the answer is awaited: one lost query is no lost write.
    void theLastReadBackIsRepeated() {
        ParamWriteJob job(*path, Kind::Protection);
        job.setProtection(thresholds(3650));
        job.setTiming({{0}, 5000, 20});
        QVERIFY(job.start());
        QTRY_VERIFY(sentCount(BmsFrame::protQuery()) >= 3);
        job.onProtReport(thresholds(3650));
        QCOMPARE(job.outcome(), Outcome::Confirmed);
        const int asked = sentCount(BmsFrame::protQuery());
        QTest::qWait(60);
        QCOMPARE(sentCount(BmsFrame::protQuery()), asked);
    }

    void restoreOutcomes_data() {
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<int>("readBackOv");
        QTest::addColumn<Outcome>("expected");
        QTest::newRow("acknowledged and read back") << true << 3600 << Outcome::Confirmed;
        QTest::newRow("thresholds moved") << false << 3600 << Outcome::Confirmed;
        QTest::newRow("nothing moved, nothing said") << false << 3650 << Outcome::NoAnswer;
    }
    void restoreOutcomes() {
        QFETCH(bool, acknowledged);
        QFETCH(int, readBackOv);
        QFETCH(Outcome, expected);
        ParamWriteJob job(*path, Kind::Restore);
        job.setProtectionBefore(thresholds(3650));
        job.setTiming({{0}, 1000, 0});
        QVERIFY(job.start());
        QCOMPARE(link->sent.value(0), BmsFrame::protRestore());
        if (acknowledged) job.onStatusReply(BmsFrame::Cmd::ProtRestore, 0);
        QTRY_COMPARE(sentCount(BmsFrame::protQuery()), 1);
        job.onProtReport(thresholds(readBackOv));
        QCOMPARE(job.outcome(), expected);
    }

    void aRestoreWithoutBackupIsRefused() {
        ParamWriteJob job(*path, Kind::Restore);
        QVERIFY(job.start());
        job.onStatusReply(BmsFrame::Cmd::ProtWrite, 4);  // another command's reply is not this one's
        QVERIFY(job.running());
        job.onStatusReply(BmsFrame::Cmd::ProtRestore, 1);
        QCOMPARE(job.outcome(), Outcome::Refused);
        QCOMPARE(job.refusalStatus(), 1);
    }

    // ---- Links ------------------------------------------------------------------------------------------

    void aWriteThatCannotLeaveNeverStarts() {
        link->carries = false;
        ParamWriteJob job(*path, Kind::Protection);
        job.setProtection(thresholds(3650));
        job.setTiming(quick());
        QVERIFY(!job.start());
        QVERIFY(!job.running());
        QTest::qWait(50);
        QVERIFY(link->sent.isEmpty());
        QCOMPARE(job.outcome(), Outcome::Running);  // never ran, so never ended either
    }

    // A new link ends the write at once: no read-back goes to the new module, and its reports decide
    // nothing.
    void aNewLinkCancelsTheWrite() {
        ParamWriteJob job(*path, Kind::PackConfig);
        job.setPack({3, 37000, 16, 1});
        job.setTiming(quick());
        QVERIFY(job.start());
        ScriptedLink next(true);
        path->setLink(&next);
        QCOMPARE(job.outcome(), Outcome::Cancelled);
        job.onPackReport(packReport(3, 37000, 16, 1));
        QCOMPARE(job.outcome(), Outcome::Cancelled);
        QTest::qWait(60);
        QVERIFY(next.sent.isEmpty());
    }

    // While the link is down the read-back cannot leave; the report its return brings decides.
    void theReadBackWaitsForTheLinkToReturn() {
        ParamWriteJob job(*path, Kind::Protection);
        job.setProtection(thresholds(3650));
        job.setTiming({{10}, 2000, 0});
        QVERIFY(job.start());
        link->carries = false;  // the module restarts and the BLE link drops
        QTest::qWait(40);
        QCOMPARE(sentCount(BmsFrame::protQuery()), 0);
        QVERIFY(job.running());
        link->carries = true;
        job.onProtReport(thresholds(3650));  // asked for by the link-up handshake
        QCOMPARE(job.outcome(), Outcome::Confirmed);
    }

    void aLostLinkCancels() {
        ParamWriteJob job(*path, Kind::Protection);
        job.setProtection(thresholds(3650));
        job.setTiming(quick());
        QVERIFY(job.start());
        job.linkLost();
        QCOMPARE(job.outcome(), Outcome::Cancelled);
    }
};

QTEST_MAIN(TstParamWriteJob)
#include "tst_paramwritejob.moc"
