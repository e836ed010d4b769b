// SPDX-License-Identifier: MIT
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

#include "HttpsTestServer.h"
#include "Updater.h"

// The updater against a real HTTPS server on loopback whose certificate authority only this suite
// trusts: the manifest and its texts, the download with its progress, size and digest checks, the
// refusals of plain http, cancelling, and the folder left behind.
class TstUpdater : public QObject {
    Q_OBJECT

    // Generous: a loaded two-core machine under the sanitizers.
    static constexpr int kWait = 60000;
    // Served path of the manifest. settingsPointAtTheServer() spells the same path out in its own
    // URL, so the two have to change together.
    static constexpr char kManifestPath[] = "/bms/version.json";
    // Only the server knows this name. The downloaded file is stored under
    // Updater::kInstallerName, which is why the tests look for installedPath() and not for the
    // last part of this path.
    static constexpr char kInstallerPath[] = "/dl/KestrelonBMS-2.8.0.exe";
    // 0xFFFFF + 1 = 1048576 bytes, exactly 1 MiB: the smallest size accepted as an installer.
    // downloadFailures_data() holds the other side of the limit, 1048575 bytes, which is refused
    // as incomplete.
    static constexpr qint64 kSmallest = 0xFFFFF + 1;

    // The values an Updater shows at one changed(), copied because the next notification
    // overwrites them. Equality covers all four fields, and downloadCompletes() uses it to find
    // two equal neighbours, so a new field must join the comparison too.
    struct Snapshot {
        bool busy;
        int progress;
        QString state;
        int level;
        bool operator==(const Snapshot& o) const {
            return busy == o.busy && progress == o.progress && state == o.state && level == o.level;
        }
    };

    // Started once for the suite and wiped by init() before each test, so its port stays the same
    // while its responses and counters do not carry over.
    HttpsTestServer server;
    std::unique_ptr<QTemporaryDir> folder;
    // Its callbacks append to `opened` and `seen`, which are declared later and so are destroyed
    // earlier. cleanup() therefore ends the updater itself and does not leave that to the member
    // order.
    std::unique_ptr<Updater> updater;
    // Folders the updater asked to have opened. One entry is expected after a finished download,
    // and none after a failure or a cancel.
    QList<QUrl> opened;
    QList<Snapshot> seen;  // one per changed()

    // Builds a fresh updater aimed at the test server; an earlier one is destroyed by the
    // assignment. `folder` must exist already, because its path is read here. With `trusted` false
    // the server's authority is left out, so the TLS handshake has to fail.
    void makeUpdater(bool trusted) {
        updater = std::make_unique<Updater>();
        updater->setSourceUrl(server.url(QLatin1String(kManifestPath)));
        if (trusted) updater->setExtraCaCertificates(server.caCertificates());
        updater->setDownloadFolder(folder->path());
        // Stands in for the desktop: the URL is recorded and no file manager window opens during a
        // test run.
        updater->setFolderOpener([this](const QUrl& url) { opened << url; });
        Updater* u = updater.get();
        // Connected after the setters, so `seen` starts with what a check reports and not with the
        // configuration. Using `u` as the context object too ends the connection together with the
        // updater.
        connect(u, &Updater::changed, u, [this, u] {
            seen << Snapshot{u->busy(), u->progress(), u->state(), u->level()};
        });
    }

    // Bytes that differ from one position to the next and repeat only every 4093 bytes (a prime), so a
    // lost, doubled or reordered piece changes the digest.
    static QByteArray installer(qint64 size) {
        // The array may start uninitialized because the loop writes all 4093 positions. The i / 7
        // term matters: i * 131 alone would repeat every 256 bytes. For example i = 1 gives 131, i
        // = 2 gives 262 & 0xff = 6, and i = 7 gives 917 + 1 = 918, stored as 150.
        QByteArray block(4093, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        // One block more than the whole division gives, then cut to length. For 1048576 bytes:
        // 1048576 / 4093 = 256, so 257 blocks make 1051901 bytes, of which the first 1048576 are
        // kept. A size of 0 gives one block cut to nothing.
        return block.repeated(static_cast<qsizetype>(size / block.size() + 1)).left(size);
    }
    // Gives 64 lower-case hex digits, the form the manifest carries; one row of
    // downloadFailures_data() turns them to upper case on purpose.
    static QString sha256Of(const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    // An empty digest leaves the sha256 key out altogether, which is the case where the finished
    // text says the file was not verified. An empty `exe` is still written, as an empty string;
    // that does no harm where the version is not newer.
    static QByteArray manifest(const QString& version, const QString& exe, const QString& sha256 = {}) {
        QJsonObject object{{QStringLiteral("version"), version}, {QStringLiteral("exe"), exe}};
        if (!sha256.isEmpty()) object.insert(QStringLiteral("sha256"), sha256);
        return QJsonDocument(object).toJson();
    }
    // Sets the answer for the manifest path. Calling it again replaces the earlier answer, which
    // aNewCheckStartsAfresh() relies on for its second check.
    void serveManifest(const QByteArray& body) {
        HttpsTestServer::Response response;
        response.body = body;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        server.setResponse(QLatin1String(kManifestPath), response);
    }
    // A newer version whose installer is `response`, with the digest given in the manifest.
    void serveUpdate(const HttpsTestServer::Response& response, const QString& sha256 = {}) {
        // The installer URL is https here, as server.url() gives it unless false is passed as
        // second argument. The tests that want plain http build their own manifest or a redirect.
        serveManifest(manifest(QStringLiteral("2.8.0"), server.url(QLatin1String(kInstallerPath)), sha256));
        server.setResponse(QLatin1String(kInstallerPath), response);
    }
    static HttpsTestServer::Response body(const QByteArray& bytes) {
        HttpsTestServer::Response response;
        response.body = bytes;
        return response;
    }

    // Starts a check and waits until it stands still half way: the manifest held after 8 bytes, or the
    // 2 MiB installer held after its first half (progress 50).
    [[nodiscard]] bool startHeldCheck(bool duringDownload) {
        // Both answers are set in either case, so that after server.release() the check can run on
        // to a finished download. With 2 << 20 = 2097152 bytes in all and a hold after 1 << 20 =
        // 1048576, the progress stops at exactly 50.
        HttpsTestServer::Response installerResponse = body(installer(2 << 20));
        if (duringDownload) installerResponse.holdAfter = 1 << 20;
        serveUpdate(installerResponse);
        if (!duringDownload) {
            // Replaces the manifest that serveUpdate() has just set. Its content is the same, but
            // 8 bytes are not yet a complete JSON object, so the updater cannot go on to the
            // installer.
            HttpsTestServer::Response held =
                body(manifest(QStringLiteral("2.8.0"), server.url(QLatin1String(kInstallerPath))));
            held.holdAfter = 8;
            server.setResponse(QLatin1String(kManifestPath), held);
        }
        updater->check();
        // The download is awaited on the updater's side, so its bytes have been counted when this
        // returns. During the manifest the progress stays at -1 and tells nothing, so the server's
        // count of held responses is used. The result is returned for the caller's QVERIFY, since
        // a QVERIFY in here would leave only this helper.
        return duringDownload ? QTest::qWaitFor([this] { return updater->progress() == 50; }, kWait)
                              : QTest::qWaitFor([this] { return server.held() == 1; }, kWait);
    }

    // Hidden and system entries are included so that a partial file left under some temporary name
    // shows up as well, not only one under the installer's own name.
    QStringList folderEntries() const {
        return QDir(folder->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QString installedPath() const { return folder->filePath(QLatin1String(Updater::kInstallerName)); }
    // Progress values in order, with equal neighbours merged: -1, -1, 0, 0, 50 becomes -1, 0, 50.
    // Only neighbours are merged, so a step backwards stays in the list and the sort check in
    // downloadCompletes() would catch it.
    QList<int> progressSeen() const {
        QList<int> values;
        for (const Snapshot& s : seen) {
            if (values.isEmpty() || values.last() != s.progress) values << s.progress;
        }
        return values;
    }
    // Searches the whole history, for texts that have been replaced by the time the check ends.
    bool sawState(const QString& state) const {
        return std::any_of(seen.cbegin(), seen.cend(), [&](const Snapshot& s) { return s.state == state; });
    }
    // Runs one check to its end. busy() has to be true as soon as check() returns; if it turned
    // true only later, the wait below would pass at once and the caller would compare the state
    // from before the check.
    void runCheck() {
        updater->check();
        QVERIFY(updater->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!updater->busy(), kWait);
    }
    // What a failed check must leave: the given text, level 3, no progress, an empty folder and no
    // folder opened. It fits only tests that put no file of their own in the folder.
    void verifyFailedCleanly(const QString& state) {
        QCOMPARE(updater->state(), state);
        QCOMPARE(updater->level(), 3);
        QCOMPARE(updater->progress(), -1);
        QCOMPARE(updater->busy(), false);
        QCOMPARE(folderEntries(), QStringList());
        QCOMPARE(opened, QList<QUrl>());
    }
    // The full text after a completed download, including the path, so the updater has to name the
    // very file the tests read. Without a digest in the manifest a second line says that the file
    // was not verified.
    QString finishedText(bool verified) const {
        QString text =
            QStringLiteral("新版本 v2.8.0 已下载到：%1\n请关闭本程序后运行它完成更新（当前 v2.7.3）。")
                .arg(installedPath());
        if (!verified) text += QStringLiteral("\n清单未提供 sha256，文件未经校验。");
        return text;
    }

private slots:
    // A failure here makes Qt Test skip the test functions, so a server that cannot start is
    // reported once, with its own error text.
    void initTestCase() { QVERIFY2(server.start(), qPrintable(server.lastError())); }
    // Runs before each test function and again before each data row, so no row sees another's
    // requests, files or notifications. The folder is made before makeUpdater(), which reads its
    // path.
    void init() {
        server.reset();
        opened.clear();
        seen.clear();
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        makeUpdater(true);
    }
    // The updater goes first: releasing a held response while it still lived could let its
    // download run on into the next test's lists. The release then frees whatever the server was
    // still holding.
    void cleanup() {
        updater.reset();
        server.release();
    }

    // ---- The manifest ------------------------------------------------------------------------------

    void manifestOutcomes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("latest");
        // No row of this table gets as far as fetching an installer, so nothing needs to answer at
        // this address; the test itself checks that one request was made in all.
        const QByteArray exe = "\"exe\":\"https://127.0.0.1:1/dl/x.exe\"";
        const QString upToDate = QStringLiteral("已是最新版本 v2.7.3");
        const QString notJson = QStringLiteral("检查失败：更新清单格式不正确（不是合法 JSON）");
        const QString noVersion = QStringLiteral("检查失败：更新清单缺少 version 字段");
        QTest::newRow("same version, whatever exe says")
            << "{\"version\":\"2.7.3\"," + exe + "}" << upToDate << 1 << "2.7.3";
        QTest::newRow("2.7.3.0 is the same")
            << "{\"version\":\"2.7.3.0\"," + exe + "}" << upToDate << 1 << "2.7.3.0";
        QTest::newRow("older") << "{\"version\":\"2.7.2\"," + exe + "}" << upToDate << 1 << "2.7.2";
        // The blanks around the version are trimmed before it is compared and shown. Being newer
        // than 2.7.3, it leads on to the missing address, and latestVersion() is already set by
        // then. The rows whose version cannot be read leave it empty.
        QTest::newRow("2.8 with spaces and no exe")
            << QByteArray("{\"version\":\"  2.8 \"}") << "检查失败：清单里没有本平台的下载地址（v2.8）" << 3
            << "2.8";
        QTest::newRow("blank exe") << QByteArray("{\"version\":\"2.9\",\"exe\":\"  \"}")
                                   << "检查失败：清单里没有本平台的下载地址（v2.9）" << 3 << "2.9";
        QTest::newRow("exe not a string") << QByteArray("{\"version\":\"2.9\",\"exe\":7}")
                                          << "检查失败：清单里没有本平台的下载地址（v2.9）" << 3 << "2.9";
        QTest::newRow("not JSON") << QByteArray("<html>maintenance</html>") << notJson << 3 << "";
        QTest::newRow("an array") << QByteArray("[{\"version\":\"2.8\"}]") << notJson << 3 << "";
        QTest::newRow("empty body") << QByteArray() << notJson << 3 << "";
        QTest::newRow("no version") << "{" + exe + "}" << noVersion << 3 << "";
        QTest::newRow("version a number") << QByteArray("{\"version\":2.8}") << noVersion << 3 << "";
        QTest::newRow("blank version") << QByteArray("{\"version\":\" \"}") << noVersion << 3 << "";
        // Two ways to be wrong: "12ab" has only hex digits but 4 of them, while the next row has
        // the right length, 63 + 1 = 64, and ends in a "g". A check of only the length or only the
        // digits would let one of them through.
        QTest::newRow("sha256 not 64 hex digits")
            << "{\"version\":\"2.8.0\",\"sha256\":\"12ab\"," + exe + "}"
            << "检查失败：更新清单的 sha256 不是 64 位十六进制数" << 3 << "2.8.0";
        QTest::newRow("sha256 with a non-hex digit")
            << "{\"version\":\"2.8.0\",\"sha256\":\"" + QByteArray(63, 'a') + "g\"," + exe + "}"
            << "检查失败：更新清单的 sha256 不是 64 位十六进制数" << 3 << "2.8.0";
        // A loopback address is refused as well, because setPlainHttpOnLoopback() has not been
        // called here.
        QTest::newRow("installer over http")
            << QByteArray("{\"version\":\"2.8.0\",\"exe\":\"http://127.0.0.1:1/dl/x.exe\"}")
            << "检查失败：下载地址不是 https，已拒绝：http://127.0.0.1:1/dl/x.exe" << 3 << "2.8.0";
    }
    // Each row serves one manifest body and compares everything the updater shows at the end, then
    // what reached the server.
    void manifestOutcomes() {
        QFETCH(QByteArray, body);
        QFETCH(QString, state);
        QFETCH(int, level);
        QFETCH(QString, latest);
        serveManifest(body);
        runCheck();
        QCOMPARE(updater->state(), state);
        QCOMPARE(updater->level(), level);
        QCOMPARE(updater->latestVersion(), latest);
        QCOMPARE(updater->progress(), -1);
        // The first notification of a check: busy, no progress, neutral level. The parentheses
        // around the braces are needed, since the macro would otherwise split its arguments at the
        // commas.
        QCOMPARE(seen.first(), (Snapshot{true, -1, QStringLiteral("正在检查更新…"), 0}));

        // One request, over TLS, with the headers that keep caches out of the way; no installer is
        // fetched and nothing is written.
        const QList<HttpsTestServer::Request> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().tls);
        QCOMPARE(requests.first().method, QByteArray("GET"));
        QCOMPARE(requests.first().path, QByteArray(kManifestPath));
        QCOMPARE(requests.first().headers.value("user-agent"), QByteArray("KestrelonBMS-Updater/1.0"));
        QCOMPARE(requests.first().headers.value("cache-control"), QByteArray("no-cache"));
        QCOMPARE(server.plainConnections(), 0);
        QCOMPARE(folderEntries(), QStringList());
        QCOMPARE(opened, QList<QUrl>());
    }

    void manifestRedirects_data() {
        QTest::addColumn<bool>("toTls");
        QTest::addColumn<QString>("state");
        QTest::newRow("to another https path") << true << "已是最新版本 v2.7.3";
        QTest::newRow("to http, refused") << false << "检查失败：更新清单被重定向到非 https 地址，已拒绝";
    }
    // The target announces the running version, so a followed redirect ends as up to date and
    // needs no installer. A refused one leaves a single request and no plain connection: the http
    // address is not even contacted.
    void manifestRedirects() {
        QFETCH(bool, toTls);
        QFETCH(QString, state);
        const QString moved = QStringLiteral("/bms/moved.json");
        server.setResponse(QLatin1String(kManifestPath),
                           HttpsTestServer::redirectTo(server.url(moved, toTls)));
        server.setResponse(moved, body(manifest(QStringLiteral("2.7.3"), QString())));
        runCheck();
        QCOMPARE(updater->state(), state);
        QCOMPARE(server.plainConnections(), 0);
        QCOMPARE(server.requests().size(), toTls ? 2 : 1);
    }

    void anUntrustedCertificateFailsWithoutFallingBackToHttp() {
        // Replaces the trusting updater made by init().
        makeUpdater(false);
        serveManifest(manifest(QStringLiteral("2.8.0"), server.url(QLatin1String(kInstallerPath))));
        runCheck();
        const QString prefix = QStringLiteral("检查失败：");
        // The reason after the prefix comes from the TLS layer and can differ between platforms,
        // so the test asks only that there is one.
        QVERIFY2(updater->state().startsWith(prefix) && updater->state().size() > prefix.size(),
                 qPrintable(updater->state()));
        QCOMPARE(updater->level(), 3);
        QCOMPARE(updater->latestVersion(), QString());
        // A retry would have been made before the check ended, and would have reached this server.
        QVERIFY(server.tlsConnections() >= 1);
        // The TLS connection was tried, yet no request got through on either protocol: the
        // handshake fails before any HTTP is sent, and a fallback would have raised the plain
        // count.
        QCOMPARE(server.plainConnections(), 0);
        QCOMPARE(server.requests().size(), 0);
        QVERIFY(!sawState(QStringLiteral("正在检查更新（改用 http 重试）…")));
    }

    // With the exception switched on, the manifest and the installer both travel over http, which
    // accounts for the two plain connections. The manifest has no digest, so the unverified text
    // is expected.
    void plainHttpOnlyToLoopbackWhenAllowed() {
        updater->setPlainHttpOnLoopback(true);
        updater->setSourceUrl(server.url(QLatin1String(kManifestPath), false));
        const QByteArray bytes = installer(kSmallest);
        serveManifest(manifest(QStringLiteral("2.8.0"), server.url(QLatin1String(kInstallerPath), false)));
        server.setResponse(QLatin1String(kInstallerPath), body(bytes));
        runCheck();
        QCOMPARE(updater->state(), finishedText(false));
        QCOMPARE(server.plainConnections(), 2);
        QCOMPARE(server.tlsConnections(), 0);
    }

    void settingsPointAtTheServer() {
        QTemporaryDir dir;
        // An ini file in a directory of its own, so the user's real settings are neither read nor
        // changed and the download folder stays empty.
        QSettings settings(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("update/host"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
        // A name under .invalid never resolves, so the check can succeed only if applySettings()
        // has put the host and port from update/host in its place. The path of this URL has to
        // survive the change, since the server answers at it.
        updater->setSourceUrl(QStringLiteral("https://unused.invalid/bms/version.json"));
        updater->applySettings(settings);
        serveManifest(manifest(QStringLiteral("2.7.3"), QString()));
        runCheck();
        QCOMPARE(updater->state(), QStringLiteral("已是最新版本 v2.7.3"));
        QCOMPARE(server.requests().size(), 1);
    }

    // ---- The download ------------------------------------------------------------------------------

    void downloadCompletes_data() {
        // A `maximum` of 0 leaves the updater's own limit in place. `chunked` sends the body
        // without a total length.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("digest");
        QTest::addColumn<qint64>("maximum");
        QTest::newRow("smallest accepted, 0xFFFFF + 1 bytes") << kSmallest << false << false << qint64(0);
        QTest::newRow("3 MiB with sha256") << qint64(3 << 20) << false << true << qint64(0);
        QTest::newRow("no total size") << qint64(3 << 20) << true << false << qint64(0);
        QTest::newRow("no total size, with sha256") << qint64(3 << 20) << true << true << qint64(0);
        // The limit itself is still allowed: 2097152 bytes pass under a ceiling of 2097152. One
        // byte more is a row in downloadFailures_data().
        QTest::newRow("exactly a lowered ceiling") << qint64(2 << 20) << true << false << qint64(2 << 20);
    }
    // Follows one update from manifest to stored file, then checks the result, the file's content,
    // the request and the whole history of notifications.
    void downloadCompletes() {
        QFETCH(qint64, size);
        QFETCH(bool, chunked);
        QFETCH(bool, digest);
        QFETCH(qint64, maximum);
        if (maximum > 0) updater->setMaximumBytes(maximum);
        const QByteArray bytes = installer(size);
        HttpsTestServer::Response response = body(bytes);
        response.chunked = chunked;
        serveUpdate(response, digest ? sha256Of(bytes) : QString());
        runCheck();

        QCOMPARE(updater->state(), finishedText(digest));
        QCOMPARE(updater->level(), 1);
        QCOMPARE(updater->progress(), 100);
        QCOMPARE(updater->latestVersion(), QStringLiteral("2.8.0"));
        QCOMPARE(updater->filePath(), installedPath());
        // The installer is the only entry, so no temporary file has outlived the download.
        QCOMPARE(folderEntries(), QStringList{QLatin1String(Updater::kInstallerName)});
        QFile file(installedPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(QDir(folder->path()).absolutePath())});

        // The installer request: TLS, the updater's agent, no cache directive.
        const QList<HttpsTestServer::Request> requests = server.requests();
        // Index 0 is the manifest and index 1 the installer, in the order in which they were asked
        // for.
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests.at(1).tls);
        QCOMPARE(requests.at(1).path, QByteArray(kInstallerPath));
        QCOMPARE(requests.at(1).headers.value("user-agent"), QByteArray("KestrelonBMS-Updater/1.0"));
        QVERIFY(!requests.at(1).headers.contains("cache-control"));

        // Progress: from -1 through 0 to 100, never backwards; without a total it jumps from 0 to 100.
        const QList<int> progress = progressSeen();
        QCOMPARE(progress.first(), -1);
        QCOMPARE(progress.at(1), 0);
        QCOMPARE(progress.last(), 100);
        QVERIFY(std::is_sorted(progress.cbegin() + 1, progress.cend()));
        if (chunked) QCOMPARE(progress, (QList<int>{-1, 0, 100}));
        // A state change only when the whole percent changes: no two notifications alike, and every
        // percent between the ends told once, with its own text.
        for (qsizetype i = 1; i < seen.size(); ++i)
            QVERIFY2(!(seen.at(i) == seen.at(i - 1)), qPrintable(seen.at(i).state));
        // The ends are left out because more than one text can go with 0 or 100. In the chunked
        // rows no percent lies between them, so nothing is compared here. In the expected text
        // only %1 is replaced and the last % stays, as in "33%".
        for (const Snapshot& s : seen) {
            if (s.progress > 0 && s.progress < 100) {
                QCOMPARE(s.state, QStringLiteral("正在下载 v2.8.0 … %1%").arg(s.progress));
                QCOMPARE(std::count_if(seen.cbegin(), seen.cend(),
                                       [&](const Snapshot& o) { return o.progress == s.progress; }),
                         1);
            }
        }
        QVERIFY(sawState(QStringLiteral("发现新版本 v2.8.0，正在下载…")));
    }

    void progressIsTheWholePercentSoFar() {
        const QByteArray bytes = installer(4 << 20);
        HttpsTestServer::Response response = body(bytes);
        // 4194304 / 3 = 1398101 bytes in whole numbers, and 1398101 * 100 / 4194304 is 33.3, shown
        // as 33.
        response.holdAfter = (4 << 20) / 3;  // 33.3 %
        serveUpdate(response);
        updater->check();
        QTRY_COMPARE_WITH_TIMEOUT(updater->progress(), 33, kWait);
        QCOMPARE(updater->state(), QStringLiteral("正在下载 v2.8.0 … 33%"));
        QCOMPARE(updater->level(), 0);
        QVERIFY(updater->busy());
        // Nothing under the installer's name until it is whole and checked.
        QVERIFY(!QFile::exists(installedPath()));
        // Lets the remaining two thirds through, so the same download is followed from its
        // half-way state to the finished text.
        server.release();
        QTRY_VERIFY_WITH_TIMEOUT(!updater->busy(), kWait);
        QCOMPARE(updater->progress(), 100);
        QCOMPARE(updater->state(), finishedText(false));
    }

    void downloadFailures_data() {
        // Unused columns carry neutral values: `announced` -1 sends no false length, an empty
        // `digest` leaves the key out of the manifest, and `maximum` 0 keeps the default limit.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<bool>("redirectToHttp");
        QTest::addColumn<QString>("state");
        const QString wrong = sha256Of("something else");
        QTest::newRow("exactly 0xFFFFF bytes")
            << qint64(0xFFFFF) << false << qint64(-1) << QString() << qint64(0) << false
            << "检查失败：下载文件不完整（1048575 字节）";
        QTest::newRow("nothing") << qint64(0) << false << qint64(-1) << QString() << qint64(0) << false
                                 << "检查失败：下载文件不完整（0 字节）";
        QTest::newRow("sha256 mismatch") << kSmallest << false << qint64(-1) << wrong << qint64(0) << false
                                         << "检查失败：下载文件校验失败（sha256 不一致），已删除";
        // An upper-case digest still counts as 64 hex digits, so this row must end in the mismatch
        // text and not in the one about a malformed sha256.
        QTest::newRow("sha256 mismatch, upper-case digest")
            << kSmallest << true << qint64(-1) << wrong.toUpper() << qint64(0) << false
            << "检查失败：下载文件校验失败（sha256 不一致），已删除";
        // Only 64 KiB are sent, against an announced 536870913 bytes, so the refusal can come from
        // the announced length alone.
        QTest::newRow("announces more than 512 MiB")
            << qint64(64 << 10) << false << qint64(512LL * 1024 * 1024 + 1) << QString() << qint64(0) << false
            << "检查失败：下载文件超过 512 MiB，已停止并删除";
        // 2097153 bytes against a limit of 2097152. Sent without a length, the excess shows only
        // by counting what arrives; the next row has the same size with a length, where the
        // announcement is enough.
        QTest::newRow("grows past a lowered ceiling without a total")
            << qint64((2 << 20) + 1) << true << qint64(-1) << QString() << qint64(2 << 20) << false
            << "检查失败：下载文件超过 2 MiB，已停止并删除";
        QTest::newRow("announces more than a lowered ceiling")
            << qint64((2 << 20) + 1) << false << qint64(-1) << QString() << qint64(2 << 20) << false
            << "检查失败：下载文件超过 2 MiB，已停止并删除";
        QTest::newRow("redirected to http") << kSmallest << false << qint64(-1) << QString() << qint64(0)
                                            << true << "检查失败：下载地址被重定向到非 https 地址，已拒绝";
    }
    void downloadFailures() {
        QFETCH(qint64, size);
        QFETCH(bool, chunked);
        QFETCH(qint64, announced);
        QFETCH(QString, digest);
        QFETCH(qint64, maximum);
        QFETCH(bool, redirectToHttp);
        QFETCH(QString, state);
        if (maximum > 0) updater->setMaximumBytes(maximum);
        HttpsTestServer::Response response = body(installer(size));
        response.chunked = chunked;
        if (announced >= 0) {
            // Claims the size, sends a little and stays open, as a server streaming a huge file would.
            response.announcedLength = announced;
            response.holdAfter = size;
        }
        // The real installer waits behind the http address and would be accepted, so the failure
        // can come only from the refused redirect.
        if (redirectToHttp) {
            const QString real = QStringLiteral("/dl/real.exe");
            server.setResponse(real, response);
            response = HttpsTestServer::redirectTo(server.url(real, false));
        }
        serveUpdate(response, digest);
        runCheck();
        verifyFailedCleanly(state);
        // The manifest was read without trouble in each row, so the new version stays known
        // although its download failed.
        QCOMPARE(updater->latestVersion(), QStringLiteral("2.8.0"));
        QCOMPARE(server.plainConnections(), 0);
    }

    void aMissingInstallerIsADownloadFailure() {
        // No response is set for this path, so the server answers that it was not found.
        serveManifest(manifest(QStringLiteral("2.8.0"), server.url(QStringLiteral("/dl/gone.exe"))));
        runCheck();
        QVERIFY2(updater->state().startsWith(QStringLiteral("检查失败：下载失败：")),
                 qPrintable(updater->state()));
        QVERIFY(updater->state().contains(QLatin1String("Not Found")));
        // The state was compared in parts above; passing it to itself leaves the checks on level,
        // progress, folder and opener to do the work.
        verifyFailedCleanly(updater->state());
    }

    void anUnwritableFolderFailsBeforeTheRequest() {
        // A plain file where a directory would have to be: the path below it cannot be created,
        // whatever rights the test runs with. The file stays in the folder, so
        // verifyFailedCleanly() cannot be used here.
        QFile blocker(folder->filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        updater->setDownloadFolder(blocker.fileName() + QStringLiteral("/below"));
        serveUpdate(body(installer(kSmallest)));
        runCheck();
        QVERIFY2(updater->state().startsWith(QStringLiteral("检查失败：无法写入下载文件：")),
                 qPrintable(updater->state()));
        QCOMPARE(updater->level(), 3);
        // Only the manifest was fetched: the target is opened before the installer is requested.
        QCOMPARE(server.requests().size(), 1);
    }

    void anOlderInstallerIsReplaced() {
        QFile old(installedPath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older installer");
        old.close();
        const QByteArray bytes = installer(kSmallest);
        serveUpdate(body(bytes), sha256Of(bytes));
        runCheck();
        QCOMPARE(updater->state(), finishedText(true));
        // Opening the same QFile object again looks the path up afresh, so it reads the file that
        // now has the name.
        QVERIFY(old.open(QIODevice::ReadOnly));
        QVERIFY(old.readAll() == bytes);
    }

    // ---- Cancelling and checking while busy --------------------------------------------------------

    // A cancel is what the user asked for, not a failure: the state says so, in the neutral colour, and
    // nothing of the download stays behind (an older installer was already taken away at its start).
    void cancelEndsTheCheck_data() {
        QTest::addColumn<bool>("duringDownload");
        QTest::addColumn<bool>("olderInstaller");
        QTest::addColumn<QString>("state");
        QTest::newRow("during the manifest") << false << false << "已取消检查更新";
        QTest::newRow("during the download") << true << false << "已取消下载，未保存任何文件";
        QTest::newRow("during the download, an older installer present")
            << true << true << "已取消下载，未保存任何文件";
    }
    void cancelEndsTheCheck() {
        QFETCH(bool, duringDownload);
        QFETCH(bool, olderInstaller);
        QFETCH(QString, state);
        // The block closes and flushes the file before the check starts, so the updater finds it
        // complete.
        if (olderInstaller) {
            QFile old(installedPath());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older installer");
        }
        QVERIFY(startHeldCheck(duringDownload));
        // The results are compared without waiting: cancel() has to bring the updater to rest
        // before it returns.
        updater->cancel();
        QCOMPARE(updater->state(), state);
        QCOMPARE(updater->level(), 0);
        QCOMPARE(updater->progress(), -1);
        QVERIFY(!updater->busy());
        QVERIFY(!updater->stallTimer().isActive());
        QCOMPARE(folderEntries(), QStringList());
        QCOMPARE(opened, QList<QUrl>());
        QCOMPARE(server.plainConnections(), 0);
        QCOMPARE(server.requests().size(), duringDownload ? 2 : 1);
        // The connection is given up, not left to run on.
        QTRY_COMPARE_WITH_TIMEOUT(server.held(), 0, kWait);
    }

    // ---- Bodies and time limits --------------------------------------------------------------------

    // A manifest is refused as soon as it announces or brings more than 64 KiB, without waiting for its
    // end; an installer over the limit likewise. Streamed bodies of a gigabyte show that the refusal
    // comes early: the server gets to send little more than what the network holds on the way.
    void oversizedBodiesAreRefusedEarly_data() {
        // Streamed rows hand over only a count, so the test builds no gigabyte array itself.
        QTest::addColumn<bool>("installer");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("announced");  // -1: the truth (or none when chunked)
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<QString>("state");
        const QString manifestTooLarge = QStringLiteral("检查失败：更新清单超过 64 KiB，已拒绝");
        const qint64 gib = qint64(1) << 30;
        QTest::newRow("manifest announcing 100 MiB, 70 KiB sent")
            << false << qint64(70 << 10) << false << qint64(100 << 20) << false << manifestTooLarge;
        // 64 * 1024 + 1 = 65537 bytes, the smallest body over the limit.
        // aManifestOfExactly64KiBIsRead() covers the largest one that passes.
        QTest::newRow("manifest one byte over, without a length")
            << false << qint64(64 << 10) + 1 << true << qint64(-1) << false << manifestTooLarge;
        QTest::newRow("manifest of a gigabyte, without a length")
            << false << gib << true << qint64(-1) << true << manifestTooLarge;
        QTest::newRow("installer of a gigabyte over a 4 MiB limit, without a length")
            << true << gib << true << qint64(-1) << true
            << QStringLiteral("检查失败：下载文件超过 4 MiB，已停止并删除");
    }
    void oversizedBodiesAreRefusedEarly() {
        // In this method the name means the fetched flag and hides the static function
        // installer().
        QFETCH(bool, installer);
        QFETCH(qint64, bytes);
        QFETCH(bool, chunked);
        QFETCH(qint64, announced);
        QFETCH(bool, streamed);
        QFETCH(QString, state);
        constexpr qint64 kLimit = 4 << 20;
        updater->setMaximumBytes(kLimit);
        HttpsTestServer::Response response;
        response.chunked = chunked;
        response.announcedLength = announced;
        if (streamed) {
            response.streamedBytes = bytes;
        } else {
            // Spaces hold no JSON, so a manifest read to its end would produce the not-JSON text
            // and not the one about its size.
            response.body = QByteArray(bytes, ' ');
            // Announcing more than is sent, the server then waits: the refusal cannot wait for the end.
            if (announced > bytes) response.holdAfter = bytes;
        }
        if (installer) {
            serveUpdate(response);
        } else {
            server.setResponse(QLatin1String(kManifestPath), response);
        }
        runCheck();
        verifyFailedCleanly(state);
        QVERIFY(!updater->stallTimer().isActive());
        // What the network holds between the two ends is a few MiB; a body read to its end is 1 GiB.
        if (streamed) {
            // The 64 MiB on top leave room for data already on its way. For the installer the
            // bound is 4 + 64 = 68 MiB, far below the 1024 MiB of the whole body.
            const qint64 limit = installer ? kLimit : Updater::kManifestMaximumBytes;
            QVERIFY2(server.streamedSoFar() < limit + (qint64(64) << 20),
                     qPrintable(QString::number(server.streamedSoFar())));
            // The server learns of the dropped connection only through its own event handling, so
            // its counters are awaited and not read at once.
            QTRY_COMPARE_WITH_TIMEOUT(server.streaming(), 0, kWait);
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.held(), 0, kWait);
    }

    void aManifestOfExactly64KiBIsRead() {
        // trimmed() takes off the line break that toJson() puts at the end, so that the last byte
        // is the closing brace removed next.
        QByteArray body = manifest(QStringLiteral("2.7.3"), QString()).trimmed();
        body.chop(1);  // the closing brace
        body += ",\"pad\":\"";
        // The 2 stands for the closing quote and brace added after the padding. With n bytes so
        // far, n + (65536 - n - 2) + 2 = 65536, exactly the limit, and the object is whole JSON
        // again.
        body += QByteArray(Updater::kManifestMaximumBytes - body.size() - 2, 'x') + "\"}";
        QCOMPARE(body.size(), Updater::kManifestMaximumBytes);
        serveManifest(body);
        runCheck();
        QCOMPARE(updater->state(), QStringLiteral("已是最新版本 v2.7.3"));
    }

    // A request that moves no byte for the transfer time-out ends, and the check with it, saying so.
    // The time-out is shortened here; its default and its running are observed below.
    void aStalledTransferTimesOut_data() {
        // The texts carry the shortened time-out, 1500 ms shown as 1.5 seconds, so they must
        // change together with the value set in the test.
        QTest::addColumn<bool>("duringDownload");
        QTest::addColumn<QString>("state");
        QTest::newRow("manifest") << false << "检查失败：连接超时（1.5 秒没有收到数据）";
        QTest::newRow("download") << true << "检查失败：下载超时（1.5 秒没有收到数据），已停止并删除";
    }
    void aStalledTransferTimesOut() {
        QFETCH(bool, duringDownload);
        QFETCH(QString, state);
        // Set before the check starts, so that both requests run under it. The server then holds
        // its response and nothing but the stall timer can end the check.
        updater->setTransferTimeout(std::chrono::milliseconds(1500));
        QVERIFY(startHeldCheck(duringDownload));
        QTRY_VERIFY_WITH_TIMEOUT(!updater->busy(), kWait);
        verifyFailedCleanly(state);
        QTRY_COMPARE_WITH_TIMEOUT(server.held(), 0, kWait);
    }

    // Each request in flight has its stall timer running at 30 s, reads over HTTP/1.1 into a bounded
    // buffer (64 KiB and a byte for the manifest, 256 KiB for the installer, which is written out as it
    // comes); nothing runs once the check has ended.
    void eachRequestIsBounded_data() {
        QTest::addColumn<bool>("duringDownload");
        QTest::addColumn<qint64>("readBuffer");
        // The extra byte lets a body one over the limit be noticed while the buffer stays bounded:
        // 65536 + 1.
        QTest::newRow("manifest") << false << Updater::kManifestMaximumBytes + 1;
        QTest::newRow("download") << true << Updater::kReadBufferBytes;
    }
    void eachRequestIsBounded() {
        QFETCH(bool, duringDownload);
        QFETCH(qint64, readBuffer);
        QCOMPARE(updater->transferTimeout(), std::chrono::milliseconds(30000));
        // Checked before, during and after the request: the timer may run only while a check is
        // under way.
        QVERIFY(!updater->stallTimer().isActive());
        QVERIFY(startHeldCheck(duringDownload));
        QVERIFY(updater->stallTimer().isActive());
        QCOMPARE(updater->stallTimer().interval(), 30000);
        QVERIFY(updater->stallTimer().isSingleShot());
        // The replies are looked up as children of the updater. During the download the finished
        // manifest reply may still be among them, so the one that is running is picked.
        const QList<QNetworkReply*> replies = updater->findChildren<QNetworkReply*>();
        const auto running = std::find_if(replies.cbegin(), replies.cend(),
                                          [](const QNetworkReply* r) { return r->isRunning(); });
        QVERIFY(running != replies.cend());
        QCOMPARE((*running)->readBufferSize(), readBuffer);
        QCOMPARE((*running)->request().attribute(QNetworkRequest::Http2AllowedAttribute).toBool(), false);
        server.release();
        QTRY_VERIFY_WITH_TIMEOUT(!updater->busy(), kWait);
        QVERIFY(!updater->stallTimer().isActive());
    }

    void checkWhileBusyChangesNothing_data() {
        QTest::addColumn<bool>("duringDownload");
        QTest::newRow("while checking") << false;
        QTest::newRow("while downloading") << true;
    }
    void checkWhileBusyChangesNothing() {
        QFETCH(bool, duringDownload);
        QVERIFY(startHeldCheck(duringDownload));
        // Both are taken while the response is held, so no progress can come in between and any
        // difference is due to the second check().
        const qsizetype notifications = seen.size();
        const Snapshot before = seen.last();
        updater->check();
        QCOMPARE(seen.size(), notifications);
        QCOMPARE((Snapshot{updater->busy(), updater->progress(), updater->state(), updater->level()}),
                 before);

        server.release();
        QTRY_VERIFY_WITH_TIMEOUT(!updater->busy(), kWait);
        QCOMPARE(updater->state(), finishedText(false));
        // One manifest and one installer: the second check() was neither started nor queued for
        // later.
        QCOMPARE(server.requests().size(), 2);
    }

    void cancelWhenIdleDoesNothing() {
        // Counts from here on, on an updater that has not checked anything yet; its state is still
        // empty.
        QSignalSpy changed(updater.get(), &Updater::changed);
        updater->cancel();
        QCOMPARE(changed.size(), 0);
        QCOMPARE(updater->state(), QString());
    }

    void aNewCheckStartsAfresh() {
        const QByteArray bytes = installer(kSmallest);
        serveUpdate(body(bytes));
        runCheck();
        QCOMPARE(updater->progress(), 100);
        serveManifest(manifest(QStringLiteral("2.7.3"), QString()));
        // Drops the first check's history, so that seen.first() below is the opening notification
        // of the second one.
        seen.clear();
        runCheck();
        QCOMPARE(seen.first(), (Snapshot{true, -1, QStringLiteral("正在检查更新…"), 0}));
        QCOMPARE(updater->state(), QStringLiteral("已是最新版本 v2.7.3"));
        // Nothing is carried over from the finished download: the version goes from 2.8.0 back to
        // 2.7.3 and the progress from 100 to -1.
        QCOMPARE(updater->latestVersion(), QStringLiteral("2.7.3"));
        QCOMPARE(updater->progress(), -1);
        QCOMPARE(updater->level(), 1);
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop that the network and
// timers need without a display. The moc output is included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstUpdater)
#include "tst_updater.moc"
