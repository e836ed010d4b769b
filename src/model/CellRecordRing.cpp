// SPDX-License-Identifier: MIT
#include "CellRecordRing.h"

#include <QCoreApplication>
#include <QDir>
#include <QtEndian>
#include <cstring>

#include "InputFile.h"

namespace {

constexpr char kMagic[8] = {'K', 'B', 'M', 'C', 'E', 'L', 'L', '2'};

// Header field offsets.
constexpr int kOffRecordSize = 8;
constexpr int kOffCapacity = 12;
constexpr int kOffHead = 16;
constexpr int kOffCount = 20;

// Record field offsets.
constexpr int kOffTime = 0;
constexpr int kOffCells = 8;
constexpr int kOffCurrent = 136;
constexpr int kOffTemp = 140;
constexpr int kOffSoc = 144;
constexpr int kOffSoh = 148;
constexpr int kOffResistance = 152;
constexpr int kOffSource = 156;

// Floats travel as their bit patterns so the stored form is the same on any host.
void putFloat(uchar* out, float value) {
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian<quint32>(bits, out);
}

float getFloat(const uchar* in) {
    const quint32 bits = qFromLittleEndian<quint32>(in);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// ---- CellRecord ------------------------------------------------------------------------------------------

void CellRecord::encode(uchar* out) const {
    qToLittleEndian<qint64>(timeMs, out + kOffTime);
    for (qsizetype i = 0; i < kCells; ++i) putFloat(out + kOffCells + 4 * i, cellV[size_t(i)]);
    putFloat(out + kOffCurrent, current);
    putFloat(out + kOffTemp, temp);
    putFloat(out + kOffSoc, soc);
    putFloat(out + kOffSoh, soh);
    putFloat(out + kOffResistance, resistance);
    out[kOffSource] = source;
    out[kOffSource + 1] = out[kOffSource + 2] = out[kOffSource + 3] = 0;
}

CellRecord CellRecord::decode(const uchar* in) {
    CellRecord r;
    r.timeMs = qFromLittleEndian<qint64>(in + kOffTime);
    for (qsizetype i = 0; i < kCells; ++i) r.cellV[size_t(i)] = getFloat(in + kOffCells + 4 * i);
    r.current = getFloat(in + kOffCurrent);
    r.temp = getFloat(in + kOffTemp);
    r.soc = getFloat(in + kOffSoc);
    r.soh = getFloat(in + kOffSoh);
    r.resistance = getFloat(in + kOffResistance);
    r.source = in[kOffSource];
    return r;
}

QByteArray CellRecord::toBytes() const {
    QByteArray bytes(kSize, '\0');
    encode(reinterpret_cast<uchar*>(bytes.data()));
    return bytes;
}

bool CellRecord::operator==(const CellRecord& other) const {
    // Compared as stored, so a NaN equals itself and -0 differs from 0, just as the file sees them.
    return toBytes() == other.toBytes();
}

// ---- CellRecordRing -------------------------------------------------------------------------------------

CellRecordRing::CellRecordRing()
    : m_slots(static_cast<uchar*>(std::calloc(size_t(kCapacity), size_t(kRecordSize)))) {
    if (!m_slots) qFatal("cell record ring: cannot allocate %d slots", kCapacity);
}

CellRecordRing::~CellRecordRing() = default;

CellRecordRing::StartResult CellRecordRing::open(const QString& dirPath) {
    StartResult result;
    QDir().mkpath(dirPath);
    const QString path = QDir(dirPath).filePath(fileName());
    // Only a regular file holds records: a pipe would hold the start-up in open() for good, and a device
    // would be read as records and then truncated and written to.
    const InputFile::Kind kind = InputFile::kindOf(path);
    if (!InputFile::replaceable(kind)) {
        result.errorText = QCoreApplication::translate("BmsModel", "%1 是%2，不是普通文件")
                               .arg(fileName(), InputFile::kindTextZh(kind));
        return result;
    }
    m_file.setFileName(path);
    // Unbuffered: each write is one system call made there and then, so the record is in the file
    // before the header write begins and nothing waits in a buffer for a later flush.
    constexpr QIODevice::OpenMode kMode = QIODevice::ReadWrite | QIODevice::Unbuffered;
    if (!m_file.open(kMode)) {
        result.errorText = m_file.errorString();
        return result;
    }

    const QByteArray header = m_file.read(kHeaderSize);
    if (headerValid(header)) {
        // Straight into the slots: one read, no copy. Slots the file does not reach stay zero.
        m_file.read(reinterpret_cast<char*>(m_slots.get()), qint64(kCapacity) * kRecordSize);
        const auto* h = reinterpret_cast<const uchar*>(header.constData());
        m_head = int(qFromLittleEndian<qint32>(h + kOffHead));
        m_count = int(qFromLittleEndian<qint32>(h + kOffCount));
        result.state = Start::Loaded;
        return result;
    }

    // Re-initialising throws away up to 10 MB of history whose only fault may be a damaged header, so
    // whatever the file held is kept aside first. An empty file (the first start) holds nothing.
    if (m_file.size() > 0) {
        // Moved, not copied: no 10 MB copy at start-up, and an open file cannot be renamed everywhere.
        m_file.close();
        result.backupPath = keepUnreadable(path, &result.errorText);
        if (result.backupPath.isEmpty()) {
            // Truncating now would destroy the only copy; the next start tries again.
            result.state = Start::Unreadable;
            return result;
        }
        if (!m_file.open(kMode)) {
            result.errorText = m_file.errorString();
            return result;
        }
    }
    m_file.resize(0);
    m_head = 0;
    m_count = 0;
    writeHeader();
    result.state = Start::Initialised;
    return result;
}

QString CellRecordRing::keepUnreadable(const QString& path, QString* error) {
    // QFile::rename never replaces an existing file. Removing the older backup first would lose both
    // copies whenever the rename then fails, so the file goes to a staging name first, and the older
    // backup makes way only once the new copy is safe there.
    const QString backup = path + backupSuffix();
    const QString staged = backup + stagingSuffix();
    QFile::remove(staged);  // a copy an earlier start could not finish putting in place; older still
    QFile file(path);
    if (!file.rename(staged)) {
        *error = file.errorString();
        return {};
    }
    QFile::remove(backup);
    // Should the last step fail, the copy stays under the staging name, and the caller says where.
    return QFile::rename(staged, backup) ? backup : staged;
}

void CellRecordRing::append(const CellRecord& record) {
    uchar* slot = m_slots.get() + qsizetype(m_head) * kRecordSize;
    record.encode(slot);
    if (m_file.isOpen() && m_file.seek(kHeaderSize + qint64(m_head) * kRecordSize))
        m_file.write(reinterpret_cast<const char*>(slot), kRecordSize);
    m_head = (m_head + 1) % kCapacity;
    if (m_count < kCapacity) ++m_count;
    // Only now, with the slot written, may the header count it.
    if (m_file.isOpen()) writeHeader();
}

void CellRecordRing::writeHeader() {
    uchar header[kHeaderSize];
    encodeHeaderTo(header, m_head, m_count);
    if (m_file.seek(0)) m_file.write(reinterpret_cast<const char*>(header), kHeaderSize);
}

bool CellRecordRing::headerValid(const QByteArray& header) {
    if (header.size() != kHeaderSize) return false;
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    if (std::memcmp(h, kMagic, sizeof kMagic) != 0) return false;
    // head and count compare unsigned, so a negative value is simply too large.
    return qFromLittleEndian<qint32>(h + kOffRecordSize) == kRecordSize &&
           qFromLittleEndian<qint32>(h + kOffCapacity) == kCapacity &&
           qFromLittleEndian<quint32>(h + kOffCount) <= quint32(kCapacity) &&
           qFromLittleEndian<quint32>(h + kOffHead) < quint32(kCapacity);
}

QByteArray CellRecordRing::encodeHeader(int head, int count) {
    QByteArray header(kHeaderSize, '\0');
    encodeHeaderTo(reinterpret_cast<uchar*>(header.data()), head, count);
    return header;
}

void CellRecordRing::encodeHeaderTo(uchar* out, int head, int count) {
    std::memset(out, 0, kHeaderSize);
    std::memcpy(out, kMagic, sizeof kMagic);
    qToLittleEndian<qint32>(kRecordSize, out + kOffRecordSize);
    qToLittleEndian<qint32>(kCapacity, out + kOffCapacity);
    qToLittleEndian<qint32>(head, out + kOffHead);
    qToLittleEndian<qint32>(count, out + kOffCount);
}
