// SPDX-License-Identifier: MIT
#include <QColor>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "HttpsTestServer.h"
#include "UiFixture.h"
#include "Updater.h"

// The device card's update row with the real updater behind it, checking against a real HTTPS server
// on loopback: the button while a check or a download runs, the progress bar only while there is
// progress to show, and the status line in the colour of its level.
class TstUpdateCard : public QObject {
    Q_OBJECT

    static constexpr int kSettingsPage = 4;
    // Upper limit in milliseconds for each polled wait. The QTRY macros return as soon as their
    // condition holds, so a generous limit costs time only when a test fails.
    static constexpr int kWait = 60000;
    static constexpr char kManifestPath[] = "/bms/version.json";
    // The installer's path on the test server only; the tests look for the saved file under
    // Updater::kInstallerName.
    static constexpr char kInstallerPath[] = "/dl/KestrelonBMS-2.8.0.exe";

    HttpsTestServer server;
    QTemporaryDir folder;
    std::unique_ptr<UiFixture> ui;
    Updater* upd = nullptr;
    QList<QUrl> opened;
    // The updater's status text at each changed signal, in order, so a text that is soon replaced
    // can still be checked.
    QStringList statesSeen;

    // Searches afresh on each call. The helpers below use the result without a null check, so the
    // name has to exist on the settings page.
    QQuickItem* named(const QString& name) const {
        return UiFixture::childNamed(ui->item(QStringLiteral("settingsPage")), name);
    }
    QString textOf(const QString& name) const { return named(name)->property("text").toString(); }
    QColor colourOf(const QString& name) const { return named(name)->property("color").value<QColor>(); }
    // isVisible() also depends on the item's ancestors, so a true answer needs the settings page
    // to be the one on show.
    bool shown(const QString& name) const { return named(name)->isVisible(); }
    QQuickItem* button() const { return named(QStringLiteral("updateButton")); }

    // holdAfter is the number of body bytes sent before the server pauses; the default of -1 lets
    // the whole answer through.
    void serveManifest(const QString& version, const QString& exe, qint64 holdAfter = -1) {
        HttpsTestServer::Response response;
        response.body =
            QJsonDocument(QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("exe"), exe}})
                .toJson();
        response.holdAfter = holdAfter;
        server.setResponse(QLatin1String(kManifestPath), response);
    }
    void serveInstaller(qint64 size, qint64 holdAfter) {
        HttpsTestServer::Response response;
        response.body = QByteArray(size, 'k');
        response.holdAfter = holdAfter;
        server.setResponse(QLatin1String(kInstallerPath), response);
    }
    // A failing QCOMPARE returns from this helper only: the test is marked as failed, but the
    // calling test carries on with its next line.
    void verifyButton(bool busy) {
        QCOMPARE(textOf(QStringLiteral("updateButton")),
                 busy ? QStringLiteral("更新中…") : QStringLiteral("检查更新"));
        QCOMPARE(button()->isEnabled(), !busy);
        QCOMPARE(button()->opacity(), busy ? 0.55 : 1.0);
    }
    // A negative percent means that the bar must be hidden. Otherwise the fill is measured against
    // its track: with a track 200 wide, 50 percent expects a fill of 100. The width is polled, so
    // it may arrive a little later than the progress value.
    void verifyBar(int percent) {
        QCOMPARE(shown(QStringLiteral("updateBar")), percent >= 0);
        if (percent < 0) return;
        const qreal track = named(QStringLiteral("updateBar"))->width();
        QTRY_COMPARE_WITH_TIMEOUT(named(QStringLiteral("updateFill"))->width(), track * percent / 100.0,
                                  kWait);
    }
    // A click on the card's button, as the user checks; the check starts within the click.
    void pressCheck() {
        // Emptied before the click, so that the first entry is the first status this click caused
        // and not one left by an earlier run.
        statesSeen.clear();
        QVERIFY(ui->click(button()));
        // There is no wait here: the updater has to signal its change before click() returns.
        QVERIFY(!statesSeen.isEmpty());
        QCOMPARE(statesSeen.first(), QStringLiteral("正在检查更新…"));
    }

private slots:
    void initTestCase() {
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        QVERIFY(folder.isValid());
        ui = std::make_unique<UiFixture>();
        QVERIFY2(ui->loaded(), "main.qml did not load");
        upd = qobject_cast<Updater*>(ui->updater());
        QVERIFY(upd);
        upd->setSourceUrl(server.url(QLatin1String(kManifestPath)));
        // The client verifies the server's certificate, so the test server's own authority has to
        // be known before the first check.
        upd->setExtraCaCertificates(server.caCertificates());
        upd->setDownloadFolder(folder.path());
        // Records the folder address instead of opening a file manager on the machine that runs
        // the tests.
        upd->setFolderOpener([this](const QUrl& url) { opened << url; });
        connect(upd, &Updater::changed, this, [this] { statesSeen << upd->state(); });
        ui->resize(430, 800);
        QVERIFY(ui->showPage(kSettingsPage));
    }
    // Done here and not left to the destructor: opened and statesSeen are declared after ui and
    // would be destroyed before it, while the updater's callbacks still append to them.
    void cleanupTestCase() { ui.reset(); }
    // Runs before every test and data row. Only the server and the opened list start afresh; the
    // updater keeps the state of the previous run.
    void init() {
        server.reset();
        opened.clear();
    }
    void cleanup() {
        // Cancel comes before release, also after a failed test; the other way round, the rest of
        // a held answer could let the old run carry on.
        upd->cancel();
        server.release();
    }

    // First, while the updater has not run yet.
    void beforeAnyCheck() {
        verifyButton(false);
        QCOMPARE(textOf(QStringLiteral("updateStatus")),
                 QStringLiteral("APP 版本 v2.7.3（有新版本时点右上角检查更新）"));
        QCOMPARE(colourOf(QStringLiteral("updateStatus")), QColor("#9db3d2"));
        QVERIFY(!shown(QStringLiteral("updateVersion")));
        QVERIFY(!shown(QStringLiteral("updateCancel")));
        verifyBar(-1);
    }

    // While a check or a download runs the card offers "取消"; pressing it ends the run at once and the
    // status says it was cancelled, in the neutral colour.
    void cancelWhileRunning_data() {
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<QString>("status");
        QTest::newRow("checking") << false << "已取消检查更新";
        QTest::newRow("downloading") << true << "已取消下载，未保存任何文件";
    }
    void cancelWhileRunning() {
        QFETCH(bool, downloading);
        QFETCH(QString, status);
        if (downloading) {
            serveManifest(QStringLiteral("2.8.0"), server.url(QLatin1String(kInstallerPath)));
            // The body is 2097152 bytes and pauses after 1048576, so progress stops at exactly 50
            // until release.
            serveInstaller(2 << 20, 1 << 20);
        } else {
            // Four bytes are not a complete JSON document, so the check cannot finish whatever
            // version is served.
            serveManifest(QStringLiteral("2.7.3"), QString(), 4);
        }
        pressCheck();
        if (downloading) {
            QTRY_COMPARE_WITH_TIMEOUT(upd->progress(), 50, kWait);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(server.held(), 1, kWait);
        }
        ui->settle(1);
        QVERIFY(shown(QStringLiteral("updateCancel")));
        QCOMPARE(textOf(QStringLiteral("updateCancel")), QStringLiteral("取消"));
        QVERIFY(ui->click(named(QStringLiteral("updateCancel"))));
        // Checked without waiting, so cancelling has to clear the busy state within the click.
        QVERIFY(!upd->busy());
        ui->settle(1);
        QCOMPARE(textOf(QStringLiteral("updateStatus")), status);
        QCOMPARE(colourOf(QStringLiteral("updateStatus")), QColor("#9db3d2"));
        QVERIFY(!shown(QStringLiteral("updateCancel")));
        verifyButton(false);
        verifyBar(-1);
        // Half of the installer had arrived in the downloading row, yet nothing may stand under
        // its final name.
        QVERIFY(!QFile::exists(folder.filePath(QLatin1String(Updater::kInstallerName))));
        // The test has not called release(), so the held answer has to go away as a result of the
        // cancel alone.
        QTRY_COMPARE_WITH_TIMEOUT(server.held(), 0, kWait);
    }

    void whileCheckingTheButtonWaits() {
        serveManifest(QStringLiteral("2.7.3"), QString(), 4);
        pressCheck();
        ui->settle(1);
        verifyButton(true);
        QCOMPARE(textOf(QStringLiteral("updateStatus")), QStringLiteral("正在检查更新…"));
        QCOMPARE(colourOf(QStringLiteral("updateStatus")), QColor("#9db3d2"));
        QVERIFY(shown(QStringLiteral("updateVersion")));
        verifyBar(-1);
        // A second press is not taken while the first check runs.
        QVERIFY(ui->click(button()));
        // Released only once the answer is held: on a loaded machine the request may still be on its way,
        // and an answer held after the release would wait for ever.
        QTRY_COMPARE_WITH_TIMEOUT(server.held(), 1, kWait);
        server.release();
        QTRY_VERIFY_WITH_TIMEOUT(!upd->busy(), kWait);
        // init() cleared the request list, so a second press that was taken would make this 2.
        QCOMPARE(server.requests().size(), 1);
        ui->settle(1);
        verifyButton(false);
    }

    void whileDownloadingTheBarFollows() {
        // A version above the running 2.7.3 with an https address makes the updater go on from the
        // check to the download without another click.
        serveManifest(QStringLiteral("2.8.0"), server.url(QLatin1String(kInstallerPath)));
        serveInstaller(2 << 20, 1 << 20);
        pressCheck();
        QTRY_COMPARE_WITH_TIMEOUT(upd->progress(), 50, kWait);
        ui->settle(1);
        verifyButton(true);
        QCOMPARE(textOf(QStringLiteral("updateStatus")), QStringLiteral("正在下载 v2.8.0 … 50%"));
        QCOMPARE(colourOf(QStringLiteral("updateStatus")), QColor("#9db3d2"));
        QVERIFY(!shown(QStringLiteral("updateVersion")));
        verifyBar(50);

        server.release();
        QTRY_VERIFY_WITH_TIMEOUT(!upd->busy(), kWait);
        ui->settle(1);
        verifyButton(false);
        // serveManifest() writes only version and exe, hence the closing sentence about the
        // missing sha256.
        QCOMPARE(textOf(QStringLiteral("updateStatus")),
                 QStringLiteral("新版本 v2.8.0 已下载到：%1\n请关闭本程序后运行它完成更新（当前 v2.7.3）。"
                                "\n清单未提供 sha256，文件未经校验。")
                     .arg(folder.filePath(QLatin1String(Updater::kInstallerName))));
        QCOMPARE(colourOf(QStringLiteral("updateStatus")), QColor("#34e08a"));
        // The bar stays full after the download; the version tag waits for the next check.
        verifyBar(100);
        QVERIFY(!shown(QStringLiteral("updateVersion")));
        // Comparing the whole list also proves that the folder was opened exactly once.
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QDir(folder.path()).absolutePath())});
    }

    void endStates_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("httpInstaller");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("colour");
        QTest::newRow("up to date") << "2.7.3" << false << "已是最新版本 v2.7.3"
                                    << "#34e08a";
        QTest::newRow("no installer for this platform")
            << "2.8" << false << "检查失败：清单里没有本平台的下载地址（v2.8）"
            << "#ff5a6a";
        QTest::newRow("installer over plain http")
            << "2.8" << true << "检查失败：下载地址不是 https，已拒绝：http://127.0.0.1:1/x.exe"
            << "#ff5a6a";
    }
    void endStates() {
        QFETCH(QString, version);
        QFETCH(bool, httpInstaller);
        QFETCH(QString, status);
        QFETCH(QString, colour);
        serveManifest(version, httpInstaller ? QStringLiteral("http://127.0.0.1:1/x.exe") : QString());
        pressCheck();
        QTRY_VERIFY_WITH_TIMEOUT(!upd->busy(), kWait);
        ui->settle(1);
        verifyButton(false);
        QCOMPARE(textOf(QStringLiteral("updateStatus")), status);
        QCOMPARE(colourOf(QStringLiteral("updateStatus")), QColor(colour));
        // The updater is shared between tests, and a finished download leaves the bar full; a new
        // check has to take it away again.
        verifyBar(-1);
        QVERIFY(shown(QStringLiteral("updateVersion")));
        QCOMPARE(textOf(QStringLiteral("updateVersion")), QStringLiteral("APP v2.7.3"));
    }
};

QTEST_MAIN(TstUpdateCard)
#include "tst_updatecard.moc"
