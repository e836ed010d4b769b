// SPDX-License-Identifier: MIT
#include <QRandomGenerator>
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

QList<quint16> registerValues(int count, int base) {
    QList<quint16> values;
    for (int i = 0; i < count; ++i) values.append(quint16(base + i));
    return values;
}

QByteArray replyWith(const QList<quint16>& values) {
    QByteArray b;
    b.append(char(0x01));
    b.append(char(0x04));
    b.append(char(values.size() * 2));
    for (const quint16 v : values) {
        b.append(char(v >> 8));
        b.append(char(v & 0xFF));
    }
    return withCrc(b);
}

// A normal reply to the poll: slave 1, function 4, `count` registers valued base + index.
QByteArray registerReply(int count, int base = 1000) { return replyWith(registerValues(count, base)); }

// A valid reply of 48 registers whose CRC goes out as AA 55, a frame header to anyone who looks for one:
// the last register is chosen to make it so (the last two data bytes reach every CRC value once).
QList<quint16> valuesWithCrcAA55() {
    QList<quint16> values = registerValues(48, 3000);
    for (int v = 0; v <= 0xFFFF; ++v) {
        values.last() = quint16(v);
        if (replyWith(values).endsWith(QByteArray::fromHex("aa55"))) return values;
    }
    return {};
}

// The same stream cut into reads of `size` bytes.
QList<QByteArray> chunked(const QByteArray& stream, qsizetype size) {
    QList<QByteArray> reads;
    for (qsizetype at = 0; at < stream.size(); at += size) reads.append(stream.mid(at, size));
    return reads;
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
    // The link's health figures: what the buffer made of a stream with known damage.
    void countsDamage_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("replies");
        QTest::addColumn<int>("crcFailures");
        QTest::addColumn<int>("rejected");
        QTest::addColumn<int>("discarded");
        // Register values and a frame whose bytes begin no reply of their own: a false start that claims
        // more bytes than follow would rightly hold everything behind it, which is not what this counts.
        const QByteArray frame = BmsFrame::statusQuery();
        const QByteArray reply = registerReply(48, 0x1010);
        QByteArray damagedReply = reply;
        damagedReply[damagedReply.size() - 1] = char(damagedReply.back() ^ 0x01);
        QByteArray damagedFrame = frame;
        damagedFrame[damagedFrame.size() - 1] = char(damagedFrame.back() ^ 0x01);
        QTest::newRow("frame and reply") << frame + reply << 1 << 1 << 0 << 0 << 0;
        QTest::newRow("damaged reply, then a frame")
            << damagedReply + frame << 1 << 0 << 0 << 1 << int(damagedReply.size());
        QTest::newRow("damaged frame, then a reply")
            << damagedFrame + reply << 0 << 1 << 1 << 0 << int(damagedFrame.size());
        QTest::newRow("exception reply")
            << withCrc(QByteArray::fromHex("018402")) + frame << 1 << 0 << 0 << 1 << 0;
        QTest::newRow("junk in front") << QByteArray(7, char(0x33)) + frame << 1 << 0 << 0 << 0 << 7;
        // Past the ceiling only the newest 1024 bytes stay; of junk, all but the last byte goes.
        QTest::newRow("junk past the ceiling") << QByteArray(9000, char(0x33)) << 0 << 0 << 0 << 0 << 8999;
    }
    void countsDamage() {
        QFETCH(QByteArray, stream);
        QFETCH(int, frames);
        QFETCH(int, replies);
        QFETCH(int, crcFailures);
        QFETCH(int, rejected);
        QFETCH(int, discarded);
        for (const qsizetype size : {stream.size(), qsizetype(1), qsizetype(13)}) {
            SerialReceiveBuffer buffer;
            Recorder recorder;
            for (const QByteArray& read : chunked(stream, size)) buffer.receive(read, recorder.sink());
            const SerialReceiveBuffer::Counts& c = buffer.counts();
            QCOMPARE(c.frames, quint64(frames));
            QCOMPARE(c.replies, quint64(replies));
            QCOMPARE(c.crcFailures, quint64(crcFailures));
            QCOMPARE(c.rejectedReplies, quint64(rejected));
            QCOMPARE(c.discardedBytes, quint64(discarded));
        }
    }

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
        QTest::newRow("reply split after its first byte")
            << QList<QByteArray>{reply.left(1), reply.mid(1)} << QStringList{"registers 48"} << QByteArray();
        QTest::newRow("exception reply consumed silently")
            << QList<QByteArray>{exception} << QStringList{} << QByteArray();
        QTest::newRow("damaged reply skipped up to the next reply")
            << QList<QByteArray>{damaged + reply} << QStringList{"registers 48"} << QByteArray();
        QTest::newRow("frame then reply in one read")
            << QList<QByteArray>{BmsFrame::statusQuery() + reply} << QStringList{"frame 15", "registers 48"}
            << QByteArray();
        QTest::newRow("reply then frame in one read")
            << QList<QByteArray>{reply + BmsFrame::statusQuery()} << QStringList{"registers 48", "frame 15"}
            << QByteArray();
        // 01 04 00 22 C0: no registers, so it starts nothing; C0 might begin an exception reply.
        QTest::newRow("byte count 0 yields no registers")
            << QList<QByteArray>{withCrc(QByteArray::fromHex("010400"))} << QStringList{}
            << QByteArray::fromHex("22c0");
        // 03 04 could be the start of a reply whose byte count has not arrived yet.
        QTest::newRow("bytes that start nothing are dropped")
            << QList<QByteArray>{QByteArray::fromHex("01020304")} << QStringList{}
            << QByteArray::fromHex("0304");
        QTest::newRow("last byte kept")
            << QList<QByteArray>{QByteArray::fromHex("0102")} << QStringList{} << QByteArray::fromHex("02");
        QTest::newRow("incomplete frame waits") << QList<QByteArray>{BmsFrame::statusQuery().left(5)}
                                                << QStringList{} << BmsFrame::statusQuery().left(5);
        // 17 AA 55 01 15 is judged first as an exception reply, fails its CRC and costs one byte.
        QTest::newRow("byte in front of a frame")
            << QList<QByteArray>{QByteArray::fromHex("17") + BmsFrame::statusQuery()}
            << QStringList{"frame 15"} << QByteArray();
        QTest::newRow("two replies in one read") << QList<QByteArray>{registerReply(2) + registerReply(3)}
                                                 << QStringList{"registers 2", "registers 3"} << QByteArray();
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

    // The stream is read strictly from the front: a unit that can begin at the first byte is judged (and
    // waited for) before a header further in, whether the bytes come in one read or are split anywhere.
    void frontUnitJudgedFirst_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("handedOn");
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<int>("rejected");

        const QByteArray frame = QByteArray::fromHex("aa550115f1b3");
        QCOMPARE(frame, BmsFrame::statusQuery());
        QTest::newRow("exception reply whose bytes 1-2 are AA 55")
            << QByteArray::fromHex("01aa559e9f") << QStringList{} << QByteArray() << 1;
        QTest::newRow("that exception reply, then a frame")
            << QByteArray::fromHex("01aa559e9f") + frame << QStringList{"frame 15"} << QByteArray() << 1;
        QTest::newRow("55 AA 00 may begin an exception reply")
            << QByteArray::fromHex("55aa00") << QStringList{} << QByteArray::fromHex("55aa00") << 0;
        QTest::newRow("55 AA 00 completed to an exception reply")
            << QByteArray::fromHex("55aa001f70") + frame << QStringList{"frame 15"} << QByteArray() << 1;
        QTest::newRow("01 90 AA 55 may begin an exception reply")
            << QByteArray::fromHex("0190aa55") << QStringList{} << QByteArray::fromHex("0190aa55") << 0;
        // Neither 01 90 AA 55 01 nor 90 AA 55 01 15 holds its CRC: the header two bytes in gets its turn.
        QTest::newRow("01 90 in front of a frame")
            << QByteArray::fromHex("0190") + frame << QStringList{"frame 15"} << QByteArray() << 1;
    }
    void frontUnitJudgedFirst() {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, handedOn);
        QFETCH(QByteArray, left);
        QFETCH(int, rejected);
        QList<QList<QByteArray>> splits{{stream}, chunked(stream, 1)};
        for (qsizetype at = 1; at < stream.size(); ++at) splits.append({stream.left(at), stream.mid(at)});
        for (const QList<QByteArray>& reads : splits) {
            SerialReceiveBuffer buffer;
            Recorder rec;
            for (const QByteArray& r : reads) buffer.receive(r, rec.sink());
            const QString how = QStringLiteral("reads of %1 bytes").arg(reads.first().size());
            QVERIFY2(rec.log == handedOn, qPrintable(how + ": " + rec.log.join(", ")));
            QVERIFY2(buffer.pending() == left, qPrintable(how + ": " + buffer.pending().toHex(' ')));
            QVERIFY2(buffer.counts().rejectedReplies == quint64(rejected), qPrintable(how));
        }
    }

    void registerValuesAreBigEndianInOrder() {
        SerialReceiveBuffer buffer;
        Recorder rec;
        buffer.receive(registerReply(48), rec.sink());
        QCOMPARE(rec.blocks.size(), 1);
        QCOMPARE(rec.blocks[0].first(), quint16(1000));
        QCOMPARE(rec.blocks[0].last(), quint16(1047));
    }

    // A read over the ceiling keeps only its newest bytes: the reply at its start is cut, the one at its
    // end decodes.
    void ceilingKeepsTheNewestBytes() {
        SerialReceiveBuffer buffer;
        Recorder rec;
        const QByteArray first = registerReply(48, 100);
        const QByteArray last = registerReply(48, 200);
        const QByteArray read = first + QByteArray(9000 - first.size() - last.size(), '\0') + last;
        buffer.receive(read, rec.sink());
        QCOMPARE(rec.blocks, QList<QList<quint16>>{registerValues(48, 200)});
        QVERIFY(buffer.pending().isEmpty());
    }

    // Whatever damaged the line, every intact reply and frame after it is handed on, in order, however
    // the stream is cut into reads; nothing is left over.
    void resynchronisesAfterDamage_data() {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<QList<QList<quint16>>>("damageYields");  // blocks the damage itself holds

        const QByteArray reply = registerReply(48, 9000);
        QByteArray flipped = reply;
        flipped[50] = char(flipped[50] ^ 0x10);
        QByteArray shorterCount = reply;
        shorterCount[2] = char(0x40);
        QByteArray longerCount = reply;
        longerCount[2] = char(0xFE);
        const QList<quint16> aa55 = valuesWithCrcAA55();
        QVERIFY(!aa55.isEmpty());

        QTest::newRow("reply cut short") << reply.left(60) << QList<QList<quint16>>{};
        QTest::newRow("reply with a flipped bit") << flipped << QList<QList<quint16>>{};
        QTest::newRow("byte count too small") << shorterCount << QList<QList<quint16>>{};
        QTest::newRow("byte count too large") << longerCount << QList<QList<quint16>>{};
        QTest::newRow("exception reply cut short") << QByteArray::fromHex("0184") << QList<QList<quint16>>{};
        QTest::newRow("garbage with false starts")
            << QByteArray::fromHex("1337 04ff 00aa 8402 5590 0401") << QList<QList<quint16>>{};
        QTest::newRow("false frame header") << QByteArray::fromHex("aa55fe0102") << QList<QList<quint16>>{};
        QTest::newRow("reply whose CRC is AA 55") << replyWith(aa55) << QList<QList<quint16>>{aa55};
        QTest::newRow("reply whose CRC is AA 55, then a short reply")
            << replyWith(aa55) + reply.left(30) << QList<QList<quint16>>{aa55};
    }
    void resynchronisesAfterDamage() {
        QFETCH(QByteArray, damage);
        QFETCH(QList<QList<quint16>>, damageYields);

        // Replies as a Modbus-only module sends them; then the same with a frame now and then, as from
        // a module that speaks both.
        for (const bool frames : {false, true}) {
            QByteArray stream = damage;
            QList<QList<quint16>> blocks = damageYields;
            QStringList log;
            for (const QList<quint16>& b : damageYields) log << QStringLiteral("registers %1").arg(b.size());
            for (int k = 0; k < 8; ++k) {
                blocks << registerValues(48, 2000 + 100 * k);
                stream += replyWith(blocks.last());
                log << QStringLiteral("registers 48");
                if (frames && k % 3 == 1) {
                    stream += BmsFrame::statusQuery();
                    log << QStringLiteral("frame 15");
                }
            }

            for (const qsizetype size :
                 {qsizetype(1), qsizetype(3), qsizetype(16), qsizetype(64), qsizetype(101), stream.size()}) {
                SerialReceiveBuffer buffer;
                Recorder rec;
                for (const QByteArray& read : chunked(stream, size)) buffer.receive(read, rec.sink());
                const QString how = QStringLiteral("%1, reads of %2 bytes")
                                        .arg(frames ? "with frames" : "replies only")
                                        .arg(size);
                QVERIFY2(rec.log == log, qPrintable(how + ": " + rec.log.join(", ")));
                QVERIFY2(rec.blocks == blocks, qPrintable(how));
                QVERIFY2(buffer.pending().isEmpty(), qPrintable(how + ": " + buffer.pending().toHex(' ')));
            }
        }
    }

    // A long stream of intact replies and frames with every kind of damage between them, from a fixed
    // seed: each intact unit comes out once, in order, whatever the reads, and what waits in the buffer
    // never exceeds the longest unit that could still be arriving.
    void mixedStreamSplitEveryWay() {
        QRandomGenerator rng(20260601);
        const auto bytes = [&](int n) {
            QByteArray b;
            for (int i = 0; i < n; ++i) b.append(char(rng.bounded(256)));
            return b;
        };
        QByteArray stream;
        QStringList expected;
        for (int unit = 0; unit < 400; ++unit) {
            switch (rng.bounded(6)) {
                case 0: {
                    const int count = 1 + rng.bounded(60);
                    QList<quint16> values;
                    for (int i = 0; i < count; ++i) values.append(quint16(rng.bounded(0x10000)));
                    stream += replyWith(values);
                    expected << QStringLiteral("registers %1").arg(count);
                    break;
                }
                case 1: {
                    const auto cmd = quint8(rng.bounded(256));
                    stream += BmsFrame::build(cmd, bytes(rng.bounded(40)));
                    expected << QStringLiteral("frame %1").arg(cmd, 2, 16, QLatin1Char('0'));
                    break;
                }
                case 2:
                    stream += withCrc(QByteArray::fromHex("0184") + char(1 + rng.bounded(4)));
                    break;
                case 3:
                    stream += bytes(1 + rng.bounded(8));
                    break;
                case 4: {
                    QByteArray damaged = registerReply(1 + rng.bounded(60), rng.bounded(1000));
                    const qsizetype at = rng.bounded(damaged.size());
                    damaged[at] = char(damaged[at] ^ (1 << rng.bounded(8)));
                    stream += damaged;
                    break;
                }
                default:
                    stream += registerReply(48).left(1 + rng.bounded(100));
                    break;
            }
        }
        stream += QByteArray(300, '\0');  // ends the wait of any false start near the end

        // Reads up to the ceiling: a read above it keeps only its newest bytes by design.
        QList<QList<QByteArray>> splits{chunked(stream, 1), chunked(stream, 7), chunked(stream, 101),
                                        chunked(stream, SerialReceiveBuffer::kCeiling - 300)};
        QList<QByteArray> random;
        for (qsizetype at = 0; at < stream.size();) {
            const qsizetype n = 1 + rng.bounded(300);
            random.append(stream.mid(at, n));
            at += n;
        }
        splits.append(random);
        for (const QList<QByteArray>& reads : splits) {
            SerialReceiveBuffer buffer;
            Recorder rec;
            qsizetype peak = 0;
            for (const QByteArray& read : reads) {
                buffer.receive(read, rec.sink());
                peak = qMax(peak, buffer.pending().size());
            }
            const QString how = QStringLiteral("%1 reads").arg(reads.size());
            QVERIFY2(rec.log == expected, qPrintable(how));
            QVERIFY2(peak < 255 + BmsFrame::kFrameOverhead,
                     qPrintable(how + QStringLiteral(": %1").arg(peak)));
            QVERIFY2(buffer.pending().size() <= 1, qPrintable(how));
        }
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
