// SPDX-License-Identifier: MIT
// The command line's exit codes for what goes wrong before or while reaching the module: usage errors,
// refused profile files, a port that does not exist, a module that says nothing.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "CliRunner.h"
#include "EmulatorProcess.h"
#include "PackProfile.h"
#include "ProfileText.h"

// A single table drives one test function: each row gives the arguments, an optional emulator, an
// optional file and the expected outcome. Across the rows, 2 stands for a wrong command line, 4
// for a refused profile, 3 for a source that cannot be used or stays silent, and 0 for help and
// version. A new case needs a row and no code, as long as the two placeholders are enough for its
// paths.
class TstCliExitCodes : public QObject {
    Q_OBJECT

private slots:
    void exitCodes_data() {
        QTest::addColumn<QStringList>("arguments");  // %DIR% a scratch folder, %PORT% the emulator's port
        QTest::addColumn<QStringList>("emulator");   // empty: no emulator
        QTest::addColumn<QByteArray>("profile");     // written to %DIR%/profile.json when not empty
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");  // part of standard error (or output for help)

        // Empty values with a declared type: a row's stream operator needs to know which column
        // type it is given, and a bare pair of braces would not tell.
        const QStringList none;
        const QByteArray noProfile;
        // A path inside the empty scratch folder, so it cannot exist. Rows that expect 2 or 4 with
        // it also prove an order: the command line and the profile are judged before the port is
        // opened, or the result would be 3.
        const QStringList serial{"--serial", "%DIR%/no-such-port"};
        // The first list is taken by value, so appending to it leaves the shared serial list
        // unchanged for the following rows.
        const auto with = [](QStringList a, const QStringList& b) { return a << b; };

        QTest::newRow("no command") << QStringList{} << none << noProfile << 2 << "no command";
        QTest::newRow("unknown command")
            << with({"frobnicate"}, serial) << none << noProfile << 2 << "unknown command 'frobnicate'";
        // The two parts are swapped here, which puts --serial in front of the command.
        QTest::newRow("option before the command")
            << with(serial, {"status"}) << none << noProfile << 2 << "the command comes first";
        QTest::newRow("unknown option")
            << with({"status", "--colour"}, serial) << none << noProfile << 2 << "colour";
        QTest::newRow("missing source")
            << QStringList{"status"} << none << noProfile << 2 << "no source given";
        QTest::newRow("two sources") << with({"status", "--capture", "%DIR%/a.kbcap"}, serial) << none
                                     << noProfile << 2 << "only one of";
        // Both spellings, as two arguments and joined by an equals sign, must be refused. The
        // password's text is looked for again in exitCodes(), where it must not appear in standard
        // error.
        QTest::newRow("--password given")
            << QStringList{"monitor", "--mqtt", "127.0.0.1", "--password", "s3cret"} << none << noProfile << 2
            << "--password-file";
        QTest::newRow("--password= given")
            << QStringList{"monitor", "--mqtt", "127.0.0.1", "--password=s3cret"} << none << noProfile << 2
            << "shell history";
        QTest::newRow("unreadable password file")
            << QStringList{"monitor", "--mqtt", "127.0.0.1", "--password-file", "%DIR%/absent"} << none
            << noProfile << 2 << "cannot read the password file";
        QTest::newRow("read-config with an MQTT source") << QStringList{"read-config", "--mqtt", "127.0.0.1"}
                                                         << none << noProfile << 2 << "carry no commands";
        QTest::newRow("write-prot with a capture source")
            << QStringList{"write-prot", "--capture", "%DIR%/a.kbcap", "--profile", "%DIR%/profile.json"}
            << none << noProfile << 2 << "carry no commands";
        QTest::newRow("save-profile without --profile")
            << with({"save-profile"}, serial) << none << noProfile << 2 << "needs --profile";
        QTest::newRow("missing profile file")
            << with({"write-prot", "--profile", "%DIR%/absent.json"}, serial) << none << noProfile << 2
            << "does not exist";
        // sampleWith() leaves the JSON as it is when the text to replace is not found. The row
        // would then hold a valid profile and end with 3 at the missing port, so these texts must
        // match the JSON's spelling, spaces included.
        QTest::newRow("profile not ours")
            << with({"write-prot", "--profile", "%DIR%/profile.json"}, serial) << none
            << ProfileText::sampleWith("kestrelon-bms-profile", "other-profile") << 4 << "不是本程序的格式";
        QTest::newRow("profile of a newer version")
            << with({"write-prot", "--profile", "%DIR%/profile.json"}, serial) << none
            << ProfileText::sampleWith("\"formatVersion\": 1", "\"formatVersion\": 2") << 4 << "版本 2";
        QTest::newRow("profile value out of range")
            << with({"write-prot", "--profile", "%DIR%/profile.json"}, serial) << none
            << ProfileText::sampleWith("\"ov\": 4150", "\"ov\": 5000") << 4 << "超出范围";
        QTest::newRow("profile that is no JSON")
            << with({"write-prot", "--profile", "%DIR%/profile.json"}, serial) << none << QByteArray("{ov")
            << 4 << "JSON";
        // One byte more than the limit, all spaces. The message has to be about the size, so the
        // limit is what refuses the file and not the JSON parser.
        QTest::newRow("profile far too large")
            << with({"write-prot", "--profile", "%DIR%/profile.json"}, serial) << none
            << QByteArray(PackProfile::kMaxFileBytes + 1, ' ') << 4 << "far too large";
        QTest::newRow("bad format") << with({"status", "--format", "xml"}, serial) << none << noProfile << 2
                                    << "json or csv";
        QTest::newRow("count of 0") << with({"monitor", "--count", "0"}, serial) << none << noProfile << 2
                                    << "--count";
        QTest::newRow("output without csv") << with({"monitor", "--output", "%DIR%/o.csv"}, serial) << none
                                            << noProfile << 2 << "--format csv";
        QTest::newRow("negative time-out")
            << with({"status", "--timeout", "-1"}, serial) << none << noProfile << 2 << "--timeout";
        QTest::newRow("serial port that does not exist")
            << with({"status"}, serial) << none << noProfile << 3 << "串口打开失败：串口不存在 (";
        // The profile column doubles as a way to create any file: these bytes land in profile.json
        // and are then opened as a capture.
        QTest::newRow("capture that is no capture")
            << QStringList{"monitor", "--capture", "%DIR%/profile.json"} << none
            << QByteArray("not a capture") << 3 << "回放失败";
        // The short time-out keeps the row quick, since the silence has to be waited out in full.
        QTest::newRow("muted module, status") << QStringList{"status", "--serial", "%PORT%", "--timeout", "2"}
                                              << QStringList{"--muted"} << noProfile << 3 << "no data";
        QTest::newRow("muted module, read-prot")
            << QStringList{"read-prot", "--serial", "%PORT%", "--timeout", "2"} << QStringList{"--muted"}
            << noProfile << 3 << "no data";
        QTest::newRow("help") << QStringList{"--help"} << none << noProfile << 0 << "Exit codes";
        QTest::newRow("help after a command")
            << QStringList{"status", "--help"} << none << noProfile << 0 << "Exit codes";
        QTest::newRow("version") << QStringList{"--version"} << none << noProfile << 0
                                 << KBMS_PROJECT_VERSION;
    }
    // Builds the row's surroundings, runs the program once and compares. The order matters: the
    // file and the emulator must exist before the placeholders are filled in and the program
    // starts.
    void exitCodes() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, emulator);
        QFETCH(QByteArray, profile);
        QFETCH(int, exitCode);
        QFETCH(QString, message);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (!profile.isEmpty()) {
            QFile f(dir.filePath(QStringLiteral("profile.json")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(profile), profile.size());
        }
        EmulatorProcess emu;
        if (!emulator.isEmpty()) QVERIFY2(emu.start(emulator), qPrintable(emu.lastError()));
        // Done after the emulator's start, because its port is not known earlier. The loop changes
        // the fetched copy, not the table.
        for (QString& a : arguments) {
            a.replace(QStringLiteral("%DIR%"), dir.path());
            a.replace(QStringLiteral("%PORT%"), emu.portPath());
        }

        const CliRunner::Result r = CliRunner::run(arguments);
        QVERIFY(!r.crashed);
        // Help and version are results and belong on standard output; whatever goes wrong is told
        // on standard error.
        const QString said = QString::fromUtf8(exitCode == 0 ? r.out : r.err);
        // Compared before the exit code, so a failing row shows what the program actually said and
        // not just two numbers.
        QVERIFY2(said.contains(message), qPrintable(said));
        QCOMPARE(r.exitCode, exitCode);
        // Refusals and failures leave data output empty; a password is never repeated.
        if (exitCode != 0) QVERIFY2(r.out.isEmpty(), r.out.constData());
        QVERIFY(!r.err.contains("s3cret"));
        if (!emulator.isEmpty()) {
            // A muted module was asked, so the failure is the module's silence, not a request never sent.
            QVERIFY(emu.receivedCount(0x82) >= 1);
            QVERIFY(emu.stop());
        }
    }
};

QTEST_GUILESS_MAIN(TstCliExitCodes)
#include "tst_cliexitcodes.moc"
