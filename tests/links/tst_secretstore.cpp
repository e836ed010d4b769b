// SPDX-License-Identifier: MIT
// The broker password in a real credential store: gnome-keyring on a private session bus. The test
// starts itself again inside `dbus-run-session` with a throw-away unlocked keyring (scripts/with-keyring.sh)
// so it never touches a developer's own keyring, and once more without any session bus to see the
// memory-only fallback.
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include "SecretStore.h"

namespace {

constexpr int kWait = 60000;  // a keyring daemon starting on a loaded machine can be slow
const char kRoleVariable[] = "KBMS_SECRET_TEST_ROLE";

QString freshService() {
    return QStringLiteral("Kestrelon BMS test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Files under `root` whose bytes contain `secret` in UTF-8 or UTF-16.
QStringList filesContaining(const QString& root, const QString& secret) {
    QStringList found;
    const QByteArray utf8 = secret.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.size() > 64 * 1024 * 1024 || !file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        if (bytes.contains(utf8) || bytes.contains(utf16)) found.append(file.fileName());
    }
    return found;
}

// Role "nobus": no session bus at all. Stores and reads a password, prints what it saw, exits 0 when
// the store fell back to memory and still answered every operation.
int runWithoutBus(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SecretStore store(freshService(), SecretStore::Backend::CredentialStore);
    QSignalSpy written(&store, &SecretStore::passwordWritten);
    QSignalSpy read(&store, &SecretStore::passwordRead);
    QSignalSpy persistentChanged(&store, &SecretStore::persistentChanged);
    const QString secret = QStringLiteral("no-bus-密码-1");
    store.writePassword(secret);
    store.readPassword();
    if (!read.wait(kWait) && read.isEmpty()) {
        std::printf("no answer\n");
        return 2;
    }
    const bool good = written.size() == 1 && read.size() == 1 && read[0][0].toString() == secret &&
                      !store.persistent() && persistentChanged.size() == 1 && store.password() == secret;
    std::printf("written=%d read=%d persistent=%d same=%d\n", int(written.size()), int(read.size()),
                int(store.persistent()), int(read.size() == 1 && read[0][0].toString() == secret));
    return good ? 0 : 1;
}

// Runs this test binary again with `role` and extra environment; returns exit code and output.
int runSelf(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
            QByteArray* output, QProcess::ProcessChannelMode mode = QProcess::MergedChannels) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(mode);
    child.start(program, arguments);
    if (!child.waitForStarted(kWait)) return -1;
    if (!child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished(10000);
        return -2;
    }
    if (output) *output = child.readAll();
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -3;
}

}  // namespace

class TestSecretStore : public QObject {
    Q_OBJECT

private:
    // Writes `secret` under `service` and waits for it; false when the keyring did not take it.
    bool store(const QString& service, const QString& secret) {
        SecretStore writer(service, SecretStore::Backend::CredentialStore);
        QSignalSpy written(&writer, &SecretStore::passwordWritten);
        writer.writePassword(secret);
        if (!written.wait(kWait) && written.isEmpty()) return false;
        return writer.persistent();
    }

    QString readBack(const QString& service, bool* persistent) {
        SecretStore reader(service, SecretStore::Backend::CredentialStore);
        QSignalSpy read(&reader, &SecretStore::passwordRead);
        reader.readPassword();
        if (!read.wait(kWait) && read.isEmpty()) return QStringLiteral("<no answer>");
        *persistent = reader.persistent();
        return read[0][0].toString();
    }

private slots:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "no session bus for the keyring");
    }

    void defaults() {
        SecretStore store;
        QCOMPARE(store.serviceName(), QStringLiteral("Kestrelon BMS"));
        QCOMPARE(QString::fromLatin1(SecretStore::kPasswordKey), QStringLiteral("mqtt/password"));
        QVERIFY(store.persistent());
        QVERIFY(!store.busy());
        QVERIFY(!store.hasPassword());
        QCOMPARE(store.jobTimer()->interval(), 30000);
    }

    void storedPasswordSurvivesTheInstance() {
        const QString service = freshService();
        const QString secret = QStringLiteral("kb-Secret-密码-%1").arg(QUuid::createUuid().toString());
        QVERIFY2(store(service, secret), "the keyring did not store the password");

        bool persistent = false;
        QCOMPARE(readBack(service, &persistent), secret);
        QVERIFY(persistent);

        // Nothing of it landed in the program's files (settings, data, caches: all under HOME here).
        QCOMPARE(filesContaining(QDir::homePath(), secret), QStringList());

        SecretStore remover(service, SecretStore::Backend::CredentialStore);
        QSignalSpy deleted(&remover, &SecretStore::passwordDeleted);
        remover.deletePassword();
        QTRY_COMPARE_WITH_TIMEOUT(deleted.size(), 1, kWait);
        QVERIFY(remover.persistent());
        QCOMPARE(readBack(service, &persistent), QString());
        QVERIFY(persistent);
    }

    void missingEntryIsEmptyNotAFailure() {
        bool persistent = false;
        QCOMPARE(readBack(freshService(), &persistent), QString());
        QVERIFY(persistent);
    }

    void operationsKeepTheirOrder() {
        SecretStore store(freshService(), SecretStore::Backend::CredentialStore);
        QStringList events;
        connect(&store, &SecretStore::passwordWritten, this, [&] { events << QStringLiteral("written"); });
        connect(&store, &SecretStore::passwordRead, this, [&](const QString& p) { events << "read " + p; });
        connect(&store, &SecretStore::passwordDeleted, this, [&] { events << QStringLiteral("deleted"); });
        store.writePassword(QStringLiteral("first"));
        store.writePassword(QStringLiteral("second"));
        store.readPassword();
        store.deletePassword();
        store.readPassword();
        QVERIFY(store.busy());
        QCOMPARE(events, QStringList());  // answers come from the event loop, never inside the call
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 5, kWait);
        QCOMPARE(events, (QStringList{"written", "written", "read second", "deleted", "read "}));
        QVERIFY(!store.busy());
        QVERIFY(store.persistent());
    }

    void memoryOnlyBackend() {
        const QString service = freshService();
        SecretStore store(service, SecretStore::Backend::MemoryOnly);
        QVERIFY(!store.persistent());
        QSignalSpy written(&store, &SecretStore::passwordWritten);
        QSignalSpy read(&store, &SecretStore::passwordRead);
        store.writePassword(QStringLiteral("only-now"));
        QCOMPARE(written.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, kWait);
        store.readPassword();
        QTRY_COMPARE_WITH_TIMEOUT(read.size(), 1, kWait);
        QCOMPARE(read[0][0].toString(), QStringLiteral("only-now"));
        QCOMPARE(store.password(), QStringLiteral("only-now"));

        // Nothing reached the keyring: a persistent store for the same service finds no entry.
        bool persistent = false;
        QCOMPARE(readBack(service, &persistent), QString());
        QVERIFY(persistent);
    }

    void silentStoreFallsBackToMemory() {
        SecretStore store(freshService(), SecretStore::Backend::CredentialStore);
        QSignalSpy read(&store, &SecretStore::passwordRead);
        QSignalSpy persistentChanged(&store, &SecretStore::persistentChanged);
        store.readPassword();
        QVERIFY(store.jobTimer()->isActive());
        // The store "does not answer": the watchdog fires instead of us waiting 30 s.
        QVERIFY(QMetaObject::invokeMethod(store.jobTimer(), "timeout"));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0][0].toString(), QString());
        QCOMPARE(persistentChanged.size(), 1);
        QCOMPARE(persistentChanged[0][0].toBool(), false);
        QVERIFY(!store.persistent());

        // From now on this run keeps the password in memory.
        QSignalSpy written(&store, &SecretStore::passwordWritten);
        store.writePassword(QStringLiteral("kept-in-memory"));
        QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, kWait);
        store.readPassword();
        QTRY_COMPARE_WITH_TIMEOUT(read.size(), 2, kWait);
        QCOMPARE(read[1][0].toString(), QStringLiteral("kept-in-memory"));
    }

    void noSessionBusFallsBackToMemory() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A bus address that leads nowhere, and no display to autolaunch one from.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent/kbms-no-session-bus"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("nobus"));
        QByteArray output;
        const int code = runSelf(QCoreApplication::applicationFilePath(), {}, environment, &output);
        QVERIFY2(code == 0, output.constData());
        QVERIFY2(output.contains("written=1 read=1 persistent=0 same=1"), output.constData());
        QVERIFY(!output.contains("no-bus-"));  // the child printed no password
    }
};

int main(int argc, char** argv) {
    const QByteArray role = qgetenv(kRoleVariable);
    if (role == "nobus") return runWithoutBus(argc, argv);
    if (role != "keyring") {
        // Start again inside a private session bus with an unlocked throw-away keyring; never on the
        // session (and keyring) of whoever runs the tests.
        const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (runSession.isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
            std::fprintf(stderr,
                         "FAIL: dbus-run-session and gnome-keyring-daemon are needed "
                         "(packages dbus, gnome-keyring; scripts/install-deps.sh)\n");
            return 1;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kRoleVariable), QStringLiteral("keyring"));
        QStringList arguments = {QStringLiteral("--"), QStringLiteral(KBMS_WITH_KEYRING),
                                 QString::fromLocal8Bit(argv[0])};
        for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
        const int code = runSelf(runSession, arguments, environment, nullptr, QProcess::ForwardedChannels);
        if (code < 0) std::fprintf(stderr, "FAIL: the keyring session did not run to the end (%d)\n", code);
        return code;
    }
    QCoreApplication app(argc, argv);
    TestSecretStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secretstore.moc"
