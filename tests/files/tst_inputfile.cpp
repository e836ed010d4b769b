// SPDX-License-Identifier: MIT
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "InputFile.h"
#include "PipeReader.h"
#include "PipeWriter.h"
#include <sys/stat.h>
#include <unistd.h>

using InputFile::Accept;
using InputFile::Kind;
using InputFile::Read;

// Test table columns hold their values as QVariant, so these enums have to be known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(InputFile::Kind)
Q_DECLARE_METATYPE(InputFile::Accept)
Q_DECLARE_METATYPE(InputFile::Read)

namespace {

// Every call that could block on a pipe runs under this: a regression ends the test at once with
// SIGALRM instead of holding it until the suite's time-out.
struct BlockGuard {
    // Twenty seconds is far above the 1500 ms read limit used below, so a read that times out
    // properly ends well before the alarm.
    BlockGuard() { ::alarm(20); }
    // Cancels the pending alarm; otherwise it would kill a later test. A process has a single
    // alarm, so guards must not be nested: the inner one would disarm the outer.
    ~BlockGuard() { ::alarm(0); }
};

}  // namespace

// The tests build real file system entries in one temporary directory, which is shared by the
// whole run and emptied of known names after each row.
class TstInputFile : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Returns the full path, or an empty string if the file could not be opened or written in
    // full. Callers check for empty, so a failed set-up is not taken for a failed test subject.
    QString makeFile(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        return f.fileName();
    }
    QString makeFifo(const QString& name) {
        const QString path = dir.filePath(name);
        // mkfifo fails if the name already exists, so a pipe left over from an earlier row would
        // give an empty path here. Mode 0600 lets the owner read and write it.
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    }

    // What each kind of path is made of, by name: the table rows refer to these.
    QString pathFor(const QString& what) {
        if (what == QLatin1String("regular")) return makeFile(QStringLiteral("regular.json"), "{}");
        // This name is not created by any helper and so stays absent.
        if (what == QLatin1String("missing")) return dir.filePath(QStringLiteral("absent"));
        if (what == QLatin1String("folder")) return dir.path();
        if (what == QLatin1String("named pipe")) return makeFifo(QStringLiteral("fifo"));
        // A system node outside the temporary directory; `cleanup` has nothing to remove for it.
        if (what == QLatin1String("device")) return QStringLiteral("/dev/null");
        if (what == QLatin1String("link to a regular file")) {
            const QString target = makeFile(QStringLiteral("target.json"), "{}");
            const QString link = dir.filePath(QStringLiteral("link.json"));
            // Creating a link fails when its name is taken, which again relies on `cleanup`
            // between rows.
            return QFile::link(target, link) ? link : QString();
        }
        // /dev/zero delivers bytes without end, so a reader that trusted the .json name of the
        // link would not reach an end of file.
        if (what == QLatin1String("link to a device")) {
            const QString link = dir.filePath(QStringLiteral("zero.json"));
            return QFile::link(QStringLiteral("/dev/zero"), link) ? link : QString();
        }
        if (what == QLatin1String("dangling link")) {
            const QString link = dir.filePath(QStringLiteral("dangling.json"));
            return QFile::link(dir.filePath(QStringLiteral("nowhere")), link) ? link : QString();
        }
        // A misspelt name in a table row ends here, and the empty path fails the caller's check.
        return {};
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }
    // Qt Test calls this after every row. A row makes just a few of these names, so the result of
    // `remove` is ignored; removing a link leaves its target alone, which matters for /dev/zero.
    void cleanup() {
        // Each row makes its own entries; names repeat between rows.
        for (const char* name :
             {"regular.json", "fifo", "target.json", "link.json", "zero.json", "dangling.json", "sock"})
            QFile::remove(dir.filePath(QLatin1String(name)));
    }

    // Links are judged by what they lead to: one to a regular file counts as Regular, a dangling
    // one as Missing. `replaceable` holds for exactly these two kinds, where writing a new file
    // destroys no folder, pipe or device.
    void kinds_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("replaceable");
        QTest::newRow("regular file") << "regular" << Kind::Regular << true;
        QTest::newRow("nothing there") << "missing" << Kind::Missing << true;
        QTest::newRow("folder") << "folder" << Kind::Directory << false;
        QTest::newRow("named pipe") << "named pipe" << Kind::Pipe << false;
        QTest::newRow("device node") << "device" << Kind::Device << false;
        QTest::newRow("link to a regular file") << "link to a regular file" << Kind::Regular << true;
        QTest::newRow("link to a device") << "link to a device" << Kind::Device << false;
        QTest::newRow("dangling link") << "dangling link" << Kind::Missing << true;
    }
    void kinds() {
        QFETCH(QString, what);
        QFETCH(Kind, kind);
        QFETCH(bool, replaceable);
        const QString path = pathFor(what);
        // Guards against a failed set-up, which could otherwise pass as Missing.
        QVERIFY(!path.isEmpty());
        QCOMPARE(InputFile::kindOf(path), kind);
        QCOMPARE(InputFile::replaceable(InputFile::kindOf(path)), replaceable);
    }

    void aSocketIsNoFile() {
        QLocalServer server;
        // On Unix a server name that is an absolute path puts the socket at that place, so it
        // appears as an entry in the test directory.
        QVERIFY(server.listen(dir.filePath(QStringLiteral("sock"))));
        QCOMPARE(InputFile::kindOf(server.fullServerName()), Kind::Socket);
        QFile file;
        // Even the wider of the two accept modes refuses a socket.
        QVERIFY(!InputFile::openForReading(file, server.fullServerName(), Accept::RegularOrPipe).ok);
    }

    // Opened only as what it claims to be; a pipe without a writer opens at once, and a refusal names
    // the kind found instead of a system error.
    void openForReading_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<Accept>("accept");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("systemError");
        QTest::newRow("regular") << "regular" << Accept::Regular << true << false;
        QTest::newRow("regular, pipes allowed") << "regular" << Accept::RegularOrPipe << true << false;
        QTest::newRow("link to a regular file")
            << "link to a regular file" << Accept::Regular << true << false;
        // The one row with a system error: here there is no kind to object to, so the failure
        // comes from the operating system. The other refusals are decided by kind and leave that
        // text empty.
        QTest::newRow("missing") << "missing" << Accept::RegularOrPipe << false << true;
        QTest::newRow("folder") << "folder" << Accept::RegularOrPipe << false << false;
        QTest::newRow("named pipe, files only") << "named pipe" << Accept::Regular << false << false;
        // A plain blocking open of a FIFO for reading waits until a writer appears. This row
        // passes only if the open does not wait.
        QTest::newRow("named pipe without a writer")
            << "named pipe" << Accept::RegularOrPipe << true << false;
        QTest::newRow("device") << "device" << Accept::RegularOrPipe << false << false;
        QTest::newRow("link to a device") << "link to a device" << Accept::Regular << false << false;
    }
    void openForReading() {
        QFETCH(QString, what);
        QFETCH(Accept, accept);
        QFETCH(bool, ok);
        QFETCH(bool, systemError);
        const QString path = pathFor(what);
        QVERIFY(!path.isEmpty());
        QFile file;
        // Armed before the open, since the open itself is what could block.
        const BlockGuard guard;
        const InputFile::Opened opened = InputFile::openForReading(file, path, accept);
        QCOMPARE(opened.ok, ok);
        // A refusal must also leave the QFile closed, so that a caller cannot read from it by
        // mistake.
        QCOMPARE(file.isOpen(), ok);
        QCOMPARE(!opened.systemError.isEmpty(), systemError);
        // The kind is reported on success and on refusal alike.
        QCOMPARE(opened.kind, InputFile::kindOf(path));
    }

    // A pipe is read to its end, within the limits; a regular file at once.
    void readWhole_data() {
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("writerDelayMs");
        QTest::addColumn<bool>("writerStays");
        QTest::addColumn<Read>("read");
        // 5000 bytes lie under the limit of 8192 used by the test, 9000 above it.
        const QByteArray some(5000, 'p');
        QTest::newRow("regular file") << false << some << 0 << false << Read::Whole;
        QTest::newRow("regular file over the limit")
            << false << QByteArray(9000, 'p') << 0 << false << Read::TooLong;
        QTest::newRow("pipe, written and closed") << true << some << 0 << false << Read::Whole;
        // For the first 150 ms the pipe has no writer. A read then returns zero bytes, just as at
        // the end of the data, and must not be taken for the end.
        QTest::newRow("pipe whose writer comes later") << true << some << 150 << false << Read::Whole;
        QTest::newRow("pipe over the limit") << true << QByteArray(9000, 'p') << 0 << false << Read::TooLong;
        // The 5000 bytes arrive, but without a close there is no end of file, so the result is
        // TimedOut although the data is there.
        QTest::newRow("pipe whose writer never closes") << true << some << 0 << true << Read::TimedOut;
        // An empty input is still a complete one: Whole with no bytes, in contrast to a writer
        // that has not come yet.
        QTest::newRow("pipe closed without a byte") << true << QByteArray() << 0 << false << Read::Whole;
    }
    void readWhole() {
        QFETCH(bool, pipe);
        QFETCH(QByteArray, bytes);
        QFETCH(int, writerDelayMs);
        QFETCH(bool, writerStays);
        QFETCH(Read, read);
        constexpr qint64 kLimit = 8192;
        const QString path =
            pipe ? makeFifo(QStringLiteral("fifo")) : makeFile(QStringLiteral("regular.json"), bytes);
        QVERIFY(!path.isEmpty());
        const BlockGuard guard;
        QFile file;
        // The read end is open before the writer is created, so the writer finds a reader on the
        // pipe.
        QVERIFY(InputFile::openForReading(file, path, Accept::RegularOrPipe).ok);
        // Declared after the guard and therefore destroyed before it: tearing down the writer
        // still runs under the alarm. It lives past the read so that `writerStays` can hold the
        // pipe open.
        std::unique_ptr<PipeWriter> writer;
        if (pipe) writer = std::make_unique<PipeWriter>(path, bytes, writerDelayMs, writerStays);
        QByteArray out;
        QCOMPARE(InputFile::readWhole(file, kLimit, 1500, &out), read);
        // The content is compared only for a complete read; the other results make no promise here
        // about what `out` holds.
        if (read == Read::Whole) QCOMPARE(out, bytes);
    }

    // The same for a pipe that is no named pipe: process substitution hands over /dev/fd/N.
    void readWholeFromAnAnonymousPipe() {
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        // Seven bytes fit into the pipe's buffer, so this write returns although nobody reads yet.
        // Closing the write end afterwards gives the reader its end of file.
        QCOMPARE(::write(fds[1], "secret\n", 7), ssize_t(7));
        ::close(fds[1]);
        // The path leads to the descriptor of this process, so `fds[0]` has to stay open until the
        // file has been opened through it.
        const QString path = QStringLiteral("/dev/fd/%1").arg(fds[0]);
        QCOMPARE(InputFile::kindOf(path), Kind::Pipe);
        QFile file;
        QVERIFY(InputFile::openForReading(file, path, Accept::RegularOrPipe).ok);
        QByteArray out;
        QCOMPARE(InputFile::readWhole(file, 4096, 1500, &out), Read::Whole);
        QCOMPARE(out, QByteArray("secret\n"));
        ::close(fds[0]);
    }

    // In the background of the event loop: the loop turns while the writer takes its time.
    void pipeReader_data() {
        // The test's limit is 500000 bytes: 300000 pass and 600000 do not. Both exceed the usual
        // 64 KiB buffer of a Linux pipe, so the reader has to empty it repeatedly while the writer
        // waits for room.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("writerDelayMs");
        QTest::addColumn<PipeReader::End>("end");
        QTest::newRow("written and closed") << QByteArray(300000, 'c') << 0 << PipeReader::End::Whole;
        QTest::newRow("writer comes later") << QByteArray(1000, 'c') << 200 << PipeReader::End::Whole;
        QTest::newRow("over the limit") << QByteArray(600000, 'c') << 0 << PipeReader::End::TooLong;
        QTest::newRow("closed without a byte") << QByteArray() << 0 << PipeReader::End::Whole;
    }
    void pipeReader() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, writerDelayMs);
        QFETCH(PipeReader::End, end);
        const QString path = makeFifo(QStringLiteral("fifo"));
        QVERIFY(!path.isEmpty());
        // Held by a unique_ptr because `start` takes ownership of the open file; it must not be
        // used here after the move.
        auto file = std::make_unique<QFile>();
        QVERIFY(InputFile::openForReading(*file, path, Accept::RegularOrPipe).ok);
        PipeReader reader;
        // Attached before `start`, so a signal sent too early would be counted and fail the check
        // for zero below.
        QSignalSpy finished(&reader, &PipeReader::finished);
        reader.start(std::move(file), 500000);
        QVERIFY(reader.running());
        // Not ended by the missing writer: nothing is decided before the pipe says so.
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 0);
        // Created only now, to prove that the reader stays running on a pipe without a writer.
        const PipeWriter writer(path, bytes, writerDelayMs);
        // Turns the event loop while waiting. The reader does its work from that loop, so a plain
        // sleep would not let it finish.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.at(0).at(0).value<PipeReader::End>(), end);
        QVERIFY(!reader.running());
        // After TooLong the reader holds nothing: a truncated input cannot be mistaken for a
        // complete one.
        QCOMPARE(reader.bytes(), end == PipeReader::End::Whole ? bytes : QByteArray());
    }
};

// A QCoreApplication is enough: it supplies the event loop that the pipe reader needs.
QTEST_GUILESS_MAIN(TstInputFile)
#include "tst_inputfile.moc"
