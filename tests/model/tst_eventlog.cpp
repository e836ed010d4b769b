// SPDX-License-Identifier: MIT
#include <QSignalSpy>
#include <QTest>

#include "Clock.h"
#include "EventLog.h"
#include "TestRecords.h"

// The event log on its own: levels read from what an entry says, the source it names, the time of the
// injected clock, and the cap of fifty, newest first; diagnostics beside it.
class TstEventLog : public QObject {
    Q_OBJECT

private slots:
    // Without a stated level every event is "info", whatever its words say.
    void eventLevels_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("level");
        for (const char* text :
             {"已连接", "已连接（BLE）", "未连接", "BLE 连接断开（设备复位中）", "串口已关闭",
              "数据停滞：10:24:00 后超过 10 秒未收到新数据", "连接 MQTT…", "Connected"})
            QTest::newRow(text) << QString::fromUtf8(text) << "info";
    }
    void eventLevels() {
        QFETCH(QString, text);
        QFETCH(QString, level);
        ManualClock clock(ModelTest::startMs() + 90 * 60 * 1000);
        EventLog log(clock);
        QSignalSpy changed(&log, &EventLog::eventsChanged);
        log.log(text);
        QCOMPARE(changed.count(), 1);
        const QVariantMap event = log.events().front().toMap();
        QCOMPARE(event.size(), 4);
        QCOMPARE(event.value("level").toString(), level);
        QCOMPARE(event.value("title").toString(), text);
        QCOMPARE(event.value("desc").toString(), QStringLiteral("通讯方式：模拟数据（内置演示）"));
        QCOMPARE(event.value("time").toString(), Clock::hhmm(ModelTest::startMs() + 90 * 60 * 1000));
        QVERIFY(log.diagnostics().isEmpty());
    }

    // A level given, or the kind a link reported, decides: the words never do, in either language.
    void statedLevels_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");  // a LinkStatus::Kind, or -1: the level below is given as such
        QTest::addColumn<int>("given");
        QTest::addColumn<QString>("level");
        const int none = -1;
        using K = LinkStatus::Kind;
        using L = EventLog::Level;
        QTest::newRow("given ok, in English") << "Connected" << none << int(L::Ok) << "ok";
        QTest::newRow("given warn, in English") << "Data stalled" << none << int(L::Warn) << "warn";
        QTest::newRow("given info over warning words") << "串口已关闭" << none << int(L::Info) << "info";
        QTest::newRow("link working") << "Connected" << int(K::Ok) << none << "ok";
        QTest::newRow("link failure") << "Serial port open failed" << int(K::Failure) << none << "warn";
        QTest::newRow("link warning") << "MQTT disconnected" << int(K::Warn) << none << "warn";
        QTest::newRow("link progress, failure words") << "未连接" << int(K::Info) << none << "info";
    }
    void statedLevels() {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(int, given);
        QFETCH(QString, level);
        ManualClock clock(ModelTest::startMs());
        EventLog log(clock);
        if (kind >= 0)
            log.log(text, LinkStatus::Kind(kind));
        else
            log.log(text, EventLog::Level(given));
        QCOMPARE(log.events().front().toMap().value("level").toString(), level);
        QCOMPARE(log.events().front().toMap().value("title").toString(), text);
    }

    void entriesNameTheirSource_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("desc");
        QTest::newRow("serial") << "serial"
                                << "通讯方式：USB 串口 · Modbus-RTU";
        QTest::newRow("ble") << "ble"
                             << "通讯方式：蓝牙 BLE 直连";
        QTest::newRow("mqtt") << "mqtt"
                              << "通讯方式：WiFi · MQTT 订阅";
        QTest::newRow("replay") << "replay"
                                << "通讯方式：回放记录文件";
        QTest::newRow("sim") << "sim"
                             << "通讯方式：模拟数据（内置演示）";
    }
    void entriesNameTheirSource() {
        QFETCH(QString, source);
        QFETCH(QString, desc);
        ManualClock clock(ModelTest::startMs());
        EventLog log(clock);
        log.setSource(source);
        log.log(QStringLiteral("已连接"));
        log.diagnostic(QStringLiteral("心跳"));
        QCOMPARE(log.events().front().toMap().value("desc").toString(), desc);
        const QVariantMap line = log.diagnostics().front().toMap();
        QCOMPARE(line.value("desc").toString(), desc);
        QCOMPARE(line.value("level").toString(), QStringLiteral("info"));
    }

    void keepsFiftyNewestFirstAndClears() {
        ManualClock clock(ModelTest::startMs());
        EventLog log(clock);
        for (int i = 1; i <= 51; ++i) {
            log.log(QString::number(i));
            log.diagnostic(QString::number(i));
        }
        for (const QVariantList& list : {log.events(), log.diagnostics()}) {
            QCOMPARE(list.size(), EventLog::kCapacity);
            QCOMPARE(list.front().toMap().value("title").toString(), QStringLiteral("51"));
            QCOMPARE(list.back().toMap().value("title").toString(), QStringLiteral("2"));
        }
        QSignalSpy changed(&log, &EventLog::eventsChanged);
        log.clear();
        QCOMPARE(changed.count(), 1);
        QVERIFY(log.events().isEmpty());
        QVERIFY(log.diagnostics().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstEventLog)
#include "tst_eventlog.moc"
