// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdlib>
#include <memory>

// One cell record, decoded. Its stored form is 160 bytes, little-endian, no gaps: timeMs (int64),
// 32 cell voltages, current, temperature, SOC, SOH and internal resistance (float32 each), the data
// source (uint8) and three zero bytes.
struct CellRecord {
    static constexpr int kCells = 32;
    static constexpr int kSize = 160;

    // Data source codes as stored.
    static constexpr quint8 kSourceSim = 0;
    static constexpr quint8 kSourceSerial = 1;
    static constexpr quint8 kSourceMqtt = 2;
    static constexpr quint8 kSourceBle = 3;

    qint64 timeMs = 0;
    std::array<float, kCells> cellV{};
    float current = 0;
    float temp = 0;
    float soc = 0;
    float soh = 0;
    float resistance = 0;
    quint8 source = 0;

    // Writes the stored form to out[0 .. kSize).
    void encode(uchar* out) const;
    [[nodiscard]] static CellRecord decode(const uchar* in);
    [[nodiscard]] QByteArray toBytes() const;

    [[nodiscard]] bool operator==(const CellRecord& other) const;
    [[nodiscard]] bool operator!=(const CellRecord& other) const { return !(*this == other); }
};

// The ring of cell records: kCapacity slots in memory, mirrored slot for slot into "cellrec.bin"
// behind a 64-byte header (magic "KBMCELL2", record size, capacity, head, count; little-endian).
//
// The file stays open while the ring lives. Appending costs two positioned writes: the record's slot
// first, then the header that counts it. A process killed at any moment therefore leaves a header that
// only counts slots already written in full; a slot written but not yet counted is simply not a record.
class CellRecordRing final {
public:
    static constexpr int kCapacity = 65535;
    static constexpr int kRecordSize = CellRecord::kSize;
    static constexpr int kHeaderSize = 64;
    static constexpr qint64 kFullFileSize = kHeaderSize + qint64(kCapacity) * kRecordSize;

    // What opening the file came to.
    enum class Start {
        Unopened,     // no file: recording stays in memory for the life of the ring
        Loaded,       // the header was valid and the records were read
        Initialised,  // the header was invalid (a new file among others): the file now holds no records
        Unreadable,   // the header was invalid and the file could not be moved aside: it is left as it
                      // was, and recording stays in memory for the life of the ring
    };
    struct StartResult {
        Start state = Start::Unopened;
        // Unopened, Unreadable: the system's reason.
        QString errorText;
        // Initialised: where the unreadable former content was kept, empty when there was nothing to
        // keep (an empty file).
        QString backupPath;
    };

    [[nodiscard]] static QString fileName() { return QStringLiteral("cellrec.bin"); }
    [[nodiscard]] static QString backupSuffix() { return QStringLiteral(".bad"); }
    // Appended to the backup's name while the new backup waits for the older one to make room.
    [[nodiscard]] static QString stagingSuffix() { return QStringLiteral(".new"); }

    // All slots zero, head and count 0, no file.
    CellRecordRing();
    ~CellRecordRing();
    CellRecordRing(const CellRecordRing&) = delete;
    CellRecordRing& operator=(const CellRecordRing&) = delete;

    // Creates `dirPath` with all missing parents and opens dirPath/cellrec.bin for reading and writing
    // without truncating it; anything there but a regular file is left alone (Unopened). A valid header
    // brings the records back; an invalid one (an empty file too) re-initialises the file, after moving any
    // former content aside to cellrec.bin.bad (one backup, replaced the next time, but only once the new one
    // is in place). Content that cannot be moved aside is never overwritten: the file is left alone and the
    // ring records in memory only. Call once, on a ring nothing has been appended to.
    StartResult open(const QString& dirPath);

    // Stores `record` at head, advances head and (up to the capacity) count, and mirrors both into the
    // file. Write errors are ignored: the ring in memory stays right.
    void append(const CellRecord& record);

    [[nodiscard]] int head() const { return m_head; }
    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] bool hasFile() const { return m_file.isOpen(); }
    [[nodiscard]] QString filePath() const { return m_file.fileName(); }

    // Slot of the i-th valid record, oldest first (0 <= i < count).
    [[nodiscard]] int slotOf(int i) const { return (m_head - m_count + i + 2 * kCapacity) % kCapacity; }
    // The stored bytes of `slot` (kRecordSize of them).
    [[nodiscard]] const uchar* slotBytes(int slot) const {
        return m_slots.get() + qsizetype(slot) * kRecordSize;
    }
    [[nodiscard]] CellRecord at(int slot) const { return CellRecord::decode(slotBytes(slot)); }

    // The header rule: exactly kHeaderSize bytes, the magic, record size 160, capacity kCapacity, and as
    // unsigned 32-bit numbers count <= capacity and head < capacity.
    [[nodiscard]] static bool headerValid(const QByteArray& header);
    [[nodiscard]] static QByteArray encodeHeader(int head, int count);

private:
    struct FreeDeleter {
        void operator()(uchar* p) const { std::free(p); }
    };

    // Fills out[0 .. kHeaderSize) without allocating: recording writes a header every time.
    static void encodeHeaderTo(uchar* out, int head, int count);
    void writeHeader();
    // Moves the closed file at `path` aside; the path it now has, or empty with `error` set.
    static QString keepUnreadable(const QString& path, QString* error);

    // calloc: the zero pages come from the system untouched, so loading a full file writes each page once.
    std::unique_ptr<uchar[], FreeDeleter> m_slots;
    int m_head = 0;
    int m_count = 0;
    QFile m_file;
};
