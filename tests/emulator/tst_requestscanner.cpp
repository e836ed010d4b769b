// SPDX-License-Identifier: MIT
#include <QRandomGenerator>
#include <QTest>

#include "RequestScanner.h"
#include "bmsframe.h"

using namespace BmsFrame;
using Kind = RequestScanner::Request::Kind;

namespace {

// Spaces in the literal only group the bytes for the eye; they are stripped before decoding.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// A complete eight-byte Modbus request whose last two bytes are the CRC. Tests cut it short or
// flip a bit in index 7 to make it incomplete or invalid.
const QByteArray kPoll = hex("01 04 00 00 00 30 F0 1E");

// Every request in stream order, as "F:<hex>" or "M:<hex>", after feeding `stream` in `chunks`.
QStringList scan(const QByteArray& stream, const QList<int>& chunks, qint64* junk = nullptr) {
    // A fresh scanner per call, so no bytes left from one way of splitting can influence the next.
    RequestScanner s;
    QStringList out;
    qsizetype pos = 0;
    // When `chunks` runs out, the rest of the stream goes in as one piece: `{}` feeds everything
    // at once, and `{3}` on a 14-byte stream feeds 3 and then 11 bytes.
    for (int i = 0; pos < stream.size(); ++i) {
        const qsizetype n =
            i < chunks.size() ? qMin<qsizetype>(chunks[i], stream.size() - pos) : stream.size() - pos;
        // `sliced` requires that `pos + n` stays within the stream, which is why `n` is capped
        // above.
        s.feed(QByteArrayView(stream).sliced(pos, n));
        pos += n;
        // One feed can complete several requests, so the scanner is drained before more bytes go
        // in.
        while (const auto r = s.next()) {
            out.append((r->kind == Kind::Frame ? "F:" : "M:") + QString::fromLatin1(r->bytes.toHex()));
        }
    }
    // Read after the last drain, because junk is counted while `next()` and `feed()` work through
    // the stream.
    if (junk) *junk = s.junkBytes();
    return out;
}

QString f(const QByteArray& frame) { return "F:" + QString::fromLatin1(frame.toHex()); }
QString m(const QByteArray& request) { return "M:" + QString::fromLatin1(request.toHex()); }

}  // namespace

// The table test checks that the result does not depend on where the stream is cut; the other two
// look at what stays buffered between feeds.
class TstRequestScanner : public QObject {
    Q_OBJECT

private slots:
    void splitsEveryWayTheSame_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("junk");
        const QByteArray hb = heartbeatQuery();
        const QByteArray ctl = controlFrame(0x0B);
        const QByteArray prot =
            protWrite(ProtParams{3650, 3550, 2600, 2900, 45, 60, -5, -25, 3450, 80, 150, 1200});
        QTest::newRow("handshake and a poll back to back")
            << hb + packQuery() + kPoll + statusQuery()
            << QStringList{f(hb), f(packQuery()), m(kPoll), f(statusQuery())} << 0;
        QTest::newRow("poll right in front of a frame") << kPoll + ctl << QStringList{m(kPoll), f(ctl)} << 0;
        QTest::newRow("frame with a 20-byte payload") << prot + kPoll << QStringList{f(prot), m(kPoll)} << 0;
        // Three stray bytes in front plus two in between give the expected junk count of 5.
        QTest::newRow("junk in front and between")
            << hex("00 FF 12") + hb + hex("55 AA") + kPoll << QStringList{f(hb), m(kPoll)} << 5;
        // One flipped bit makes the whole frame junk, hence 6, its full length, while the frame
        // behind it must still be found.
        QByteArray damaged = hb;
        damaged[4] = char(damaged[4] ^ 0x01);
        QTest::newRow("damaged frame, then a good one") << damaged + ctl << QStringList{f(ctl)} << 6;
        // Index 7 is the second CRC byte. The poll is rejected whole, so its 8 bytes count as
        // junk.
        QByteArray badPoll = kPoll;
        badPoll[7] = char(badPoll[7] ^ 0x80);
        QTest::newRow("poll with a wrong CRC") << badPoll + hb << QStringList{f(hb)} << 8;
        // 0x01 is also how the poll begins, so the scanner must give up on that reading once the
        // frame header follows.
        QTest::newRow("stray 0x01 before a frame")
            << hex("01") + hb + kPoll << QStringList{f(hb), m(kPoll)} << 1;
    }
    void splitsEveryWayTheSame() {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        QFETCH(int, junk);
        // Starts at a value no row expects, so a count that was not filled in fails the
        // comparison.
        qint64 junkSeen = -1;
        QCOMPARE(scan(stream, {}, &junkSeen), expected);
        QCOMPARE(junkSeen, qint64(junk));
        // One byte per feed: every request is incomplete until its last byte arrives.
        QCOMPARE(scan(stream, QList<int>(stream.size(), 1)), expected);
        // Every possible cut into two pieces, including those inside a header, a length or a CRC.
        for (int cut = 1; cut < stream.size(); ++cut) QCOMPARE(scan(stream, {cut}), expected);
        // The fixed seed repeats the same chunk sizes on each run, so a failure can be reproduced.
        QRandomGenerator rng(7);
        for (int round = 0; round < 20; ++round) {
            QList<int> chunks;
            // Sizes run from 1 to 8, as the upper bound is exclusive. The sum may overshoot: 8 and
            // 8 for a 14-byte stream is fine, since `scan` trims the last chunk to 6.
            for (qsizetype total = 0; total < stream.size(); total += chunks.last())
                chunks.append(int(rng.bounded(1, 9)));
            QCOMPARE(scan(stream, chunks), expected);
        }
    }

    void incompleteRequestsWait() {
        RequestScanner s;
        const QByteArray frame = controlFrame(0x01);
        s.feed(frame.left(5));
        QVERIFY(!s.next());
        QCOMPARE(s.pending(), qsizetype(5));
        // This feed ends the frame and starts a poll that lacks its last byte. The frame must come
        // out alone and leave the 7 poll bytes pending.
        s.feed(frame.mid(5) + kPoll.left(7));
        const auto r = s.next();
        QVERIFY(r);
        QCOMPARE(r->bytes, frame);
        QVERIFY(!s.next());
        QCOMPARE(s.pending(), qsizetype(7));
        s.feed(kPoll.mid(7));
        const auto poll = s.next();
        QVERIFY(poll);
        QVERIFY(poll->kind == Kind::Modbus);
        // Bytes that merely waited for their remainder must not have been counted as junk.
        QCOMPARE(s.junkBytes(), qint64(0));
    }

    // Without `clear()` the four old bytes would stand in front of the new frame; `pending()` at
    // zero shows that nothing of them is left.
    void clearForgetsPartialInput() {
        RequestScanner s;
        s.feed(heartbeatQuery().left(4));
        s.clear();
        s.feed(statusQuery());
        const auto r = s.next();
        QVERIFY(r);
        QCOMPARE(r->bytes, statusQuery());
        QCOMPARE(s.pending(), qsizetype(0));
    }
};

// Needs no display: the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(TstRequestScanner)
#include "tst_requestscanner.moc"
