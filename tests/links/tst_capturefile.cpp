// SPDX-License-Identifier: MIT
// The capture file on its own: what the writer puts down the reader gives back; a file cut anywhere
// gives its whole entries and says it was cut; a file that is not a capture is refused with the reason;
// the size limit stops the writer before the entry that would cross it.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "CaptureFile.h"

using Capture::Reader;
using Capture::Source;
using Capture::Writer;

namespace {

constexpr qint64 kStart = 1'781'000'000'000;  // any epoch instant

// Holds the absolute arrival time in epoch milliseconds, as append takes it; an entry read back
// carries the offset from the session start instead.
struct Unit {
    qint64 atMs;
    QByteArray bytes;
};

// Collects entries until next() returns something else, and hands that last status out through the
// pointer, which must not be null. The status tells a proper end from a cut.
QList<Capture::Entry> readAll(Reader& reader, Reader::Next* last) {
    QList<Capture::Entry> out;
    Capture::Entry e;
    Reader::Next n;
    while ((n = reader.next(&e)) == Reader::Next::Entry) out << e;
    *last = n;
    return out;
}

// A file that cannot be opened gives the same empty array as an empty file, so callers should
// expect some content.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed check here is recorded but returns only from this helper, not from the test that called
// it. Truncating matters because rows of one table reuse the same file name.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

}  // namespace

// Needed for the test table's Source column and its QFETCH.
Q_DECLARE_METATYPE(Source)

class TstCaptureFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // All test functions share one directory, which is removed together with the test object, so
    // each uses file names of its own.
    QString path(const QString& name) const { return dir.filePath(name); }

    // Three units as a serial session would bring them: a frame split over two reads, then a reply.
    static QList<Unit> sampleUnits() {
        // The payloads are 6, 3 and 300 bytes long; the table of cut files counts on these sizes.
        return {
            {kStart + 15, QByteArray::fromHex("aa5503820201")},
            {kStart + 17, QByteArray::fromHex("01c0b3")},
            {kStart + 2015, QByteArray(300, '\x5a')},
        };
    }

private slots:
    // Qt Test runs this first and skips the other tests if it fails.
    void initTestCase() { QVERIFY(dir.isValid()); }

    void whatIsWrittenIsReadBack_data() {
        QTest::addColumn<Source>("source");
        QTest::addColumn<QString>("name");
        QTest::newRow("serial") << Source::Serial << "serial";
        QTest::newRow("ble") << Source::Ble << "ble";
        QTest::newRow("mqtt") << Source::Mqtt << "mqtt";
    }
    void whatIsWrittenIsReadBack() {
        QFETCH(Source, source);
        QFETCH(QString, name);
        // One file for each row, because the writer refuses to open a file that exists.
        const QString file = path(QStringLiteral("round-%1.kbcap").arg(name));
        Writer w;
        QVERIFY2(w.open(file, source, kStart), qPrintable(w.errorString()));
        // Adds up the file size independently of the writer: the file header, then an entry header
        // and the payload for each unit. The four entries carry 309 payload bytes.
        qint64 expectedSize = Capture::kHeaderSize;
        for (const Unit& u : sampleUnits()) {
            QCOMPARE(w.append(u.atMs, u.bytes), Writer::Append::Written);
            expectedSize += Capture::kEntryHeaderSize + u.bytes.size();
        }
        QCOMPARE(w.append(kStart + 3000, {}), Writer::Append::Written);  // an empty unit is still one
        expectedSize += Capture::kEntryHeaderSize;
        QCOMPARE(w.entries(), quint64(4));
        QCOMPARE(w.size(), expectedSize);
        // Nothing waits in a buffer: the file already holds every entry before it is closed.
        QCOMPARE(QFileInfo(file).size(), expectedSize);
        w.close();

        Reader r;
        QVERIFY2(r.open(file), qPrintable(r.refusal()));
        QCOMPARE(r.source(), source);
        QCOMPARE(r.startMs(), kStart);
        QCOMPARE(r.formatVersion(), Capture::kFormatVersion);
        Reader::Next last{};
        const QList<Capture::Entry> entries = readAll(r, &last);
        QCOMPARE(last, Reader::Next::End);
        QCOMPARE(entries.size(), 4);
        const QList<Unit> units = sampleUnits();
        // Covers the three sample units; the empty fourth entry is checked on its own after the
        // loop.
        for (int i = 0; i < units.size(); ++i) {
            // A unit that arrived at kStart + 15 comes back with offset 15.
            QCOMPARE(entries[i].offsetMs, quint32(units[i].atMs - kStart));
            QCOMPARE(entries[i].bytes, units[i].bytes);
        }
        QCOMPARE(entries[3].offsetMs, quint32(3000));
        QVERIFY(entries[3].bytes.isEmpty());
        // The source names the model and the file names use.
        Source parsed{};
        // Name to source and source to name must be exact opposites.
        QVERIFY(Capture::sourceFromName(name, &parsed));
        QCOMPARE(parsed, source);
        QCOMPARE(Capture::sourceName(source), name);
    }

    void theHeaderIsTheDocumentedLayout() {
        // Every byte of the start time differs, so a wrong byte order shows. The header comes to
        // 24 bytes: magic 8, version 2, source 1, a zero byte, start 8 and four zero bytes.
        const QByteArray h = Capture::encodeHeader(Source::Mqtt, 0x0102030405060708);
        QCOMPARE(h.toHex(), QByteArray("4b424d5343415054"  // KBMSCAPT
                                       "0100"              // version 1
                                       "03"                // MQTT
                                       "00"
                                       "0807060504030201"  // start, little-endian
                                       "00000000"));
        // The offset comes first, then the payload length 2, both as four little-endian bytes,
        // then the payload itself.
        QCOMPARE(Capture::encodeEntry(0x0a0b0c0d, "xy").toHex(), QByteArray("0d0c0b0a020000007879"));
    }

    void arrivalTimesNeverGoBack() {
        const QString file = path(QStringLiteral("clock.kbcap"));
        Writer w;
        QVERIFY(w.open(file, Source::Serial, kStart));
        // Before the start, after it, a clock stepped back, and on.
        for (const qint64 at : {kStart - 50, kStart + 100, kStart + 40, kStart + 250})
            QCOMPARE(w.append(at, "u"), Writer::Append::Written);
        w.close();
        Reader r;
        QVERIFY(r.open(file));
        Reader::Next last{};
        QList<quint32> offsets;
        for (const Capture::Entry& e : readAll(r, &last)) offsets << e.offsetMs;
        // The time before the start is raised to 0. The step back to 40 is held at the 100 already
        // reached, and 250 counts normally again.
        QCOMPARE(offsets, (QList<quint32>{0, 100, 100, 250}));
    }

    void aCutFileGivesItsWholeEntries_data() {
        QTest::addColumn<int>("keep");  // bytes kept of the three-entry file
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("truncated");
        // The column is declared as int and Qt Test checks the type of each value, hence the
        // conversions.
        const int h = int(Capture::kHeaderSize);
        const int e = int(Capture::kEntryHeaderSize);
        // The 6 and the 3 are the payload sizes of the first two sample units; a change to
        // sampleUnits has to be followed here.
        const int first = e + 6;
        const int second = e + 3;
        QTest::newRow("whole file") << h + first + second + e + 300 << 3 << false;
        // A header with no entries is a complete, empty recording, not a cut one.
        QTest::newRow("header only") << h << 0 << false;
        QTest::newRow("inside the first entry's header") << h + 5 << 0 << true;
        QTest::newRow("inside the first entry's bytes") << h + e + 2 << 0 << true;
        // A cut exactly between entries cannot be told from a finished file, so it reads as a
        // normal end.
        QTest::newRow("at an entry boundary") << h + first << 1 << false;
        QTest::newRow("inside the second entry's header") << h + first + 1 << 1 << true;
        // One byte short is enough to drop the last entry; no partial payload is handed out.
        QTest::newRow("inside the last entry's bytes") << h + first + second + e + 299 << 2 << true;
    }
    void aCutFileGivesItsWholeEntries() {
        QFETCH(int, keep);
        QFETCH(int, entries);
        QFETCH(bool, truncated);
        const QString whole = path(QStringLiteral("whole.kbcap"));
        // The previous row left this file behind, and the writer would refuse to open it again.
        QFile::remove(whole);
        Writer w;
        QVERIFY(w.open(whole, Source::Serial, kStart));
        for (const Unit& u : sampleUnits()) QCOMPARE(w.append(u.atMs, u.bytes), Writer::Append::Written);
        w.close();

        const QString cut = path(QStringLiteral("cut.kbcap"));
        writeFile(cut, fileBytes(whole).left(keep));
        Reader r;
        QVERIFY2(r.open(cut), qPrintable(r.refusal()));
        Reader::Next last{};
        const QList<Capture::Entry> got = readAll(r, &last);
        QCOMPARE(got.size(), entries);
        QCOMPARE(last, truncated ? Reader::Next::Truncated : Reader::Next::End);
        // What survives must be the first units in order, not just the right number of them.
        for (int i = 0; i < got.size(); ++i) QCOMPARE(got[i].bytes, sampleUnits()[i].bytes);
    }

    void anImpossibleLengthEndsTheFileAsACut() {
        const QString file = path(QStringLiteral("damaged.kbcap"));
        QByteArray bytes = Capture::encodeHeader(Source::Ble, kStart) + Capture::encodeEntry(5, "ok");
        // The second entry keeps its 4-byte offset but gets the length ff ff ff 7f, which is
        // 2147483647 in little-endian order, with only four bytes behind it.
        bytes += Capture::encodeEntry(9, "rest").left(4) + QByteArray::fromHex("ffffff7f") + "rest";
        writeFile(file, bytes);
        Reader r;
        QVERIFY(r.open(file));
        Reader::Next last{};
        // The whole entry ahead of the damage is still delivered.
        QCOMPARE(readAll(r, &last).size(), 1);
        QCOMPARE(last, Reader::Next::Truncated);
    }

    void foreignFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("refusal");
        const QByteArray good = Capture::encodeHeader(Source::Serial, kStart);
        QTest::newRow("empty") << QByteArray() << "文件为空，不是记录文件";
        // Long enough to hold a full header, so the refusal comes from the wrong magic and not
        // from the length.
        QTest::newRow("another format") << QByteArray("PK\x03\x04 some archive, long enough to read")
                                        << "不是本程序的记录文件（文件标识不符）";
        // Five bytes, just like the cut magic in the next row, but they do not match its
        // beginning, so the file counts as foreign rather than incomplete.
        QTest::newRow("text") << QByteArray("hello") << "不是本程序的记录文件（文件标识不符）";
        QTest::newRow("cut inside the magic") << good.left(5) << "记录文件的文件头不完整";
        // Twelve bytes hold the magic, version and source, but end before the start time.
        QTest::newRow("cut inside the header") << good.left(12) << "记录文件的文件头不完整";
        QTest::newRow("newer format") << Capture::encodeHeader(Source::Serial, kStart, 2)
                                      << "记录文件格式版本 2 不受支持（本程序支持到版本 1）";
        QTest::newRow("version 0") << Capture::encodeHeader(Source::Serial, kStart, 0)
                                   << "记录文件格式版本 0 不受支持（本程序支持到版本 1）";
        QByteArray unknown = good;
        // Byte 10 is the source code, after eight bytes of magic and two of version. The change is
        // made to a copy, so the good header stays intact.
        unknown[10] = char(9);
        QTest::newRow("unknown source") << unknown << "记录文件的数据来源未知（代码 9）";
    }
    void foreignFilesAreRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QString, refusal);
        const QString file = path(QStringLiteral("foreign.kbcap"));
        writeFile(file, content);
        Reader r;
        QVERIFY(!r.open(file));
        QCOMPARE(r.refusal(), refusal);
        Capture::Entry e;
        QCOMPARE(r.next(&e), Reader::Next::End);  // a refused file yields nothing
    }

    void aMissingFileIsRefused() {
        Reader r;
        QVERIFY(!r.open(path(QStringLiteral("nowhere.kbcap"))));
        // Only the beginning is compared; the detail inside the bracket is left open.
        QVERIFY2(r.refusal().startsWith(QStringLiteral("无法打开记录文件（")), qPrintable(r.refusal()));
    }

    void theLimitStopsBeforeTheEntryThatWouldCrossIt() {
        const QString file = path(QStringLiteral("limit.kbcap"));
        // Leaves room for two entries of 10 bytes and 17 bytes more. A third needs an 8-byte entry
        // header and 10 bytes of payload, 18 in all, so it misses by one byte.
        const qint64 limit = Capture::kHeaderSize + 2 * (Capture::kEntryHeaderSize + 10) + 17;
        Writer w;
        QVERIFY(w.open(file, Source::Serial, kStart, limit));
        QCOMPARE(w.limitBytes(), limit);
        QCOMPARE(w.append(kStart + 1, QByteArray(10, 'a')), Writer::Append::Written);
        QCOMPARE(w.append(kStart + 2, QByteArray(10, 'b')), Writer::Append::Written);
        // The refused entry also closes the writer, which is why the next append reports Failed
        // instead of Full.
        QCOMPARE(w.append(kStart + 3, QByteArray(10, 'c')), Writer::Append::Full);
        QVERIFY(!w.isOpen());
        QCOMPARE(w.append(kStart + 4, "d"), Writer::Append::Failed);  // closed: nothing more lands
        // The 17 spare bytes stay unused: not even the header of the third entry was written.
        QCOMPARE(QFileInfo(file).size(), limit - 17);
        Reader r;
        QVERIFY(r.open(file));
        Reader::Next last{};
        QCOMPARE(readAll(r, &last).size(), 2);
        // A recording stopped by the limit ends on an entry boundary, so it reads as complete.
        QCOMPARE(last, Reader::Next::End);
    }

    void anExistingFileIsNeverOverwritten() {
        const QString file = path(QStringLiteral("taken.kbcap"));
        writeFile(file, "keep me");
        Writer w;
        // Opening must fail with a reason and leave the old content as it was, so a recording
        // always needs a new file name.
        QVERIFY(!w.open(file, Source::Serial, kStart));
        QVERIFY(!w.errorString().isEmpty());
        QCOMPARE(fileBytes(file), QByteArray("keep me"));
    }
};

QTEST_GUILESS_MAIN(TstCaptureFile)
#include "tst_capturefile.moc"
