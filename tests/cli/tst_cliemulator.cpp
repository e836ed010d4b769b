// SPDX-License-Identifier: MIT
// Every command of the command line against the module emulator on a pseudo-terminal: live records as
// JSON and CSV, the pack configuration and thresholds, profiles saved and written with their read-back,
// and a clean end on SIGINT / SIGTERM.
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "CellCsvExport.h"
#include "Chemistry.h"
#include "CliRunner.h"
#include "EmulatorProcess.h"
#include "ModuleState.h"
#include "ProfileText.h"
#include "ProtectionRules.h"

namespace {

// The same 120000 ms the runner uses, so the waits written directly in this suite are as patient
// as those inside CliRunner.
constexpr int kWait = CliRunner::kWait;

// A file that cannot be opened reads as empty, just like an empty one. interruptEndsMonitorCleanly
// relies on that: it polls for a CSV file that may not exist yet, and an empty result counts 0
// line ends, so the wait goes on.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Each test brings up its own emulator with startEmulator(), points the program at it with
// serial(), and judges the run by exit code, the two output streams, the files written and the
// frames the emulator says it received. Control commands such as "lose-writes on" change the
// emulator while it runs. Qt Test calls init() and cleanup() around every test and every data row,
// so neither emulator settings nor files carry over from one case to the next.
class TstCliEmulator : public QObject {
    Q_OBJECT

    std::unique_ptr<EmulatorProcess> emu;
    // Scratch folder for profiles and CSV files. It is new for each test and data row, which lets
    // the tests reuse fixed names such as profile.json.
    std::unique_ptr<QTemporaryDir> dir;

    // The emulator at rest (no current, so the module takes threshold writes), two live frames a second.
    void startEmulator(const QStringList& extra = {}) {
        // A failing QVERIFY2 returns from this helper alone. The test is then already marked as
        // failed, but the lines after the call in the calling test still run.
        emu = std::make_unique<EmulatorProcess>();
        QVERIFY2(emu->start(QStringList{"--rate", "2", "--current", "0"} + extra),
                 qPrintable(emu->lastError()));
    }
    // Needs startEmulator() first, because it dereferences emu. The path is asked for at each call
    // and belongs to the emulator of the current test.
    QStringList serial() const { return {"--serial", emu->portPath()}; }
    QString path(const QString& name) const { return dir->filePath(name); }

    // One complete program run for each call. A crash is logged with its standard error, since the
    // caller's comparison would show just two numbers. A program that could not be started comes
    // back with exit code -1 and not crashed, so the exit code comparison is what catches it.
    CliRunner::Result run(const QStringList& arguments) {
        const CliRunner::Result r = CliRunner::run(arguments);
        if (r.crashed) qWarning().noquote() << "crashed:" << r.err;
        return r;
    }

    // Runs a command that prints a single JSON object. The whole output is parsed at once, so a
    // second line or stray text gives an empty object, and the caller's comparison of values then
    // fails. A non-zero exit is logged here because the caller sees nothing but the object.
    QJsonObject readJson(const QString& command) {
        const CliRunner::Result r = run(QStringList{command} + serial());
        if (r.exitCode != 0) qWarning().noquote() << r.err;
        return CliRunner::object(r.out.trimmed());
    }

    // Comparing with json.size() catches a short write. The file is closed when f goes out of
    // scope, which flushes its buffer before the caller starts the program that reads it.
    bool writeProfile(const QByteArray& json) {
        QFile f(path(QStringLiteral("profile.json")));
        return f.open(QIODevice::WriteOnly) && f.write(json) == json.size();
    }

    // Checks one live record whatever its source frame was, so only keys common to them all are
    // required; "alarm" and "cycles" are left to the callers. It assumes an emulator started
    // through startEmulator(), because the expected current comes from there.
    static void verifyLiveObject(const QJsonObject& o, int cells) {
        for (const char* key :
             {"time", "source", "voltage", "current", "soc", "soh", "temp", "tempMax", "cells"})
            QVERIFY2(o.contains(QLatin1String(key)), key);
        QCOMPARE(o.value("source").toString(), QStringLiteral("serial"));
        const QDateTime time = QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs);
        QVERIFY(time.isValid());
        QCOMPARE(time.timeSpec(), Qt::UTC);
        // Checked on the raw text, because a reader of the JSON sees the string and not the parsed
        // time.
        QVERIFY(o.value("time").toString().endsWith(QLatin1Char('Z')));
        // Ten minutes either way, 600000 ms, leaves room for a slow machine. Local time labelled
        // as UTC would be off by the zone's offset, for example 3600000 ms for one hour, and
        // fails.
        QVERIFY(qAbs(time.msecsTo(QDateTime::currentDateTimeUtc())) < 10 * 60 * 1000);
        const QJsonArray cellArray = o.value("cells").toArray();
        QCOMPARE(cellArray.size(), cells);
        double sum = 0;
        for (const QJsonValue& v : cellArray) {
            // The range also settles the unit: a cell written in millivolts, say 3300, fails where
            // 3.3 passes.
            QVERIFY(v.toDouble() > 2.0 && v.toDouble() < 4.5);
            sum += v.toDouble();
        }
        // The emulator's pack voltage is the sum of its cells, in 10 mV steps.
        QVERIFY2(qAbs(sum - o.value("voltage").toDouble()) < 0.02 * cells, qPrintable(QString::number(sum)));
        // Zero because startEmulator() passes "--current 0".
        QCOMPARE(o.value("current").toDouble(), 0.0);
    }

private slots:
    // A new folder for each test and each data row; a test that fails here does not go on to start
    // an emulator.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }
    // Runs after a failed test too, so emu may still be null when the failure came before the
    // emulator was created. The emulator has to stop properly for the test to pass, and it goes
    // before the folder does.
    void cleanup() {
        if (emu) QVERIFY(emu->stop());
        emu.reset();
        dir.reset();
    }

    void statusPrintsOneRecord() {
        startEmulator({"--cells", "12"});
        // The mask is set before the program starts, so a live frame it picks up already carries
        // 5.
        QVERIFY(emu->command("alarm 0005"));
        const CliRunner::Result r = run(QStringList{"status"} + serial());
        QCOMPARE(r.exitCode, 0);
        // trimmed() takes the final line end away, so one record gives exactly one part. A second
        // record or a message mixed into standard output would give more.
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        const QJsonObject o = CliRunner::object(lines.first());
        verifyLiveObject(o, 12);
        if (o.contains("alarm")) QCOMPARE(o.value("alarm").toInt(), 5);  // a live frame; registers carry none
    }

    // Follows several records in a row: their number, their order in time, and the fields that
    // just some of them carry. The cell count of 16 is what the emulator uses when no --cells is
    // given.
    void monitorCountPrintsJsonLines() {
        startEmulator();
        QVERIFY(emu->command("cycles 321"));
        const CliRunner::Result r = run(QStringList{"monitor", "--count", "4"} + serial());
        QCOMPARE(r.exitCode, 0);
        // Not trimmed, unlike in statusPrintsOneRecord. Four terminated lines split into five
        // parts with an empty last one, so a missing final line end or half a fifth record shows
        // up.
        const QList<QByteArray> lines = r.out.split('\n');
        QCOMPARE(lines.size(), 5);  // four lines and nothing after the last line end
        QVERIFY(lines.last().isEmpty());
        QDateTime previous;
        bool sawAlarm = false;
        bool sawCycles = false;
        for (int i = 0; i < 4; ++i) {
            const QJsonObject o = CliRunner::object(lines[i]);
            QVERIFY2(!o.isEmpty(), lines[i].constData());
            verifyLiveObject(o, 16);
            const QDateTime time = QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs);
            // The first record has no predecessor, and previous is still invalid then. Equal times
            // are accepted; a step backwards is not.
            QVERIFY(!previous.isValid() || previous <= time);
            previous = time;
            sawAlarm |= o.contains("alarm");
            // Records differ in what they carry, so the value is compared where the key exists and
            // its absence is no failure.
            if (o.contains("cycles")) {
                sawCycles = true;
                QCOMPARE(o.value("cycles").toInt(), 321);
            }
        }
        // Live frames carry the alarm mask, the Modbus poll the cycle count; the emulator sends both.
        QVERIFY(sawAlarm);
        // A record with the cycle count is not required among the four. Where one occurred, the
        // loop has already compared it with 321.
        Q_UNUSED(sawCycles)
    }

    void statusAsCsvOnStandardOutput() {
        startEmulator({"--cells", "8"});
        const CliRunner::Result r = run(QStringList{"status", "--format", "csv"} + serial());
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> lines = r.out.split('\n');
        QCOMPARE(lines.size(), 3);
        // split() removed the line end that headerLine() includes, so it is put back for the
        // comparison. The header is the very first thing on standard output, with no byte order
        // mark in front; the file checked in interruptEndsMonitorCleanly does have one.
        QCOMPARE(lines[0] + '\n', CellCsvExport::headerLine(8));
        const QList<QByteArray> fields = lines[1].split(',');
        // Sixteen fields for 8 cells: one for each cell and eight others, among them the time in
        // front and the source at the end.
        QCOMPARE(fields.size(), 7 + 8 + 1);
        QCOMPARE(QString::fromUtf8(fields.last()), QStringLiteral("串口"));
        QVERIFY(QDateTime::fromString(QString::fromUtf8(fields[0]), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    .isValid());
    }

    void readConfigReportsThePack() {
        // Fifteen cells on purpose, one fewer than the 16 the emulator has configured. The two
        // numbers come back as "identifiedSeries" and "series", and a program that mixed them up
        // would fail.
        startEmulator({"--cells", "15"});
        const QJsonObject o = readJson(QStringLiteral("read-config"));
        QCOMPARE(o.value("configured").toBool(), true);
        QCOMPARE(o.value("chemistry").toInt(), 3);
        QCOMPARE(o.value("chemistryLabel").toString(), Chemistry::label(3));
        QCOMPARE(o.value("capacityMah").toInt(), 100000);
        QCOMPARE(o.value("series").toInt(), 16);
        QCOMPARE(o.value("parallel").toInt(), 1);
        QCOMPARE(o.value("identifiedSeries").toInt(), 15);
        // Counted on the emulator's side, which shows that a request really crossed the port. At
        // least one is asked for, so a repeated request does no harm.
        QVERIFY(emu->receivedCount(0x21) >= 1);
    }

    void readProtReportsTheThresholds() {
        startEmulator();
        const QJsonObject o = readJson(QStringLiteral("read-prot"));
        // The expected map is built from the same library code the application uses, then extended
        // by the two keys that describe where the thresholds come from. The maps are compared
        // whole, so an additional or missing key fails as well as a wrong value.
        QVariantMap expected = ProtectionRules::toMap(ModuleState::libraryDefaults(3, 1000));
        expected.insert(QStringLiteral("source"), QStringLiteral("library"));
        expected.insert(QStringLiteral("backup"), false);
        QCOMPARE(o.toVariantMap(), expected);
    }

    // Goes through three saves to one file: a new file, a refused overwrite, and a forced one. The
    // saved text is read back with PackProfile::fromJson(), so it must also be a profile that
    // write-prot could load.
    void saveProfileWritesWhatTheModuleHolds() {
        startEmulator();
        const QString file = path(QStringLiteral("saved.json"));
        CliRunner::Result r = run(QStringList{"save-profile", "--profile", file} + serial());
        QCOMPARE(r.exitCode, 0);
        const QByteArray saved = readFile(file);
        QString refusal;
        const std::optional<PackProfile> p = PackProfile::fromJson(saved, &refusal);
        QVERIFY2(p.has_value(), qPrintable(refusal));
        QCOMPARE(p->pack.chemistry, 3);
        QCOMPARE(p->pack.capacityMah, 100000);
        QCOMPARE(p->pack.series, 16);
        QCOMPARE(p->pack.parallel, 1);
        QCOMPARE(p->chemistryLabel, Chemistry::label(3));
        QCOMPARE(p->firmware, QStringLiteral("协议 0x0201"));
        QVERIFY(p->protection.params == ModuleState::libraryDefaults(3, 1000));
        // The time of saving must be within ten minutes of now, so a fixed or empty time does not
        // pass.
        QVERIFY(qAbs(p->savedAt.secsTo(QDateTime::currentDateTimeUtc())) < 600);

        // An existing file stays as it is unless --force is given.
        r = run(QStringList{"save-profile", "--profile", file} + serial());
        QCOMPARE(r.exitCode, 4);
        QVERIFY(r.err.contains("--force"));
        // Compared byte for byte, so a rewrite that changed nothing but the time of saving would
        // be noticed where it alters the text.
        QCOMPARE(readFile(file), saved);
        // The module's version changes between the saves to make the forced one visible. With the
        // same version, a run that accepted --force and wrote nothing could not be told from a
        // real overwrite.
        QVERIFY(emu->command("version 0203"));
        r = run(QStringList{"save-profile", "--profile", file, "--force"} + serial());
        QCOMPARE(r.exitCode, 0);
        // has_value() comes first because the next line dereferences the optional.
        QVERIFY(PackProfile::fromJson(readFile(file), &refusal).has_value());
        QCOMPARE(PackProfile::fromJson(readFile(file), &refusal)->firmware, QStringLiteral("协议 0x0203"));
    }

    // Without --yes the command is a preview: the differences go to standard output, the hint
    // about --yes to standard error, and the exit code is 4. The module must be untouched, which
    // is checked twice, by the frames it received and by reading the thresholds again.
    void writeProtWithoutYesChangesNothing() {
        startEmulator();
        QVERIFY(writeProfile(ProfileText::sample().toJson()));
        const QJsonObject before = readJson(QStringLiteral("read-prot"));
        const CliRunner::Result r =
            run(QStringList{"write-prot", "--profile", path(QStringLiteral("profile.json"))} + serial());
        QCOMPARE(r.exitCode, 4);
        const QString out = QString::fromUtf8(r.out);
        // Each text reads from the module's value to the profile's: 16 cells in the emulator
        // become the sample's 14, and OV 3700 becomes 4150. Swapped sides would fail.
        QVERIFY2(out.contains(QStringLiteral("串数: 16 → 14")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("过充保护 OV: 3700 mV → 4150 mV")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("化学类型: C-3.2V磷酸铁锂 → B-3.6V三元锂")), qPrintable(out));
        QVERIFY(r.err.contains("--yes"));
        QCOMPARE(emu->receivedCount(0x20), 0);
        QCOMPARE(emu->receivedCount(0x23), 0);
        QCOMPARE(readJson(QStringLiteral("read-prot")), before);
    }

    // The sample differs from the emulator in both the pack and the thresholds, so one run must
    // write both. The result is then read back by separate runs, independently of the program's
    // own verification.
    void writeProtWithYesWritesAndVerifies() {
        startEmulator();
        const PackProfile profile = ProfileText::sample();
        QVERIFY(writeProfile(profile.toJson()));
        CliRunner::Result r = run(
            QStringList{"write-prot", "--yes", "--profile", path(QStringLiteral("profile.json"))} + serial());
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(r.out.contains("Written and verified"));
        // Exactly one frame of each kind: a repeated write would fail here although the values
        // read back would be right.
        QVERIFY(emu->receivedCount(0x20) == 1);
        QVERIFY(emu->receivedCount(0x23) == 1);

        QVariantMap expected = profile.protectionMap();
        // Before the write, readProtReportsTheThresholds sees "library" and false for these two
        // keys. The write turns them into "user" and true.
        expected.insert(QStringLiteral("source"), QStringLiteral("user"));
        expected.insert(QStringLiteral("backup"), true);
        QCOMPARE(readJson(QStringLiteral("read-prot")).toVariantMap(), expected);
        const QJsonObject config = readJson(QStringLiteral("read-config"));
        QCOMPARE(config.value("chemistry").toInt(), 2);
        QCOMPARE(config.value("capacityMah").toInt(), 52000);
        QCOMPARE(config.value("series").toInt(), 14);
        QCOMPARE(config.value("parallel").toInt(), 2);

        // Written once, the module holds the profile: a second run writes nothing.
        r = run(QStringList{"write-prot", "--yes", "--profile", path(QStringLiteral("profile.json"))} +
                serial());
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains("nothing to write"));
        // The emulator counts from its start, so the totals still being 1 means the second run
        // sent neither frame.
        QCOMPARE(emu->receivedCount(0x20), 1);
        QCOMPARE(emu->receivedCount(0x23), 1);
    }

    // Only the thresholds differ: the pack configuration is not written at all.
    void writeProtOfThresholdsAlone() {
        startEmulator();
        PackProfile profile = ProfileText::sample();
        // These are the values readConfigReportsThePack finds in a fresh emulator. The label is
        // changed together with the chemistry number so that the profile describes a single
        // chemistry.
        profile.pack = {3, 100000, 16, 1};
        profile.chemistryLabel = Chemistry::label(3);
        QVERIFY(writeProfile(profile.toJson()));
        const CliRunner::Result r = run(
            QStringList{"write-prot", "--yes", "--profile", path(QStringLiteral("profile.json"))} + serial());
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(emu->receivedCount(0x20), 0);
        QCOMPARE(emu->receivedCount(0x23), 1);
        QCOMPARE(readJson(QStringLiteral("read-prot")).value("ov").toInt(), 4150);
    }

    void writeProtFailures_data() {
        QTest::addColumn<QByteArray>("control");  // emulator command before the write
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // The sample asks for 14 cells in series and the emulator, which drops the write, still
        // answers 16. That mismatch after a write is exit code 5.
        QTest::newRow("store keeps nothing")
            << QByteArray("lose-writes on") << 5 << QStringLiteral("串数 写 14 / 读 16");
        // startEmulator() sets the current to 0 because the module takes threshold writes at rest.
        // Here 5 flows, so the write is refused, which is exit code 4.
        QTest::newRow("current flowing") << QByteArray("current 5") << 4 << QStringLiteral("status 4");
    }
    void writeProtFailures() {
        QFETCH(QByteArray, control);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        startEmulator();
        QVERIFY(emu->command(control));
        PackProfile profile = ProfileText::sample();
        // The expected exit code also picks the profile. For the refused row the pack is made
        // equal to the emulator's, leaving the thresholds as the one thing to write. The other row
        // keeps the sample's pack, because its message is about the pack.
        if (exitCode == 4) profile.pack = {3, 100000, 16, 1};  // straight to the thresholds
        if (exitCode == 4) profile.chemistryLabel = Chemistry::label(3);
        QVERIFY(writeProfile(profile.toJson()));
        const CliRunner::Result r = run(
            QStringList{"write-prot", "--yes", "--profile", path(QStringLiteral("profile.json"))} + serial());
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
        QVERIFY(!r.out.contains("Written and verified"));
    }

    // The pack matches the module, so the lost write is that of the thresholds, and the read-back
    // must name every field that did not take.
    void thresholdMismatchIsReportedFieldByField() {
        startEmulator();
        PackProfile profile = ProfileText::sample();
        profile.pack = {3, 100000, 16, 1};
        profile.chemistryLabel = Chemistry::label(3);
        QVERIFY(writeProfile(profile.toJson()));
        QVERIFY(emu->command("lose-writes on"));
        const CliRunner::Result r = run(
            QStringList{"write-prot", "--yes", "--profile", path(QStringLiteral("profile.json"))} + serial());
        QCOMPARE(r.exitCode, 5);
        const QString err = QString::fromUtf8(r.err);
        // The expected texts come from comparing the profile with the defaults the module still
        // holds, in that order. For OV that is 4150 wanted and 3700 found. Each difference must
        // appear, so a report that stops at the first one fails.
        for (const QString& d :
             ProtectionRules::differences(profile.protection.params, ModuleState::libraryDefaults(3, 1000)))
            QVERIFY2(err.contains(d), qPrintable(err));
    }

    // One program per port: two readers of one pseudo-terminal would share its bytes between them.
    void interruptEndsMonitorCleanly_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("csv");
        QTest::newRow("SIGINT, JSON lines") << int(SIGINT) << false;
        QTest::newRow("SIGTERM, CSV file") << int(SIGTERM) << true;
        QTest::newRow("SIGINT, CSV file") << int(SIGINT) << true;
    }
    // The same interrupt is tried on both kinds of output. What counts is that the program ends by
    // itself with 0 and that the last record before the signal is whole.
    void interruptEndsMonitorCleanly() {
        QFETCH(int, signalNumber);
        QFETCH(bool, csv);
        startEmulator({"--cells", "6"});
        const QString file = path(QStringLiteral("live.csv"));
        CliRunner monitor;
        QVERIFY(monitor.start(QStringList{"monitor"} + serial() +
                              (csv ? QStringList{"--format", "csv", "--output", file} : QStringList{})));
        if (csv) {
            // Three line ends are the header and two rows. They have to reach the file while the
            // monitor is still running, so rows held back until the end would let this wait run
            // out.
            QVERIFY(QTest::qWaitFor([&] { return readFile(file).count('\n') >= 3; }, kWait));
        } else {
            QVERIFY(monitor.waitForLines(2));
        }
        // Sent once records are out, when the program is past its start-up. A signal that met the
        // default action would kill the process and be reported as a crash.
        monitor.signal(signalNumber);
        const CliRunner::Result r = monitor.finish();
        // QProcess reports death by a signal as a crash. Not crashed and exit code 0 together mean
        // that the program handled the signal and returned normally.
        QVERIFY(!r.crashed);
        QCOMPARE(r.exitCode, 0);
        if (!csv) {
            QVERIFY(r.out.endsWith('\n'));
            // A record cut off by the interrupt would not parse and would come back as an empty
            // object.
            for (const QByteArray& line : r.out.trimmed().split('\n'))
                QVERIFY(!CliRunner::object(line).isEmpty());
            return;
        }
        // With --output the records go to the file, and none may be repeated on standard output.
        QVERIFY(r.out.isEmpty());
        const QByteArray written = readFile(file);
        QVERIFY(written.endsWith('\n'));
        QVERIFY(written.startsWith("\xEF\xBB\xBF" + CellCsvExport::headerLine(6)));
        // mid(1) leaves the header out. Thirteen commas make the fourteen fields of a row with 6
        // cells, so a row cut short by the signal has too few.
        for (const QByteArray& row : written.trimmed().split('\n').mid(1)) QCOMPARE(row.count(','), 7 + 6);
    }

    // A module that stops sending while monitored ends the run after --timeout of silence, as a link
    // failure, with the records so far written.
    void silenceEndsMonitor() {
        startEmulator({"--cells", "6"});
        CliRunner monitor;
        QVERIFY(monitor.start(QStringList{"monitor", "--timeout", "3"} + serial()));
        // One record has to arrive before the emulator is muted. Otherwise this would be the case
        // of a module that never answered, which the exit code suite covers.
        QVERIFY(monitor.waitForLines(1));
        QVERIFY(emu->command("mute on"));
        // No signal is sent: the program has to end on its own. If it did not, finish() would kill
        // it after its time limit and report a crash.
        const CliRunner::Result r = monitor.finish();
        QVERIFY(!r.crashed);
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("no data from the serial source for 3 s"), r.err.constData());
        QVERIFY(!CliRunner::object(r.out.trimmed().split('\n').first()).isEmpty());
    }

    // `monitor | head -1`: once the reader has gone, the next record cannot be written, which is an
    // output failure (exit 1), not a death by SIGPIPE.
    void aReaderThatLeavesIsAnOutputFailure() {
        startEmulator({"--cells", "6"});
        // A real pipe to a reader that leaves; bash reports how the program on its left ended (a death
        // by SIGPIPE would read 141).
        QProcess shell;
        // The two paths follow the script as arguments and become $0 and $1, so they are never
        // spliced into shell text. PIPESTATUS has to be read by the command right after the
        // pipeline, since the next one overwrites it. The monitor gets no --count and would
        // otherwise keep running.
        shell.start(
            QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral("\"$0\" monitor --serial \"$1\" | head -n 1; echo \"left=${PIPESTATUS[0]}\""),
             CliRunner::executablePath(), emu->portPath()});
        QVERIFY(shell.waitForFinished(kWait));
        const QList<QByteArray> lines = shell.readAllStandardOutput().trimmed().split('\n');
        // One record passed on by head and one line from echo.
        QCOMPARE(lines.size(), 2);
        QVERIFY(!CliRunner::object(lines.first()).isEmpty());
        QCOMPARE(lines.last(), QByteArray("left=1"));
    }
};

// Runs on a QCoreApplication, so no display is needed, yet there is an event loop for the waits
// and the child processes.
QTEST_GUILESS_MAIN(TstCliEmulator)
#include "tst_cliemulator.moc"
