// SPDX-License-Identifier: MIT
// The record ring and its file, driven directly: layout, header rules, loading, wrapping, and keeping an
// unreadable file aside before re-initialising.
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

#include "CellRecordTestSupport.h"
#include "InputFile.h"
#include <sys/stat.h>
#include <unistd.h>

using CellRecordTest::makeRecord;
using CellRecordTest::readAll;
using CellRecordTest::writeAll;

namespace {

// Shorthands for the ring's own constants. Expectations that pin the file format use literal sizes
// such as 160 and 64 instead, so a change of the constants cannot slip through unnoticed.
constexpr int kCap = CellRecordRing::kCapacity;
constexpr int kSize = CellRecordRing::kRecordSize;
constexpr int kHead = CellRecordRing::kHeaderSize;

// No bounds check is made: offset + 4 must not exceed the array's size. The read goes through a
// byte pointer, so the offset need not be aligned, and the result is the same on a big-endian
// host.
qint32 i32At(const QByteArray& b, int offset) {
    return qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(b.constData()) + offset);
}

// The four bytes are first assembled as an integer in host order and then copied into the float.
// memcpy keeps this defined, where reading through a cast pointer would break the aliasing rules.
float f32At(const QByteArray& b, int offset) {
    const quint32 bits = qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(b.constData()) + offset);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

// Most cases place a prepared file under path(), open a ring on the directory, and compare the
// start result, the ring in memory and the bytes on disk. The helper fileWith(head, count, first)
// supplies the expected file image: count records numbered upwards from first, the newest in the
// slot just before head.
class TstCellRecordRing : public QObject {
    Q_OBJECT

private:
    // Replaced before every test function and every data row, so no file, backup or staging copy
    // carries over from one to the next.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Valid only after init() has filled m_dir.
    QString path() const { return m_dir->filePath(CellRecordRing::fileName()); }
    // The backup name is the full file path with a suffix, so the backup sits in the same
    // directory as the record file.
    QString backup() const { return path() + CellRecordRing::backupSuffix(); }

private slots:
    // Assigning the new directory destroys the former QTemporaryDir, which removes its contents
    // from disk.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // ---- Layout ----------------------------------------------------------------------------------------

    void recordLayoutIsLittleEndianWithoutGaps() {
        // The fields add up without padding between them: 8 bytes of time, 32 cells of 4 bytes up
        // to offset 136, five floats up to 156, one source byte, and three zero bytes that round
        // the record to 160.
        CellRecord r;
        // Eight different bytes, so any wrong byte order shows up in the comparison below.
        r.timeMs = 0x0102030405060708;
        r.cellV[0] = 3.25f;
        r.cellV[31] = -1.5f;
        r.current = -12.5f;
        r.temp = 28.75f;
        r.soc = 76.5f;
        r.soh = 98.25f;
        r.resistance = 0.5f;
        r.source = 3;
        const QByteArray b = r.toBytes();
        QCOMPARE(b.size(), 160);
        QCOMPARE(b.left(8), QByteArray::fromHex("0807060504030201"));
        QCOMPARE(f32At(b, 8), 3.25f);
        // The bit pattern of 3.25f is 0x40500000. Comparing raw bytes checks the order without
        // relying on f32At, which would hide a mistake made in both directions.
        QCOMPARE(b.mid(8, 4), QByteArray::fromHex("00005040"));  // 3.25f, little-endian
        // The cells between the two that were set must stay zero, which shows that neither write
        // spilled into a neighbour.
        for (int i = 1; i < 31; ++i) QCOMPARE(f32At(b, 8 + 4 * i), 0.0f);
        QCOMPARE(f32At(b, 8 + 4 * 31), -1.5f);
        QCOMPARE(f32At(b, 136), -12.5f);
        QCOMPARE(f32At(b, 140), 28.75f);
        QCOMPARE(f32At(b, 144), 76.5f);
        QCOMPARE(f32At(b, 148), 98.25f);
        QCOMPARE(f32At(b, 152), 0.5f);
        // The source is a single byte, and quint8 avoids a sign problem where char is signed.
        QCOMPARE(quint8(b.at(156)), quint8(3));
        QCOMPARE(b.mid(157), QByteArray(3, '\0'));
        // Decoding must be the exact inverse of toBytes(), since loading a file relies on it.
        QCOMPARE(CellRecord::decode(reinterpret_cast<const uchar*>(b.constData())), r);
    }

    // An eight-byte magic is followed by four 32-bit little-endian integers at 8, 12, 16 and 20:
    // record size, capacity, head and count. The 40 bytes from 24 on are written as zeros and fill
    // the header to 64.
    void headerLayout() {
        const QByteArray h = CellRecordRing::encodeHeader(1234, 567);
        QCOMPARE(h.size(), 64);
        QCOMPARE(h.left(8), QByteArray("KBMCELL2"));
        QCOMPARE(i32At(h, 8), 160);
        QCOMPARE(i32At(h, 12), 65535);
        QCOMPARE(i32At(h, 16), 1234);
        QCOMPARE(i32At(h, 20), 567);
        QCOMPARE(h.mid(24), QByteArray(40, '\0'));
    }

    // ---- Header rules ----------------------------------------------------------------------------------

    void headerValidity_data() {
        // Apart from the length cases, each rejected row spoils one field of an otherwise
        // acceptable header, so a failure points at the rule that was lost.
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("valid");
        using CellRecordTest::header;
        QTest::newRow("fresh") << header("KBMCELL2", 160, kCap, 0, 0) << true;
        // The upper limits differ: head is a slot index and stops at kCap - 1, while count may
        // equal kCap.
        QTest::newRow("full, last head") << header("KBMCELL2", 160, kCap, kCap - 1, kCap) << true;
        // A head smaller than the count is legal even when the ring is not full. With head 3 and
        // count 10 the records fill the last seven slots and then slots 0 to 2.
        QTest::newRow("wrapped, partly filled") << header("KBMCELL2", 160, kCap, 3, 10) << true;
        // Bytes 40 to 43 lie in the reserved area from 24 on. Its contents do not affect validity,
        // although encodeHeader() writes zeros there.
        QTest::newRow("reserved bytes set")
            << header("KBMCELL2", 160, kCap, 5, 5).replace(40, 4, "junk") << true;
        QTest::newRow("wrong magic") << header("KBMCELL1", 160, kCap, 0, 0) << false;
        QTest::newRow("lower-case magic") << header("kbmcell2", 160, kCap, 0, 0) << false;
        QTest::newRow("record size 159") << header("KBMCELL2", 159, kCap, 0, 0) << false;
        QTest::newRow("capacity 1000") << header("KBMCELL2", 160, 1000, 0, 0) << false;
        QTest::newRow("head 70000") << header("KBMCELL2", 160, kCap, 70000, 0) << false;
        QTest::newRow("head = capacity") << header("KBMCELL2", 160, kCap, kCap, 0) << false;
        QTest::newRow("negative head") << header("KBMCELL2", 160, kCap, -1, 0) << false;
        QTest::newRow("negative count") << header("KBMCELL2", 160, kCap, 0, -1) << false;
        QTest::newRow("count above capacity") << header("KBMCELL2", 160, kCap, 0, kCap + 1) << false;
        // The length must be exactly 64, so a shorter or longer buffer is refused even when all
        // its fields are right.
        QTest::newRow("63 bytes") << header("KBMCELL2", 160, kCap, 0, 0).left(63) << false;
        QTest::newRow("65 bytes") << header("KBMCELL2", 160, kCap, 0, 0) + '\0' << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void headerValidity() {
        QFETCH(QByteArray, header);
        QFETCH(bool, valid);
        QCOMPARE(CellRecordRing::headerValid(header), valid);
    }

    // ---- Start-up --------------------------------------------------------------------------------------

    void missingFileIsCreatedAndInitialised() {
        // filePath() only builds the name, and nothing exists there until open() is called.
        const QString dir = m_dir->filePath("a/b/c");  // missing parents are created
        CellRecordRing ring;
        const auto start = ring.open(dir);
        QCOMPARE(start.state, CellRecordRing::Start::Initialised);
        QVERIFY(start.backupPath.isEmpty());
        QVERIFY(ring.hasFile());
        QCOMPARE(ring.filePath(), dir + "/cellrec.bin");
        // A new file holds just the 64-byte header. No slots are allocated ahead; the file grows
        // as records are appended.
        QCOMPARE(readAll(ring.filePath()), CellRecordRing::encodeHeader(0, 0));
        QCOMPARE(ring.count(), 0);
        QCOMPARE(ring.head(), 0);
    }

    void emptyFileIsInitialisedWithoutBackup() {
        QVERIFY(writeAll(path(), {}));
        // An empty file must not go through the backup step, because that would replace an older
        // backup that still holds data with nothing.
        QVERIFY(writeAll(backup(), "an older backup"));
        CellRecordRing ring;
        const auto start = ring.open(m_dir->path());
        QCOMPARE(start.state, CellRecordRing::Start::Initialised);
        QVERIFY(start.backupPath.isEmpty());
        QCOMPARE(readAll(backup()), QByteArray("an older backup"));  // nothing worth keeping replaced it
        QCOMPARE(readAll(path()), CellRecordRing::encodeHeader(0, 0));
    }

    void invalidHeaderIsKeptAsideThenInitialised_data() {
        QTest::addColumn<QByteArray>("header");
        using CellRecordTest::header;
        // The record bytes behind these headers are intact, yet a single bad header field makes
        // the whole file unreadable.
        QTest::newRow("wrong magic") << header("XXXXXXXX", 160, kCap, 5, 5);
        QTest::newRow("capacity 1000") << header("KBMCELL2", 160, 1000, 5, 5);
        QTest::newRow("head 70000") << header("KBMCELL2", 160, kCap, 70000, 5);
        QTest::newRow("negative count") << header("KBMCELL2", 160, kCap, 5, -5);
        // Eight bytes are too few for a header, even though the magic is right.
        QTest::newRow("short file") << QByteArray("KBMCELL2");
    }

    void invalidHeaderIsKeptAsideThenInitialised() {
        QFETCH(QByteArray, header);
        // Five good records behind a bad header: exactly the history re-initialising would throw away.
        QByteArray former = header;
        // mid(kHead) drops the good header from the generated file and leaves its five records.
        // The short-file row is not 64 bytes long and stays without records.
        if (former.size() == kHead) former += CellRecordTest::fileWith(5, 5, 1).mid(kHead);
        QVERIFY(writeAll(path(), former));

        CellRecordRing ring;
        const auto start = ring.open(m_dir->path());
        QCOMPARE(start.state, CellRecordRing::Start::Initialised);
        QCOMPARE(start.backupPath, backup());
        // The backup has to match byte for byte, bad header included, so that the records in it
        // can still be recovered.
        QCOMPARE(readAll(backup()), former);
        QCOMPARE(readAll(path()), CellRecordRing::encodeHeader(0, 0));
        QCOMPARE(ring.count(), 0);
        QCOMPARE(ring.head(), 0);
        // None of the five old records may show up in memory after the restart at zero.
        for (int slot = 0; slot < 5; ++slot) QCOMPARE(ring.at(slot), CellRecord());

        // The re-initialised file is the one in use: a record goes into it.
        ring.append(makeRecord(1));
        // An exact match also shows that nothing of the former, longer file is left behind the new
        // record.
        QCOMPARE(readAll(path()), CellRecordTest::fileWith(1, 1, 1));
    }

    // Two unreadable files in a row: the second backup takes the place of the first, so at most
    // one former file is kept.
    void backupIsReplacedTheNextTime() {
        QVERIFY(writeAll(path(), "first unreadable file"));
        { CellRecordRing().open(m_dir->path()); }
        QCOMPARE(readAll(backup()), QByteArray("first unreadable file"));
        QVERIFY(writeAll(path(), "second"));
        CellRecordRing ring;
        QCOMPARE(ring.open(m_dir->path()).backupPath, backup());
        QCOMPARE(readAll(backup()), QByteArray("second"));
        QVERIFY(!QFile::exists(backup() + CellRecordRing::backupSuffix()));  // one backup, not a chain
        // The staging name is only a step on the way and must be gone once the backup has its
        // final name.
        QVERIFY(!QFile::exists(backup() + CellRecordRing::stagingSuffix()));
    }

    // The unreadable file goes aside under a staging name first and replaces the older backup only
    // then. Directories stand in the way of the renames here, which stops root too.
    void backupThatCannotBeMadeLosesNothing_data() {
        // The two rows stop the two renames in turn: file to staging name, then staging name to
        // backup name.
        QTest::addColumn<bool>("stagingBlocked");  // else the backup's own name is blocked
        QTest::newRow("staging name taken: the file stays as it was") << true;
        QTest::newRow("backup name taken: the copy stays under the staging name") << false;
    }
    void backupThatCannotBeMadeLosesNothing() {
        QFETCH(bool, stagingBlocked);
        const QString staged = backup() + CellRecordRing::stagingSuffix();
        // A wrong magic in front of five good records, so there is history to lose if a step goes
        // wrong.
        const QByteArray former = CellRecordTest::header("XXXXXXXX", 160, kCap, 5, 5) +
                                  CellRecordTest::fileWith(5, 5, 1).mid(kHead);
        QVERIFY(writeAll(path(), former));
        if (stagingBlocked) {
            QVERIFY(writeAll(backup(), "an older backup"));
            QVERIFY(QDir().mkpath(staged));
            QVERIFY(writeAll(staged + "/inside", "x"));  // a directory that is not empty: no rename onto it
        } else {
            // A non-empty directory under the backup name lets the first rename pass and makes the
            // second one fail.
            QVERIFY(QDir().mkpath(backup()));
            QVERIFY(writeAll(backup() + "/inside", "older"));
        }

        CellRecordRing ring;
        const auto start = ring.open(m_dir->path());
        if (stagingBlocked) {
            // The file could not be moved away, so initialising would destroy it. The ring
            // therefore runs without a file, and the older backup is untouched.
            QCOMPARE(start.state, CellRecordRing::Start::Unreadable);
            QVERIFY(start.backupPath.isEmpty());
            QVERIFY(!start.errorText.isEmpty());
            QVERIFY(!ring.hasFile());
            QCOMPARE(readAll(backup()), QByteArray("an older backup"));
            // Recording goes on in memory and leaves the unreadable file alone.
            ring.append(makeRecord(1));
            QCOMPARE(ring.count(), 1);
            QCOMPARE(readAll(path()), former);
        } else {
            // The first rename has already freed the original name, so a fresh file can be written
            // without loss.
            QCOMPARE(start.state, CellRecordRing::Start::Initialised);
            // The reported path must be where the copy really is, here the staging name, or the
            // user would be sent to the wrong place.
            QCOMPARE(start.backupPath, staged);
            QCOMPARE(readAll(staged), former);
            QCOMPARE(readAll(backup() + "/inside"), QByteArray("older"));
            QCOMPARE(readAll(path()), CellRecordRing::encodeHeader(0, 0));
            QVERIFY(ring.hasFile());
        }
    }

    // A copy left under the staging name by an earlier start is no obstacle: it is replaced.
    void staleStagingFileIsReplaced() {
        // Three files with different contents, so the checks can tell which one ended up under the
        // backup name.
        QVERIFY(writeAll(path(), "unreadable"));
        QVERIFY(writeAll(backup(), "older backup"));
        QVERIFY(writeAll(backup() + CellRecordRing::stagingSuffix(), "stale"));
        CellRecordRing ring;
        const auto start = ring.open(m_dir->path());
        QCOMPARE(start.state, CellRecordRing::Start::Initialised);
        QCOMPARE(start.backupPath, backup());
        QCOMPARE(readAll(backup()), QByteArray("unreadable"));
        QVERIFY(!QFile::exists(backup() + CellRecordRing::stagingSuffix()));
    }

    void validFileLoadsEveryRecord_data() {
        QTest::addColumn<int>("head");
        QTest::addColumn<int>("count");
        // An empty ring need not have its head at 0; the head is taken over as stored.
        QTest::newRow("count 0, head 5") << 5 << 0;
        QTest::newRow("partly filled") << 300 << 300;
        // The oldest record is found by going back count slots from head: 300 - 120 puts the
        // records in slots 180 to 299.
        QTest::newRow("partly filled, not from slot 0") << 300 << 120;
        // Going back 40 from head 7 passes slot 0, so the first 33 records are in the last 33
        // slots and the other seven in slots 0 to 6.
        QTest::newRow("wrapped, partly filled") << 7 << 40;
        QTest::newRow("full, head 0") << 0 << kCap;
        QTest::newRow("full, head 1") << 1 << kCap;
        // In a full ring the oldest record is in the slot head points to, here the last one, and
        // the second oldest is in slot 0.
        QTest::newRow("full, last head") << kCap - 1 << kCap;
    }

    void validFileLoadsEveryRecord() {
        QFETCH(int, head);
        QFETCH(int, count);
        const QByteArray bytes = CellRecordTest::fileWith(head, count, 1);
        QVERIFY(writeAll(path(), bytes));

        CellRecordRing ring;
        const auto start = ring.open(m_dir->path());
        QCOMPARE(start.state, CellRecordRing::Start::Loaded);
        QVERIFY(start.backupPath.isEmpty());
        QCOMPARE(ring.head(), head);
        QCOMPARE(ring.count(), count);
        QCOMPARE(readAll(path()), bytes);  // loading changes nothing in the file
        for (int i = 0; i < count; ++i) {
            // slotOf() turns an age, 0 being the oldest, into a slot. The message names the
            // record, which a plain comparison inside the loop would not.
            if (ring.at(ring.slotOf(i)) != makeRecord(1 + i))
                QFAIL(qPrintable(QStringLiteral("record %1 of %2 differs").arg(i).arg(count)));
        }
        // Every byte of every slot, records or not, is what the file holds.
        const qsizetype slotBytes = bytes.size() - kHead;
        // One memcmp over all slots works because the ring keeps them contiguous in memory and in
        // the same byte layout as the file.
        QCOMPARE(std::memcmp(ring.slotBytes(0), bytes.constData() + kHead, size_t(slotBytes)), 0);
        // Memory always covers the full capacity, so whatever the file did not supply must read as
        // zero. For a full file nothing remains and the comparison has length 0.
        const QByteArray zeros(qsizetype(kCap) * kSize - slotBytes, '\0');
        QVERIFY2(std::memcmp(ring.slotBytes(0) + slotBytes, zeros.constData(), size_t(zeros.size())) == 0,
                 "a slot beyond the file is not zero");
    }

    void slotsBeyondAShortFileStayZero() {
        // The header counts ten records but the file stops in the middle of the sixth slot.
        QByteArray bytes = CellRecordTest::fileWith(10, 10, 1).left(kHead + 5 * kSize + 40);
        QVERIFY(writeAll(path(), bytes));
        CellRecordRing ring;
        QCOMPARE(ring.open(m_dir->path()).state, CellRecordRing::Start::Loaded);
        // The count comes from the header, not from the file size, so it stays at ten although
        // some of those records are missing or cut.
        QCOMPARE(ring.count(), 10);
        for (int slot = 0; slot < 5; ++slot) QCOMPARE(ring.at(slot), makeRecord(1 + slot));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(ring.slotBytes(5)), 40),
                 makeRecord(6).toBytes().left(40));
        // The rest of the torn slot must be zero rather than stale or uninitialised memory.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(ring.slotBytes(5)) + 40, kSize - 40),
                 QByteArray(kSize - 40, '\0'));
        for (int slot = 6; slot < 10; ++slot) QCOMPARE(ring.at(slot), CellRecord());
    }

    void unopenableFileLeavesMemoryOnly() {
        // A directory where the file should be: it cannot be opened for writing, not even by root.
        QVERIFY(QDir(m_dir->path()).mkdir(CellRecordRing::fileName()));
        CellRecordRing ring;
        const auto start = ring.open(m_dir->path());
        // Unopened means the file was never accepted for use, in contrast to Unreadable, where its
        // contents were refused and could not be set aside.
        QCOMPARE(start.state, CellRecordRing::Start::Unopened);
        QVERIFY(!start.errorText.isEmpty());
        QVERIFY(!ring.hasFile());
        ring.append(makeRecord(1));
        QCOMPARE(ring.count(), 1);
        QCOMPARE(ring.at(0), makeRecord(1));
    }

    // Only a regular file holds records: a named pipe in its place would hold open() for good, a device
    // would be read as records and then written to. Either is left exactly as it was.
    void nonRegularFileIsLeftAlone_data() {
        // The second column is the complete message, compared for equality, so a change of wording
        // has to be made here as well.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("named pipe") << "pipe"
                                    << "cellrec.bin 是管道，不是普通文件";
        QTest::newRow("link to a device") << "device"
                                          << "cellrec.bin 是设备文件，不是普通文件";
    }
    void nonRegularFileIsLeftAlone() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        if (kind == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path()));
        ::alarm(20);  // a blocking open ends the suite at once instead of at its time-out
        CellRecordRing ring;
        const auto start = ring.open(m_dir->path());
        ::alarm(0);
        QCOMPARE(start.state, CellRecordRing::Start::Unopened);
        QCOMPARE(start.errorText, said);
        QVERIFY(!ring.hasFile());
        // Appending after the refusal shows that recording goes on in memory and does not try the
        // path again.
        ring.append(makeRecord(1));
        QCOMPARE(ring.count(), 1);
        const QFileInfo after(path());
        if (kind == QLatin1String("pipe")) {
            // The kind is checked without reading the pipe, which would block with no writer at
            // the other end.
            QCOMPARE(InputFile::kindOf(path()), InputFile::Kind::Pipe);
        } else {
            // The link itself must survive; a regular file created in its place would fail here.
            QVERIFY(after.isSymLink());
            QCOMPARE(after.symLinkTarget(), QStringLiteral("/dev/zero"));
        }
        // Something that is not a regular file holds no history, so it is not moved aside either.
        QVERIFY(!QFile::exists(backup()));
    }

    // ---- Recording -------------------------------------------------------------------------------------

    void appendWritesTheSlotThenTheHeader() {
        // The file is read back while the ring is still open, so each append must have handed its
        // bytes over before it returns. With one, two and three records the file is 224, 384 and
        // 544 bytes long.
        CellRecordRing ring;
        QCOMPARE(ring.open(m_dir->path()).state, CellRecordRing::Start::Initialised);
        for (int i = 1; i <= 3; ++i) {
            ring.append(makeRecord(i));
            QCOMPARE(ring.head(), i);
            QCOMPARE(ring.count(), i);
            // The file grows slot by slot and always holds exactly the ring's state.
            QCOMPARE(readAll(path()), CellRecordTest::fileWith(i, i, 1));
        }
    }

    void wrapsAfter65536Records() {
        CellRecordRing ring;
        QCOMPARE(ring.open(m_dir->path()).state, CellRecordRing::Start::Initialised);
        // One append more than there are slots: record kCap fills the last slot and record kCap +
        // 1 goes back to slot 0.
        for (int i = 1; i <= kCap + 1; ++i) ring.append(makeRecord(i));
        QCOMPARE(ring.count(), kCap);
        // Head is 1 because the last write went to slot 0, and count stays at the capacity instead
        // of growing.
        QCOMPARE(ring.head(), 1);
        QCOMPARE(ring.slotOf(0), 1);  // the oldest record is slot 1
        QCOMPARE(ring.at(1), makeRecord(2));
        QCOMPARE(ring.at(0), makeRecord(kCap + 1));  // the newest overwrote the first one
        QCOMPARE(ring.at(ring.slotOf(kCap - 1)), makeRecord(kCap + 1));

        const QByteArray file = readAll(path());
        QCOMPARE(file.size(), CellRecordRing::kFullFileSize);
        // Record 1 is gone, so the expected image numbers its records from 2, beginning in slot 1
        // and ending with kCap + 1 in slot 0.
        QCOMPARE(file, CellRecordTest::fileWith(1, kCap, 2));

        // And it comes back exactly so.
        CellRecordRing again;
        // The first ring still exists and has the file open, so a second ring must be able to open
        // it at the same time.
        QCOMPARE(again.open(m_dir->path()).state, CellRecordRing::Start::Loaded);
        QCOMPARE(again.head(), 1);
        QCOMPARE(again.count(), kCap);
        QCOMPARE(std::memcmp(again.slotBytes(0), ring.slotBytes(0), size_t(kCap) * kSize), 0);
    }

    void reloadedRingContinuesWhereItStopped() {
        {
            // The inner scope destroys the first ring, so the second one has only the file to go
            // by.
            CellRecordRing ring;
            ring.open(m_dir->path());
            for (int i = 1; i <= 20; ++i) ring.append(makeRecord(i));
        }
        CellRecordRing ring;
        QCOMPARE(ring.open(m_dir->path()).state, CellRecordRing::Start::Loaded);
        ring.append(makeRecord(21));
        QCOMPARE(ring.count(), 21);
        // Record 21 lands in slot 20, directly after the loaded ones. A head lost on reload would
        // have overwritten slot 0.
        QCOMPARE(readAll(path()), CellRecordTest::fileWith(21, 21, 1));
    }

    void unusualValuesSurviveTheFile() {
        // Values that a conversion through text, a wider type or a range check could change. The
        // time of -1 tests the sign of the 64-bit field, and 255 the full range of the source
        // byte.
        CellRecord r = makeRecord(1);
        r.cellV[4] = std::numeric_limits<float>::quiet_NaN();
        r.cellV[5] = -0.0f;
        r.cellV[6] = std::numeric_limits<float>::infinity();
        r.current = std::numeric_limits<float>::denorm_min();
        r.timeMs = -1;
        r.source = 255;
        {
            CellRecordRing ring;
            ring.open(m_dir->path());
            ring.append(r);
        }
        CellRecordRing ring;
        ring.open(m_dir->path());
        const CellRecord back = ring.at(0);
        QVERIFY(std::isnan(back.cellV[4]));
        // -0.0f compares equal to 0.0f, so only the sign bit shows whether it survived.
        QVERIFY(std::signbit(back.cellV[5]));
        QVERIFY(std::isinf(back.cellV[6]));
        // A NaN never equals itself as a float, so this passes only if record equality does not
        // compare the cells as plain floats.
        QCOMPARE(back, r);
    }
};

// The ring needs no window system, so a core application is enough and the suite runs without a
// display.
QTEST_GUILESS_MAIN(TstCellRecordRing)
#include "tst_cellrecordring.moc"
