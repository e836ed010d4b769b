// SPDX-License-Identifier: MIT
// The work-status tracker on sequences of replies at given times: what each output shows after each
// reply, and what is logged.
#include <QTest>

#include "WorkStatusTracker.h"

namespace {

BmsFrame::WorkStatus reply(quint8 mos, quint16 exception = 0, quint8 workByte = 0, quint16 balanceMask = 0) {
    BmsFrame::WorkStatus ws;
    ws.mosBits = mos;
    ws.exceptionCode = exception;
    ws.workByte = workByte;
    ws.balanceMask = balanceMask;
    return ws;
}

constexpr qint64 kT0 = 1'750'000'000'000;

}  // namespace

class TstWorkStatus : public QObject {
    Q_OBJECT

private slots:
    void firstReplyIsTakenAsItIs() {
        WorkStatusTracker t;
        BmsFrame::WorkStatus ws = reply(0x03, 0, 0x01);
        ws.cycles = 42;
        ws.cyclesValid = true;
        const QStringList log = t.apply(ws, 0.0, kT0).all();
        QVERIFY(t.reported());
        QCOMPARE(t.stableMos(), quint8(0x03));
        QCOMPARE(log.value(0),
                 QStringLiteral("工况 0x15 已应答：MOS 0x03 · 工况 0x01 · 异常码 0x0000 · 循环 42 次"));
        QCOMPARE(log.value(1), QStringLiteral("0x15 原始 MOS 位=0x03（充/放/GCD=110）· 稳定显示=0x00"));
        QCOMPARE(log.size(), 2);
        // The first-reply line comes once.
        QVERIFY(!t.apply(reply(0x03), 0.0, kT0 + 2000).all().join('\n').contains(QStringLiteral("已应答")));
    }

    // A discharge MOSFET that reads off while nothing explains it: 30 s without evidence, 1.5 s with an
    // exception code, measured from the reply that proposed it.
    void offNeedsToHold_data() {
        QTest::addColumn<quint16>("exception");
        QTest::addColumn<qint64>("confirmedAfterMs");
        QTest::addColumn<QString>("how");
        QTest::newRow("no evidence") << quint16(0) << qint64(30000) << "30s 无证据关断";
        QTest::newRow("exception code") << quint16(0x0080) << qint64(2000) << "1.5s";
    }
    void offNeedsToHold() {
        QFETCH(quint16, exception);
        QFETCH(qint64, confirmedAfterMs);
        QFETCH(QString, how);
        WorkStatusTracker t;
        (void)t.apply(reply(0x03, exception), 0.0, kT0).all();
        // Replies every 2 s with the discharge bit clear; the candidate is proposed once the off
        // readings are the majority of the last five.
        qint64 proposedAt = -1;
        qint64 shownOffAt = -1;
        QStringList log;
        for (qint64 at = 2000; at <= 60000 && shownOffAt < 0; at += 2000) {
            log = t.apply(reply(0x01, exception), 0.0, kT0 + at).all();
            if (proposedAt < 0 && t.candidate() == 0x01) proposedAt = at;
            if (!(t.stableMos() & 0x02)) shownOffAt = at;
        }
        QCOMPARE(proposedAt, qint64(4000));
        QCOMPARE(shownOffAt - proposedAt, confirmedAfterMs);
        QCOMPARE(log.value(0),
                 QStringLiteral("工况稳定变化：MOS 0x03 → 0x01（%1 确认，原始 0x01，I=0.0A）").arg(how));
    }

    void onIsShownAtOnce() {
        WorkStatusTracker t;
        (void)t.apply(reply(0x01), 0.0, kT0).all();
        QCOMPARE(t.stableMos(), quint8(0x01));
        (void)t.apply(reply(0x03), 0.0, kT0 + 2000).all();
        QCOMPARE(t.stableMos(), quint8(0x03));
    }

    // A current through the discharge MOSFET proves it on, whatever the replies say, except just after
    // a manual off command, when the current is still decaying.
    void currentIsEvidence_data() {
        QTest::addColumn<bool>("offCommand");
        QTest::addColumn<qint64>("commandBeforeMs");
        QTest::addColumn<bool>("shownOn");
        QTest::newRow("no command") << false << qint64(0) << true;
        QTest::newRow("off command 11.999 s before") << true << qint64(11999) << false;
        QTest::newRow("off command 12 s before") << true << qint64(12000) << true;
    }
    void currentIsEvidence() {
        QFETCH(bool, offCommand);
        QFETCH(qint64, commandBeforeMs);
        QFETCH(bool, shownOn);
        WorkStatusTracker t;
        (void)t.apply(reply(0x03), -5.0, kT0).all();
        const qint64 end = kT0 + 40000;
        if (offCommand) t.noteCommand(0, false, end - commandBeforeMs);
        // Discharge bit clear in every reply from here on, 1.5 s apart, ending at `end`.
        for (qint64 at = end - 25 * 1500; at <= end; at += 1500) (void)t.apply(reply(0x01), -5.0, at).all();
        QCOMPARE(bool(t.stableMos() & 0x02), shownOn);
    }

    void aCommandConfirmedByTheReadBackIsBelievedAtOnce() {
        WorkStatusTracker t;
        (void)t.apply(reply(0x03), 0.0, kT0).all();
        t.noteCommand(0, false, kT0 + 500);
        QCOMPARE(t.pendingMask(), quint8(0x01));
        const QStringList log = t.apply(reply(0x02), 0.0, kT0 + 1000).all();
        QCOMPARE(t.stableMos(), quint8(0x02));
        QVERIFY2(log.contains(QStringLiteral("运行控制生效：MOS 0x03 → 0x02（命令回读一致，立即采信）")),
                 qPrintable(log.join('\n')));
        QCOMPARE(t.pendingMask(), quint8(0));
    }

    void anUnconfirmedCommandExpires() {
        WorkStatusTracker t;
        (void)t.apply(reply(0x01), 0.0, kT0).all();
        t.noteCommand(2, true, kT0);
        (void)t.apply(reply(0x01), 0.0, kT0 + 8000).all();
        QCOMPARE(t.pendingMask(), quint8(0x04));
        (void)t.apply(reply(0x01), 0.0, kT0 + 8001).all();
        QCOMPARE(t.pendingMask(), quint8(0));
        QCOMPARE(t.stableMos(), quint8(0x01));
    }

    void balancingOffNeedsAMinorityFor1500Ms() {
        WorkStatusTracker t;
        const QList<bool> evidence{true, true, false, false, false, false};
        const QList<bool> shown{true, true, true, true, true, false};
        for (int i = 0; i < evidence.size(); ++i) {
            (void)t.apply(reply(0x03, 0, evidence[i] ? 0x04 : 0x00), 0.0, kT0 + i * 2000).all();
            QCOMPARE(t.balancing(), shown[i]);
        }
    }

    // The mask alone is evidence: cells bled without the work bit still mean balancing.
    void balanceMaskAloneIsBalancing() {
        WorkStatusTracker t;
        (void)t.apply(reply(0x03, 0, 0x00, 0x0003), 0.0, kT0).all();
        QVERIFY(t.balancing());
        QCOMPARE(t.balanceCount(), 2);
    }

    // A reply now and then with one bit wrong does not move a steady display.
    void aSingleWrongReadingIsHeld() {
        WorkStatusTracker t;
        (void)t.apply(reply(0x03), 0.0, kT0).all();
        for (int i = 1; i <= 60; ++i) {
            (void)t.apply(reply(i % 4 == 0 ? 0x01 : 0x03), 0.0, kT0 + i * 2000).all();
            QCOMPARE(t.stableMos(), quint8(0x03));
        }
    }

    void theRawLineIsThrottled() {
        WorkStatusTracker t;
        (void)t.apply(reply(0x03), 0.0, kT0).all();
        QVERIFY(t.apply(reply(0x01), 0.0, kT0 + 3000).all().isEmpty());  // changed, but only 3000 ms later
        QCOMPARE(t.apply(reply(0x01), 0.0, kT0 + 3001).all().size(), 1);
        QVERIFY(t.apply(reply(0x01), 0.0, kT0 + 9000).all().isEmpty());  // unchanged since the last line
    }

    void settledStateMatchesTheSimulation() {
        WorkStatusTracker t;
        (void)t.apply(reply(0x07, 0, 0x04), 0.0, kT0).all();
        t.settle();
        QCOMPARE(t.stableMos(), quint8(0x03));
        QVERIFY(!t.balancing());
        QCOMPARE(t.candidate(), WorkStatusTracker::kNone);
        // A reply agreeing with the settled view changes nothing and proposes nothing.
        (void)t.apply(reply(0x03), 0.0, kT0 + 2000).all();
        QCOMPARE(t.stableMos(), quint8(0x03));
        QCOMPARE(t.candidate(), WorkStatusTracker::kNone);
    }
};

QTEST_GUILESS_MAIN(TstWorkStatus)
#include "tst_workstatus.moc"
