// SPDX-License-Identifier: MIT
// The real emulator on its pseudo-terminal, seen through a real QSerialPort as the monitor would.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "EmulatorProcess.h"
#include "bmsframe.h"

using namespace BmsFrame;

namespace {

constexpr int kWaitMs = 60000;  // the machine is loaded and everything runs under sanitizers
constexpr int kLineBytesPerSecond = 11520;

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

QByteArray payloadOf(const QByteArray& frame) { return frame.mid(4, static_cast<uchar>(frame[2]) - 1); }

// The monitor's side of the line: a QSerialPort at 115200 8N1 that keeps every byte and cuts frames out
// of them with the protocol library's extractor.
class SerialPeer final : public QObject {
public:
    bool open(const QString& path) {
        m_port.setPortName(path);
        m_port.setBaudRate(QSerialPort::Baud115200);
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::OneStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        connect(&m_port, &QSerialPort::readyRead, this, [this] {
            const QByteArray bytes = m_port.readAll();
            raw += bytes;
            buffer += bytes;
            extract(buffer, [this](const QByteArray& f) { frames.append(f); });
        });
        return m_port.open(QIODevice::ReadWrite);
    }
    void send(const QByteArray& bytes) { QCOMPARE(m_port.write(bytes), bytes.size()); }
    [[nodiscard]] int count(int code) const {
        int n = 0;
        for (const QByteArray& f : frames) n += uchar(f[3]) == code ? 1 : 0;
        return n;
    }
    [[nodiscard]] QByteArray last(int code) const {
        for (qsizetype i = frames.size() - 1; i >= 0; --i) {
            if (uchar(frames[i][3]) == code) return frames[i];
        }
        return {};
    }
    QSerialPort& port() { return m_port; }

    QByteArray raw;
    QByteArray buffer;
    QList<QByteArray> frames;

private:
    QSerialPort m_port;
};

// The cell a live frame reads as 0 V (1-based), 0 when none does, -1 when more than one does.
int zeroCell(const Live& lv) {
    int found = 0;
    for (qsizetype i = 0; i < lv.cells.size(); ++i) {
        if (lv.cells[i] == 0.0) found = found == 0 ? int(i) + 1 : -1;
    }
    return found;
}

// The pack voltage minus the sum of the cells, in V.
double voltageOverCells(const Live& lv) {
    double sum = 0;
    for (double v : lv.cells) sum += v;
    return lv.voltage - sum;
}

bool isModbusReply(const QByteArray& r, int byteCount) {
    if (r.size() != byteCount + 5 || r.left(3) != hex("01 04") + char(byteCount)) return false;
    return crc16(r.left(r.size() - 2)) == quint16(uchar(r[r.size() - 2]) | (uchar(r[r.size() - 1]) << 8));
}

}  // namespace

class TstEmulatorSerial : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFileInfo(EmulatorProcess::executablePath()).isExecutable(),
                 qPrintable(EmulatorProcess::executablePath()));
    }

    void streamsAndAnswersInOrder() {
        EmulatorProcess emu;
        QVERIFY2(emu.start({"--rate", "20", "--cells", "32"}), qPrintable(emu.lastError()));
        QVERIFY(emu.portPath().startsWith("/dev/pts/"));
        SerialPeer peer;
        QVERIFY2(peer.open(emu.portPath()), qPrintable(peer.port().errorString()));

        QTRY_VERIFY_WITH_TIMEOUT(peer.count(0x01) >= 3, kWaitMs);
        const Live lv = parseLive(peer.last(0x01));
        QCOMPARE(lv.cells.size(), qsizetype(32));
        double sum = 0;
        for (double v : lv.cells) sum += v;
        QVERIFY(qAbs(lv.voltage - sum) <= 0.0051);
        QVERIFY(lv.soc > 0 && lv.soc <= 100);

        // The handshake's requests, one right after the other, are answered and logged in order.
        peer.send(heartbeatQuery() + packQuery());
        peer.send(statusQuery());
        QTRY_VERIFY_WITH_TIMEOUT(peer.count(0x82) == 1 && peer.count(0x22) == 1 && peer.count(0x15) == 1,
                                 kWaitMs);
        QCOMPARE(payloadOf(peer.last(0x82)), hex("02 01 00"));
        QCOMPARE(payloadOf(peer.last(0x22)).at(6), char(32));
        WorkStatus ws;
        QVERIFY(parseWorkStatus(peer.last(0x15), ws));
        QVERIFY(ws.cyclesValid);

        QVERIFY(emu.waitForReceived(0x15));
        const QList<EmulatorProcess::Rx> rx = emu.received();
        QCOMPARE(rx.size(), 3);
        QCOMPARE(rx[0].code, 0x82);
        QCOMPARE(rx[0].bytes, heartbeatQuery());
        QCOMPARE(rx[1].code, 0x21);
        QCOMPARE(rx[2].code, 0x15);
        QVERIFY(rx[0].ms <= rx[1].ms && rx[1].ms <= rx[2].ms);

        // Control commands change what the next replies say.
        QVERIFY2(emu.command("version 0200"), qPrintable(emu.lastError()));
        QVERIFY2(emu.command("configured off"), qPrintable(emu.lastError()));
        QVERIFY2(emu.command("workcycles off"), qPrintable(emu.lastError()));
        QVERIFY(!emu.command("cells 33"));
        peer.send(heartbeatQuery() + statusQuery());
        QTRY_VERIFY_WITH_TIMEOUT(peer.count(0x82) == 2 && peer.count(0x15) == 2, kWaitMs);
        QCOMPARE(payloadOf(peer.last(0x82)), hex("02 00 01"));
        QVERIFY(parseWorkStatus(peer.last(0x15), ws));
        QVERIFY(!ws.cyclesValid);

        const qint64 receivedBefore = peer.frames.size();
        QVERIFY(emu.stat("TX-COUNT") >= receivedBefore);
        QVERIFY(emu.stop());
    }

    void runControlAndFlakyMosOnTheLine() {
        EmulatorProcess emu;
        QVERIFY2(emu.start({"--rate", "20", "--current", "5", "--flaky-mos", "1", "--seed", "9"}),
                 qPrintable(emu.lastError()));
        SerialPeer peer;
        QVERIFY2(peer.open(emu.portPath()), qPrintable(peer.port().errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(peer.count(0x01) >= 1, kWaitMs);
        QCOMPARE(parseLive(peer.last(0x01)).current, 5.0);

        // Charge MOSFET off: accepted, and every live frame queued after the answer shows no current.
        peer.send(controlFrame(0x01));
        QTRY_VERIFY_WITH_TIMEOUT(peer.count(0x80) == 1, kWaitMs);
        QCOMPARE(payloadOf(peer.last(0x80)), hex("14 00"));
        const qsizetype answeredAt = peer.frames.indexOf(peer.last(0x80));
        QTRY_VERIFY_WITH_TIMEOUT(uchar(peer.frames.last()[3]) == 0x01 && peer.frames.size() > answeredAt + 1,
                                 kWaitMs);
        QCOMPARE(parseLive(peer.frames.last()).current, 0.0);

        // Every 0x15 reply is falsified: the discharge MOSFET, the only one on, reads off.
        for (int i = 0; i < 3; ++i) peer.send(statusQuery());
        QTRY_VERIFY_WITH_TIMEOUT(peer.count(0x15) == 3, kWaitMs);
        for (const QByteArray& f : peer.frames) {
            WorkStatus ws;
            if (uchar(f[3]) == 0x15) QVERIFY(parseWorkStatus(f, ws) && ws.mosBits == 0x00);
        }
        QVERIFY2(emu.command("flaky-mos 0"), qPrintable(emu.lastError()));
        peer.send(statusQuery());
        QTRY_VERIFY_WITH_TIMEOUT(peer.count(0x15) == 4, kWaitMs);
        WorkStatus ws;
        QVERIFY(parseWorkStatus(peer.last(0x15), ws));
        QCOMPARE(int(ws.mosBits), 0x02);
        QCOMPARE(emu.stat("WORK-REPLIES"), qint64(4));
        QCOMPARE(emu.stat("TX-FLAKY"), qint64(3));
        QVERIFY(!emu.command("flaky-mos 2"));
        QVERIFY(emu.stop());
    }

    void senseFaultOnTheLine() {
        EmulatorProcess emu;
        QVERIFY2(emu.start({"--rate", "20", "--cells", "8", "--sense-fault", "3"}),
                 qPrintable(emu.lastError()));
        SerialPeer peer;
        QVERIFY2(peer.open(emu.portPath()), qPrintable(peer.port().errorString()));

        // Live frames show the broken cell from the first one on, and a pack voltage that still counts it
        // (a cell of this chemistry is above 2.8 V).
        QTRY_VERIFY_WITH_TIMEOUT(peer.count(0x01) >= 2, kWaitMs);
        for (const QByteArray& f : peer.frames) {
            const Live lv = parseLive(f);
            QCOMPARE(lv.cells.size(), qsizetype(8));
            QCOMPARE(zeroCell(lv), 3);
            QVERIFY2(voltageOverCells(lv) > 2.8, qPrintable(QString::number(voltageOverCells(lv))));
        }

        // Waits until live frames show `cell` broken (0: none), then checks that the next ones still do,
        // so a change seen once is not a stray frame.
        const auto waitForFault = [&peer](int cell) {
            const auto shows = [cell](const QByteArray& f) {
                const Live lv = parseLive(f);
                return zeroCell(lv) == cell &&
                       (cell == 0 ? qAbs(voltageOverCells(lv)) <= 0.0051 : voltageOverCells(lv) > 2.8);
            };
            QTRY_VERIFY_WITH_TIMEOUT(shows(peer.last(0x01)), kWaitMs);
            qsizetype first = peer.frames.size();
            while (first > 0 && shows(peer.frames[first - 1])) --first;
            QTRY_VERIFY_WITH_TIMEOUT(peer.frames.size() >= first + 3, kWaitMs);
            for (qsizetype i = first; i < peer.frames.size(); ++i) QVERIFY(shows(peer.frames[i]));
        };

        // The shell knows the cell count, which the parser does not.
        QVERIFY(!emu.command("sense-fault 9"));
        QVERIFY2(emu.lastError().startsWith("ERR sense-fault:"), qPrintable(emu.lastError()));
        QVERIFY(!emu.command("cells 2"));
        QVERIFY2(emu.lastError().contains("cell 3"), qPrintable(emu.lastError()));

        QVERIFY2(emu.command("sense-fault off"), qPrintable(emu.lastError()));
        QVERIFY(emu.lines().contains("OK sense-fault off"));
        waitForFault(0);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(emu.command("sense-fault 8"), qPrintable(emu.lastError()));
        waitForFault(8);
        QVERIFY(!QTest::currentTestFailed());

        // The Modbus cell registers tell the same, register 0 the true pack voltage.
        QVERIFY2(emu.command("modbus-only on"), qPrintable(emu.lastError()));
        const qsizetype before = peer.raw.size();
        peer.send(hex("01 04 00 00 00 30 F0 1E"));
        QTRY_VERIFY_WITH_TIMEOUT(peer.raw.size() >= before + 101 && isModbusReply(peer.raw.right(101), 96),
                                 kWaitMs);
        const QByteArray reply = peer.raw.right(101);
        QList<int> regs;
        for (int i = 0; i < 48; ++i) regs.append((uchar(reply[3 + 2 * i]) << 8) | uchar(reply[4 + 2 * i]));
        QCOMPARE(regs[7], 8);
        int cellSumMv = 0;
        for (int i = 16; i < 24; ++i) {
            QCOMPARE(regs[i] == 0, i == 23);
            cellSumMv += regs[i];
        }
        QVERIFY2(regs[0] * 10 - cellSumMv > 2800, qPrintable(QString::number(regs[0] * 10 - cellSumMv)));
        QVERIFY(emu.stop());
    }

    void senseFaultOptionRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("cell 0") << QStringList{"--sense-fault", "0"};
        QTest::newRow("cell 17 of the default 16") << QStringList{"--sense-fault", "17"};
        QTest::newRow("cell 9 of 8") << QStringList{"--cells", "8", "--sense-fault", "9"};
        QTest::newRow("not a cell") << QStringList{"--sense-fault", "on"};
    }
    void senseFaultOptionRefused() {
        QFETCH(QStringList, arguments);
        EmulatorProcess emu;
        // Refused before any port is opened, with a failing exit code.
        QVERIFY(!emu.start(arguments));
        QVERIFY(emu.portPath().isEmpty());
        QVERIFY(!emu.stop());
    }

    void pacesToTheLineRate() {
        EmulatorProcess emu;
        QVERIFY2(emu.start({"--rate", "max", "--cells", "32"}), qPrintable(emu.lastError()));
        SerialPeer peer;
        QVERIFY2(peer.open(emu.portPath()), qPrintable(peer.port().errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(!peer.raw.isEmpty(), kWaitMs);

        QElapsedTimer clock;
        clock.start();
        const qsizetype base = peer.raw.size();
        QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() >= 2000, kWaitMs);
        const double seconds = clock.elapsed() / 1000.0;
        const double received = double(peer.raw.size() - base);
        // Never faster than the line (plus a burst and what already waited in the kernel), and "max"
        // really keeps it busy, by a wide margin for a loaded machine.
        QVERIFY2(received <= kLineBytesPerSecond * seconds * 1.1 + 1024,
                 qPrintable(QStringLiteral("%1 bytes in %2 s").arg(received).arg(seconds)));
        QVERIFY2(received >= kLineBytesPerSecond * seconds * 0.1,
                 qPrintable(QStringLiteral("%1 bytes in %2 s").arg(received).arg(seconds)));

        // Pacing never cuts into frames: every byte belongs to a whole live frame, or to the next one.
        qsizetype framed = 0;
        for (const QByteArray& f : peer.frames) {
            QCOMPARE(uchar(f[3]), uchar(0x01));
            framed += f.size();
        }
        QCOMPARE(framed + peer.buffer.size(), peer.raw.size());
        QVERIFY(peer.buffer.size() < 16 + 64 + 6);
        // Counted as sent once the last byte left, so never fewer than were received before asking.
        const qint64 receivedBefore = peer.frames.size();
        QVERIFY(emu.stat("TX-LIVE") >= receivedBefore);
        QVERIFY(emu.stop());
    }

    void modbusOnlyAnswersThePollAndNothingElse() {
        EmulatorProcess emu;
        QVERIFY2(emu.start({"--modbus-only", "--cells", "8"}), qPrintable(emu.lastError()));
        SerialPeer peer;
        QVERIFY2(peer.open(emu.portPath()), qPrintable(peer.port().errorString()));

        const QByteArray poll = hex("01 04 00 00 00 30 F0 1E");
        peer.send(poll);
        QTRY_VERIFY_WITH_TIMEOUT(peer.raw.size() >= 101, kWaitMs);
        const QByteArray reply = peer.raw.left(101);
        QVERIFY2(isModbusReply(reply, 96), reply.toHex(' ').constData());
        QList<quint16> regs;
        for (int i = 0; i < 48; ++i)
            regs.append(quint16((uchar(reply[3 + 2 * i]) << 8) | uchar(reply[4 + 2 * i])));
        QCOMPARE(parseRegisters(regs, 16).cells.size(), qsizetype(8));

        // A frame request is logged but not answered: the next poll's reply follows the first directly.
        peer.send(heartbeatQuery());
        QVERIFY(emu.waitForReceived(0x82));
        peer.send(poll);
        QTRY_VERIFY_WITH_TIMEOUT(peer.raw.size() >= 202, kWaitMs);
        QVERIFY(isModbusReply(peer.raw.mid(101, 101), 96));
        QVERIFY(peer.frames.isEmpty());
        QCOMPARE(emu.receivedCount(-1), 2);

        // Hand-made bytes go out as given, even here: a frame and a Modbus reply back to back.
        const QByteArray status = build(Cmd::Status, hex("14 00"));
        QVERIFY(emu.command("raw " + (status + reply).toHex()));
        QTRY_VERIFY_WITH_TIMEOUT(peer.raw.size() >= 202 + status.size() + 101, kWaitMs);
        QCOMPARE(peer.frames, QList<QByteArray>{status});
        QCOMPARE(peer.raw.mid(202 + status.size()), reply);
        QVERIFY(emu.stop());
    }

    void deadModuleLogsButDoesNotAnswer() {
        EmulatorProcess emu;
        QVERIFY2(emu.start({"--rate", "20"}), qPrintable(emu.lastError()));
        SerialPeer peer;
        QVERIFY2(peer.open(emu.portPath()), qPrintable(peer.port().errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(peer.count(0x01) >= 1, kWaitMs);

        QVERIFY(emu.command("mute on"));
        peer.send(heartbeatQuery());
        QVERIFY(emu.waitForReceived(0x82));
        QVERIFY(emu.command("mute off"));
        peer.send(protQuery());
        QTRY_VERIFY_WITH_TIMEOUT(peer.count(0x24) == 1, kWaitMs);
        // Replies leave in order, so a heartbeat reply would have come before the 0x24 report.
        QCOMPARE(peer.count(0x82), 0);
        QVERIFY(emu.stop());
    }

    void hangUpAndReplug() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath("ttyBMS");
        EmulatorProcess emu;
        QVERIFY2(emu.start({"--rate", "20", "--link", link}), qPrintable(emu.lastError()));
        QCOMPARE(QFileInfo(link).symLinkTarget(), emu.portPath());

        auto peer = std::make_unique<SerialPeer>();
        QVERIFY2(peer->open(link), qPrintable(peer->port().errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(peer->count(0x01) >= 1, kWaitMs);
        QVERIFY(
            emu.waitForLine([](const QByteArray& l) { return l.startsWith("PEER ") && l.endsWith(" open"); },
                            kWaitMs) >= 0);

        QSignalSpy errors(&peer->port(), &QSerialPort::errorOccurred);
        QVERIFY(emu.command("hangup"));
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), kWaitMs);
        // Qt 6.4 reports a pseudo-terminal hang-up as ReadError (the read sees end of file) and repeats it
        // for as long as the port stays open, so close it at the first error, as the monitor must.
        peer.reset();
        QVERIFY(!emu.command("hangup"));  // nothing left to hang up

        QVERIFY(emu.command("replug"));
        QCOMPARE(QFileInfo(link).symLinkTarget(), emu.portPath());
        peer = std::make_unique<SerialPeer>();
        QVERIFY2(peer->open(link), qPrintable(peer->port().errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(peer->count(0x01) >= 1, kWaitMs);
        peer->send(heartbeatQuery());
        QTRY_VERIFY_WITH_TIMEOUT(peer->count(0x82) == 1, kWaitMs);

        QVERIFY(emu.stop());
        QVERIFY(!QFileInfo(link).isSymLink());  // removed on the way out
    }

    void noiseLeavesIntactFramesDeliverable() {
        EmulatorProcess emu;
        QVERIFY2(emu.start({"--rate", "50", "--noise", "0.01", "--seed", "3"}), qPrintable(emu.lastError()));
        SerialPeer peer;
        QVERIFY2(peer.open(emu.portPath()), qPrintable(peer.port().errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(peer.count(0x01) >= 60, kWaitMs);

        // Stop the noise and the stream, then push ten clean replies through: together longer than any
        // length a false header can claim, so nothing stays held in the receive buffer.
        QVERIFY(emu.command("noise 0"));
        QVERIFY(emu.command("stream off"));
        for (int i = 0; i < 10; ++i) peer.send(protQuery());
        QTRY_VERIFY_WITH_TIMEOUT(peer.count(0x24) == 10, kWaitMs);

        const qint64 live = emu.stat("TX-LIVE");
        QVERIFY(emu.stat("TX-DAMAGED") > 0);
        QCOMPARE(qint64(peer.count(0x01)), live);
        QCOMPARE(emu.stat("TX-COUNT"), live + 10);
        qsizetype framed = 0;
        for (const QByteArray& f : peer.frames) framed += f.size();
        QVERIFY(peer.raw.size() > framed);  // noise did reach the line
        QVERIFY(emu.stop());
    }
};

QTEST_GUILESS_MAIN(TstEmulatorSerial)
#include "tst_emulator_serial.moc"
