// SPDX-License-Identifier: MIT
// The sources without commands: a real mosquitto (plain and TLS) and capture files; and the CSV rows
// the command line appends, held against the window's own export of the same records.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "CaptureFile.h"
#include "CellCsvExport.h"
#include "CellRecordRing.h"
#include "CliRunner.h"
#include "InputFile.h"
#include "MosquittoBroker.h"
#include "MqttClient.h"
#include "PipeWriter.h"
#include "ProfileText.h"
#include "bmsframe.h"
#include <sys/stat.h>

namespace {

const QString kTopic = QStringLiteral("kestrelon/bms/SN20260601001/data");
const QByteArray kPayload =
    R"({"soc":87.5,"soh":98,"current":-12.3,"voltage":52.1,"temp":28,"tempMax":31,"cells":[3.25,3.26,3.27,3.28]})";

// An unreadable file and an empty one both give an empty array, so callers compare the result with
// content they expect.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates what is there and counts a short write as failure. The QFile goes out of scope on
// return and closes the file, so a program started afterwards can read the content.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// High byte first. Negative values go out as two's complement: -125 becomes the bytes FF 83, which
// is how a discharge current is put into a frame.
void putU16(QByteArray& p, int v) {
    p.append(char((v >> 8) & 0xFF));
    p.append(char(v & 0xFF));
}

// A full-layout live frame; cell n reads base + 7 n mV, values vary with `seq` and include rounding
// halves for current, temperature and SOC.
QByteArray liveFrame(int seq, int cells) {
    QByteArray p;
    putU16(p, 500 + seq * 7);    // SOC 0.1 %
    putU16(p, 985 - seq);        // SOH 0.1 %
    // Starts at -12.5 A and crosses zero between seq 3 (-0.2 A) and seq 4 (3.9 A), so a handful of
    // frames covers both signs.
    putU16(p, -125 + seq * 41);  // current 0.1 A
    int sumMv = 0;
    QList<int> mv;
    for (int i = 0; i < cells; ++i) {
        // Seq and cell index both shift the value, so a swapped cell or frame shows up: cell 2 of
        // seq 1 is 3100 + 14 + 13 = 3127 mV.
        mv.append(3100 + 7 * i + 13 * seq);
        sumMv += mv.last();
    }
    // Integer division drops the last millivolts. Eight cells at seq 0 add up to 24996 mV, which
    // is sent as 2499, or 24.99 V; compare with the parsed frame, not with the sum of the cells.
    putU16(p, sumMv / 10);     // pack voltage 0.01 V
    putU16(p, 305 + seq);      // temperature max 0.1 °C
    putU16(p, 255 + 3 * seq);  // temperature 0.1 °C
    p.append(char(seq % 3));
    // The count has to match the number of cell values appended at the end of the payload.
    p.append(char(cells));
    putU16(p, seq);  // alarm mask
    for (int v : mv) putU16(p, v);
    return BmsFrame::build(BmsFrame::Cmd::Live, p);
}

// Writes a header and one entry per unit. An empty list leaves a capture with a header only, and a
// failed write gives an empty path.
QString writeCapture(const QString& path, Capture::Source source, const QList<QByteArray>& units) {
    QByteArray bytes = Capture::encodeHeader(source, QDateTime::currentMSecsSinceEpoch());
    quint32 at = 0;
    // The counter is advanced inside the argument, so the entries are stamped 200, 400, 600 and so
    // on, and the first is not at 0.
    for (const QByteArray& u : units) bytes += Capture::encodeEntry(at += 200, u);
    return writeFile(path, bytes) ? path : QString();
}

// The record the window's record timer makes of a live sample.
CellRecord windowRecord(const BmsFrame::Live& lv, quint8 source) {
    CellRecord r;
    // Runs over all slots of the record, not just the cells in the frame: with 4 cells, slots 4
    // and up are set to 0.0, and cells beyond kCells are left out.
    for (int i = 0; i < CellRecord::kCells; ++i)
        r.cellV[size_t(i)] = i < lv.cells.size() ? float(BmsFrame::roundTo(lv.cells[i], 3)) : 0.0f;
    // Rounding happens on the parsed value before it is narrowed to float. Doing it the other way
    // round could tip a value lying on a rounding half to the other side and make the CSV text
    // differ. SOH is taken over without rounding, and timeMs is not set here.
    r.current = float(BmsFrame::roundTo(lv.current, 1));
    r.temp = float(BmsFrame::roundTo(lv.temp, 1));
    r.soc = float(BmsFrame::roundTo(lv.soc, 1));
    r.soh = float(lv.soh);
    r.source = source;
    return r;
}

// A CSV row without its time field, and that time.
QByteArray withoutTime(const QByteArray& row) { return row.mid(row.indexOf(',')); }

}  // namespace

// Qt Test calls init() and cleanup() around each data row, so every row starts with an empty
// folder and no broker. File names such as "odd" or "password" can therefore be used again without
// clashing.
class TstCliSources : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Null until a test creates one; mqttArguments() dereferences it, so the broker has to be
    // started first.
    std::unique_ptr<MosquittoBroker> broker;

    // Only builds the name inside the temporary folder; nothing is created.
    QString path(const QString& name) const { return dir->filePath(name); }

    // Leaves the password out on purpose of the callers, which supply it through the environment
    // or a password file. The port is read from the broker, so call this after start().
    QStringList mqttArguments(bool tls) const {
        QStringList a{"--mqtt",  QStringLiteral("%1:%2").arg(broker->host()).arg(broker->port()),
                      "--topic", kTopic,
                      "--user",  MosquittoBroker::appAccount().name};
        if (tls) {
            a << "--ca-file" << broker->caFile();
        } else {
            a << "--no-tls";
        }
        return a;
    }

    // The CSV rows (header included) the window would export for `frames`, with k as given.
    static QList<QByteArray> windowExport(const QList<QByteArray>& frames, quint8 source, int k) {
        // The ring is filled in frame order and the text cut at line ends: element 0 is the header
        // with its byte order mark, and frame i is element 1 + i.
        CellRecordRing ring;
        for (const QByteArray& f : frames) ring.append(windowRecord(BmsFrame::parseLive(f), source));
        return CellCsvExport::content(ring, k).split('\n');
    }

private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    // Runs after a failed check too, where the test function has returned early, so the broker is
    // released here and not at the end of each test.
    void cleanup() {
        broker.reset();
        dir.reset();
    }

    void monitorFromBroker_data() {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("passwordFromEnvironment");
        QTest::newRow("plain, password file") << false << false;
        QTest::newRow("plain, environment") << false << true;
        QTest::newRow("tls, password file") << true << false;
    }
    void monitorFromBroker() {
        QFETCH(bool, tls);
        QFETCH(bool, passwordFromEnvironment);
        broker = std::make_unique<MosquittoBroker>();
        QVERIFY2(broker->start(tls), qPrintable(broker->lastError()));
        const QString password = MosquittoBroker::appAccount().password;
        CliRunner cli;
        // The count equals the number of messages published below, so the program ends by itself
        // after the second one and finish() has an exit code to collect.
        QStringList arguments = QStringList{"monitor", "--count", "2"} + mqttArguments(tls);
        if (passwordFromEnvironment) {
            cli.setEnvironmentValue(QStringLiteral("KBMS_MQTT_PASSWORD"), password);
        } else {
            // The file ends in a newline, as an editor would leave it. The login only succeeds if
            // that newline is not taken as part of the password.
            QVERIFY(writeFile(path(QStringLiteral("password")), password.toUtf8() + '\n'));
            arguments << "--password-file" << path(QStringLiteral("password"));
        }
        QVERIFY(cli.start(arguments));
        // A broker hands a message that is not retained only to clients already subscribed.
        // Publishing before this line appears could lose the first message, and the count of two
        // would not be reached.
        QVERIFY(cli.waitForError(MqttClient::subscribedText(kTopic)));
        QVERIFY(broker->publish(kTopic, kPayload));
        // Differs from the first payload in its keys: alarm and cycles are present here and absent
        // there, which the checks below rely on.
        QVERIFY(broker->publish(kTopic, R"({"soc":55.5,"cells":[3.3,3.3,3.3,3.3],"alarm":3,"cycles":12})"));
        const CliRunner::Result r = cli.finish();
        QCOMPARE(r.exitCode, 0);
        // Trimming removes the final line end; without it the split would give a third, empty
        // element.
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const QJsonObject first = CliRunner::object(lines[0]);
        QCOMPARE(first.value("source").toString(), QStringLiteral("mqtt"));
        QCOMPARE(first.value("voltage").toDouble(), 52.1);
        QCOMPARE(first.value("current").toDouble(), -12.3);
        QCOMPARE(first.value("soc").toDouble(), 87.5);
        QCOMPARE(first.value("tempMax").toDouble(), 31.0);
        QCOMPARE(first.value("cells").toArray().size(), 4);
        // Fields the message did not carry must be missing from the output, not printed as 0, so a
        // reader can tell unknown from zero.
        QVERIFY(!first.contains("alarm"));
        QVERIFY(!first.contains("cycles"));
        const QJsonObject second = CliRunner::object(lines[1]);
        QCOMPARE(second.value("soc").toDouble(), 55.5);
        QCOMPARE(second.value("alarm").toInt(), 3);
        QCOMPARE(second.value("cycles").toInt(), 12);
        // Plain TCP is said to be unencrypted; the password shows up nowhere.
        QCOMPARE(r.err.contains("not encrypted"), !tls);
        QVERIFY(!r.out.contains(password.toUtf8()));
        QVERIFY(!r.err.contains(password.toUtf8()));
    }

    // The account name is right and only the password is wrong, so the connection itself works and
    // the refusal comes from the broker's login check. Standard output has to stay empty, with the
    // reason on standard error.
    void brokerRefusingTheLogin() {
        broker = std::make_unique<MosquittoBroker>();
        QVERIFY2(broker->start(false), qPrintable(broker->lastError()));
        CliRunner cli;
        cli.setEnvironmentValue(QStringLiteral("KBMS_MQTT_PASSWORD"), QStringLiteral("not-the-password"));
        QVERIFY(cli.start(QStringList{"status"} + mqttArguments(false)));
        const CliRunner::Result r = cli.finish();
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("MQTT"), r.err.constData());
        QVERIFY(r.out.isEmpty());
    }

    void monitorFromCapture() {
        QList<QByteArray> frames;
        for (int i = 0; i < 5; ++i) frames << liveFrame(i, 8);
        const QString capture =
            writeCapture(path(QStringLiteral("serial.kbcap")), Capture::Source::Serial, frames);
        const CliRunner::Result r = CliRunner::run({"monitor", "--capture", capture, "--speed", "0"});
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 5);
        for (int i = 0; i < 5; ++i) {
            const QJsonObject o = CliRunner::object(lines[i]);
            // Expected values come from parsing the same frame again, so the test holds the
            // command line to the parser and needs no second table of numbers.
            const BmsFrame::Live lv = BmsFrame::parseLive(frames[i]);
            QCOMPARE(o.value("source").toString(), QStringLiteral("capture"));
            QCOMPARE(o.value("soc").toDouble(), lv.soc);
            QCOMPARE(o.value("current").toDouble(), lv.current);
            QCOMPARE(o.value("voltage").toDouble(), lv.voltage);
            // liveFrame() puts seq into the alarm mask, so this also checks the order: output line
            // i must come from frame i.
            QCOMPARE(o.value("alarm").toInt(), i);
            QCOMPARE(o.value("cells").toArray().size(), 8);
            // The last cell, to catch a list cut short or shifted; in frame 0 it is 3100 + 49 =
            // 3149 mV.
            QCOMPARE(o.value("cells").toArray().at(7).toDouble(), lv.cells[7]);
        }
        // --count ends before the capture does.
        const CliRunner::Result two =
            CliRunner::run({"monitor", "--capture", capture, "--speed", "0", "--count", "2"});
        QCOMPARE(two.exitCode, 0);
        QCOMPARE(two.out.trimmed().split('\n').size(), 2);
    }

    void emptyCaptureIsNoData() {
        // The header is valid and no entry follows, so this is a readable capture without data,
        // unlike the file of plain text in outsideTextIsEscaped().
        const QString capture =
            writeCapture(path(QStringLiteral("empty.kbcap")), Capture::Source::Serial, {});
        const CliRunner::Result r = CliRunner::run({"monitor", "--capture", capture, "--speed", "0"});
        QCOMPARE(r.exitCode, 3);
        QVERIFY(r.err.contains("no records"));
    }

    // A capture through a pipe (`--capture <(zcat x.kbcap.gz)`) is read once and played: the records and
    // their label come from what was read.
    void captureFromAPipeReplays_data() {
        QTest::addColumn<bool>("anonymous");
        QTest::newRow("named pipe") << false;
        QTest::newRow("pipe handed over as /dev/fd/N") << true;
    }
    void captureFromAPipeReplays() {
        QFETCH(bool, anonymous);
        const QList<QByteArray> units{kPayload, R"({"soc":55.5,"cells":[3.3,3.3,3.3,3.3]})"};
        const QString file = writeCapture(path(QStringLiteral("mqtt.kbcap")), Capture::Source::Mqtt, units);
        const QStringList csv{"--speed", "0", "--format", "csv"};
        // The same capture read as a regular file serves as the reference for the run through the
        // pipe.
        const CliRunner::Result fromFile = CliRunner::run(QStringList{"monitor", "--capture", file} + csv);
        QCOMPARE(fromFile.exitCode, 0);

        CliRunner::Result fromPipe;
        if (anonymous) {
            // As a shell's process substitution does it: the program is handed the reading end.
            const QString script =
                QStringLiteral("exec \"$0\" monitor --capture /dev/fd/3 %1 3< <(cat \"$1\")")
                    .arg(csv.join(QLatin1Char(' ')));
            QProcess bash;
            bash.start(QStringLiteral("bash"),
                       {QStringLiteral("-c"), script, CliRunner::executablePath(), file});
            QVERIFY(bash.waitForFinished(CliRunner::kWait));
            fromPipe.exitCode = bash.exitCode();
            fromPipe.out = bash.readAllStandardOutput();
            fromPipe.err = bash.readAllStandardError();
        } else {
            const QString fifo = path(QStringLiteral("pipe.kbcap"));
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            // Has to exist before the program runs, because opening a named pipe for reading
            // normally waits for a writer. It stays in scope until the run is over.
            const PipeWriter writer(fifo, readFile(file));
            fromPipe = CliRunner::run(QStringList{"monitor", "--capture", fifo} + csv);
        }
        QCOMPARE(fromPipe.exitCode, 0);
        const QList<QByteArray> rows = fromPipe.out.trimmed().split('\n');
        // The header and one row for each of the two units.
        QCOMPARE(rows.size(), 3);
        // The label can only follow from the source in the capture's header, so that header must
        // survive being read from something that cannot be rewound.
        for (const QByteArray& row : rows.mid(1)) QVERIFY2(row.endsWith(",MQTT"), row.constData());
        QList<QByteArray> fileRows = fromFile.out.trimmed().split('\n');
        // The two runs happen at different moments, so the time field is left out of the
        // comparison.
        QCOMPARE(withoutTime(rows[2]), withoutTime(fileRows[2]));
    }

    // Every file argument is opened only as what it claims to be: a named pipe without a writer, a
    // folder or a device is refused with a clear message (or, where a pipe is allowed, waited for only
    // as long as --timeout), nothing blocks, and nothing at the path is replaced.
    void fileArgumentsThatAreNoFiles_data() {
        QTest::addColumn<QStringList>("arguments");  // %X% is the odd path, %CAP% a real capture
        QTest::addColumn<QString>("kind");           // pipe, folder, device (a link to /dev/null)
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // The timeout of 2 is what the expected messages "within 2 s" refer to; change both
        // together.
        const QStringList capture{"monitor", "--capture", "%X%", "--timeout", "2"};
        const QStringList password{"monitor", "--mqtt",    "127.0.0.1", "--password-file",
                                   "%X%",     "--timeout", "2"};
        const QStringList ca{"monitor", "--mqtt", "127.0.0.1", "--ca-file", "%X%"};
        // The serial port does not exist either. The expected message speaks of the profile, so
        // the profile has to be refused before a missing port can end the run.
        const QStringList write{"write-prot", "--serial", "/nonexistent/tty", "--profile", "%X%"};
        // Even with --force, a path that is not a regular file must not be saved over.
        const QStringList save{"save-profile", "--serial", "/nonexistent/tty", "--profile", "%X%", "--force"};
        const QStringList output{"monitor",  "--capture", "%CAP%",    "--speed", "0",
                                 "--format", "csv",       "--output", "%X%"};
        // The expected exit codes differ by cause: 3 when the wait for a capture's data runs out,
        // 2 when an input or profile argument is refused, and 1 when the output cannot be appended
        // to.
        QTest::newRow("capture, pipe without a writer") << capture << "pipe" << 3 << "within 2 s";
        QTest::newRow("capture, folder") << capture << "folder" << 2 << "is a folder";
        QTest::newRow("capture, device") << capture << "device" << 2 << "is a device";
        QTest::newRow("password, pipe without a writer")
            << password << "pipe" << 2 << "did not end within 2 s";
        QTest::newRow("password, folder") << password << "folder" << 2 << "is a folder";
        QTest::newRow("password, device") << password << "device" << 2 << "is a device";
        QTest::newRow("CA file, pipe") << ca << "pipe" << 2 << "is a pipe";
        QTest::newRow("CA file, device") << ca << "device" << 2 << "is a device";
        QTest::newRow("profile to write, pipe") << write << "pipe" << 2 << "is a pipe";
        QTest::newRow("profile to write, device") << write << "device" << 2 << "is a device";
        QTest::newRow("profile to save over, pipe") << save << "pipe" << 2 << "nothing is saved over it";
        QTest::newRow("profile to save over, device") << save << "device" << 2 << "nothing is saved over it";
        QTest::newRow("profile to save over, folder") << save << "folder" << 2 << "nothing is saved over it";
        QTest::newRow("output, pipe") << output << "pipe" << 1 << "nothing appended";
        QTest::newRow("output, device") << output << "device" << 1 << "nothing appended";
    }
    void fileArgumentsThatAreNoFiles() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, kind);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString odd = path(QStringLiteral("odd"));
        if (kind == QLatin1String("pipe")) QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkpath(odd));
        // A link in the temporary folder stands in for the device. If the program replaced the
        // path, the link would be gone, which the checks at the end notice, while /dev/null itself
        // stays as it is.
        if (kind == QLatin1String("device")) QVERIFY(QFile::link(QStringLiteral("/dev/null"), odd));
        const QString capture =
            writeCapture(path(QStringLiteral("c.kbcap")), Capture::Source::Serial, {liveFrame(1, 4)});
        // Loops by reference so that the placeholders are replaced in the list that is run.
        for (QString& a : arguments) {
            a.replace(QStringLiteral("%X%"), odd);
            a.replace(QStringLiteral("%CAP%"), capture);
        }
        const CliRunner::Result r = CliRunner::run(arguments, 60000);
        QVERIFY2(!r.crashed, r.err.constData());
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
        const QFileInfo after(odd);
        // Asks for the kind of the path again, since a pipe replaced by a regular file would still
        // exist and pass a mere existence check.
        if (kind == QLatin1String("pipe")) QCOMPARE(InputFile::kindOf(odd), InputFile::Kind::Pipe);
        if (kind == QLatin1String("folder")) QVERIFY(after.isDir());
        if (kind == QLatin1String("device")) {
            QVERIFY(after.isSymLink());
            QCOMPARE(after.symLinkTarget(), QStringLiteral("/dev/null"));
        }
    }

    // Text from a file reaches the terminal with its control characters escaped: a time stamp or a file
    // name holding escape sequences can neither set the title, nor clear the screen, nor print a line of
    // its own.
    void outsideTextIsEscaped_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("a profile's time stamp") << "stamp";
        QTest::newRow("a capture's file name") << "name";
    }
    void outsideTextIsEscaped() {
        QFETCH(QString, what);
        // The literal is split because a hex escape takes in all hex digits that follow: written
        // in one piece, \x9b31 would be read as a single escape. The bytes C2 9B are U+009B in
        // UTF-8, a control character that some terminals treat like ESC followed by [.
        const QString hostile = QString::fromUtf8(
            "\x1b]0;pwned\x07\x1b[2J\nWritten and verified.\n\xc2\x9b"
            "31m");
        CliRunner::Result r;
        if (what == QLatin1String("stamp")) {
            // Starts from a valid sample and changes one field. Writing it as JSON escapes the
            // control characters in the file, and the program gets the raw ones back when it
            // parses it.
            QJsonObject o = QJsonDocument::fromJson(ProfileText::sample().toJson()).object();
            o.insert(QStringLiteral("savedAt"), hostile);
            const QString profile = path(QStringLiteral("p.json"));
            QVERIFY(writeFile(profile, QJsonDocument(o).toJson()));
            r = CliRunner::run({"write-prot", "--serial", "/nonexistent/tty", "--profile", profile});
            QCOMPARE(r.exitCode, 4);
        } else {
            // The text contains no slash, so it can be part of a Linux file name, line breaks
            // included.
            const QString capture = path(QStringLiteral("cap") + hostile + QStringLiteral(".kbcap"));
            // Long enough that the run fails on the content, not on the length, and the error
            // message then names the file.
            QVERIFY(writeFile(capture, "not a capture at all, but long enough for a header"));
            r = CliRunner::run({"monitor", "--capture", capture});
            QCOMPARE(r.exitCode, 3);
        }
        QVERIFY2(!r.err.contains('\x1b') && !r.err.contains('\x07') && !r.err.contains("\xc2\x9b"),
                 r.err.constData());
        QVERIFY2(
            r.err.contains("\\u001b]0;pwned\\u0007\\u001b[2J\\u000aWritten and verified.\\u000a\\u009b31m"),
            r.err.constData());
        QVERIFY(!r.out.contains("Written and verified"));
    }

    // The rows appended match the window's export of the same records, but for the time of day; a second
    // run appends without a second header.
    void csvMatchesTheWindowsExport() {
        QList<QByteArray> frames;
        for (int i = 0; i < 6; ++i) frames << liveFrame(i, 10);
        const QString capture =
            writeCapture(path(QStringLiteral("serial.kbcap")), Capture::Source::Serial, frames);
        const QString csv = path(QStringLiteral("out.csv"));
        const QStringList arguments{"monitor",  "--capture", capture,    "--speed", "0",
                                    "--format", "csv",       "--output", csv};
        // One second of slack on either side of the two runs, since the rows carry the time of the
        // run and not that of the capture.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
        QCOMPARE(CliRunner::run(arguments).exitCode, 0);
        // The same arguments again: this run finds the file already there and must add rows only.
        QCOMPARE(CliRunner::run(arguments).exitCode, 0);
        const QDateTime end = QDateTime::currentDateTime().addSecs(1);

        const QByteArray written = readFile(csv);
        // The k of 10 equals the cells in each frame, so the export has the same columns as the
        // file written by the command line.
        const QList<QByteArray> expected = windowExport(frames, CellRecord::kSourceSerial, 10);
        QVERIFY(written.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(written.count("\xEF\xBB\xBF"), 1);
        QList<QByteArray> rows = written.split('\n');
        // The file ends with a line end, so the split leaves an empty last piece. Taking it off
        // checks that end and makes the row count exact.
        QCOMPARE(rows.takeLast(), QByteArray());
        QCOMPARE(rows.size(), 1 + 2 * 6);
        QCOMPARE(rows[0], expected[0]);  // the byte order mark and the header, once
        for (int i = 1; i < rows.size(); ++i) {
            // Maps both runs onto the six expected rows: row 6 compares with expected[6], and row
            // 7, the first of the second run, with expected[1] again.
            QCOMPARE(withoutTime(rows[i]), withoutTime(expected[1 + (i - 1) % 6]));
            const QDateTime t = QDateTime::fromString(QString::fromUtf8(rows[i].left(rows[i].indexOf(','))),
                                                      "yyyy-MM-dd HH:mm:ss");
            // The time field has whole seconds only, so the milliseconds are cut from the lower
            // bound as well: a start of 12:00:00.700 is compared as 12:00:00.000.
            QVERIFY2(t >= start.addMSecs(-start.time().msec()) && t <= end, rows[i].constData());
        }
    }

    // A file made earlier with fewer cell columns keeps them; a capture of MQTT records is labelled so.
    void appendingKeepsTheFilesColumns() {
        const QString csv = path(QStringLiteral("old.csv"));
        // headerLine() carries no byte order mark, so it is put in front here to make the file
        // look like a complete export with four cell columns and one row.
        QVERIFY(writeFile(csv, "\xEF\xBB\xBF" + CellCsvExport::headerLine(4) +
                                   "2026-06-01 10:24:00,13.000,0.00,25.0,"
                                   "50.0,100.0,0.0,3.250,3.250,3.250,3.250,MQTT\n"));
        // The second unit has six cells, two more than the file has columns for.
        const QList<QByteArray> units{kPayload, R"({"soc":55.5,"cells":[3.3,3.3,3.3,3.3,3.31,3.32]})"};
        const QString capture =
            writeCapture(path(QStringLiteral("mqtt.kbcap")), Capture::Source::Mqtt, units);
        const CliRunner::Result r = CliRunner::run(
            {"monitor", "--capture", capture, "--speed", "0", "--format", "csv", "--output", csv});
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> rows = readFile(csv).trimmed().split('\n');
        // The header, the row already there and the two appended ones.
        QCOMPARE(rows.size(), 4);
        for (const QByteArray& row : rows.mid(1)) {
            // Seven fields before the cells, four cells and the label make 12 fields, and so 11
            // commas.
            QCOMPARE(row.count(','), 7 + 4);
            QVERIFY(row.endsWith(",MQTT"));
        }
        // The label directly after the fourth cell shows that 3.31 and 3.32 were dropped and no
        // columns were added.
        QVERIFY2(rows[3].contains(",55.5,") && rows[3].contains(",3.300,3.300,3.300,3.300,MQTT"),
                 rows[3].constData());

        // Something that is no export is not appended to.
        QVERIFY(writeFile(path(QStringLiteral("notes.csv")), "a,b,c\n"));
        const CliRunner::Result refused =
            CliRunner::run({"monitor", "--capture", capture, "--speed", "0", "--format", "csv", "--output",
                            path(QStringLiteral("notes.csv"))});
        // Besides the exit code, the bytes must be unchanged, so the refusal has to come before
        // anything is written.
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(readFile(path(QStringLiteral("notes.csv"))), QByteArray("a,b,c\n"));
    }

    // The shared row function is the export's: every row of an export is rowText of its record.
    void rowTextIsTheExportsRow_data() {
        QTest::addColumn<int>("k");
        QTest::newRow("k 1") << 1;
        QTest::newRow("k 16") << 16;
        QTest::newRow("k 32") << 32;
    }
    void rowTextIsTheExportsRow() {
        QFETCH(int, k);
        CellRecordRing ring;
        QList<CellRecord> records;
        for (int i = 0; i < 40; ++i) {
            // Twenty cells per record put k on both sides: 1 and 16 cut cells off, while 32 asks
            // for more columns than the frame filled. The source runs through 0 to 4.
            CellRecord r = windowRecord(BmsFrame::parseLive(liveFrame(i, 20)), quint8(i % 5));
            // Steps of 997 s, or 16 min 37 s, change minutes and seconds from one row to the next,
            // so a row matched with the wrong record would differ in its time.
            r.timeMs = 1'780'000'000'000 + qint64(i) * 997'000;
            // Has more decimals than the three a cell is printed with, and two digits before the
            // point, unlike the other cells here.
            if (i == 7) r.cellV[0] = 12.3456f;  // off the short path
            ring.append(r);
            records << r;
        }
        QList<QByteArray> rows = CellCsvExport::content(ring, k).split('\n');
        // The first row still has its byte order mark, so the column count must come out right
        // with it in place.
        QCOMPARE(CellCsvExport::headerColumnCount(rows[0]), k);
        for (int i = 0; i < records.size(); ++i)
            QCOMPARE(CellCsvExport::rowText(records[i], k), rows[1 + i] + '\n');
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstCliSources)
#include "tst_clisources.moc"
