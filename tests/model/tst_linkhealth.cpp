// SPDX-License-Identifier: MIT
// Whether the data still flows, through the model with scripted links: the stale watch on the injected
// clock for each link source, the health figures, and the plausibility alarm on the reported voltages
// with its repeat window. The link part's own rules (the pill's state, drops, what keeps history) are in
// tst_modulelink.
#include <QPointer>
#include <QTest>
#include <memory>

#include "ModelTestSupport.h"
#include "ScriptedLink.h"

namespace {

// Starts from the quiet record and replaces just the two figures the plausibility check compares.
// They are not made to agree: the caller chooses whether the cells add up to the voltage.
BmsFrame::Live record(const QList<double>& cells, double voltage) {
    BmsFrame::Live lv = ModelTest::quietRecord();
    lv.cells = cells;
    lv.voltage = voltage;
    return lv;
}

// Round brackets matter: they give count copies of volts, where braces would make a list of the
// two numbers themselves.
QList<double> cellsOf(int count, double volts) { return QList<double>(count, volts); }

}  // namespace

class TstLinkHealth : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    // Holds a plain pointer to the clock, so the clock must outlive it. Declared after the clock,
    // it is destroyed first, and cleanup() drops it before the next init() replaces the clock.
    std::unique_ptr<BmsModel> model;
    // A QPointer turns null when the link object is destroyed, so a link the model has replaced
    // leaves no dangling pointer.
    QPointer<ScriptedLink> link;  // the link the model made last

    QStringList titles() const { return ModelTest::eventTitles(*model); }
    QString newestLevel() const {
        return model->eventLog()->events().value(0).toMap().value(QStringLiteral("level")).toString();
    }
    void tick() { QVERIFY(QMetaObject::invokeMethod(model->link()->healthTimer(), "timeout")); }

    void useSource(const QString& source) {
        link = nullptr;
        if (source == QLatin1String("serial")) model->link()->setSerialPort(QStringLiteral("ttyKS0"));
        model->link()->setSrcMode(source);
        // The broker link is made once the credential store has answered.
        QTRY_VERIFY_WITH_TIMEOUT(link && link->opens > 0, 10000);
    }
    // One live sample the way the source delivers it.
    void deliverSample(const QString& source) {
        if (source == QLatin1String("serial")) link->deliverFrame(ModelTest::fullLiveFrame());
        if (source == QLatin1String("ble")) link->deliverFrame(ModelTest::compactLiveFrame());
        if (source == QLatin1String("mqtt")) link->deliverRecord(record(cellsOf(4, 3.2), 12.8));
    }

private slots:
    void init() {
        QVERIFY(ModelTest::storeIsInScratchHome());
        ModelTest::clearStore();
        clock = std::make_unique<ManualClock>(ModelTest::startMs());
        model = std::make_unique<BmsModel>(clock.get(), ModelTest::steadyUniform());
        model->session()->setLinkFactory(scriptedLinks(link, LinkFactory{}));
    }
    void cleanup() { model.reset(); }

    void staleAndRecoverOnEverySource_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("serial") << "serial";
        QTest::newRow("ble") << "ble";
        QTest::newRow("mqtt") << "mqtt";
    }
    void staleAndRecoverOnEverySource() {
        QFETCH(QString, source);
        useSource(source);
        QCOMPARE(model->link()->linkState(), QStringLiteral("connecting"));
        QCOMPARE(model->link()->healthTimer()->interval(), 1000);
        QVERIFY(model->link()->healthTimer()->isActive());

        deliverSample(source);
        QCOMPARE(model->link()->linkState(), QStringLiteral("live"));
        const QString sampleTime = Clock::hhmmss(clock->nowMs());

        clock->advanceMs(ModuleLink::kStaleAfterMs);
        tick();
        QVERIFY(!model->link()->stale());
        clock->advanceMs(1);
        tick();
        QVERIFY(model->link()->stale());
        QCOMPARE(model->link()->staleSince(), sampleTime);
        QCOMPARE(model->link()->linkState(), QStringLiteral("stale"));
        QCOMPARE(titles().value(0), QStringLiteral("数据停滞：%1 后超过 10 秒未收到新数据").arg(sampleTime));
        QCOMPARE(newestLevel(), QStringLiteral("warn"));
        QCOMPARE(model->link()->commStatus(), QStringLiteral("已连接"));  // the link's own text stays
        // One line for the whole stall.
        clock->advanceMs(30000);
        tick();
        QCOMPARE(titles().count(QStringLiteral("数据停滞：%1 后超过 10 秒未收到新数据").arg(sampleTime)), 1);

        deliverSample(source);
        QVERIFY(!model->link()->stale());
        QVERIFY(model->link()->staleSince().isEmpty());
        QCOMPARE(model->link()->linkState(), QStringLiteral("live"));
        QCOMPARE(titles().value(0), QStringLiteral("数据恢复：停滞 40 秒后收到新数据"));
    }

    // A link that is up but never sends a live sample (only replies) goes stale too.
    void repliesAloneAreNoLiveData() {
        useSource(QStringLiteral("serial"));
        link->deliverFrame(BmsFrame::build(0x82, QByteArray::fromHex("020100")));
        QVERIFY(model->link()->linkUp());
        clock->advanceMs(ModuleLink::kStaleAfterMs + 1);
        tick();
        QVERIFY(model->link()->stale());
    }

    void simulationIsNeverStale() {
        clock->advanceMs(10 * 60 * 1000);
        tick();
        QVERIFY(!model->link()->stale());
        QCOMPARE(model->link()->linkState(), QStringLiteral("sim"));
        QVERIFY(!titles().join(QLatin1Char('\n')).contains(QStringLiteral("停滞")));
    }

    // A link that went down says so; it is not shown as stale, and a switch ends the stale state quietly.
    void downOrSwitchedIsNotStale() {
        useSource(QStringLiteral("serial"));
        deliverSample(QStringLiteral("serial"));
        clock->advanceMs(ModuleLink::kStaleAfterMs + 1);
        tick();
        QVERIFY(model->link()->stale());
        link->say(QStringLiteral("串口连接断开：No such device"));
        link->goDown();
        QVERIFY(!model->link()->stale());
        QCOMPARE(model->link()->linkState(), QStringLiteral("failed"));

        useSource(QStringLiteral("ble"));
        deliverSample(QStringLiteral("ble"));
        clock->advanceMs(ModuleLink::kStaleAfterMs + 1);
        tick();
        QVERIFY(model->link()->stale());
        const int events = int(model->eventLog()->events().size());
        model->link()->setSrcMode(QStringLiteral("sim"));
        QVERIFY(!model->link()->stale());
        QCOMPARE(model->eventLog()->events().size(), events);
    }

    // Only a BLE module is searched for again by itself after its link ended: a pulled adapter waits for
    // the port to be chosen again, a broker for its source to be chosen again.
    void onlyBleIsReopenedAfterItsLinkEnded_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("wasUp");  // dropped after data, or an attempt that reached nothing
        QTest::addColumn<bool>("reopened");
        QTest::newRow("serial dropped") << QStringLiteral("serial") << true << false;
        QTest::newRow("serial unreachable") << QStringLiteral("serial") << false << false;
        QTest::newRow("mqtt dropped") << QStringLiteral("mqtt") << true << false;
        QTest::newRow("mqtt unreachable") << QStringLiteral("mqtt") << false << false;
        QTest::newRow("ble dropped") << QStringLiteral("ble") << true << true;
        QTest::newRow("ble unreachable") << QStringLiteral("ble") << false << true;
    }
    void onlyBleIsReopenedAfterItsLinkEnded() {
        QFETCH(QString, source);
        QFETCH(bool, wasUp);
        QFETCH(bool, reopened);
        useSource(source);
        if (wasUp) {
            deliverSample(source);
            QVERIFY(model->link()->linkUp());
            link->goDown();
        } else {
            link->reachNothing();
        }
        QVERIFY(model->link()->linkDown());
        QCOMPARE(model->session()->bleRecovery().reconnecting(), reopened);
        QCOMPARE(titles().contains(QStringLiteral("BLE 连接断开，自动重连已启动")), reopened && wasUp);
    }

    // The figures come from the link's own counters, plus the model's BLE reconnects, the sample's age
    // and the rate; a new link starts from zero.
    void healthFigures() {
        useSource(QStringLiteral("ble"));
        LinkCounters c;
        c.bytesReceived = 1200;
        c.crcFailures = 3;
        c.discardedBytes = 17;
        link->setCounters(c);
        deliverSample(QStringLiteral("ble"));  // the first accepted frame
        tick();
        QVariantMap h = model->link()->linkHealth();
        QCOMPARE(h.value(QStringLiteral("bytes")).toULongLong(), 1200ULL);
        QCOMPARE(h.value(QStringLiteral("frames")).toULongLong(), 1ULL);
        QCOMPARE(h.value(QStringLiteral("crcFailures")).toULongLong(), 3ULL);
        QCOMPARE(h.value(QStringLiteral("discarded")).toULongLong(), 17ULL);
        QCOMPARE(h.value(QStringLiteral("sampleAge")).toDouble(), 0.0);

        // Four frames a second for four seconds.
        for (int second = 0; second < 4; ++second) {
            for (int i = 0; i < 4; ++i) deliverSample(QStringLiteral("ble"));
            clock->advanceMs(1000);
            tick();
        }
        h = model->link()->linkHealth();
        QCOMPARE(h.value(QStringLiteral("perSecond")).toDouble(), 4.0);
        QCOMPARE(h.value(QStringLiteral("sampleAge")).toDouble(), 1.0);

        // A drop, and two reconnect ticks.
        link->goDown();
        for (int i = 0; i < 2; ++i)
            QVERIFY(QMetaObject::invokeMethod(model->session()->bleRecovery().reconnectTimer(), "timeout"));
        tick();
        QCOMPARE(model->link()->linkHealth().value(QStringLiteral("bleReconnects")).toInt(), 2);

        useSource(QStringLiteral("mqtt"));
        h = model->link()->linkHealth();
        QCOMPARE(h.value(QStringLiteral("bytes")).toULongLong(), 0ULL);
        QCOMPARE(h.value(QStringLiteral("frames")).toULongLong(), 0ULL);
        QCOMPARE(h.value(QStringLiteral("bleReconnects")).toInt(), 0);
        QCOMPARE(h.value(QStringLiteral("sampleAge")).toDouble(), -1.0);
        deliverSample(QStringLiteral("mqtt"));
        tick();
        QCOMPARE(model->link()->linkHealth().value(QStringLiteral("mqttOk")).toULongLong(), 1ULL);
    }

    // The cells the module reports and the pack voltage it reports must agree within 2.0 V.
    void plausibility_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QList<double>>("cells");
        QTest::addColumn<double>("voltage");
        QTest::addColumn<bool>("alarm");
        QTest::newRow("agreeing") << "serial" << cellsOf(16, 3.3) << 52.8 << false;
        QTest::newRow("measurement noise") << "serial" << cellsOf(16, 3.3) << 53.9 << false;
        QTest::newRow("just inside") << "serial" << cellsOf(16, 3.3) << 54.75 << false;
        QTest::newRow("just outside") << "serial" << cellsOf(16, 3.3) << 54.85 << true;
        QList<double> brokenWire = cellsOf(16, 3.3);
        brokenWire[6] = 0.0;
        QTest::newRow("broken sense wire") << "serial" << brokenWire << 52.8 << true;
        QTest::newRow("series count off by one") << "mqtt" << cellsOf(15, 3.3) << 52.8 << true;
        QTest::newRow("pack reads low") << "ble" << cellsOf(16, 3.3) << 49.0 << true;
        QTest::newRow("no cells") << "serial" << QList<double>{} << 52.8 << false;
        QTest::newRow("no pack voltage") << "serial" << cellsOf(16, 3.3) << 0.0 << false;
        QTest::newRow("simulation") << "sim" << brokenWire << 52.8 << false;
    }
    void plausibility() {
        QFETCH(QString, source);
        QFETCH(QList<double>, cells);
        QFETCH(double, voltage);
        QFETCH(bool, alarm);
        if (source != QLatin1String("sim")) useSource(source);
        model->session()->applyLive(record(cells, voltage));
        QVariantMap entry;
        for (const QVariant& a : model->alarmCenter()->alarms())
            if (a.toMap().value(QStringLiteral("code")).toString() == QLatin1String("E03")) entry = a.toMap();
        QCOMPARE(!entry.isEmpty(), alarm);
        if (alarm) {
            QCOMPARE(entry.value(QStringLiteral("title")).toString(), QStringLiteral("电压校验异常"));
            QVERIFY(entry.value(QStringLiteral("desc")).toString().contains(QStringLiteral("超过 2.0 V")));
            QCOMPARE(entry.value(QStringLiteral("level")).toString(), QStringLiteral("warn"));
        }
    }

    // The same repeat window as the pack's rules: once per ten minutes, whatever alarms come between.
    void plausibilityRepeatsOncePerWindow() {
        useSource(QStringLiteral("serial"));
        QList<double> brokenWire = cellsOf(16, 3.3);
        brokenWire[0] = 0.0;
        const auto e03Count = [this] {
            int n = 0;
            for (const QVariant& a : model->alarmCenter()->alarms())
                n += a.toMap().value(QStringLiteral("code")).toString() == QLatin1String("E03");
            return n;
        };
        for (int i = 0; i < 300; ++i) {  // ten minutes at one record every two seconds
            BmsFrame::Live lv = record(brokenWire, 52.8);
            if (i % 2) lv.temp = 50;  // E02 in between
            model->session()->applyLive(lv);
            clock->advanceMs(1999);
        }
        QCOMPARE(e03Count(), 1);
        clock->advanceMs(1000);
        model->session()->applyLive(record(brokenWire, 52.8));
        QCOMPARE(e03Count(), 2);
    }
};

QTEST_GUILESS_MAIN(TstLinkHealth)
#include "tst_linkhealth.moc"
