// SPDX-License-Identifier: MIT
// The serial link on its own, on a pseudo-terminal with the test as the module: opening and failing to
// open, the register poll's phase, what passes in each direction, and the ends of a connection.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "PtyPair.h"
#include "SerialLink.h"
#include "SerialReceiveBuffer.h"
#include "bmsframe.h"

namespace {

// A register reply (address 1, function 4) with four registers and its CRC, low byte first.
QByteArray registerReply() {
    QByteArray b = QByteArray::fromHex("010408");
    b += QByteArray::fromHex("1400FFF602FC03DE");
    const quint16 crc = BmsFrame::crc16(b);
    b += char(crc & 0xFF);
    b += char(crc >> 8);
    return b;
}

}  // namespace

class TstSerialPort : public QObject {
    Q_OBJECT

    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<SerialLink> link;
    std::unique_ptr<QSignalSpy> status, opened, unreachable, down;

    void makeLink(const QString& path) {
        link = std::make_unique<SerialLink>(path);
        status = std::make_unique<QSignalSpy>(link.get(), &Link::status);
        opened = std::make_unique<QSignalSpy>(link.get(), &Link::opened);
        unreachable = std::make_unique<QSignalSpy>(link.get(), &Link::unreachable);
        down = std::make_unique<QSignalSpy>(link.get(), &Link::down);
    }
    QString lastText() const { return status->isEmpty() ? QString() : status->last().at(0).toString(); }
    LinkStatus::Kind lastKind() const { return status->last().at(2).value<LinkStatus::Kind>(); }
    // Whatever the link wrote, once `expected` bytes have arrived or the wait is over.
    QByteArray readWritten(qsizetype expected) {
        QByteArray got;
        (void)QTest::qWaitFor([&] { return (got += pty->readAvailable(), got.size() >= expected); }, 10000);
        return got;
    }

private slots:
    void init() {
        pty = std::make_unique<PtyPair>();
        QVERIFY(pty->ok());
    }
    void cleanup() {
        link.reset();
        pty.reset();
    }

    // The owner starts its status query on opened(); the register poll follows half a period later and
    // then keeps the full period, so the two never leave back to back. Opening again restarts the phase.
    void opensAndPollsHalfAPeriodLater() {
        makeLink(pty->slavePath());
        QVERIFY(!link->carriesCommands());
        link->open();
        QCOMPARE(status->count(), 1);
        QCOMPARE(lastText(), QStringLiteral("串口已打开（等待数据…）"));
        QCOMPARE(lastKind(), LinkStatus::Kind::Info);
        QCOMPARE(opened->count(), 1);
        QCOMPARE(unreachable->count(), 0);
        QVERIFY(pty->portInUse());
        QVERIFY(link->carriesCommands());

        QTimer* poll = link->pollTimer();
        QVERIFY(poll->isActive());
        QVERIFY(!poll->isSingleShot());
        QCOMPARE(poll->interval(), SerialLink::kPollMs / 2);
        QVERIFY(pty->readAvailable().isEmpty());  // nothing leaves before the first tick

        for (int tick = 0; tick < 2; ++tick) {
            QVERIFY(QMetaObject::invokeMethod(poll, "timeout"));
            QCOMPARE(poll->interval(), SerialLink::kPollMs);
            QVERIFY(poll->isActive());
            QCOMPARE(readWritten(8), SerialReceiveBuffer::modbusPoll());
        }

        link->open();
        QCOMPARE(opened->count(), 2);
        QVERIFY(pty->portInUse());
        QVERIFY(poll->isActive());
        QCOMPARE(poll->interval(), SerialLink::kPollMs / 2);
    }

    void portThatCannotBeOpened() {
        makeLink(QStringLiteral("/nonexistent/ttyKS0"));
        link->open();
        QCOMPARE(status->count(), 1);
        QVERIFY(lastText().startsWith(QStringLiteral("串口打开失败：")));
        QVERIFY(lastText().size() > QStringLiteral("串口打开失败：").size());
        QVERIFY(!status->last().at(1).toString().isEmpty());  // the system's own words as the detail
        QCOMPARE(lastKind(), LinkStatus::Kind::Failure);
        QCOMPARE(unreachable->count(), 1);
        QCOMPARE(opened->count(), 0);
        QVERIFY(!link->carriesCommands());
        QVERIFY(!link->pollTimer()->isActive());
    }

    // A frame is written as it is; frames and register replies arriving in one read come out in their
    // order, and every byte is counted and handed on for a capture.
    void bytesPassBothWays() {
        makeLink(pty->slavePath());
        QSignalSpy frames(link.get(), &Link::frameReceived);
        QSignalSpy registers(link.get(), &Link::registersReceived);
        QSignalSpy received(link.get(), &Link::received);
        QList<QString> order;
        connect(link.get(), &Link::frameReceived, this, [&] { order << QStringLiteral("frame"); });
        connect(link.get(), &Link::registersReceived, this, [&] { order << QStringLiteral("registers"); });
        link->open();

        link->send(BmsFrame::heartbeatQuery());
        QCOMPARE(readWritten(BmsFrame::heartbeatQuery().size()), BmsFrame::heartbeatQuery());

        const QByteArray heartbeat = BmsFrame::build(0x82, QByteArray::fromHex("020101"));
        const QByteArray both = heartbeat + registerReply();
        QVERIFY(pty->write(both));
        QTRY_COMPARE_WITH_TIMEOUT(registers.count(), 1, 10000);
        QCOMPARE(frames.count(), 1);
        QCOMPARE(frames.first().at(0).toByteArray(), heartbeat);
        QCOMPARE(registers.first().at(0).value<QList<quint16>>(),
                 (QList<quint16>{0x1400, 0xFFF6, 0x02FC, 0x03DE}));
        QCOMPARE(order, (QList<QString>{QStringLiteral("frame"), QStringLiteral("registers")}));
        QByteArray raw;
        for (const QList<QVariant>& r : received) raw += r.at(0).toByteArray();
        QCOMPARE(raw, both);
        QCOMPARE(link->counters().bytesReceived, quint64(both.size()));
    }

    // After close() the port is given up and the link says nothing more: not what still arrives, not the
    // line going away.
    void closeEndsEverything() {
        makeLink(pty->slavePath());
        QSignalSpy received(link.get(), &Link::received);
        link->open();
        QVERIFY(pty->portInUse());
        const int statuses = int(status->count());

        link->close();
        QVERIFY(!pty->portInUse());
        QVERIFY(!link->carriesCommands());
        QVERIFY(!link->pollTimer()->isActive());
        link->send(BmsFrame::heartbeatQuery());
        QVERIFY(pty->write(BmsFrame::build(0x82, QByteArray::fromHex("020101"))));
        pty.reset();  // and the line goes
        QTest::qWait(300);
        QCOMPARE(received.count(), 0);
        QCOMPARE(status->count(), statuses);
        QCOMPARE(down->count(), 0);
    }

    // A hung-up line (the adapter pulled) is reported once, as a failure, and the port is closed so that
    // it cannot keep waking the event loop with errors.
    void hangUpIsReportedOnce() {
        makeLink(pty->slavePath());
        link->open();
        QVERIFY(link->carriesCommands());
        QVERIFY(link->pollTimer()->isActive());

        pty.reset();
        QTRY_COMPARE_WITH_TIMEOUT(down->count(), 1, 10000);
        QVERIFY(lastText().startsWith(QStringLiteral("串口连接断开：")));
        QCOMPARE(lastKind(), LinkStatus::Kind::Failure);
        QVERIFY(!link->carriesCommands());
        QVERIFY(!link->pollTimer()->isActive());
        const int statuses = int(status->count());
        QTest::qWait(300);
        QCOMPARE(status->count(), statuses);
        QCOMPARE(down->count(), 1);
        QCOMPARE(unreachable->count(), 0);
    }
};

QTEST_GUILESS_MAIN(TstSerialPort)
#include "tst_serialport.moc"
