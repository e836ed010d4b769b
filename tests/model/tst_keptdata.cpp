// SPDX-License-Identifier: MIT
// What the model keeps of what it shows: only a real module's live samples reach the archive, the record
// file, the stored alarms and the stored capacity; the simulation, a replay and a link that is down or
// stale drive the pages in memory and leave the pack's history as it was.
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "AlarmList.h"
#include "ModelTestSupport.h"
#include "ScriptedLink.h"

namespace {

enum class State { Live, Stale, Down, Replay, Simulation };

// Spread 0.05 V (an alarm) and a capacity the store does not hold yet.
BmsFrame::Live alarmingRecord() {
    BmsFrame::Live lv = ModelTest::quietRecord();
    lv.cells[3] = 3.25;
    lv.capAh = 123.4;
    return lv;
}

}  // namespace

Q_DECLARE_METATYPE(State)

class TstKeptData : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<BmsModel> model;
    QPointer<ScriptedLink> link;

    void fireRecordTimer() {
        auto* timer = model->findChild<QTimer*>(QStringLiteral("recordTimer"));
        QVERIFY(timer);
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    }
    void healthTick() { QVERIFY(QMetaObject::invokeMethod(model->link()->healthTimer(), "timeout")); }
    static QByteArray storedAlarms() {
        return ModelTest::storedValue(QStringLiteral("alarms/json")).toByteArray();
    }

    void makeModel() {
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        model = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        LinkFactory factory = scriptedLinksAndReplay(link);
        model->session()->setLinkFactory(factory);
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        ModelTest::prepareEmptyRecordFile();
        makeModel();
    }
    void cleanup() { model.reset(); }

    void onlyALiveModuleIsKept_data() {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("kept");
        QTest::newRow("live serial module") << State::Live << true;
        QTest::newRow("stale link") << State::Stale << false;
        QTest::newRow("dropped link") << State::Down << false;
        QTest::newRow("replay") << State::Replay << false;
        QTest::newRow("simulation") << State::Simulation << false;
    }
    void onlyALiveModuleIsKept() {
        QFETCH(State, state);
        QFETCH(bool, kept);
        if (state == State::Replay) {
            model->capture()->setReplayFile(QStringLiteral("/nonexistent/recorded.kbcap"));
            model->link()->setSrcMode(QStringLiteral("replay"));
        } else if (state != State::Simulation) {
            model->link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
            model->link()->setSrcMode(QStringLiteral("serial"));
        }
        // A link that goes stale or down must have been up first; a live one comes up with the sample below
        // (the first kept sample is the one archived).
        if (state == State::Stale || state == State::Down) link->deliverFrame(ModelTest::fullLiveFrame());
        ModelTest::passSaveWindow(*model);
        const int archived = model->records()->archived();
        const int records = model->records()->recordCount();
        const QByteArray alarmsBefore = storedAlarms();
        const double capBefore = ModelTest::storedValue(QStringLiteral("device/capAh")).toDouble();

        if (state == State::Stale) {
            clock->advanceMs(ModuleLink::kStaleAfterMs + 1000);
            healthTick();
            QVERIFY(model->link()->stale());
        } else if (state == State::Down) {
            link->say(QStringLiteral("串口连接断开：设备已拔出或不可用"));
            link->goDown();
            QVERIFY(model->link()->linkDown());
        }
        // What a sample does (a stale or dropped link delivers none, but its values are still shown).
        if (state == State::Live || state == State::Replay || state == State::Simulation) {
            QSignalSpy raised(model->alarmCenter(), &AlarmCenter::alarmRaised);
            clock->advanceMs(2000);
            if (link)
                link->deliverRecord(alarmingRecord());
            else
                model->session()->applyLive(alarmingRecord());
            QCOMPARE(model->alarmCenter()->alarms().value(0).toMap().value(QStringLiteral("code")).toString(),
                     QStringLiteral("E01"));  // raised and shown in every case
            // Raised once for whoever follows alarms (the desktop notifications), marked as the pack's
            // own only where it is kept.
            QCOMPARE(raised.count(), 1);
            QCOMPARE(raised.first().at(1).toString(), QStringLiteral("E01"));
            QCOMPARE(raised.first().at(4).toBool(), !kept);
        }
        fireRecordTimer();
        ModelTest::passSaveWindow(*model);

        QCOMPARE(model->records()->archived() > archived, kept);
        QCOMPARE(model->records()->recordCount() > records, kept);
        QCOMPARE(storedAlarms() != alarmsBefore, kept);
        QCOMPARE(storedAlarms().contains("E01"), kept);
        const double capAfter = ModelTest::storedValue(QStringLiteral("device/capAh")).toDouble();
        QCOMPARE(capAfter == 123.4, kept);
        if (!kept) QCOMPARE(capAfter, capBefore);
    }

    // A replay's capacity is shown while it plays, but neither stays for the module that follows nor hides
    // the module's own report of the same figure.
    void aReplayedCapacityDoesNotStay() {
        ModelTest::passSaveWindow(*model);
        const double kept = ModelTest::storedValue(QStringLiteral("device/capAh")).toDouble();
        QVERIFY(kept != 123.4);
        model->capture()->setReplayFile(QStringLiteral("/nonexistent/recorded.kbcap"));
        model->link()->setSrcMode(QStringLiteral("replay"));
        link->deliverRecord(alarmingRecord());
        QCOMPARE(model->device()->capAh(), 123.4);
        model->link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
        model->link()->setSrcMode(QStringLiteral("serial"));
        QCOMPARE(model->device()->capAh(), kept);
        link->deliverRecord(alarmingRecord());
        ModelTest::passSaveWindow(*model);
        QCOMPARE(ModelTest::storedValue(QStringLiteral("device/capAh")).toDouble(), 123.4);
    }

    // A module that goes quiet without the link dropping (not yet stale) adds no record of its last
    // values; the next sample is recorded again.
    void aSilentModuleAddsNoRecords() {
        model->link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
        model->link()->setSrcMode(QStringLiteral("serial"));
        link->deliverFrame(ModelTest::fullLiveFrame());
        fireRecordTimer();
        const int records = model->records()->recordCount();
        for (int i = 0; i < 4; ++i) {
            clock->advanceMs(2000);
            healthTick();
            fireRecordTimer();
        }
        QVERIFY(!model->link()->stale());
        QCOMPARE(model->records()->recordCount(), records);
        link->deliverFrame(ModelTest::fullLiveFrame());
        fireRecordTimer();
        QCOMPARE(model->records()->recordCount(), records + 1);
    }

    // The example alarms belong to the simulation: shown there, never stored, gone with a real module.
    void exampleAlarmsOnlyInTheSimulation() {
        QCOMPARE(model->link()->srcMode(), QStringLiteral("sim"));
        QCOMPARE(model->alarmCenter()->alarmCount(), 3);
        ModelTest::passSaveWindow(*model);
        QVERIFY(!storedAlarms().contains("系统自检通过"));
        model->link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
        model->link()->setSrcMode(QStringLiteral("serial"));
        QCOMPARE(model->alarmCenter()->alarmCount(), 0);
        model->link()->setSrcMode(QStringLiteral("sim"));
        QCOMPARE(model->alarmCenter()->alarmCount(), 3);
        // Cleared in the simulation: the demonstration's list, not the pack's stored history.
        model.reset();
        ModelTest::setStoredValue(
            QStringLiteral("alarms/json"),
            QByteArray(R"([{"level":"warn","code":"E02","title":"温度偏高","desc":"d","time":"09:00"}])"));
        makeModel();
        QCOMPARE(model->alarmCenter()->alarmCount(), 3);
        model->alarmCenter()->clearAlarms();
        QCOMPARE(model->alarmCenter()->alarmCount(), 0);
        ModelTest::passSaveWindow(*model);
        QVERIFY(storedAlarms().contains("温度偏高"));
        model->link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
        model->link()->setSrcMode(QStringLiteral("serial"));
        QCOMPARE(model->alarmCenter()->alarmCount(), 1);
    }

    // Earlier versions stored the examples on a first start: they leave the pack's list when it loads.
    void storedExamplesAreRemoved() {
        model.reset();
        QVariantList stored = AlarmList::demonstrationEntries();
        stored.insert(
            1, AlarmList::makeEntry(QStringLiteral("warn"), QStringLiteral("E02"), QStringLiteral("温度偏高"),
                                    QStringLiteral("d"), QStringLiteral("09:00")));
        AlarmList list;
        list.setItems(stored);
        ModelTest::setStoredValue(QStringLiteral("alarms/json"), list.toJson());
        ModelTest::setStoredValue(QStringLiteral("source/mode"), QStringLiteral("serial"));
        makeModel();
        QCOMPARE(model->alarmCenter()->alarmCount(), 1);
        QCOMPARE(model->alarmCenter()->alarms().value(0).toMap().value(QStringLiteral("code")).toString(),
                 QStringLiteral("E02"));
        ModelTest::passSaveWindow(*model);
        QVERIFY(!storedAlarms().contains("系统自检通过"));
        QVERIFY(storedAlarms().contains("温度偏高"));
    }

    // Another port is another module: the failure of the last one is not carried over to it, and a
    // module that is back but has sent no sample yet is not shown as failed under "已连接".
    void anotherPortStartsClean() {
        model->link()->setSerialPort(QStringLiteral("/dev/ttyA"));
        model->link()->setSrcMode(QStringLiteral("serial"));
        link->say(QStringLiteral("串口打开失败：串口不存在"));
        emit link->unreachable();
        QVERIFY(model->link()->linkDown());
        QCOMPARE(model->link()->downKind(), QStringLiteral("failed"));
        model->link()->setSerialPort(QStringLiteral("/dev/ttyB"));
        QVERIFY(!model->link()->linkDown());
        QVERIFY(model->pack()->noData());
        QVERIFY(model->link()->downReason().isEmpty());
        link->say(QStringLiteral("串口已打开（等待数据…）"));
        QCOMPARE(model->link()->linkState(), QStringLiteral("connecting"));

        // B drops, and comes back with a heartbeat before any live sample.
        link->deliverFrame(ModelTest::fullLiveFrame());
        link->say(QStringLiteral("串口连接断开：设备已拔出或不可用"));
        link->goDown();
        QCOMPARE(model->link()->downKind(), QStringLiteral("dropped"));
        link->deliverFrame(BmsFrame::build(BmsFrame::Cmd::Heartbeat, QByteArray::fromHex("020100")));
        QCOMPARE(model->link()->commStatus(), QStringLiteral("已连接"));
        QCOMPARE(model->link()->linkState(), QStringLiteral("connecting"));
        link->deliverFrame(ModelTest::fullLiveFrame());
        QCOMPARE(model->link()->linkState(), QStringLiteral("live"));
        QVERIFY(!model->link()->linkDown());

        // Nor do B's values and outputs pass for the next port's module.
        link->deliverFrame(BmsFrame::build(0x15, QByteArray::fromHex("0403000000000000012C")));
        QVERIFY(model->pack()->chgMos());
        model->link()->setSerialPort(QStringLiteral("/dev/ttyC"));
        QVERIFY(model->pack()->noData());
        QVERIFY(!model->pack()->chgMos());
    }

    // A start brings back the source and port of the last run, without a fake pack in between.
    void theSourceIsRemembered() {
        model->link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
        model->link()->setSrcMode(QStringLiteral("serial"));
        model.reset();
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        // Made with the standard links: a port that does not exist, so the open fails, and says so.
        model = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        QCOMPARE(model->link()->srcMode(), QStringLiteral("serial"));
        QVERIFY(model->session()->currentLink());
        QVERIFY(model->link()->commStatus().startsWith(QStringLiteral("串口打开失败")));
        QVERIFY(model->pack()->noData());
        QCOMPARE(model->pack()->voltage(), 0.0);
        // The simulation, once chosen, is what the next start shows.
        model->link()->setSrcMode(QStringLiteral("sim"));
        model.reset();
        makeModel();
        QCOMPARE(model->link()->srcMode(), QStringLiteral("sim"));
        QVERIFY(model->link()->demonstrating());
    }

    // A link that fails or drops looks failed: since when and why, with the system's words apart.
    void aDroppedLinkLooksFailed() {
        model->link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
        model->link()->setSrcMode(QStringLiteral("serial"));
        link->deliverRecord(ModelTest::quietRecord());
        QCOMPARE(model->link()->linkState(), QStringLiteral("live"));
        clock->advanceMs(5000);
        emit link->status(QStringLiteral("串口连接断开：设备已拔出或不可用"),
                          QStringLiteral("Resource unavailable"));
        link->goDown();
        QVERIFY(model->link()->linkDown());
        QCOMPARE(model->link()->linkState(), QStringLiteral("failed"));
        QCOMPARE(model->link()->commStatus(), QStringLiteral("串口连接断开：设备已拔出或不可用"));
        QCOMPARE(model->link()->downReason(), model->link()->commStatus());
        QCOMPARE(model->link()->commDetail(), QStringLiteral("Resource unavailable"));
        QCOMPARE(model->link()->downSince(), Clock::hhmmss(clock->nowMs()));
        QCOMPARE(ModelTest::eventTitles(*model).value(0),
                 QStringLiteral("串口连接断开：设备已拔出或不可用（Resource unavailable）"));
        QCOMPARE(model->pack()->voltage(), 51.2);  // the last values stay, shown as old
        link->deliverRecord(ModelTest::quietRecord());
        QVERIFY(!model->link()->linkDown());
    }

    // Frame lines are diagnostics, not events a person acts on.
    void protocolLinesAreDiagnostics() {
        model->link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
        model->link()->setSrcMode(QStringLiteral("serial"));
        link->deliverFrame(BmsFrame::build(BmsFrame::Cmd::Heartbeat, QByteArray::fromHex("020100")));
        const QString frameLine = QStringLiteral("收到帧 CMD=0x82 · LEN=0x04 · 9B");
        QVERIFY(!ModelTest::eventTitles(*model).contains(frameLine));
        QStringList diagnostics;
        for (const QVariant& d : model->eventLog()->diagnostics())
            diagnostics << d.toMap().value("title").toString();
        QVERIFY(diagnostics.contains(frameLine));
        QVERIFY(diagnostics.contains(QStringLiteral("心跳：协议 0x0201 · 基础参数已配置")));
        QVERIFY(ModelTest::eventTitles(*model).contains(QStringLiteral("已连接")));
    }
};

QTEST_GUILESS_MAIN(TstKeptData)
#include "tst_keptdata.moc"
