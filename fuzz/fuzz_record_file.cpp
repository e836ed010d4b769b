// SPDX-License-Identifier: MIT
// The cell record file: header validation, record decoding, and opening a "cellrec.bin" made of the
// input's bytes in a scratch directory. Checks: the header rule as its fields say (magic, record size
// 160, capacity 65535, head and count in range as unsigned numbers); a record's bytes decode and encode
// back unchanged (the three reserved bytes come back as zero); a valid header loads its slots byte for
// byte and leaves the file alone; an invalid one keeps the former bytes aside and leaves a fresh empty
// file; and a record appended after opening is found again, head and count advanced, by the next open.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdint>
#include <cstring>
#include <memory>

#include "CellRecordRing.h"
#include "FuzzCheck.h"

namespace {

using Fuzz::check;

constexpr int kHeader = CellRecordRing::kHeaderSize;
constexpr int kRecord = CellRecordRing::kRecordSize;
constexpr int kCapacity = CellRecordRing::kCapacity;

bool headerRule(const QByteArray& h) {
    if (h.size() != kHeader || !h.startsWith("KBMCELL2")) return false;
    const auto* p = reinterpret_cast<const uchar*>(h.constData());
    return qFromLittleEndian<qint32>(p + 8) == kRecord && qFromLittleEndian<qint32>(p + 12) == kCapacity &&
           qFromLittleEndian<quint32>(p + 20) <= quint32(kCapacity) &&
           qFromLittleEndian<quint32>(p + 16) < quint32(kCapacity);
}

QByteArray paddedRecord(const QByteArray& bytes, qsizetype at) {
    QByteArray r = bytes.mid(at, kRecord);
    r.append(QByteArray(kRecord - r.size(), '\0'));
    return r;
}

void checkRecordBytes(const QByteArray& stored) {
    const auto* in = reinterpret_cast<const uchar*>(stored.constData());
    const CellRecord r = CellRecord::decode(in);
    check(r.timeMs == qFromLittleEndian<qint64>(in) && r.source == in[156], "fields at their offsets");
    quint32 cell0 = 0;  // the bit pattern: a NaN read from the file must keep its payload
    std::memcpy(&cell0, &r.cellV[0], sizeof cell0);
    check(cell0 == qFromLittleEndian<quint32>(in + 8), "cell voltages start at offset 8");
    QByteArray expected = stored;
    expected[157] = expected[158] = expected[159] = '\0';
    check(r.toBytes() == expected, "a record encodes back to its bytes, reserved bytes zero");
    check(CellRecord::decode(reinterpret_cast<const uchar*>(expected.constData())) == r, "decode is stable");
}

QString scratchDir() {
    // One directory for the whole run: a file per input is written over, not a directory made per input.
    static const std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    check(dir->isValid(), "a scratch directory");
    return dir->path();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void checkOpen(const QByteArray& bytes) {
    const QString dir = scratchDir();
    const QString path = QDir(dir).filePath(CellRecordRing::fileName());
    const QString backup = path + CellRecordRing::backupSuffix();
    QFile::remove(backup);
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
              "the input becomes the record file");
    }

    const bool valid = headerRule(bytes.left(kHeader));
    const CellRecord record =
        CellRecord::decode(reinterpret_cast<const uchar*>(paddedRecord(bytes, 0).constData()));
    int head = 0;
    int count = 0;
    {
        CellRecordRing ring;
        const CellRecordRing::StartResult result = ring.open(dir);
        check(ring.hasFile(), "a file in a writable directory opens");
        check(ring.head() >= 0 && ring.head() < kCapacity && ring.count() >= 0 && ring.count() <= kCapacity,
              "head and count in range");
        if (ring.count() > 0) {
            check(ring.slotOf(0) >= 0 && ring.slotOf(0) < kCapacity, "the oldest slot is in range");
            check(ring.slotOf(ring.count() - 1) == (ring.head() + kCapacity - 1) % kCapacity,
                  "the newest slot is just before head");
        }
        if (valid) {
            const auto* h = reinterpret_cast<const uchar*>(bytes.constData());
            check(result.state == CellRecordRing::Start::Loaded, "a valid header loads");
            check(ring.head() == qFromLittleEndian<qint32>(h + 16) &&
                      ring.count() == qFromLittleEndian<qint32>(h + 20),
                  "head and count come from the header");
            const qsizetype filled = (bytes.size() - kHeader + kRecord - 1) / kRecord;
            for (qsizetype s = 0; s <= filled && s < kCapacity; ++s) {
                const QByteArray inRing(reinterpret_cast<const char*>(ring.slotBytes(int(s))), kRecord);
                check(inRing == paddedRecord(bytes, kHeader + s * kRecord),
                      "slots hold the file's bytes, then zero");
            }
            check(readAll(path) == bytes, "loading leaves the file alone");
        } else {
            check(result.state == CellRecordRing::Start::Initialised, "an invalid header re-initialises");
            check(ring.head() == 0 && ring.count() == 0, "a re-initialised ring is empty");
            check(readAll(path) == CellRecordRing::encodeHeader(0, 0),
                  "a re-initialised file is a bare header");
            if (bytes.isEmpty()) {
                check(result.backupPath.isEmpty(), "an empty file needs no backup");
            } else {
                check(result.backupPath == backup && readAll(backup) == bytes, "former bytes are kept aside");
            }
        }

        head = ring.head();
        count = ring.count();
        ring.append(record);
        check(ring.at(head) == record, "an appended record is in its slot");
        head = (head + 1) % kCapacity;
        count = qMin(count + 1, kCapacity);
        check(ring.head() == head && ring.count() == count, "append advances head and count");
    }

    CellRecordRing reopened;
    check(reopened.open(dir).state == CellRecordRing::Start::Loaded, "a file the ring wrote loads");
    check(reopened.head() == head && reopened.count() == count, "head and count survive a reopen");
    check(reopened.at((head + kCapacity - 1) % kCapacity) == record, "the appended record survives a reopen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    check(CellRecordRing::headerValid(bytes) == headerRule(bytes), "the header rule");
    check(CellRecordRing::headerValid(bytes.left(kHeader)) == headerRule(bytes.left(kHeader)),
          "the header rule");
    if (headerRule(bytes.left(kHeader))) {
        const auto* h = reinterpret_cast<const uchar*>(bytes.constData());
        const QByteArray again = CellRecordRing::encodeHeader(qFromLittleEndian<qint32>(h + 16),
                                                              qFromLittleEndian<qint32>(h + 20));
        check(CellRecordRing::headerValid(again) && again.left(24) == bytes.left(24), "a header re-encodes");
    }
    for (qsizetype at = 0; at < bytes.size(); at += kRecord) checkRecordBytes(paddedRecord(bytes, at));
    checkOpen(bytes);
    return 0;
}
