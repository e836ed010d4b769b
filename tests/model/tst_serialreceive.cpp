// SPDX-License-Identifier: MIT
#include <QTest>

#include "SerialReceiveBuffer.h"
#include "bmsframe.h"

namespace {

QByteArray withCrc(QByteArray bytes) {
    const quint16 crc = BmsFrame::crc16(bytes);
    bytes.append(char(crc & 0xFF));
    bytes.append(char(crc >> 8));
    return bytes;
}

// A normal reply to the poll: slave 1, function 4, `count` registers valued 1000 + index.
QByteArray registerReply(int count) {
    QByteArray b;
    b.append(char(0x01));
    b.append(char(0x04));
    b.append(char(count * 2));
    for (int i = 0; i < count; ++i) {
        const int v = 1000 + i;
        b.append(char(v >> 8));
        b.append(char(v & 0xFF));
    }
    return withCrc(b);
}

// Records what the receive path hands on, in order.
struct Recorder {
    QStringList log;
    QList<QList<quint16>> blocks;
    SerialReceiveBuffer::Sink sink() {
        return {[this](const QByteArray& f) {
                    log << QStringLiteral("frame %1").arg(uchar(f[3]), 2, 16, QLatin1Char('0'));
                },
                [this](const QList<quint16>& r) {
                    log << QStringLiteral("registers %1").arg(r.size());
                    blocks << r;
                }};
    }
};

}  // namespace

class TstSerialReceive : public QObject {
    Q_OBJECT

private slots:
    void pollRequestIsTheFixedEightBytes() {
        QCOMPARE(SerialReceiveBuffer::modbusPoll().toHex(' '), QByteArray("01 04 00 00 00 30 f0 1e"));
    }

    void reads_data() {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QStringList>("handedOn");
        QTest::addColumn<QByteArray>("left");

        const QByteArray reply = registerReply(48);
        const QByteArray exception = withCrc(QByteArray::fromHex("018402"));
        QByteArray damaged = reply;
        damaged[10] = char(damaged[10] ^ 0x01);

        QTest::newRow("48 registers in one read")
            << QList<QByteArray>{reply} << QStringList{"registers 48"} << QByteArray();
        QTest::newRow("reply split over two reads") << QList<QByteArray>{reply.left(40), reply.mid(40)}
                                                    << QStringList{"registers 48"} << QByteArray();
        QTest::newRow("exception reply consumed silently")
            << QList<QByteArray>{exception} << QStringList{} << QByteArray();
        QTest::newRow("wrong CRC costs one byte")
            << QList<QByteArray>{damaged} << QStringList{} << damaged.mid(1);
        QTest::newRow("frame then reply in one read")
            << QList<QByteArray>{BmsFrame::statusQuery() + reply} << QStringList{"frame 15", "registers 48"}
            << QByteArray();
        // A reply in front of a frame is discarded by the frame search that runs first.
        QTest::newRow("reply then frame in one read")
            << QList<QByteArray>{reply + BmsFrame::statusQuery()} << QStringList{"frame 15"} << QByteArray();
        QTest::newRow("byte count 0 yields no registers")
            << QList<QByteArray>{withCrc(QByteArray::fromHex("010400"))} << QStringList{}
            << withCrc(QByteArray::fromHex("010400")).mid(1);
        QTest::newRow("other bytes wait") << QList<QByteArray>{QByteArray::fromHex("01020304")}
                                          << QStringList{} << QByteArray::fromHex("01020304");
        QTest::newRow("one reply per read") << QList<QByteArray>{registerReply(2) + registerReply(3)}
                                            << QStringList{"registers 2"} << registerReply(3);
    }
    void reads() {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QStringList, handedOn);
        QFETCH(QByteArray, left);
        SerialReceiveBuffer buffer;
        Recorder rec;
        for (const QByteArray& r : reads) buffer.receive(r, rec.sink());
        QCOMPARE(rec.log, handedOn);
        QCOMPARE(buffer.pending().toHex(' '), left.toHex(' '));
    }

    void registerValuesAreBigEndianInOrder() {
        SerialReceiveBuffer buffer;
        Recorder rec;
        buffer.receive(registerReply(48), rec.sink());
        QCOMPARE(rec.blocks.size(), 1);
        QCOMPARE(rec.blocks[0].first(), quint16(1000));
        QCOMPARE(rec.blocks[0].last(), quint16(1047));
    }

    void nineThousandZeroBytesKeepTheLast1024() {
        SerialReceiveBuffer buffer;
        Recorder rec;
        buffer.receive(QByteArray(9000, '\0'), rec.sink());
        QCOMPARE(buffer.pending(), QByteArray(1024, '\0'));
        QVERIFY(rec.log.isEmpty());
    }

    void sinkMayClearTheBuffer() {
        SerialReceiveBuffer buffer;
        int frames = 0;
        SerialReceiveBuffer::Sink sink{[&](const QByteArray&) {
                                           ++frames;
                                           buffer.clear();  // a source switch from inside dispatch
                                       },
                                       {}};
        buffer.receive(BmsFrame::statusQuery() + BmsFrame::packQuery() + registerReply(4), sink);
        QCOMPARE(frames, 1);
        QVERIFY(buffer.pending().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstSerialReceive)
#include "tst_serialreceive.moc"
