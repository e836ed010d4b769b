// SPDX-License-Identifier: MIT
#include <QTest>

#include "ControlCommand.h"

using Verb = ControlCommand::Verb;
// Checks the parser of control command lines against tables of input. Each function ending in
// _data fills rows, and QTest runs the slot of the same name once per row. The tables separate
// three outcomes: a valid command, a refusal with an error text, and a line that means nothing,
// which is invalid but has no error. The last test ties the help text to the verbs the parser
// knows. This declaration lets the verb enum be used as a column type.
Q_DECLARE_METATYPE(ControlCommand::Verb)

class TstControlCommand : public QObject {
    Q_OBJECT

private slots:
    // Every row gives a value for every field, so a field the verb does not use is checked to stay
    // at 0 or false.
    void parses_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<Verb>("verb");
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("integer");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("rate 5") << QByteArray("rate 5") << Verb::Rate << 5.0 << 0 << false << false;
        QTest::newRow("rate 0.5") << QByteArray("rate 0.5") << Verb::Rate << 0.5 << 0 << false << false;
        // The word max sets the automatic flag and leaves the number at 0.
        QTest::newRow("rate max") << QByteArray("rate max") << Verb::Rate << 0.0 << 0 << false << true;
        // 32 and 1 are the ends of the accepted range; refuses_data holds their neighbours 33 and
        // 0.
        QTest::newRow("cells 32") << QByteArray("cells 32") << Verb::Cells << 0.0 << 32 << false << false;
        QTest::newRow("cells 1") << QByteArray("cells 1") << Verb::Cells << 0.0 << 1 << false << false;
        QTest::newRow("current -12.5")
            << QByteArray("current -12.5") << Verb::Current << -12.5 << 0 << false << false;
        QTest::newRow("current auto")
            << QByteArray("current auto") << Verb::Current << 0.0 << 0 << false << true;
        QTest::newRow("soc 100") << QByteArray("soc 100") << Verb::Soc << 100.0 << 0 << false << false;
        // Alarm values are read as hexadecimal even without a prefix: 0104 is 260, not 104. The
        // next row shows that 0x is accepted too.
        QTest::newRow("alarm 0104") << QByteArray("alarm 0104") << Verb::Alarm << 0.0 << 0x0104 << false
                                    << false;
        QTest::newRow("alarm 0xFFFF")
            << QByteArray("alarm 0xFFFF") << Verb::Alarm << 0.0 << 0xFFFF << false << false;
        // Cycles are decimal, unlike alarm and version, and 65535 is the largest value 16 bits can
        // hold.
        QTest::newRow("cycles 65535")
            << QByteArray("cycles 65535") << Verb::Cycles << 0.0 << 65535 << false << false;
        QTest::newRow("mute on") << QByteArray("mute on") << Verb::Mute << 0.0 << 0 << true << false;
        QTest::newRow("mute off") << QByteArray("mute off") << Verb::Mute << 0.0 << 0 << false << false;
        QTest::newRow("stream off") << QByteArray("stream off") << Verb::Stream << 0.0 << 0 << false << false;
        QTest::newRow("modbus on") << QByteArray("modbus on") << Verb::Modbus << 0.0 << 0 << true << false;
        QTest::newRow("modbus-only on")
            << QByteArray("modbus-only on") << Verb::ModbusOnly << 0.0 << 0 << true << false;
        QTest::newRow("workcycles off")
            << QByteArray("workcycles off") << Verb::WorkCycles << 0.0 << 0 << false << false;
        // Upper case here, and in the SENSE-FAULT OFF and QUIT rows, checks that neither verbs nor
        // words depend on case.
        QTest::newRow("configured ON")
            << QByteArray("configured ON") << Verb::Configured << 0.0 << 0 << true << false;
        QTest::newRow("lose-writes on")
            << QByteArray("lose-writes on") << Verb::LoseWrites << 0.0 << 0 << true << false;
        QTest::newRow("lose-writes off")
            << QByteArray("lose-writes off") << Verb::LoseWrites << 0.0 << 0 << false << false;
        QTest::newRow("noise 0.01") << QByteArray("noise 0.01") << Verb::Noise << 0.01 << 0 << false << false;
        QTest::newRow("flaky-mos 0.25")
            << QByteArray("flaky-mos 0.25") << Verb::FlakyMos << 0.25 << 0 << false << false;
        QTest::newRow("flaky-mos 1") << QByteArray("flaky-mos 1") << Verb::FlakyMos << 1.0 << 0 << false
                                     << false;
        QTest::newRow("sense-fault 1")
            << QByteArray("sense-fault 1") << Verb::SenseFault << 0.0 << 1 << false << false;
        QTest::newRow("sense-fault 32")
            << QByteArray("sense-fault 32") << Verb::SenseFault << 0.0 << 32 << false << false;
        // Off sets the automatic flag here, whereas for the switch verbs such as mute it only
        // leaves on false. The cell number stays 0, which is not a valid cell.
        QTest::newRow("sense-fault off")
            << QByteArray("sense-fault off") << Verb::SenseFault << 0.0 << 0 << false << true;
        QTest::newRow("SENSE-FAULT OFF")
            << QByteArray("SENSE-FAULT OFF") << Verb::SenseFault << 0.0 << 0 << false << true;
        // Hexadecimal again: 0200 is 512.
        QTest::newRow("version 0200")
            << QByteArray("version 0200") << Verb::Version << 0.0 << 0x0200 << false << false;
        // The decoded bytes have no column of their own; parses compares them for this verb.
        QTest::newRow("raw AA55") << QByteArray("raw AA55") << Verb::Raw << 0.0 << 0 << false << false;
        QTest::newRow("hangup") << QByteArray("hangup") << Verb::Hangup << 0.0 << 0 << false << false;
        QTest::newRow("replug") << QByteArray("replug") << Verb::Replug << 0.0 << 0 << false << false;
        // Leading spaces, a trailing space and a carriage return must not become part of the verb
        // or count as an argument.
        QTest::newRow("stats with spaces")
            << QByteArray("  stats \r") << Verb::Stats << 0.0 << 0 << false << false;
        QTest::newRow("QUIT") << QByteArray("QUIT") << Verb::Quit << 0.0 << 0 << false << false;
    }
    void parses() {
        QFETCH(QByteArray, line);
        QFETCH(Verb, verb);
        QFETCH(double, number);
        QFETCH(int, integer);
        QFETCH(bool, on);
        QFETCH(bool, automatic);
        const ControlCommand c = ControlCommand::parse(line);
        // Checked first so that a refused row fails with the parser's own error text.
        QVERIFY2(c.valid(), qPrintable(c.error));
        QCOMPARE(c.verb, verb);
        QCOMPARE(c.number, number);
        QCOMPARE(c.integer, integer);
        QCOMPARE(c.on, on);
        QCOMPARE(c.automatic, automatic);
        // Raw must yield the two bytes AA 55, and any other verb must leave the byte field empty.
        QCOMPARE(c.bytes, verb == Verb::Raw ? QByteArray("\xAA\x55") : QByteArray());
    }

    // Many rows sit just outside a limit that parses_data accepts, so moving a limit by one step
    // fails one of the two tables.
    void refuses_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("unknown verb") << QByteArray("explode");
        QTest::newRow("rate 0") << QByteArray("rate 0");
        QTest::newRow("rate -1") << QByteArray("rate -1");
        QTest::newRow("rate 1001") << QByteArray("rate 1001");
        QTest::newRow("rate fast") << QByteArray("rate fast");
        QTest::newRow("rate without value") << QByteArray("rate");
        QTest::newRow("cells 0") << QByteArray("cells 0");
        QTest::newRow("cells 33") << QByteArray("cells 33");
        QTest::newRow("cells 1.5") << QByteArray("cells 1.5");
        // Text-to-number conversion can accept nan and inf, and a NaN compares false with any
        // bound, so a plain range check may miss it.
        QTest::newRow("current nan") << QByteArray("current nan");
        QTest::newRow("current inf") << QByteArray("current inf");
        QTest::newRow("soc 101") << QByteArray("soc 101");
        QTest::newRow("mute maybe") << QByteArray("mute maybe");
        // Noise has a lower ceiling than flaky-mos, which accepts 1.
        QTest::newRow("noise 0.6") << QByteArray("noise 0.6");
        QTest::newRow("flaky-mos 1.01") << QByteArray("flaky-mos 1.01");
        QTest::newRow("flaky-mos -0.1") << QByteArray("flaky-mos -0.1");
        // The cell count is the shell's to check; the parser knows only the largest pack.
        QTest::newRow("sense-fault 0") << QByteArray("sense-fault 0");
        QTest::newRow("sense-fault 33") << QByteArray("sense-fault 33");
        QTest::newRow("sense-fault -1") << QByteArray("sense-fault -1");
        QTest::newRow("sense-fault 2.5") << QByteArray("sense-fault 2.5");
        // The only word this verb takes is off; on and auto belong to other verbs.
        QTest::newRow("sense-fault on") << QByteArray("sense-fault on");
        QTest::newRow("sense-fault auto") << QByteArray("sense-fault auto");
        QTest::newRow("sense-fault without cell") << QByteArray("sense-fault");
        QTest::newRow("sense-fault 3 4") << QByteArray("sense-fault 3 4");
        QTest::newRow("cells off") << QByteArray("cells off");
        // Five hexadecimal digits: 0x12345 is 74565, more than 16 bits hold.
        QTest::newRow("version 12345") << QByteArray("version 12345");
        QTest::newRow("version zz") << QByteArray("version zz");
        // A prefix with no digits after it is not a number.
        QTest::newRow("version 0x") << QByteArray("version 0x");
        // Three digits would leave half a byte. QByteArray::fromHex does not report bad input, so
        // such text needs a check of its own.
        QTest::newRow("raw odd digits") << QByteArray("raw aa5");
        QTest::newRow("raw not hex") << QByteArray("raw zz");
        // Two characters, so an even count alone does not make it valid: the sign must be refused
        // as a non-digit.
        QTest::newRow("raw with sign") << QByteArray("raw +1");
        // 2050 valid digits make 1025 whole bytes, so only the length can be the reason for
        // refusal.
        QTest::newRow("raw too long") << "raw " + QByteArray(2050, 'a');
        QTest::newRow("hangup now") << QByteArray("hangup now");
        QTest::newRow("cells 16 17") << QByteArray("cells 16 17");
    }
    void refuses() {
        QFETCH(QByteArray, line);
        const ControlCommand c = ControlCommand::parse(line);
        QVERIFY(!c.valid());
        // The error text is what tells a refusal from a blank line or comment, which is invalid as
        // well.
        QVERIFY(!c.error.isEmpty());
    }

    void refusalQuotesTheUsage_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("usage");
        QTest::newRow("rate fast") << QByteArray("rate fast") << QStringLiteral("usage: rate <hz|max>");
        QTest::newRow("cells 33") << QByteArray("cells 33") << QStringLiteral("usage: cells <1..32>");
        QTest::newRow("sense-fault 0")
            << QByteArray("sense-fault 0") << QStringLiteral("usage: sense-fault <cell|off>");
        QTest::newRow("sense-fault without cell")
            << QByteArray("sense-fault") << QStringLiteral("usage: sense-fault <cell|off>");
    }
    // Only the end of the error is compared, so the text before the usage may change freely.
    void refusalQuotesTheUsage() {
        QFETCH(QByteArray, line);
        QFETCH(QString, usage);
        // The usage is cut from the help line at its column gap, so a syntax too wide for the column
        // would drag the description along.
        QVERIFY2(ControlCommand::parse(line).error.endsWith(usage),
                 qPrintable(ControlCommand::parse(line).error));
    }

    void blankLinesAndCommentsAreNothing_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("spaces") << QByteArray("   \t ");
        // The text after the sign would be a valid command, so this row fails if the sign is
        // merely skipped.
        QTest::newRow("comment") << QByteArray("# rate 5");
    }
    void blankLinesAndCommentsAreNothing() {
        QFETCH(QByteArray, line);
        const ControlCommand c = ControlCommand::parse(line);
        QVERIFY(!c.valid());
        // An empty error tells the caller there is nothing to report.
        QVERIFY(c.error.isEmpty());
    }

    void helpListsEveryVerb() {
        const QStringList help = ControlCommand::helpLines();
        // This list is kept by hand: a new verb is covered only once it is added here.
        for (const char* verb :
             {"rate",        "cells",  "current",   "soc",         "alarm",      "cycles",
              "mute",        "stream", "modbus",    "modbus-only", "workcycles", "configured",
              "lose-writes", "noise",  "flaky-mos", "sense-fault", "version",    "raw",
              "hangup",      "replug", "stats",     "help",        "quit"}) {
            bool listed = false;
            // The whole first word is compared, so the modbus-only line cannot stand in for
            // modbus. A help line must therefore start with its verb, without indentation.
            for (const QString& line : help) listed |= line.section(' ', 0, 0) == QLatin1String(verb);
            QVERIFY2(listed, verb);
            // Given alone, stats is a valid command while rate lacks its value and is refused.
            // Both pass, because a refusal counts against the verb only if its error says unknown.
            QVERIFY2(ControlCommand::parse(verb).verb != Verb::Invalid ||
                         !ControlCommand::parse(verb).error.contains("unknown"),
                     verb);
        }
    }
};

QTEST_GUILESS_MAIN(TstControlCommand)
#include "tst_controlcommand.moc"
