// SPDX-License-Identifier: MIT
// The alarm rules on their own: the thresholds and their texts, the plausibility of the pack voltage
// against its cells, the ten-minute repeat window on an injected clock, and which alarms ask for a save.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "AlarmCenter.h"
#include "Clock.h"
#include "EventLog.h"
#include "LivePack.h"
#include "SaveScheduler.h"
#include "TestRecords.h"

using BmsFrame::Live;

namespace {

const qint64 kStartMs = ModelTest::startMs();

}  // namespace

class TstAlarmCenterPart : public QObject {
    Q_OBJECT

    ManualClock clock{kStartMs};
    std::unique_ptr<EventLog> log;
    std::unique_ptr<SaveScheduler> saver;
    std::unique_ptr<LivePack> pack;
    std::unique_ptr<AlarmCenter> alarms;
    bool demonstrating = false;
    bool plausibility = false;
    int stored = 0;

    // One record through the pack and the rules, as the model applies it.
    void apply(const Live& lv) {
        pack->apply(lv, 100.0);
        alarms->check(*pack, plausibility);
    }
    QStringList codes() const {
        QStringList out;
        for (const QVariant& entry : alarms->alarms()) out << entry.toMap().value("code").toString();
        return out;
    }

private slots:
    void init() {
        clock.setNowMs(kStartMs);
        demonstrating = false;
        plausibility = false;
        stored = 0;
        log = std::make_unique<EventLog>(clock);
        saver = std::make_unique<SaveScheduler>([this] { ++stored; });
        pack = std::make_unique<LivePack>(clock);
        alarms = std::make_unique<AlarmCenter>(clock, *saver, *log, [this] { return demonstrating; });
    }
    void cleanup() {
        alarms.reset();
        pack.reset();
        saver.reset();
        log.reset();
    }

    void alarmThresholds_data() {
        QTest::addColumn<double>("highCell");
        QTest::addColumn<double>("temp");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("descs");
        const QString spread = QStringLiteral("#2 与 #1 压差 0.031 V，超过预警阈值 0.030 V，已启动均衡");
        const QString hot = QStringLiteral("当前 45.1 °C，超过 45 °C 预警线，请检查散热与放电倍率");
        QTest::newRow("spread 0.030") << 3.330 << 25.0 << QStringList{} << QStringList{};
        QTest::newRow("spread 0.031") << 3.331 << 25.0 << QStringList{"E01"} << QStringList{spread};
        QTest::newRow("45.0 °C") << 3.300 << 45.0 << QStringList{} << QStringList{};
        QTest::newRow("45.04 °C shows 45.0") << 3.300 << 45.04 << QStringList{} << QStringList{};
        QTest::newRow("45.1 °C") << 3.300 << 45.1 << QStringList{"E02"} << QStringList{hot};
        QTest::newRow("both, newest first")
            << 3.331 << 45.1 << QStringList{"E02", "E01"} << QStringList{hot, spread};
    }

    void alarmThresholds() {
        QFETCH(double, highCell);
        QFETCH(double, temp);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, descs);
        alarms->clearAlarms();
        QSignalSpy changed(alarms.get(), &AlarmCenter::alarmsChanged);
        Live lv = ModelTest::quietRecord();
        lv.cells = {3.300, highCell};
        lv.temp = temp;
        apply(lv);

        QStringList gotCodes;
        QStringList gotDescs;
        for (const QVariant& entry : alarms->alarms()) {
            const QVariantMap map = entry.toMap();
            gotCodes.append(map.value("code").toString());
            gotDescs.append(map.value("desc").toString());
            QCOMPARE(map.value("level").toString(), QStringLiteral("warn"));
            QCOMPARE(map.value("time").toString(), Clock::hhmm(kStartMs));
            QCOMPARE(map.value("title").toString(), map.value("code").toString() == QLatin1String("E01")
                                                        ? QStringLiteral("单体压差偏大")
                                                        : QStringLiteral("温度偏高"));
        }
        QCOMPARE(gotCodes, codes);
        QCOMPARE(gotDescs, descs);
        QCOMPARE(changed.count(), codes.size());
    }

    void repeatedAlarmWaitsTenMinutes() {
        alarms->clearAlarms();
        Live lv = ModelTest::quietRecord();
        lv.cells = {3.300, 3.340};
        apply(lv);
        QCOMPARE(alarms->alarmCount(), 1);

        clock.advanceMs(1000);
        apply(lv);
        QCOMPARE(alarms->alarmCount(), 1);

        clock.advanceMs(598999);  // 599 999 ms after the accepted entry
        apply(lv);
        QCOMPARE(alarms->alarmCount(), 1);

        clock.advanceMs(1);  // ten minutes
        apply(lv);
        QCOMPARE(alarms->alarmCount(), 2);
    }

    // The cells and the pack voltage may disagree by up to the limit; beyond it the sense wires or the
    // series count are suspect. Where the pack voltage is the cells' sum by construction, no check.
    void packVoltageAgainstItsCells_data() {
        QTest::addColumn<double>("voltage");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("desc");  // empty: no alarm
        QTest::newRow("the cells' sum") << 51.2 << true << QString();
        QTest::newRow("1.99 V apart") << 53.19 << true << QString();
        QTest::newRow("2.01 V above") << 53.21 << true
                                      << "16 节单体电压之和 51.20 V 与总压 53.21 V 相差 2.01 V，超过 2.0 V："
                                         "请检查采样线与串数设置";
        QTest::newRow("one cell short")
            << 48.0 << true
            << "16 节单体电压之和 51.20 V 与总压 48.00 V 相差 3.20 V，超过 2.0 V："
               "请检查采样线与串数设置";
        QTest::newRow("not checked") << 48.0 << false << QString();
    }
    void packVoltageAgainstItsCells() {
        QFETCH(double, voltage);
        QFETCH(bool, checked);
        QFETCH(QString, desc);
        plausibility = checked;
        Live lv = ModelTest::quietRecord();
        lv.voltage = voltage;
        apply(lv);
        QCOMPARE(codes(), desc.isEmpty() ? QStringList() : QStringList{QStringLiteral("E03")});
        if (desc.isEmpty()) return;
        const QVariantMap entry = alarms->alarms().value(0).toMap();
        QCOMPARE(entry.value("title").toString(), QStringLiteral("电压校验异常"));
        QCOMPARE(entry.value("desc").toString(), desc);
        QCOMPARE(entry.value("level").toString(), QStringLiteral("warn"));
    }

    // The pack's own alarms are kept and ask for a save; a demonstration's are shown in a list of their
    // own and never stored.
    void onlyThePacksOwnAlarmsAreKept_data() {
        QTest::addColumn<bool>("demo");
        QTest::newRow("a module") << false;
        QTest::newRow("a demonstration") << true;
    }
    void onlyThePacksOwnAlarmsAreKept() {
        QFETCH(bool, demo);
        demonstrating = demo;
        Live lv = ModelTest::quietRecord();
        lv.temp = 50;
        apply(lv);
        QCOMPARE(codes(), QStringList{QStringLiteral("E02")});
        QCOMPARE(alarms->kept().size(), demo ? 0 : 1);
        QCOMPARE(stored, demo ? 0 : 1);  // nothing written lately: the first request writes at once
        // Shown is what is on display now: the other list when the source changes.
        demonstrating = !demo;
        QCOMPARE(alarms->alarmCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstAlarmCenterPart)
#include "tst_alarmcenterpart.moc"
