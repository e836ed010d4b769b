// SPDX-License-Identifier: MIT
#include "CaptureFile.h"

#include <QCoreApplication>
#include <QtEndian>
#include <algorithm>

#include "InputFile.h"

namespace Capture {

namespace {

// The byte order is fixed so that files move between hosts: 258 is stored as 02 01. The reader
// decodes with the matching qFromLittleEndian.
void putU16(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putU32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putI64(QByteArray& out, qint64 v) {
    char b[8];
    qToLittleEndian(v, b);
    out.append(b, 8);
}

// Tested on the raw byte before readHeader() casts it to Source. A new enumerator has to be added
// here too, or files that carry it are refused.
bool knownSource(quint8 code) {
    return code == quint8(Source::Serial) || code == quint8(Source::Ble) || code == quint8(Source::Mqtt);
}

}  // namespace

// Accepts exactly the lower-case names sourceName() returns. Any other text, an empty one
// included, gives false and leaves *source untouched.
bool sourceFromName(const QString& name, Source* source) {
    if (name == QLatin1String("serial"))
        *source = Source::Serial;
    else if (name == QLatin1String("ble"))
        *source = Source::Ble;
    else if (name == QLatin1String("mqtt"))
        *source = Source::Mqtt;
    else
        return false;
    return true;
}

QString sourceName(Source source) {
    switch (source) {
        case Source::Ble:
            return QStringLiteral("ble");
        case Source::Mqtt:
            return QStringLiteral("mqtt");
        case Source::Serial:
            break;
    }
    return QStringLiteral("serial");
}

// After the magic come version (2 bytes), source (1), a zero byte, start time (8) and four zero
// bytes. readHeader() takes the fields at fixed offsets from the magic, so order and widths must
// change on both sides together.
QByteArray encodeHeader(Source source, qint64 startMs, quint16 version) {
    QByteArray out(kMagic, kMagicSize);
    putU16(out, version);
    out.append(char(source));
    out.append('\0');
    putI64(out, startMs);
    putU32(out, 0);
    return out;
}

// Three bytes at offset 500 become F4 01 00 00, then 03 00 00 00, then the bytes themselves. The
// size is narrowed to 32 bits here; append() has checked it against kMaxEntryBytes before.
QByteArray encodeEntry(quint32 offsetMs, QByteArrayView bytes) {
    QByteArray out;
    out.reserve(kEntryHeaderSize + bytes.size());
    putU32(out, offsetMs);
    putU32(out, quint32(bytes.size()));
    out.append(bytes.data(), bytes.size());
    return out;
}

// ---- Writer ---------------------------------------------------------------------------------------------

bool Writer::open(const QString& path, Source source, qint64 startMs, qint64 limitBytes) {
    // An earlier capture has to be closed first, since QFile does not allow a new name while it is
    // open.
    close();
    m_error.clear();
    m_file.setFileName(path);
    // Unbuffered: each entry reaches the operating system in the write that makes it, not at some later
    // flush a kill would never see.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        m_error = m_file.errorString();
        return false;
    }
    const QByteArray header = encodeHeader(source, startMs);
    if (m_file.write(header) != header.size()) {
        m_error = m_file.errorString();
        m_file.close();
        return false;
    }
    m_startMs = startMs;
    m_lastOffset = 0;
    m_size = header.size();
    // A limit smaller than the header is raised to it, so opening succeeds and the first append()
    // then returns Full.
    m_limit = std::max(limitBytes, qint64(kHeaderSize));
    m_entries = 0;
    return true;
}

Writer::Append Writer::append(qint64 atMs, QByteArrayView bytes) {
    if (!m_file.isOpen()) return Append::Failed;
    const qint64 entrySize = kEntryHeaderSize + bytes.size();
    // Checked before anything is written, so a full capture ends on an entry boundary. With 90
    // bytes written and a limit of 100, three bytes plus their 8-byte header make 101 and are
    // refused. The file is closed with that, so later calls return Failed.
    if (bytes.size() > qsizetype(kMaxEntryBytes) || m_size + entrySize > m_limit) {
        close();
        return Append::Full;
    }
    // Offsets never run backwards, even when the clock does: with a start of 1000, times 1500 and
    // 1400 both give 500. Past the 32-bit range, about 49 days, they stay at the maximum.
    const qint64 offset = std::clamp<qint64>(atMs - m_startMs, m_lastOffset, qint64(UINT32_MAX));
    m_lastOffset = quint32(offset);
    // One write for header and bytes: a kill between two writes would leave a header without its bytes
    // more often than one call can.
    const QByteArray entry = encodeEntry(m_lastOffset, bytes);
    // A short write can leave part of an entry at the end; next() reports that as Truncated after
    // delivering the whole ones before it.
    if (m_file.write(entry) != entry.size()) {
        m_error = m_file.errorString();
        close();
        return Append::Failed;
    }
    m_size += entrySize;
    ++m_entries;
    return Append::Written;
}

void Writer::close() {
    if (m_file.isOpen()) m_file.close();
}

// ---- Reader ---------------------------------------------------------------------------------------------

bool Reader::open(const QString& path) {
    close();
    m_refusal.clear();
    const InputFile::Opened opened = InputFile::openForReading(m_file, path, InputFile::Accept::Regular);
    if (!opened.ok) {
        m_refusal = opened.systemError.isEmpty()
                        ? QCoreApplication::translate("CaptureFile", "不是普通文件（是%1）")
                              .arg(InputFile::kindTextZh(opened.kind))
                        : QCoreApplication::translate("CaptureFile", "无法打开记录文件（%1）")
                              .arg(opened.systemError);
        return false;
    }
    m_in = &m_file;
    return readHeader();
}

bool Reader::openBytes(const QByteArray& bytes) {
    close();
    m_refusal.clear();
    m_buffer.setData(bytes);
    if (!m_buffer.open(QIODevice::ReadOnly)) return false;
    m_in = &m_buffer;
    return readHeader();
}

void Reader::close() {
    // The device is closed before the buffer is emptied, because QBuffer ignores setData() while
    // open. m_refusal is kept, which lets readHeader() set it and then close.
    if (m_in) m_in->close();
    m_in = nullptr;
    m_buffer.setData(QByteArray());
}

bool Reader::readHeader() {
    const QByteArray header = m_in->read(kHeaderSize);
    const auto refuse = [this](const QString& why) {
        m_refusal = why;
        close();
        return false;
    };
    if (header.isEmpty()) return refuse(QCoreApplication::translate("CaptureFile", "文件为空，不是记录文件"));
    // A file shorter than the magic that begins like it is a capture cut at its start.
    const qsizetype compared = std::min(kMagicSize, header.size());
    if (QByteArrayView(header.constData(), compared) != QByteArrayView(kMagic, compared))
        return refuse(QCoreApplication::translate("CaptureFile", "不是本程序的记录文件（文件标识不符）"));
    if (header.size() < kHeaderSize)
        return refuse(QCoreApplication::translate("CaptureFile", "记录文件的文件头不完整"));
    const auto* p = reinterpret_cast<const uchar*>(header.constData());
    m_version = qFromLittleEndian<quint16>(p + kMagicSize);
    if (m_version > kFormatVersion || m_version == 0)
        return refuse(
            QCoreApplication::translate("CaptureFile", "记录文件格式版本 %1 不受支持（本程序支持到版本 %2）")
                .arg(m_version)
                .arg(kFormatVersion));
    const quint8 source = p[kMagicSize + 2];
    if (!knownSource(source))
        return refuse(
            QCoreApplication::translate("CaptureFile", "记录文件的数据来源未知（代码 %1）").arg(source));
    m_source = Source(source);
    m_startMs = qFromLittleEndian<qint64>(p + kMagicSize + 4);
    return true;
}

// End means the data stopped exactly between entries; one to seven leftover bytes are Truncated.
// The read position is not restored after Truncated, so the caller must not go on reading.
Reader::Next Reader::next(Entry* entry) {
    if (!m_in) return Next::End;
    const QByteArray head = m_in->read(kEntryHeaderSize);
    if (head.isEmpty()) return Next::End;
    if (head.size() < kEntryHeaderSize) return Next::Truncated;
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    const quint32 length = qFromLittleEndian<quint32>(p + 4);
    // A length no link delivers means the rest cannot be trusted: stop there, as at a cut.
    if (length > kMaxEntryBytes) return Next::Truncated;
    QByteArray bytes = m_in->read(length);
    if (bytes.size() < qsizetype(length)) return Next::Truncated;
    // The caller's entry is filled only once all its bytes are there; on End or Truncated it keeps
    // its former content.
    entry->offsetMs = qFromLittleEndian<quint32>(p);
    entry->bytes = std::move(bytes);
    return Next::Entry;
}

}  // namespace Capture
