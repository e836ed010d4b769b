// SPDX-License-Identifier: MIT
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <signal.h>

namespace {

QProcessEnvironment offscreen() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The monitor's data folder (organisation "Kestrelon", application "Ambrosel") and its lock.
QString dataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Kestrelon/Ambrosel");
}
QString lockPath() { return dataFolder() + QStringLiteral("/kestrelon-bms.lock"); }

qint64 lockHolder() {
    QLockFile lock(lockPath());
    qint64 pid = 0;
    QString host;
    QString app;
    return lock.getLockInfo(&pid, &host, &app) ? pid : 0;
}

// Waits until `app` holds the lock (it writes its own process id into it).
bool waitForLock(QProcess& app, int timeoutMs = 120000) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs && app.state() == QProcess::Running) {
        if (lockHolder() == app.processId()) return true;
        QTest::qWait(100);
    }
    return false;
}

// Every file of the monitor's (its data folder and its settings), by path, with a hash of its bytes.
QMap<QString, QByteArray> snapshotOfMonitorFiles() {
    QMap<QString, QByteArray> files;
    const QString settings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             QStringLiteral("/Kestrelon");
    for (const QString& root : {dataFolder(), settings}) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                files.insert(f.fileName(), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        }
    }
    return files;
}

void stop(QProcess& app) {
    if (app.state() == QProcess::NotRunning) return;
    app.kill();
    app.waitForFinished(30000);
}

}  // namespace

// Start-up as the operating system sees it: exit codes, and one copy at a time.
class TstStartup : public QObject {
    Q_OBJECT

private slots:
    // The copies started here speak Chinese whatever the machine's locale, as the texts checked below.
    void initTestCase() {
        QSettings store(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                            QStringLiteral("/Kestrelon/Cellvane.conf"),
                        QSettings::IniFormat);
        store.setValue(QStringLiteral("ui/language"), QStringLiteral("zh"));
        store.sync();
        QCOMPARE(store.status(), QSettings::NoError);
    }

    void brokenMainDocumentExitsWithMinusOne() {
        QProcess app;
        app.setProcessEnvironment(offscreen());
        app.start(QStringLiteral(KBMS_BROKEN_MAIN));
        QVERIFY2(app.waitForStarted(30000), qPrintable(app.errorString()));
        const bool ended = app.waitForFinished(120000);
        if (!ended) app.kill();
        QVERIFY2(ended, "the process kept running with a broken main document");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 255);  // -1 as the operating system reports it
        // The engine's own diagnostics name the failing document; the program adds nothing else.
        QVERIFY(app.readAllStandardError().contains("main.qml"));
    }

    // A second copy says that the monitor runs and leaves every file alone; the first one is paused
    // meanwhile so that whatever changes could only come from the second.
    void aSecondCopyLeavesTheFilesAlone() {
        QProcess first;
        first.setProcessEnvironment(offscreen());
        first.start(QStringLiteral(KBMS_APP));
        QVERIFY(first.waitForStarted(30000));
        QVERIFY2(waitForLock(first), "the first copy never took the lock");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dataFolder() + QStringLiteral("/cellrec.bin")), 120000);
        QCOMPARE(::kill(pid_t(first.processId()), SIGSTOP), 0);
        const QMap<QString, QByteArray> before = snapshotOfMonitorFiles();
        QVERIFY(before.size() >= 3);  // lock, record file, settings

        QProcess second;
        second.setProcessEnvironment(offscreen());
        second.start(QStringLiteral(KBMS_APP));
        QVERIFY(second.waitForStarted(30000));
        const bool ended = second.waitForFinished(120000);
        if (!ended) second.kill();
        ::kill(pid_t(first.processId()), SIGCONT);
        QVERIFY2(ended, "the second copy kept running");
        QCOMPARE(second.exitCode(), 3);
        const QString said = QString::fromLocal8Bit(second.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("Kestrelon BMS 已在运行（进程 %1）").arg(first.processId())),
                 qPrintable(said));
        QCOMPARE(snapshotOfMonitorFiles(), before);
        QCOMPARE(lockHolder(), first.processId());
        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
    }

    // A copy killed without warning leaves its lock behind; the next start takes it over.
    void aStaleLockIsTakenOver() {
        QProcess crashed;
        crashed.setProcessEnvironment(offscreen());
        crashed.start(QStringLiteral(KBMS_APP));
        QVERIFY(crashed.waitForStarted(30000));
        QVERIFY(waitForLock(crashed));
        const qint64 deadPid = crashed.processId();
        stop(crashed);  // SIGKILL: the lock file stays
        QVERIFY(QFile::exists(lockPath()));
        QCOMPARE(lockHolder(), deadPid);

        QProcess next;
        next.setProcessEnvironment(offscreen());
        next.start(QStringLiteral(KBMS_APP));
        QVERIFY(next.waitForStarted(30000));
        QVERIFY2(waitForLock(next), qPrintable(QString::fromLocal8Bit(next.readAllStandardError())));
        QCOMPARE(next.state(), QProcess::Running);
        stop(next);
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
