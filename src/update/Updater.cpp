// SPDX-License-Identifier: MIT
#include "Updater.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <algorithm>

#include "InstallerFile.h"
#include "UpdateManifest.h"
#include "UpdateSource.h"
#include "VersionCompare.h"
#include "bmsframe.h"

// Runs one update check at a time as a chain of asynchronous steps: check() fetches the manifest,
// onManifestFinished() compares versions, startDownload() streams the installer into m_file, and
// onDownloadFinished() verifies and commits it. One reply is in flight at most, held in m_reply
// and timed by m_stall, and a non-null m_file marks the download phase. A check ends in fail(),
// endCancelled(), finishDownload() or the up-to-date branch, which clear m_busy and emit
// changed(). None of these ends touches the reply, so code that stops a live request must call
// dropReply() first.
Q_LOGGING_CATEGORY(lcUpdate, "bms.update", QtWarningMsg)

namespace {

QString failedText(const QString& message) {
    return QCoreApplication::translate("Updater", "检查失败：") + message;
}
QString notHttpsSourceText(const QString& url) {
    return QCoreApplication::translate("Updater", "更新地址不是 https，已拒绝：%1").arg(url);
}
QString notHttpsInstallerText(const QString& url) {
    return QCoreApplication::translate("Updater", "下载地址不是 https，已拒绝：%1").arg(url);
}
QString manifestRedirectText() {
    return QCoreApplication::translate("Updater", "更新清单被重定向到非 https 地址，已拒绝");
}
QString installerRedirectText() {
    return QCoreApplication::translate("Updater", "下载地址被重定向到非 https 地址，已拒绝");
}
QString badDigestText() {
    return QCoreApplication::translate("Updater", "更新清单的 sha256 不是 64 位十六进制数");
}
QString digestMismatchText() {
    return QCoreApplication::translate("Updater", "下载文件校验失败（sha256 不一致），已删除");
}
QString tooLargeText(qint64 maximumBytes) {
    return QCoreApplication::translate("Updater", "下载文件超过 %1 MiB，已停止并删除")
        .arg(maximumBytes / (qint64{1} << 20));
}
QString unverifiedNote() {
    return QCoreApplication::translate("Updater", "\n清单未提供 sha256，文件未经校验。");
}
QString manifestTooLargeText(qint64 maximumBytes) {
    return QCoreApplication::translate("Updater", "更新清单超过 %1 KiB，已拒绝").arg(maximumBytes / 1024);
}
QString secondsText(std::chrono::milliseconds ms) { return QString::number(double(ms.count()) / 1000.0); }
QString manifestStalledText(std::chrono::milliseconds ms) {
    return QCoreApplication::translate("Updater", "连接超时（%1 秒没有收到数据）").arg(secondsText(ms));
}
QString downloadStalledText(std::chrono::milliseconds ms) {
    return QCoreApplication::translate("Updater", "下载超时（%1 秒没有收到数据），已停止并删除")
        .arg(secondsText(ms));
}
QString checkCancelledText() { return QCoreApplication::translate("Updater", "已取消检查更新"); }
QString downloadCancelledText() {
    return QCoreApplication::translate("Updater", "已取消下载，未保存任何文件");
}

}  // namespace

Updater::Updater(QObject* parent)
    : QObject(parent),
      m_sourceUrl(UpdateSource::manifestUrl(QString::fromLatin1(UpdateSource::kDefaultHost), false)),
      m_openFolder([](const QUrl& folder) { QDesktopServices::openUrl(folder); }) {
    // Single shot, because one expiry ends the request; watch() starts the timer again for the
    // next one.
    m_stall.setSingleShot(true);
    m_stall.setInterval(kTransferTimeout);
    connect(&m_stall, &QTimer::timeout, this, &Updater::onStalled);
}

// Out of line: InstallerFile is complete here, and a reply still running must not call back.
Updater::~Updater() { dropReply(); }

QString Updater::currentVersion() const { return QString::fromLatin1(BmsFrame::kAppVersion); }

// Blank input leaves the old address in place, and an unchanged one emits nothing. A check already
// running is not affected, since check() reads the address once at its start.
void Updater::setSourceUrl(const QString& url) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty() || trimmed == m_sourceUrl) return;
    m_sourceUrl = trimmed;
    emit changed();
}

void Updater::applySettings(const QSettings& settings) {
    // Read before the address is built, because manifestUrl() takes the flag here and check()
    // applies the same flag later.
    m_plainHttpOnLoopback = settings.value(QLatin1String(UpdateSource::kPlainHttpSetting), false).toBool();
    QString url = UpdateSource::manifestUrl(
        settings.value(QLatin1String(UpdateSource::kHostSetting)).toString(), m_plainHttpOnLoopback);
    // setSourceUrl() ignores an empty string, so without this fallback an unusable host setting
    // would leave whatever source was set before instead of the default.
    if (url.isEmpty()) {
        url = UpdateSource::manifestUrl(QString::fromLatin1(UpdateSource::kDefaultHost), false);
    }
    setSourceUrl(url);
}

void Updater::setExtraCaCertificates(const QList<QSslCertificate>& certificates) { m_extraCa = certificates; }

void Updater::setFolderOpener(FolderOpener opener) { m_openFolder = std::move(opener); }

// Builds what the manifest and installer requests share. The redirect policy refuses a step from
// https down to http, which arrives as InsecureRedirectError, but still lets http lead to http;
// the finished handlers therefore test the final address as well.
QNetworkRequest Updater::requestFor(const QUrl& url) const {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    // HTTP/1.1 only: its replies keep to the read buffer size set on them, which bounds what a refused
    // body costs; two small files gain nothing from HTTP/2.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // Setting CA certificates switches off on-demand loading of the system's, so both go in.
    if (!m_extraCa.isEmpty()) tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + m_extraCa);
    request.setSslConfiguration(tls);
    return request;
}

// A folder set by the caller wins; QDir::tempPath() covers the case where the platform names no
// writable temporary location.
QString Updater::downloadFolder() const {
    if (!m_downloadFolder.isEmpty()) return m_downloadFolder;
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    return temp.isEmpty() ? QDir::tempPath() : temp;
}

void Updater::check() {
    if (m_busy) return;
    m_latestVersion.clear();
    m_downloadUrl.clear();
    m_expectedSha256.clear();
    m_progress = -1;
    m_busy = true;
    m_state = QCoreApplication::translate("Updater", "正在检查更新…");
    m_level = 0;
    emit changed();

    // Only https (or the loopback exception) is asked: an answer over plain http could come from
    // anyone on the way, and there is no falling back to it.
    const QUrl url(m_sourceUrl, QUrl::TolerantMode);
    if (!UpdateSource::isAllowed(url, m_plainHttpOnLoopback)) {
        fail(notHttpsSourceText(m_sourceUrl));
        return;
    }
    requestManifest(url);
}

void Updater::cancel() {
    // With no request in flight there is nothing to end, and the state text of the last check
    // stays.
    if (!m_reply) return;
    // m_file exists only from startDownload() on, so it tells which phase is being ended.
    // endCancelled() resets it, so it is read beforehand.
    const bool downloading = m_file != nullptr;
    dropReply();
    endCancelled(downloading ? downloadCancelledText() : checkCancelledText());
}

// Headers, body bytes and progress reports each restart the full interval, so the limit applies to
// silence and not to total time: a slow transfer may run for minutes if no gap reaches 30 s. The
// start at the end covers the wait for the first answer.
void Updater::watch(QNetworkReply* reply) {
    const auto progressed = [this] { m_stall.start(); };
    connect(reply, &QNetworkReply::metaDataChanged, this, progressed);
    connect(reply, &QNetworkReply::readyRead, this, progressed);
    connect(reply, &QNetworkReply::downloadProgress, this, progressed);
    m_stall.start();
}

// The reply is dropped before fail() so that its abort cannot enter a finished handler and report
// a second error.
void Updater::onStalled() {
    if (!m_reply) return;
    const bool downloading = m_file != nullptr;
    dropReply();
    fail(downloading ? downloadStalledText(transferTimeout()) : manifestStalledText(transferTimeout()));
}

void Updater::requestManifest(const QUrl& url) {
    QNetworkRequest request = requestFor(url);
    request.setRawHeader("Cache-Control", "no-cache");
    qCDebug(lcUpdate) << "manifest" << url;
    m_reply = m_nam.get(request);
    // One byte over the limit is all a manifest may ever hold unread: the network is not read further.
    m_reply->setReadBufferSize(kManifestMaximumBytes + 1);
    watch(m_reply);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { manifestWithinLimit(); });
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { manifestWithinLimit(); });
    connect(m_reply, &QNetworkReply::finished, this, &Updater::onManifestFinished);
}

// Runs on headers and on new data, so an announced size is refused before the body and an
// unannounced one as soon as it grows too large. Nothing is read from the reply until it finishes,
// so bytesAvailable() is the whole body so far: 65536 bytes pass, 65537 are refused.
bool Updater::manifestWithinLimit() {
    if (!m_reply) return false;
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if ((announced.isValid() && announced.toLongLong() > kManifestMaximumBytes) ||
        m_reply->bytesAvailable() > kManifestMaximumBytes) {
        dropReply();
        fail(manifestTooLargeText(kManifestMaximumBytes));
        return false;
    }
    return true;
}

void Updater::onManifestFinished() {
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    m_stall.stop();
    if (!reply) return;
    reply->deleteLater();

    if (reply->error() == QNetworkReply::InsecureRedirectError) {
        fail(manifestRedirectText());
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
        return;
    }
    if (!UpdateSource::isAllowed(reply->url(), m_plainHttpOnLoopback)) {
        fail(manifestRedirectText());
        return;
    }

    const QByteArray body = reply->read(kManifestMaximumBytes + 1);
    if (body.size() > kManifestMaximumBytes) {
        fail(manifestTooLargeText(kManifestMaximumBytes));
        return;
    }
    const UpdateManifest manifest = UpdateManifest::parse(body);
    if (manifest.problem == UpdateManifest::Problem::NotAnObject) {
        fail(QCoreApplication::translate("Updater", "更新清单格式不正确（不是合法 JSON）"));
        return;
    }
    if (manifest.problem == UpdateManifest::Problem::NoVersion) {
        fail(QCoreApplication::translate("Updater", "更新清单缺少 version 字段"));
        return;
    }
    m_latestVersion = manifest.version;
    if (UpdateVersion::compare(m_latestVersion, currentVersion()) <= 0) {
        m_progress = -1;
        m_busy = false;
        m_state = QCoreApplication::translate("Updater", "已是最新版本 v%1").arg(currentVersion());
        m_level = 1;
        emit changed();
        return;
    }
    if (manifest.exe.isEmpty()) {
        fail(
            QCoreApplication::translate("Updater", "清单里没有本平台的下载地址（v%1）").arg(m_latestVersion));
        return;
    }
    if (manifest.sha256Given && manifest.sha256.isEmpty()) {
        fail(badDigestText());
        return;
    }
    m_downloadUrl = manifest.exe;
    m_expectedSha256 = manifest.sha256;
    startDownload();
}

void Updater::startDownload() {
    // Refused before anything is written: the installer is a program the user is asked to run.
    const QUrl url(m_downloadUrl, QUrl::TolerantMode);
    if (!UpdateSource::isAllowed(url, m_plainHttpOnLoopback)) {
        fail(notHttpsInstallerText(m_downloadUrl));
        return;
    }

    m_filePath = downloadFolder() + QLatin1Char('/') + QLatin1String(kInstallerName);
    m_file = std::make_unique<InstallerFile>(m_filePath);
    if (!m_file->open()) {
        const QString error = m_file->errorString();
        m_file.reset();
        fail(QCoreApplication::translate("Updater", "无法写入下载文件：") + error);
        return;
    }
    m_progress = 0;
    m_state = QCoreApplication::translate("Updater", "发现新版本 v%1，正在下载…").arg(m_latestVersion);
    m_level = 0;
    emit changed();

    qCDebug(lcUpdate) << "installer" << url;
    m_reply = m_nam.get(requestFor(url));
    m_reply->setReadBufferSize(kReadBufferBytes);
    watch(m_reply);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { takeDownloadData(); });
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { takeDownloadData(); });
    connect(m_reply, &QNetworkReply::finished, this, &Updater::onDownloadFinished);
}

// Returns the reason to stop, or an empty string to go on. Both m_reply and m_file must exist.
QString Updater::downloadRefusal() const {
    // The final address counts, after redirects: plain http to another machine is refused here even
    // where the redirect policy let it through (from a loopback http server).
    if (!UpdateSource::isAllowed(m_reply->url(), m_plainHttpOnLoopback)) return installerRedirectText();
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Bytes written plus bytes waiting, so the excess is noticed before it reaches the disk. A
    // total equal to the limit is still accepted.
    const qint64 incoming = m_file->size() + m_reply->bytesAvailable();
    if ((announced.isValid() && announced.toLongLong() > m_maximumBytes) || incoming > m_maximumBytes)
        return tooLargeText(m_maximumBytes);
    return {};
}

bool Updater::takeDownloadData() {
    if (!m_reply || !m_file) return false;
    if (const QString refusal = downloadRefusal(); !refusal.isEmpty()) {
        dropReply();
        fail(refusal);
        return false;
    }
    if (!m_file->write(m_reply->readAll())) {
        const QString error = m_file->errorString();
        dropReply();
        fail(QCoreApplication::translate("Updater", "无法写入下载文件：") + error);
        return false;
    }
    showProgress();
    return true;
}

void Updater::showProgress() {
    // Counted here from what has been written rather than from the reply's downloadProgress, which Qt
    // sends at most every 100 ms: a pause in the transfer would leave the bar behind the bytes.
    const qint64 total = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (total <= 0) return;
    const int percent = static_cast<int>(std::min<qint64>(100, m_file->size() * 100 / total));
    if (percent == m_progress) return;
    m_progress = percent;
    m_state = QCoreApplication::translate("Updater", "正在下载 v%1 … %2%").arg(m_latestVersion).arg(percent);
    m_level = 0;
    emit changed();
}

void Updater::onDownloadFinished() {
    if (!m_reply) return;
    if (m_reply->error() != QNetworkReply::NoError) {
        const QString message =
            m_reply->error() == QNetworkReply::InsecureRedirectError
                ? installerRedirectText()
                : QCoreApplication::translate("Updater", "下载失败：") + m_reply->errorString();
        dropReply();
        fail(message);
        return;
    }
    if (!takeDownloadData()) return;
    dropReply();

    const qint64 size = m_file->size();
    if (size <= kIncompleteBytes) {
        fail(QCoreApplication::translate("Updater", "下载文件不完整（%1 字节）").arg(size));
        return;
    }
    if (!m_expectedSha256.isEmpty() && m_file->sha256() != m_expectedSha256) {
        fail(digestMismatchText());
        return;
    }
    if (!m_file->commit()) {
        fail(QCoreApplication::translate("Updater", "无法写入下载文件：") + m_file->errorString());
        return;
    }
    m_file.reset();
    finishDownload();
}

// Order matters: abort() emits finished() synchronously, so m_reply is cleared and the signals are
// disconnected first, or the finished handler would run in the middle of this call. m_file is left
// alone, since onDownloadFinished() still needs it.
void Updater::dropReply() {
    m_stall.stop();
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply) return;
    reply->disconnect(this);
    if (reply->isRunning()) reply->abort();
    reply->deleteLater();
}

void Updater::finishDownload() {
    m_busy = false;
    m_progress = 100;
    m_state = QCoreApplication::translate(
                  "Updater", "新版本 v%1 已下载到：%2\n请关闭本程序后运行它完成更新（当前 v%3）。")
                  .arg(m_latestVersion, m_filePath, currentVersion());
    if (m_expectedSha256.isEmpty()) m_state += unverifiedNote();
    m_level = 1;
    emit changed();
    if (m_openFolder) m_openFolder(QUrl::fromLocalFile(QFileInfo(m_filePath).absolutePath()));
}

// Differs from fail() in its neutral level 0 and in showing the message without the failure
// prefix.
void Updater::endCancelled(const QString& message) {
    // Whatever was written of the installer goes with its object, as after a failure.
    m_file.reset();
    m_progress = -1;
    m_busy = false;
    m_state = message;
    m_level = 0;
    emit changed();
}

// Safe to call before m_file exists, as in the manifest phase, because resetting a null pointer
// does nothing.
void Updater::fail(const QString& message) {
    // An uncommitted installer file is discarded with its object: nothing of a failed download stays.
    m_file.reset();
    qCDebug(lcUpdate) << "failed:" << message;
    m_progress = -1;
    m_busy = false;
    m_state = failedText(message);
    m_level = 3;
    emit changed();
}
