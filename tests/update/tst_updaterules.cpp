// SPDX-License-Identifier: MIT
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "UpdateSource.h"
#include "Updater.h"
#include "VersionCompare.h"

// The updater's rules that need no server: how versions compare, which addresses it may fetch, where
// the settings point it, and its state before any check.
class TstUpdateRules : public QObject {
    Q_OBJECT

    static constexpr char kDefaultUrl[] = "https://updates.kestrelon.com/bms/version.json";

private slots:
    // compareVersions() checks each pair in both directions, so a pair needs only one row. The
    // expected value is the sign of a against b and has to be exactly -1, 0 or 1, because the test
    // compares it for equality.
    void compareVersions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        // Pieces compare as numbers: the second piece decides, 10 against 9. Compared as text,
        // "2.10" would sort before "2.9.9".
        QTest::newRow("2.10 is newer than 2.9.9") << "2.10"
                                                  << "2.9.9" << 1;
        QTest::newRow("a trailing zero piece is equal") << "2.7.3.0"
                                                        << "2.7.3" << 0;
        // The piece "0-beta" as a whole counts as 0, and the piece that "2.8" lacks counts as 0
        // too, so a beta is not older than its own release.
        QTest::newRow("a suffixed piece counts as 0") << "2.8.0-beta"
                                                      << "2.8" << 0;
        QTest::newRow("a suffixed piece is still older than 2.8.1") << "2.8.0-beta"
                                                                    << "2.8.1" << -1;
        QTest::newRow("same version") << "2.7.3"
                                      << "2.7.3" << 0;
        QTest::newRow("patch newer") << "2.7.4"
                                     << "2.7.3" << 1;
        QTest::newRow("major decides before minor") << "3"
                                                    << "2.99.99" << 1;
        QTest::newRow("empty pieces are dropped") << "2..8."
                                                  << "2.8" << 0;
        QTest::newRow("leading zeros are the same number") << "2.08"
                                                           << "2.8" << 0;
        // The right-hand piece is the largest unsigned 64-bit value and the left one is larger
        // still. A plain 64-bit conversion would fail on the left piece and yield 0, turning the
        // newer version into the older one.
        QTest::newRow("a piece beyond 64 bits") << "2.99999999999999999999"
                                                << "2.18446744073709551615" << 1;
        // Qt's number parsing accepts a leading plus sign and would read 9 here. The rule is
        // digits only, so the piece counts as 0.
        QTest::newRow("a signed piece is not a number") << "2.+9"
                                                        << "2.0" << 0;
        QTest::newRow("letters count as 0") << "v3"
                                            << "0" << 0;
        // An empty version has no pieces, and missing pieces count as 0, so the third piece
        // decides: 0 against 1.
        QTest::newRow("empty against a version") << ""
                                                 << "0.0.1" << -1;
        QTest::newRow("empty against empty") << ""
                                             << "" << 0;
    }
    void compareVersions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(UpdateVersion::compare(a, b), expected);
        // Swapping the arguments must flip the sign, and equal versions must stay at 0 in both
        // orders.
        QCOMPARE(UpdateVersion::compare(b, a), -expected);
    }

    // An address passes as https with a host, or as http to the machine itself when the flag is
    // on. The rows vary one condition at a time.
    void addressesAllowed_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("plainHttpOnLoopback");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://updates.kestrelon.com/bms/version.json" << false << true;
        // QUrl lower-cases the scheme while parsing, so the spelling in the address makes no
        // difference.
        QTest::newRow("https, upper-case scheme") << "HTTPS://updates.kestrelon.com/x.exe" << false << true;
        QTest::newRow("http elsewhere") << "http://updates.kestrelon.com/bms/version.json" << false << false;
        QTest::newRow("http elsewhere, exception on") << "http://updates.kestrelon.com/x" << true << false;
        QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/x" << false << false;
        QTest::newRow("http to 127.0.0.1, exception on") << "http://127.0.0.1:8080/x" << true << true;
        QTest::newRow("http to 127.8.9.10, exception on") << "http://127.8.9.10/x" << true << true;
        QTest::newRow("http to ::1, exception on") << "http://[::1]:8080/x" << true << true;
        QTest::newRow("http to localhost, exception on") << "http://LocalHost:8080/x" << true << true;
        // The host name has to match as a whole. A prefix test would let plain http out to another
        // machine.
        QTest::newRow("http to a name starting with localhost")
            << "http://localhost.example.com/x" << true << false;
        QTest::newRow("http to 128.0.0.1, exception on") << "http://128.0.0.1/x" << true << false;
        // The exception loosens the rule for http alone; other schemes stay refused with the flag
        // on.
        QTest::newRow("ftp") << "ftp://updates.kestrelon.com/x" << true << false;
        QTest::newRow("file") << "file:///tmp/x.exe" << true << false;
        // Three slashes leave the host empty, and the https scheme alone is not enough.
        QTest::newRow("no host") << "https:///bms/version.json" << false << false;
    }
    void addressesAllowed() {
        QFETCH(QString, url);
        QFETCH(bool, plainHttpOnLoopback);
        QFETCH(bool, allowed);
        QCOMPARE(UpdateSource::isAllowed(QUrl(url), plainHttpOnLoopback), allowed);
    }

    // An invalid QVariant means that the key is not written at all, which differs from storing a
    // blank value.
    void settingsChooseTheServer_data() {
        QTest::addColumn<QVariant>("host");
        QTest::addColumn<QVariant>("plain");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("plainAllowed");
        QTest::newRow("nothing stored") << QVariant() << QVariant() << kDefaultUrl << false;
        QTest::newRow("another server") << QVariant("updates.example.com") << QVariant()
                                        << "https://updates.example.com/bms/version.json" << false;
        // The spaces are trimmed and the port is kept as part of the host setting.
        QTest::newRow("a server with a port, spaces around")
            << QVariant("  10.0.0.5:8443 ") << QVariant() << "https://10.0.0.5:8443/bms/version.json"
            << false;
        QTest::newRow("a local server over http") << QVariant("127.0.0.1:8080") << QVariant(true)
                                                  << "http://127.0.0.1:8080/bms/version.json" << true;
        // The stored flag is taken over as it is, but the scheme becomes http only for a loopback
        // host. That is why the flag is true here while the address stays https.
        QTest::newRow("http asked for another machine stays https")
            << QVariant("updates.example.com") << QVariant(true)
            << "https://updates.example.com/bms/version.json" << true;
        QTest::newRow("a host with a path is not a host")
            << QVariant("evil.example.com/x?") << QVariant() << kDefaultUrl << false;
        QTest::newRow("a user name is not a host")
            << QVariant("me@updates.example.com") << QVariant() << kDefaultUrl << false;
        QTest::newRow("blank host") << QVariant("   ") << QVariant() << kDefaultUrl << false;
    }
    void settingsChooseTheServer() {
        QFETCH(QVariant, host);
        QFETCH(QVariant, plain);
        QFETCH(QString, url);
        QFETCH(bool, plainAllowed);
        // The settings live in a temporary INI file, so the user's own are neither read nor
        // changed. The directory is declared first and therefore outlives the QSettings object
        // that writes into it.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        if (host.isValid()) settings.setValue(QLatin1String(UpdateSource::kHostSetting), host);
        if (plain.isValid()) settings.setValue(QLatin1String(UpdateSource::kPlainHttpSetting), plain);

        Updater updater;
        // Starting from a foreign address makes the default rows meaningful: applySettings() has
        // to put the default back, not merely leave it alone.
        updater.setSourceUrl(QStringLiteral("https://somewhere.else/bms/version.json"));
        updater.applySettings(settings);
        QCOMPARE(updater.sourceUrl(), url);
        QCOMPARE(updater.plainHttpOnLoopback(), plainAllowed);
    }

    void beforeAnyCheckIsIdle() {
        Updater updater;
        QCOMPARE(updater.busy(), false);
        QCOMPARE(updater.progress(), -1);
        QCOMPARE(updater.level(), 0);
        QCOMPARE(updater.state(), QString());
        QCOMPARE(updater.latestVersion(), QString());
        // The version is pinned as a literal, so this line has to change together with the version
        // the updater reports.
        QCOMPARE(updater.currentVersion(), QStringLiteral("2.7.3"));
        QCOMPARE(updater.sourceUrl(), QString::fromLatin1(kDefaultUrl));
    }

    void writingTheSourceUrl_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("notifications");
        QTest::newRow("trimmed") << "  https://a.example/bms/version.json\t"
                                 << "https://a.example/bms/version.json" << 1;
        QTest::newRow("blank ignored") << "   " << kDefaultUrl << 0;
        // The trailing space goes before the comparison with the current address, so nothing has
        // changed and nothing is signalled.
        QTest::newRow("same value, no notification")
            << QString::fromLatin1(kDefaultUrl) + QLatin1Char(' ') << kDefaultUrl << 0;
    }
    void writingTheSourceUrl() {
        QFETCH(QString, written);
        QFETCH(QString, stored);
        QFETCH(int, notifications);
        Updater updater;
        QSignalSpy changed(&updater, &Updater::changed);
        // setProperty() returns true only for a declared, writable property. A missing one would
        // become a dynamic property and return false, so this also checks that the name is exposed
        // to the meta-object system.
        QVERIFY(updater.setProperty("sourceUrl", written));
        QCOMPARE(updater.sourceUrl(), stored);
        QCOMPARE(changed.size(), notifications);
    }

    void aRefusedSourceNeverLeavesTheMachine_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("plainHttpOnLoopback");
        QTest::newRow("http") << "http://updates.kestrelon.com/bms/version.json" << false;
        // The flag is on, yet the host is not loopback, so the refusal must still happen.
        QTest::newRow("http elsewhere with the loopback exception")
            << "http://example.invalid/bms/version.json" << true;
        QTest::newRow("ftp") << "ftp://updates.kestrelon.com/bms/version.json" << false;
    }
    void aRefusedSourceNeverLeavesTheMachine() {
        QFETCH(QString, url);
        QFETCH(bool, plainHttpOnLoopback);
        Updater updater;
        updater.setSourceUrl(url);
        updater.setPlainHttpOnLoopback(plainHttpOnLoopback);
        // Refused within check() itself: nothing is left running that could reach the network.
        updater.check();
        // No event loop runs between check() and these lines, so they see the state that check()
        // itself left behind.
        QCOMPARE(updater.busy(), false);
        // The message ends with the address exactly as the row gives it, and the text is compared
        // character by character.
        QCOMPARE(updater.state(), QStringLiteral("检查失败：更新地址不是 https，已拒绝：") + url);
        QCOMPARE(updater.level(), 3);
        QCOMPARE(updater.progress(), -1);
    }
};

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TstUpdateRules)
#include "tst_updaterules.moc"
