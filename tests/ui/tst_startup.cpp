// SPDX-License-Identifier: MIT
#include <QProcess>
#include <QTest>

// A main document that cannot be created ends the process with -1 right after start.
class TstStartup : public QObject {
    Q_OBJECT

private slots:
    void brokenMainDocumentExitsWithMinusOne() {
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(env);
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
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
