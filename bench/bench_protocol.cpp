// SPDX-License-Identifier: MIT
// Stream extraction: what it costs beyond the CRC it cannot avoid, on clean and on hostile input.
#include <QByteArray>
#include <vector>

#include "BenchUtil.h"
#include "bmsframe.h"

namespace {

// 8N1 puts ten bits on the wire for each byte (start, eight data, stop), so 115200 / 10 = 11520.
constexpr double kLineRate = 11520.0;  // bytes per second at 115200 baud, 8N1

// Builds one frame with a fixed 16-byte head and 32 cell voltages. `seed` shifts the voltages so
// that successive frames differ.
QByteArray liveFrame32(int seed) {
    QByteArray p = QByteArray::fromHex("02FC03E8FF3814B4012C00FA0220");
    p += QByteArray::fromHex("0000");
    for (int i = 0; i < 32; ++i) {
        // Stays within 3300 to 3349 mV: with seed 0, cell 4 gives 52 % 50 = 2, so 3302.
        const int mv = 3300 + (i * 13 + seed) % 50;
        // High byte first: 3300 is 0x0CE4 and goes out as 0C E4. The high byte is 0C or 0D
        // throughout, so the cells cannot form a false AA 55 header.
        p += char(mv >> 8);
        p += char(mv & 0xFF);
    }
    return BmsFrame::build(0x01, p);
}

// A straightforward extractor that erases consumed bytes from the front of a std::vector on every step.
int naiveVectorPass(std::vector<char>& buf) {
    // Counts down over rejected headers in a row; a valid frame refills it.
    int budget = BmsFrame::kDiscardBudget;
    int frames = 0;
    for (;;) {
        std::size_t at = 0;
        while (at + 1 < buf.size() && !(uchar(buf[at]) == 0xAA && uchar(buf[at + 1]) == 0x55)) ++at;
        // No header found: the buffer stays as it is, since a last lone byte may be the first half
        // of a header still arriving.
        if (at + 1 >= buf.size()) return frames;
        // Moves every remaining byte down to the front, a cost that grows with the length of the
        // buffer.
        buf.erase(buf.begin(), buf.begin() + std::ptrdiff_t(at));
        if (buf.size() <= 2) return frames;
        const int len = uchar(buf[2]);
        // A frame is two header bytes, the length byte, `len` bytes and two CRC bytes, so LEN 255
        // needs 260. A shorter buffer is kept for the next call.
        if (buf.size() < std::size_t(len + 5)) return frames;
        const quint16 crc = BmsFrame::crc16(buf.data(), len + 3);
        // The checksum covers header, length and body, and is stored low byte first.
        if (crc == quint16(uchar(buf[len + 3]) | (uchar(buf[len + 4]) << 8))) {
            buf.erase(buf.begin(), buf.begin() + len + 5);
            ++frames;
            budget = BmsFrame::kDiscardBudget;
            continue;
        }
        // Drops one byte, not the announced length, because a genuine header may lie inside the
        // false frame.
        buf.erase(buf.begin());
        // Bounds the work of one call on bad input; whatever is left stays in the buffer.
        if (--budget <= 0) return frames;
    }
}

// The same, written with QByteArray::remove as a Qt programmer would first write it.
int naiveQtPass(QByteArray& buf) {
    int budget = BmsFrame::kDiscardBudget;
    int frames = 0;
    for (;;) {
        const qsizetype at = buf.indexOf("\xAA\x55");
        if (at < 0) return frames;
        buf.remove(0, at);
        if (buf.size() <= 2) return frames;
        const int len = uchar(buf[2]);
        if (buf.size() < len + 5) return frames;
        const quint16 crc = BmsFrame::crc16(buf.constData(), len + 3);
        if (crc == quint16(uchar(buf[len + 3]) | (uchar(buf[len + 4]) << 8))) {
            buf.remove(0, len + 5);
            ++frames;
            budget = BmsFrame::kDiscardBudget;
            continue;
        }
        buf.remove(0, 1);
        if (--budget <= 0) return frames;
    }
}

// Feeds the stream in pieces shorter than a frame, so frames straddle calls and `extract` has to
// carry the unfinished tail over in `buffer`.
void cleanStream() {
    QByteArray stream;
    for (int i = 0; i < 20000; ++i) stream += liveFrame32(i);  // about 1.7 MB
    const int expected = 20000;

    int frames = 0;
    const double extractNs = Bench::bestNs(7, [&] {
        QByteArray buffer;
        // Reset in each round, so the check below sees the count of the last round and not the sum
        // of seven.
        frames = 0;
        for (qsizetype pos = 0; pos < stream.size(); pos += 64) {
            buffer.append(stream.constData() + pos, qMin<qsizetype>(64, stream.size() - pos));
            BmsFrame::extract(buffer, [&](const QByteArray&) { ++frames; });
        }
    });
    if (frames != expected) std::printf("WARNING: extracted %d of %d frames\n", frames, expected);

    quint16 crc = 0;
    const double crcNs = Bench::bestNs(7, [&] { crc = BmsFrame::crc16(stream); });
    Bench::keep(crc);

    const double bytes = double(stream.size());
    // Both rates divide the same byte count, so their ratio equals crcNs / extractNs: 0.5 means
    // extraction took twice as long as the bare CRC.
    const double extractRate = bytes / (extractNs / 1e9);
    const double crcRate = bytes / (crcNs / 1e9);
    Bench::ratioLine("clean 32-cell stream in 64-byte chunks: extraction / raw crc16", extractRate, "B/s",
                     crcRate, "B/s", ">= 0.5");
    Bench::ratioLine("clean 32-cell stream in 64-byte chunks: extraction / 115200-baud line", extractRate,
                     "B/s", kLineRate, "B/s", ">= 10000");
}

// Times one pass over a buffer full of false headers against the CRCs alone, then against the two
// erase-from-front versions on the same bytes.
void adversarialBuffer() {
    // 8 KB of false headers every 4 bytes, each announcing LEN 255, none with a valid CRC.
    QByteArray hostile;
    while (hostile.size() < 8192) hostile += QByteArray::fromHex("AA55FF00");

    // The CRCs the algorithm must compute: one per false header whose announced bytes are all there.
    std::vector<qsizetype> checked;
    // Each candidate needs 260 bytes, so in 8192 bytes the last offset is 7932, which makes 1984
    // headers. The one at 7936 has only 256 bytes behind it.
    for (qsizetype at = 0; at + 255 + 5 <= hostile.size(); at += 4) checked.push_back(at);

    QByteArray leftover;
    const double passNs = Bench::bestNs(21, [&] {
        // The pass consumes its buffer, so each round starts from a new copy and `hostile` stays
        // intact.
        QByteArray buffer = hostile;
        BmsFrame::extract(buffer, [](const QByteArray&) {});
        leftover = buffer;
    });
    quint32 sink = 0;
    const double crcNs = Bench::bestNs(21, [&] {
        // Summing makes every CRC contribute to `sink`, which `keep` then holds on to.
        for (qsizetype at : checked) sink += BmsFrame::crc16(hostile.constData() + at, 255 + 3);
    });
    Bench::keep(sink);

    const double vectorNs = Bench::bestNs(21, [&] {
        std::vector<char> buffer(hostile.constData(), hostile.constData() + hostile.size());
        Bench::keep(naiveVectorPass(buffer));
    });
    const double qtNs = Bench::bestNs(21, [&] {
        QByteArray buffer = hostile;
        // Forces the deep copy here; without it the bytes stay shared with `hostile` until the
        // first change.
        buffer.detach();
        Bench::keep(naiveQtPass(buffer));
    });

    std::printf("hostile 8 KB buffer: %zu false headers checked, %lld bytes left waiting\n", checked.size(),
                static_cast<long long>(leftover.size()));
    Bench::ratioLine("hostile 8 KB buffer: one extraction pass / its unavoidable CRCs", passNs, "ns", crcNs,
                     "ns", "<= 1.5");
    // The extraction pass is now the baseline, so a figure above 1 means the erasing version is
    // slower.
    Bench::ratioLine("hostile 8 KB buffer: erase-from-front std::vector pass / extraction pass", vectorNs,
                     "ns", passNs, "ns", "report");
    Bench::ratioLine("hostile 8 KB buffer: erase-from-front QByteArray pass / extraction pass", qtNs, "ns",
                     passNs, "ns", "report");
}

}  // namespace

int main() {
    cleanStream();
    adversarialBuffer();
    return 0;
}
