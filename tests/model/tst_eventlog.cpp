// SPDX-License-Identifier: MIT
#include <QSignalSpy>
#include <QTest>

#include "Clock.h"
#include "EventLog.h"

// The event log on its own: levels read from what an entry says, the source it names, the time of the
// injected clock, and the cap of fifty, newest first; diagnostics beside it.
class TstEventLog : public QObject {
    Q_OBJECT

    static qint64 startMs() { return QDateTime(QDate(2026, 6, 1), QTime(10, 24)).toMSecsSinceEpoch(); }

private slots:
    void eventLevels_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("level");
        QTest::newRow("connected") << "已连接"
                                   << "ok";
        QTest::newRow("connected, more") << "已连接（BLE）"
                                         << "ok";
        QTest::newRow("not connected") << "未连接"
                                       << "warn";
        QTest::newRow("drop") << "BLE 连接断开（设备复位中）"
                              << "warn";
        QTest::newRow("closed") << "串口已关闭"
                                << "warn";
        QTest::newRow("stale") << "数据停滞：10:24:00 后超过 10 秒未收到新数据"
                               << "warn";
        QTest::newRow("connecting") << "连接 MQTT…"
                                    << "info";
        QTest::newRow("connected not at start") << "设备已连接"
                                                << "info";
    }
    void eventLevels() {
        QFETCH(QString, text);
        QFETCH(QString, level);
        ManualClock clock(startMs() + 90 * 60 * 1000);
        EventLog log(clock);
        QSignalSpy changed(&log, &EventLog::eventsChanged);
        log.log(text);
        QCOMPARE(changed.count(), 1);
        const QVariantMap event = log.events().front().toMap();
        QCOMPARE(event.size(), 4);
        QCOMPARE(event.value("level").toString(), level);
        QCOMPARE(event.value("title").toString(), text);
        QCOMPARE(event.value("desc").toString(), QStringLiteral("通讯方式：模拟数据（内置演示）"));
        QCOMPARE(event.value("time").toString(), Clock::hhmm(startMs() + 90 * 60 * 1000));
        QVERIFY(log.diagnostics().isEmpty());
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
        ManualClock clock(startMs());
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
        ManualClock clock(startMs());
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
