// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QStandardPaths>
#include <QString>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "CellRecordRing.h"

// Shared by the cell record suites: deterministic records, raw file access and the model's record timer.
namespace CellRecordTest {

// A record whose every field follows from `seq`, so a reader can tell a right record from a wrong or
// torn one by rebuilding it. Cell values vary per cell and per record, source cycles through 0 … 3.
inline CellRecord makeRecord(qint64 seq) {
    CellRecord r;
    r.timeMs = 1'780'000'000'000 + seq * 2000;
    for (int i = 0; i < CellRecord::kCells; ++i)
        r.cellV[size_t(i)] = 3.0f + float((seq * 7 + i * 13) % 1000) / 1000.0f;
    r.current = float(seq % 401 - 200) / 10.0f;
    r.temp = 20.0f + float(seq % 150) / 10.0f;
    r.soc = float(seq % 1001) / 10.0f;
    r.soh = 90.0f + float(seq % 100) / 10.0f;
    r.resistance = 0;
    r.source = quint8(seq % 4);
    return r;
}

// The sequence number makeRecord put into a record's time.
inline qint64 seqOf(const CellRecord& r) { return (r.timeMs - 1'780'000'000'000) / 2000; }

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A header with any field values, for the validation rules.
inline QByteArray header(const QByteArray& magic, qint32 recordSize, qint32 capacity, qint32 head,
                         qint32 count) {
    QByteArray h(CellRecordRing::kHeaderSize, '\0');
    auto* p = reinterpret_cast<uchar*>(h.data());
    std::memcpy(p, magic.constData(), size_t(std::min<qsizetype>(magic.size(), 8)));
    qToLittleEndian<qint32>(recordSize, p + 8);
    qToLittleEndian<qint32>(capacity, p + 12);
    qToLittleEndian<qint32>(head, p + 16);
    qToLittleEndian<qint32>(count, p + 20);
    return h;
}

// A whole file: the header, then the records of seq first, first + 1, … placed oldest first so that the
// newest ends just before `head`.
inline QByteArray fileWith(int head, int count, qint64 firstSeq) {
    QByteArray bytes = CellRecordRing::encodeHeader(head, count);
    const int slotCount = head - count < 0 ? CellRecordRing::kCapacity : head;
    bytes.append(QByteArray(qsizetype(slotCount) * CellRecordRing::kRecordSize, '\0'));
    for (int i = 0; i < count; ++i) {
        const int slot = (head - count + i + 2 * CellRecordRing::kCapacity) % CellRecordRing::kCapacity;
        makeRecord(firstSeq + i)
            .encode(reinterpret_cast<uchar*>(bytes.data()) + CellRecordRing::kHeaderSize +
                    qsizetype(slot) * CellRecordRing::kRecordSize);
    }
    return bytes;
}

// Where the model keeps its record file.
inline QString modelRecordDir() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }
inline QString modelRecordPath() { return QDir(modelRecordDir()).filePath(CellRecordRing::fileName()); }

inline void removeModelRecordFiles() {
    QFile::remove(modelRecordPath());
    QFile::remove(modelRecordPath() + CellRecordRing::backupSuffix());
    // A test may have blocked the staging name with a directory.
    const QString staged =
        modelRecordPath() + CellRecordRing::backupSuffix() + CellRecordRing::stagingSuffix();
    QDir(staged).removeRecursively();
    QFile::remove(staged);
}

// The model's record timer, found the way anything else would find it: a child named "recordTimer".
inline QTimer* recordTimer(QObject* model) {
    return model->findChild<QTimer*>(QStringLiteral("recordTimer"));
}

// One timeout of the record timer, delivered now instead of in 2 s.
inline bool fireRecordTimer(QObject* model) {
    QTimer* timer = recordTimer(model);
    return timer && QMetaObject::invokeMethod(timer, "timeout");
}

}  // namespace CellRecordTest
