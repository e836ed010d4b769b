// SPDX-License-Identifier: MIT
// The desktop notifications of alarms, on the session bus, against a notification service of the
// suite's own: when one is shown, what it says, and what happens where no service answers.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDate>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QTime>
#include <QWindow>

#include "AlarmNotifier.h"
#include "BmsModel.h"
#include "Clock.h"
#include "DbusNotifications.h"

// Stands in for the desktop's notification daemon: records every Notify.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Call> calls;

public slots:
    uint Notify(const QString& app, uint /*replacesId*/, const QString& icon, const QString& summary,
                const QString& body, const QStringList& /*actions*/, const QVariantMap& hints,
                int /*expireTimeout*/) {
        calls.append({app, icon, summary, body, hints});
        return uint(calls.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

// The D-Bus port, counting the failures it reports, so a test knows when an answer came back.
class CountingPort final : public NotificationPort {
public:
    explicit CountingPort(DbusNotifications& inner) : m_inner(inner) {}
    void notify(const DesktopNotification& n, std::function<void(const QString&)> failed) override {
        m_inner.notify(n, [this, failed](const QString& reason) {
            ++failures;
            failed(reason);
        });
    }
    int failures = 0;

private:
    DbusNotifications& m_inner;
};

namespace {

qint64 at(int hour, int minute) {
    return QDateTime(QDate(2026, 6, 1), QTime(hour, minute)).toMSecsSinceEpoch();
}

const QString kServiceConnection = QStringLiteral("kbms-fake-notifications");

}  // namespace

class TstAlarmNotifier : public QObject {
    Q_OBJECT

    FakeNotifications m_fake;
    QStringList m_log;

    // A notifier on the real service name at `nowMs`, with the given switches, its window inactive.
    struct Rig {
        ManualClock clock;
        DbusNotifications port;
        AlarmNotifier notifier;
        Rig(qint64 nowMs, QStringList* log)
            : clock(nowMs), notifier(clock, port, [log](const QString& t) { log->append(t); }) {
            notifier.setPackAlias(QStringLiteral("1号储能柜"));
        }
    };

    // A notification that passes every rule, raised after the ones under test: once it has arrived,
    // anything the notifier sent before it has arrived too (the bus keeps one sender's order).
    bool sentinel(AlarmNotifier& notifier, int expectedTotal) {
        notifier.setEnabled(true);
        notifier.setWindowActive(false);
        notifier.setQuietHours(false);
        if (!notifier.offer(QStringLiteral("warn"), QStringLiteral("S99"), QStringLiteral("sentinel"),
                            QStringLiteral("-"), false))
            return false;
        return QTest::qWaitFor([&] { return m_fake.calls.size() >= expectedTotal; }, 20000) &&
               m_fake.calls.size() == expectedTotal &&
               m_fake.calls.last().summary == QLatin1String("sentinel");
    }

private slots:
    void initTestCase() {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kServiceConnection);
        QVERIFY2(bus.isConnected(), "this suite runs on a session bus (dbus-run-session)");
        QVERIFY(bus.registerObject(QString::fromLatin1(DbusNotifications::kPath), &m_fake,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY2(bus.registerService(QString::fromLatin1(DbusNotifications::kService)),
                 "another notification service owns the name on this bus");
    }
    void cleanupTestCase() {
        QDBusConnection bus(kServiceConnection);
        bus.unregisterService(QString::fromLatin1(DbusNotifications::kService));
        QDBusConnection::disconnectFromBus(kServiceConnection);
    }
    void init() {
        m_fake.calls.clear();
        m_log.clear();
    }

    void whenOneIsShown_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("windowActive");
        QTest::addColumn<bool>("quietHours");
        QTest::addColumn<qint64>("nowMs");
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("demonstration");
        QTest::addColumn<bool>("shown");
        const qint64 day = at(14, 5);
        QTest::newRow("window inactive") << true << false << false << day << "warn" << false << true;
        QTest::newRow("window active") << true << true << false << day << "warn" << false << false;
        QTest::newRow("switched off") << false << false << false << day << "warn" << false << false;
        QTest::newRow("graver than a warning") << true << false << false << day << "danger" << false << true;
        QTest::newRow("only information") << true << false << false << day << "info" << false << false;
        QTest::newRow("simulation or replay") << true << false << false << day << "warn" << true << false;
        QTest::newRow("23:30, quiet hours on")
            << true << false << true << at(23, 30) << "warn" << false << false;
        QTest::newRow("23:00, quiet hours on")
            << true << false << true << at(23, 0) << "warn" << false << false;
        QTest::newRow("06:59, quiet hours on")
            << true << false << true << at(6, 59) << "warn" << false << false;
        QTest::newRow("07:00, quiet hours on")
            << true << false << true << at(7, 0) << "warn" << false << true;
        QTest::newRow("22:59, quiet hours on")
            << true << false << true << at(22, 59) << "warn" << false << true;
        QTest::newRow("23:30, quiet hours off")
            << true << false << false << at(23, 30) << "warn" << false << true;
    }
    void whenOneIsShown() {
        QFETCH(bool, enabled);
        QFETCH(bool, windowActive);
        QFETCH(bool, quietHours);
        QFETCH(qint64, nowMs);
        QFETCH(QString, level);
        QFETCH(bool, demonstration);
        QFETCH(bool, shown);
        Rig rig(nowMs, &m_log);
        rig.notifier.setEnabled(enabled);
        rig.notifier.setWindowActive(windowActive);
        rig.notifier.setQuietHours(quietHours);

        QCOMPARE(rig.notifier.offer(level, QStringLiteral("E01"), QStringLiteral("单体压差偏大"),
                                    QStringLiteral("#3 与 #7 压差 0.041 V"), demonstration),
                 shown);
        QVERIFY(sentinel(rig.notifier, shown ? 2 : 1));
        if (shown) {
            const FakeNotifications::Call& call = m_fake.calls.first();
            QCOMPARE(call.summary, QStringLiteral("单体压差偏大"));
            QVERIFY2(call.body.contains(QStringLiteral("1号储能柜")), qPrintable(call.body));
            QVERIFY2(call.body.contains(QStringLiteral("#3 与 #7 压差 0.041 V")), qPrintable(call.body));
            QCOMPARE(call.app, QStringLiteral("Kestrelon BMS"));
            QCOMPARE(call.icon, QStringLiteral("kestrelon-bms"));
            QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
                     QStringLiteral("kestrelon-bms"));
            QCOMPARE(call.hints.value(QStringLiteral("urgency")).toInt(),
                     level == QLatin1String("warn") ? 1 : 2);
        }
        QVERIFY(m_log.isEmpty());
    }

    // One per code within the alarm list's repeat window, whatever else came in between.
    void oncePerCodeAndWindow() {
        Rig rig(at(9, 0), &m_log);
        const auto raise = [&](const char* code) {
            return rig.notifier.offer(QStringLiteral("warn"), QString::fromLatin1(code), QStringLiteral("t"),
                                      QStringLiteral("d"), false);
        };
        QVERIFY(raise("E01"));
        QVERIFY(raise("E02"));
        rig.clock.advanceMs(AlarmList::kRepeatWindowMs - 1);
        QVERIFY(!raise("E01"));
        rig.clock.advanceMs(1);
        QVERIFY(raise("E01"));
        QVERIFY(sentinel(rig.notifier, 4));
    }

    // A held-back alarm (quiet hours, active window) does not use up the code's window.
    void aHeldBackAlarmLeavesTheWindowOpen() {
        Rig rig(at(23, 30), &m_log);
        rig.notifier.setQuietHours(true);
        QVERIFY(!rig.notifier.offer(QStringLiteral("warn"), QStringLiteral("E02"), QStringLiteral("温度偏高"),
                                    QStringLiteral("d"), false));
        rig.clock.setNowMs(at(23, 30) + 60000);
        rig.notifier.setQuietHours(false);
        QVERIFY(rig.notifier.offer(QStringLiteral("warn"), QStringLiteral("E02"), QStringLiteral("温度偏高"),
                                   QStringLiteral("d"), false));
        QVERIFY(sentinel(rig.notifier, 2));
    }

    // Where no service answers (or there is no bus at all), nothing fails and the event log says so
    // once, however many alarms follow.
    void noServiceIsSaidOnce_data() {
        QTest::addColumn<bool>("busConnected");
        QTest::newRow("nobody owns the name") << true;
        QTest::newRow("no session bus") << false;
    }
    void noServiceIsSaidOnce() {
        QFETCH(bool, busConnected);
        const QString nobody = QStringLiteral("org.kestrelon.test.NoNotifications");
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(nobody).value());
        DbusNotifications port(busConnected ? QDBusConnection::sessionBus()
                                            : QDBusConnection(QStringLiteral("kbms-never-connected")),
                               nobody);
        CountingPort counting(port);
        ManualClock clock(at(9, 0));
        AlarmNotifier notifier(clock, counting, [this](const QString& t) { m_log.append(t); });
        QVERIFY(notifier.offer(QStringLiteral("warn"), QStringLiteral("E01"), QStringLiteral("t"),
                               QStringLiteral("d"), false));
        QTRY_COMPARE_WITH_TIMEOUT(counting.failures, 1, 20000);
        QVERIFY(notifier.offer(QStringLiteral("warn"), QStringLiteral("E02"), QStringLiteral("t"),
                               QStringLiteral("d"), false));
        QTRY_COMPARE_WITH_TIMEOUT(counting.failures, 2, 20000);
        QCOMPARE(m_log.size(), 1);
        QVERIFY2(m_log.first().contains(QStringLiteral("桌面通知不可用")), qPrintable(m_log.first()));
        QVERIFY(m_fake.calls.isEmpty());
    }

    // Wired to the model: its raised alarms, its switches and alias, and the window's being active.
    void followsTheModelAndTheWindow() {
        ManualClock clock(at(14, 0));
        BmsModel model(&clock);
        model.device()->saveAlias(QStringLiteral("2号电池组"));
        model.device()->setPushEnabled(true);
        model.device()->setSilentEnabled(false);
        QWindow window;  // never shown, so never active
        DbusNotifications port;
        AlarmNotifier notifier(clock, port, [this](const QString& t) { m_log.append(t); });
        notifier.follow(model, &window);

        emit model.alarmCenter()->alarmRaised(QStringLiteral("warn"), QStringLiteral("E02"),
                                              QStringLiteral("温度偏高"), QStringLiteral("当前 47.0 °C"),
                                              false);
        QTRY_COMPARE_WITH_TIMEOUT(m_fake.calls.size(), 1, 20000);
        QVERIFY2(m_fake.calls.first().body.contains(QStringLiteral("2号电池组")),
                 qPrintable(m_fake.calls.first().body));

        model.device()->setPushEnabled(false);
        emit model.alarmCenter()->alarmRaised(QStringLiteral("warn"), QStringLiteral("E03"),
                                              QStringLiteral("电压校验异常"), QStringLiteral("d"), false);
        model.device()->setPushEnabled(true);
        model.device()->setSilentEnabled(true);
        clock.setNowMs(at(23, 30));
        emit model.alarmCenter()->alarmRaised(QStringLiteral("warn"), QStringLiteral("E01"),
                                              QStringLiteral("单体压差偏大"), QStringLiteral("d"), false);
        clock.setNowMs(at(7, 0) + 86400000);
        emit model.alarmCenter()->alarmRaised(QStringLiteral("warn"), QStringLiteral("E01"),
                                              QStringLiteral("单体压差偏大"), QStringLiteral("d"), false);
        QTRY_COMPARE_WITH_TIMEOUT(m_fake.calls.size(), 2, 20000);
        QCOMPARE(m_fake.calls.last().summary, QStringLiteral("单体压差偏大"));
        QVERIFY(sentinel(notifier, 3));
    }
};

QTEST_MAIN(TstAlarmNotifier)
#include "tst_alarmnotifier.moc"
