// SPDX-License-Identifier: MIT
// Run control through the model: what the link's life and the source switches do to it. Its own rules
// (refusals, frames, the hand-back's steps, the replies and the explanation) are in tst_runcontrolpart.
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include "ModelTestSupport.h"
#include "ScriptedLink.h"

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A 0x15 reply: work byte, MOS bits, balance mask, exception code, value, cycles.
QByteArray workReply(quint8 mos, quint16 exception = 0, quint16 mask = 0, quint8 work = 0) {
    QByteArray p;
    p.append(char(work)).append(char(mos));
    p.append(char(mask >> 8)).append(char(mask & 0xFF));
    p.append(char(exception >> 8)).append(char(exception & 0xFF));
    p.append(hex("00 00 00 7E"));
    return BmsFrame::build(BmsFrame::Cmd::WorkStatus, p);
}

struct Sent {
    qint64 ms;
    QByteArray frame;
};

}  // namespace

class TstRunControl : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<BmsModel> model;
    QPointer<ScriptedLink> link;
    QList<Sent> sent;
    QElapsedTimer since;

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        model = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        // A scripted serial link: nothing arrives by itself, and every frame that leaves is seen.
        model->session()->setLinkFactory(scriptedLinks(link));
        model->link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
        model->link()->setSrcMode(QStringLiteral("serial"));
        sent.clear();
        since.start();
        model->session()->setFrameObserver([this](const QByteArray& f) {
            sent.append({since.elapsed(), f});
        });
    }
    void cleanup() { model.reset(); }

    // A hand-back belongs to its link: a port chosen again ends it.
    void aHandBackEndsWhenThePortIsChosenAgain() {
        model->runControl()->setControlMode(true);
        QVERIFY(model->runControl()->setControlMode(false));
        QTRY_VERIFY_WITH_TIMEOUT(!sent.isEmpty(), 5000);  // 0D at once
        model->link()->setSerialPort(QStringLiteral("/dev/ttyOTHER"));
        const QPointer<ScriptedLink> after = link;
        after->sent.clear();
        const int before = int(sent.size());
        QTest::qWait(900);  // past every step of the hand-back
        for (const QByteArray& f : after->sent) {
            QVERIFY2(f != BmsFrame::controlFrame(0x02) && f != BmsFrame::controlFrame(0x04),
                     f.toHex().constData());
        }
        for (qsizetype i = before; i < sent.size(); ++i)
            QVERIFY(sent[i].frame != BmsFrame::controlFrame(0x02) &&
                    sent[i].frame != BmsFrame::controlFrame(0x04));
    }

    // The simulation reports a settled module each tick; a source switch starts the tracker afresh.
    void simulationAndSwitchesSetTheTracker() {
        model->link()->setSrcMode(QStringLiteral("sim"));
        model->session()->tickSim();
        QVERIFY(model->pack()->chgMos() && model->pack()->disMos() && !model->pack()->gcd() &&
                !model->pack()->balancing());
        model->link()->setSrcMode(QStringLiteral("serial"));
        QVERIFY(!model->pack()->workReported() && !model->pack()->chgMos());
        model->session()->dispatchFrame(workReply(0x00), true);
        QVERIFY(!model->pack()->chgMos() && !model->pack()->disMos());
    }
};

QTEST_GUILESS_MAIN(TstRunControl)
#include "tst_runcontrol.moc"
