// SPDX-License-Identifier: MIT
#include <QTest>
#include <cmath>

#include "NoiseInjector.h"
#include "bmsframe.h"

using namespace BmsFrame;

namespace {

// Frames of varying length and content, like a stream of live frames and replies.
QList<QByteArray> sampleFrames(int count) {
    // Payloads run from 16 to 80 bytes in steps of two and start over every 33 frames, while every
    // fifth frame, from the first on, gets 0x80 instead of 0x01. Nothing here is random, so a
    // failure depends only on the injector's seed and rate.
    QList<QByteArray> frames;
    for (int i = 0; i < count; ++i) {
        QByteArray payload(16 + 2 * (i % 33), '\0');
        for (int k = 0; k < payload.size(); ++k) payload[k] = char((i * 31 + k * 7) & 0xFF);
        frames.append(build(i % 5 == 0 ? 0x80 : 0x01, payload));
    }
    return frames;
}

}  // namespace

class TstNoiseInjector : public QObject {
    Q_OBJECT

private slots:
    // setRate is not called, so this pins the default too: a new injector passes frames through
    // untouched until it is given a rate.
    void zeroRateChangesNothing() {
        NoiseInjector noise(3);
        for (const QByteArray& frame : sampleFrames(50)) {
            const NoiseInjector::Output out = noise.apply(frame);
            QVERIFY(out.before.isEmpty());
            QCOMPARE(out.frame, frame);
            QVERIFY(!out.damaged);
        }
    }

    void everyIntactFrameSurvivesExtraction_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("0.001, seed 1") << 0.001 << 1u;
        QTest::newRow("0.01, seed 2") << 0.01 << 2u;
        QTest::newRow("0.05, seed 3") << 0.05 << 3u;
        QTest::newRow("0.2, seed 4") << 0.2 << 4u;
    }
    // Builds one noisy stream, remembers which frames the injector reported as intact, then checks
    // that extract delivers exactly those. The damaged flag is the ground truth here, so it is
    // checked against the bytes first.
    void everyIntactFrameSurvivesExtraction() {
        QFETCH(double, rate);
        QFETCH(quint32, seed);
        NoiseInjector noise(seed);
        QVERIFY(noise.setRate(rate));
        QByteArray stream;
        QList<QByteArray> intact;
        int damaged = 0;
        qsizetype noiseBytes = 0;
        for (const QByteArray& frame : sampleFrames(400)) {
            const NoiseInjector::Output out = noise.apply(frame);
            stream += out.before + out.frame;
            noiseBytes += out.before.size();
            if (out.damaged) {
                ++damaged;
                QVERIFY(out.frame != frame);
                QCOMPARE(out.frame.size(), frame.size());  // flips, never drops or adds bytes
            } else {
                QCOMPARE(out.frame, frame);
                intact.append(frame);
            }
        }
        // Guards against an empty pass. At rate 0.001 the 400 frames carry about 19,000 payload
        // bytes, and with a third of events being flips only some six are expected, so changing
        // the seed or frame count could leave nothing damaged.
        QVERIFY(damaged > 0);
        QVERIFY(noiseBytes > 0);
        // Trailing bytes let a false header near the end be ruled out, as the next frames would.
        stream += QByteArray(300, '\0');
        QList<QByteArray> delivered;
        QByteArray buffer;
        for (qsizetype pos = 0; pos < stream.size(); pos += 64) {
            // Feeding 64 bytes at a time splits frames across calls, so extract must take finished
            // frames out of buffer and leave a partial one there for the next chunk.
            buffer += stream.mid(pos, 64);
            extract(buffer, [&](const QByteArray& f) { delivered.append(f); });
        }
        QCOMPARE(delivered.size(), intact.size());
        // Comparing the whole lists also proves order and content. The size check before it merely
        // gives a clearer failure message.
        QCOMPARE(delivered, intact);
    }

    void damageFollowsTheRate() {
        // Each byte draws an event with the given probability and a third of the events are bit flips,
        // so a frame of n bytes stays intact with probability (1 - rate / 3)^n.
        NoiseInjector noise(11);
        QVERIFY(noise.setRate(0.03));
        const QByteArray frame = build(0x01, QByteArray(80, 'v'));
        int damaged = 0;
        const int frames = 3000;
        for (int i = 0; i < frames; ++i) damaged += noise.apply(frame).damaged ? 1 : 0;
        // Rate 0.03 gives 0.01 flips per byte. The 80 payload bytes alone would make 1 - 0.99^80,
        // about 0.55, or some 1660 of 3000 frames; frame.size() also counts what build adds around
        // them.
        const double expected = frames * (1 - std::pow(1 - 0.01, double(frame.size())));
        QVERIFY2(qAbs(damaged - expected) < 0.1 * expected,
                 qPrintable(QStringLiteral("%1 vs %2").arg(damaged).arg(expected)));
    }

    void sameSeedSameNoise() {
        NoiseInjector a(5), b(5), c(6);
        for (NoiseInjector* n : {&a, &b, &c}) QVERIFY(n->setRate(0.05));
        bool differs = false;
        for (const QByteArray& frame : sampleFrames(40)) {
            const NoiseInjector::Output x = a.apply(frame), y = b.apply(frame), z = c.apply(frame);
            QCOMPARE(x.before, y.before);
            QCOMPARE(x.frame, y.frame);
            // A single difference in 40 frames is enough, since some frames may pass unchanged
            // under both seeds.
            differs |= x.before != z.before || x.frame != z.frame;
        }
        QVERIFY(differs);
    }

    void rateBounds_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << 0.0 << true;
        QTest::newRow("0.5") << 0.5 << true;
        QTest::newRow("negative") << -0.01 << false;
        QTest::newRow("above 0.5") << 0.51 << false;
        QTest::newRow("nan") << std::nan("") << false;
    }
    void rateBounds() {
        QFETCH(double, rate);
        QFETCH(bool, accepted);
        NoiseInjector noise;
        // Starting from 0.1 makes a refused rate visible: rate() must still return 0.1. NaN has
        // its own row because every ordered comparison with it is false, so a plain out-of-range
        // test would let it through.
        QVERIFY(noise.setRate(0.1));
        QCOMPARE(noise.setRate(rate), accepted);
        QCOMPARE(noise.rate(), accepted ? rate : 0.1);
    }
};

QTEST_GUILESS_MAIN(TstNoiseInjector)
#include "tst_noiseinjector.moc"
