// SPDX-License-Identifier: MIT
#include <QRandomGenerator>
#include <QTest>

#include "bmsframe.h"

using namespace BmsFrame;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

struct Outcome {
    QList<QByteArray> frames;
    QByteArray leftover;
};

// Feeds `stream` in the given chunk sizes (the last chunk takes the rest), one extraction per chunk.
Outcome feed(const QByteArray& stream, const QList<int>& chunks) {
    Outcome out;
    QByteArray buffer;
    qsizetype pos = 0;
    for (int i = 0; pos < stream.size(); ++i) {
        const qsizetype n =
            i < chunks.size() ? qMin<qsizetype>(chunks[i], stream.size() - pos) : stream.size() - pos;
        buffer.append(stream.mid(pos, n));
        pos += n;
        extract(buffer, [&](const QByteArray& f) { out.frames.append(f); });
    }
    out.leftover = buffer;
    return out;
}

Outcome whole(const QByteArray& stream) { return feed(stream, {}); }

QList<int> bytewise(const QByteArray& stream) { return QList<int>(stream.size(), 1); }

QList<int> randomChunks(const QByteArray& stream, quint32 seed) {
    QRandomGenerator rng(seed);
    QList<int> chunks;
    for (qsizetype total = 0; total < stream.size();) {
        const int n = int(rng.bounded(1, 65));
        chunks.append(n);
        total += n;
    }
    return chunks;
}

QByteArray liveFrame(int cells, int seed) {
    QByteArray p;
    p += hex("02 FC 03 E8 FF 38 14 B4 01 2C 00 FA 02");
    p += char(cells);
    p += hex("00 11");
    for (int i = 0; i < cells; ++i) {
        const int mv = 3300 + (i * 7 + seed) % 40;
        p += char(mv >> 8);
        p += char(mv & 0xFF);
    }
    return build(0x01, p);
}

QByteArray damaged(QByteArray frame, int at) {
    frame[at] = char(frame[at] ^ 0x5A);
    return frame;
}

}  // namespace

Q_DECLARE_METATYPE(QList<QByteArray>)

class TstExtract : public QObject {
    Q_OBJECT

private slots:
    void streams_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QByteArray>("leftover");

        const QByteArray a = statusQuery();
        const QByteArray b = liveFrame(16, 1);
        const QByteArray c = controlFrame(Action::BalanceOn);

        QTest::newRow("two frames in one chunk") << a + b << QList<QByteArray>{a, b} << QByteArray();
        QTest::newRow("LEN 1 frame is 6 bytes") << a << QList<QByteArray>{a} << QByteArray();
        QTest::newRow("garbage in front")
            << hex("00 13 AA 7F 55 FF") + b << QList<QByteArray>{b} << QByteArray();
        QTest::newRow("damaged frame then a good one")
            << damaged(b, 20) + c << QList<QByteArray>{c} << QByteArray();
        QTest::newRow("damaged CRC between good frames")
            << a + damaged(c, c.size() - 1) + b << QList<QByteArray>{a, b} << QByteArray();
        QTest::newRow("incomplete frame stays") << a + b.left(30) << QList<QByteArray>{a} << b.left(30);
        QTest::newRow("bytes without a header stay")
            << hex("01 04 60 13 88") << QList<QByteArray>{} << hex("01 04 60 13 88");
        QTest::newRow("bytes after a frame stay")
            << a + hex("01 04 60") << QList<QByteArray>{a} << hex("01 04 60");
        QTest::newRow("lone header stays") << a + hex("AA 55") << QList<QByteArray>{a} << hex("AA 55");
        QTest::newRow("trailing AA stays") << a + hex("AA") << QList<QByteArray>{a} << hex("AA");
        // A false header announcing more bytes than have come holds everything behind it.
        QTest::newRow("long LEN holds later frames")
            << hex("AA 55 F0 01") + a << QList<QByteArray>{} << hex("AA 55 F0 01") + a;
        // After the false header's bytes arrive its CRC fails and costs one byte; the search moves on.
        const QByteArray falseHeader = hex("AA 55 04 01 02 03 04 05 06");
        QTest::newRow("false header resolved by later bytes")
            << falseHeader + a << QList<QByteArray>{a} << QByteArray();
        QTest::newRow("header split from its 55")
            << hex("13 37 AA") + hex("55") + a.mid(2) + b << QList<QByteArray>{hex("AA 55") + a.mid(2), b}
            << QByteArray();
        QTest::newRow("frame inside a false frame")
            << hex("AA 55 05 01") + a << QList<QByteArray>{a} << QByteArray();
        QTest::newRow("32-cell frames back to back")
            << liveFrame(32, 1) + liveFrame(32, 2) + liveFrame(32, 3)
            << QList<QByteArray>{liveFrame(32, 1), liveFrame(32, 2), liveFrame(32, 3)} << QByteArray();
    }

    // Every way of cutting the same stream gives the same frames, in the same order, and the same rest.
    void streams() {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QByteArray, leftover);

        const Outcome w = whole(stream);
        QCOMPARE(w.frames, frames);
        QCOMPARE(w.leftover.toHex(' '), leftover.toHex(' '));

        const Outcome one = feed(stream, bytewise(stream));
        QCOMPARE(one.frames, frames);
        QCOMPARE(one.leftover.toHex(' '), leftover.toHex(' '));

        for (quint32 seed : {1u, 7u, 2026u}) {
            const Outcome r = feed(stream, randomChunks(stream, seed));
            QCOMPARE(r.frames, frames);
            QCOMPARE(r.leftover.toHex(' '), leftover.toHex(' '));
        }
    }

    // What a pass throws away, for the link's health figures: the same in one piece as byte by byte.
    void countsWhatIsThrownAway_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("crcFailures");
        QTest::addColumn<int>("discarded");
        const QByteArray a = statusQuery();
        const QByteArray b = liveFrame(16, 1);
        const QByteArray c = controlFrame(Action::BalanceOn);
        QTest::newRow("clean") << a + b << 0 << 0;
        QTest::newRow("garbage in front") << hex("00 13 AA 7F 55 FF") + b << 0 << 6;
        QTest::newRow("false header") << hex("AA 55 04 01 02 03 04 05 06") + a << 1 << 9;
        QTest::newRow("damaged CRC between good frames")
            << a + damaged(c, int(c.size()) - 1) + b << 1 << int(c.size());
        QTest::newRow("bytes without a header wait") << hex("01 04 60 13 88") << 0 << 0;
        QTest::newRow("incomplete frame waits") << a + b.left(30) << 0 << 0;
    }
    void countsWhatIsThrownAway() {
        QFETCH(QByteArray, stream);
        QFETCH(int, crcFailures);
        QFETCH(int, discarded);
        for (const bool bytewiseFeed : {false, true}) {
            QByteArray buffer;
            BmsFrame::ExtractCounts counts;
            if (bytewiseFeed) {
                for (const char byte : stream) {
                    buffer.append(byte);
                    BmsFrame::extract(buffer, {}, &counts);
                }
            } else {
                buffer = stream;
                BmsFrame::extract(buffer, {}, &counts);
            }
            QCOMPARE(counts.crcFailures, quint64(crcFailures));
            QCOMPARE(counts.discardedBytes, quint64(discarded));
        }
    }

    void frameSplitIsDeliveredOnceWithItsLastByte() {
        const QByteArray f = liveFrame(8, 3);
        QByteArray buffer;
        int delivered = 0;
        for (int i = 0; i < f.size(); ++i) {
            buffer.append(f[i]);
            extract(buffer, [&](const QByteArray& got) {
                ++delivered;
                QCOMPARE(got, f);
            });
            QCOMPARE(delivered, i == f.size() - 1 ? 1 : 0);
        }
        QVERIFY(buffer.isEmpty());
    }

    void noisyStreamKeepsEveryIntactFrame() {
        // Frames separated by random noise (including stray AA 55 pairs); a seeded, repeatable mix.
        QRandomGenerator rng(42);
        QByteArray stream;
        QList<QByteArray> expected;
        for (int i = 0; i < 200; ++i) {
            const int noise = int(rng.bounded(0, 12));
            for (int k = 0; k < noise; ++k) {
                const bool header = rng.bounded(0, 4) == 0;
                stream += header ? hex("AA 55") : QByteArray(1, char(rng.bounded(0, 256)));
            }
            const QByteArray f = liveFrame(int(rng.bounded(0, 33)), i);
            stream += f;
            expected += f;
        }
        stream += QByteArray(300, '\0');  // lets every false header near the end resolve
        // Noise may hide a frame behind a false header until its bytes arrive, but never lose it, unless
        // a false header swallows the frame's own header into a false CRC match (practically impossible).
        const Outcome w = whole(stream);
        const Outcome one = feed(stream, bytewise(stream));
        const Outcome r = feed(stream, randomChunks(stream, 99));
        QCOMPARE(one.frames, w.frames);
        QCOMPARE(r.frames, w.frames);
        QCOMPARE(one.leftover, w.leftover);
        QCOMPARE(r.leftover, w.leftover);
        QCOMPARE(w.frames, expected);
    }

    void discardBudgetStopsThePass() {
        // 5000 false headers of LEN 1 with a wrong CRC, then a good frame.
        const QByteArray falseHeader = hex("AA 55 01 00 00 00");
        QByteArray buffer = falseHeader.repeated(5000) + statusQuery();
        const QByteArray original = buffer;
        QList<QByteArray> frames;
        const auto sink = [&](const QByteArray& f) { frames.append(f); };

        extract(buffer, sink);
        QVERIFY(frames.isEmpty());
        // 4096 false headers cost one byte each; the rest starts just after the 4096th 0xAA.
        QCOMPARE(buffer.size(), original.size() - (4095 * 6 + 1));
        QCOMPARE(buffer, original.mid(4095 * 6 + 1));

        extract(buffer, sink);  // the next pass has a fresh budget and gets through the rest
        QCOMPARE(frames, QList<QByteArray>{statusQuery()});
        QVERIFY(buffer.isEmpty());
    }

    void acceptedFrameRestoresTheBudget() {
        // 3000 failures, a frame, 3000 more failures, a frame: one pass delivers both.
        const QByteArray falseHeader = hex("AA 55 01 00 00 00");
        QByteArray buffer =
            falseHeader.repeated(3000) + statusQuery() + falseHeader.repeated(3000) + packQuery();
        QList<QByteArray> frames;
        extract(buffer, [&](const QByteArray& f) { frames.append(f); });
        QCOMPARE(frames, (QList<QByteArray>{statusQuery(), packQuery()}));
        QVERIFY(buffer.isEmpty());
    }

    void deliverMayClearTheBuffer() {
        // The link can be dropped from inside frame handling; extraction must stop cleanly then.
        QByteArray buffer = statusQuery() + packQuery() + hex("AA 55 01");
        int delivered = 0;
        extract(buffer, [&](const QByteArray&) {
            ++delivered;
            buffer.clear();
        });
        QCOMPARE(delivered, 1);
        QVERIFY(buffer.isEmpty());
    }

    void emptyBufferAndNoSink() {
        QByteArray buffer;
        extract(buffer, {});
        QVERIFY(buffer.isEmpty());
        buffer = statusQuery();
        extract(buffer, {});  // a missing sink drops frames but still consumes them
        QVERIFY(buffer.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstExtract)
#include "tst_extract.moc"
