// SPDX-License-Identifier: MIT
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

// A capture file: everything one link session received, unit by unit (a serial read, a BLE notification,
// an MQTT payload), with its arrival time, so that a replay can feed the same units through the same
// receive path. The layout is in docs/capture-format.md; all numbers are little-endian.
//
//   header (24 bytes): magic "KBMSCAPT", format version u16, source u8, reserved u8 (0),
//                      start time i64 (ms since the Unix epoch), reserved u32 (0)
//   entry:             ms since the start u32, length u32, the bytes
namespace Capture {

inline constexpr char kMagic[] = "KBMSCAPT";  // 8 bytes, no terminator in the file
inline constexpr qsizetype kMagicSize = 8;
inline constexpr quint16 kFormatVersion = 1;
inline constexpr qsizetype kHeaderSize = 24;
inline constexpr qsizetype kEntryHeaderSize = 8;
// One unit larger than this is taken for damage: the links deliver far less at a time (an MQTT packet
// is capped at 1 MiB).
inline constexpr quint32 kMaxEntryBytes = 4U << 20;
// A capture stops growing here; a day of a serial module at five frames a second is about a third of it.
inline constexpr qint64 kDefaultLimitBytes = qint64(64) << 20;
// A capture that comes through a pipe is read whole before it plays, so it may be no larger than the
// largest capture the program writes.
inline constexpr qint64 kMaxPipedBytes = kDefaultLimitBytes;
inline constexpr char kSuffix[] = ".kbcap";

// Which receive path the bytes came through; the replay takes the same one.
enum class Source : quint8 { Serial = 1, Ble = 2, Mqtt = 3 };

// "serial", "ble", "mqtt"; false for any other text.
[[nodiscard]] bool sourceFromName(const QString& name, Source* source);
[[nodiscard]] QString sourceName(Source source);

// Writes one capture. Every entry goes to the operating system in one write as it comes (the file is
// unbuffered), so a process killed at any moment leaves every earlier entry whole and at most the last
// one cut; a reader replays up to the last whole entry.
class Writer final {
public:
    enum class Append { Written, Full, Failed };

    // Creates `path` (never overwriting an existing file) and writes the header; false with
    // errorString() when it cannot.
    [[nodiscard]] bool open(const QString& path, Source source, qint64 startMs,
                            qint64 limitBytes = kDefaultLimitBytes);
    // Appends one unit received at `atMs` (epoch ms; a clock that steps back counts as no time passing).
    // Full: the unit would take the file past its limit; nothing is written, and the file is closed.
    // Failed: the write failed (errorString()), and the file is closed.
    [[nodiscard]] Append append(qint64 atMs, QByteArrayView bytes);
    void close();

    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }
    [[nodiscard]] qint64 size() const { return m_size; }
    [[nodiscard]] quint64 entries() const { return m_entries; }
    [[nodiscard]] qint64 limitBytes() const { return m_limit; }
    [[nodiscard]] QString errorString() const { return m_error; }

private:
    QFile m_file;
    qint64 m_startMs = 0;
    quint32 m_lastOffset = 0;
    qint64 m_size = 0;
    qint64 m_limit = kDefaultLimitBytes;
    quint64 m_entries = 0;
    QString m_error;
};

struct Entry {
    quint32 offsetMs = 0;  // since the capture's start
    QByteArray bytes;
};

// Reads one capture from the front. A file that is not a capture, or one of a newer format, is refused
// with a text that says why; a file cut short (a killed recorder) yields its whole entries and then
// says that its end was cut.
class Reader final {
public:
    enum class Next { Entry, End, Truncated };

    // False with refusal() when the path is no regular file, cannot be opened or is no capture this
    // program can read. A pipe is refused here: it is read whole first and handed to openBytes().
    [[nodiscard]] bool open(const QString& path);
    // The same for a capture already read whole (from a pipe).
    [[nodiscard]] bool openBytes(const QByteArray& bytes);
    [[nodiscard]] Next next(Entry* entry);
    void close();

    [[nodiscard]] QString refusal() const { return m_refusal; }
    [[nodiscard]] Source source() const { return m_source; }
    [[nodiscard]] quint16 formatVersion() const { return m_version; }
    [[nodiscard]] qint64 startMs() const { return m_startMs; }

private:
    // Reads and checks the header from m_in; closes it on a refusal.
    bool readHeader();

    QFile m_file;
    QBuffer m_buffer;
    QIODevice* m_in = nullptr;  // m_file or m_buffer while open
    QString m_refusal;
    Source m_source = Source::Serial;
    quint16 m_version = 0;
    qint64 m_startMs = 0;
};

// The header as the writer puts it; for tests that forge or damage files.
[[nodiscard]] QByteArray encodeHeader(Source source, qint64 startMs, quint16 version = kFormatVersion);
[[nodiscard]] QByteArray encodeEntry(quint32 offsetMs, QByteArrayView bytes);

}  // namespace Capture
