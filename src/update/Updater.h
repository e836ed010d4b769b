// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

class InstallerFile;
class QNetworkReply;
class QNetworkRequest;
class QSettings;

// Checks the update server's manifest for a newer version and downloads its installer beside the
// temporary files, then opens that folder and asks the user to run it. It never runs the installer
// and never checks on its own: everything starts from check(). Every property notifies through
// changed(); currentVersion never changes.
class Updater : public QObject {
    Q_OBJECT
    // The status the settings page shows: what runs, how far a download is, the sentence and its colour.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(int level READ level NOTIFY changed)
    // The versions compared, and where the manifest comes from.
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY changed)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString sourceUrl READ sourceUrl WRITE setSourceUrl NOTIFY changed)

public:
    static constexpr char kInstallerName[] = "KestrelonBMS-update.exe";
    static constexpr char kUserAgent[] = "KestrelonBMS-Updater/1.0";
    // An installer of this size or less is a broken download, not an installer.
    static constexpr qint64 kIncompleteBytes = 0xFFFFF;
    // Stops a runaway download, announced or actual, long before the disk fills.
    static constexpr qint64 kDefaultMaximumBytes = 512LL * 1024 * 1024;
    // A manifest is a few hundred bytes: anything past this is refused as it arrives, never read whole.
    static constexpr qint64 kManifestMaximumBytes = qint64{64} * 1024;
    // The most a reply holds unread. The installer is written out on every readyRead, so this is all of
    // it that is ever in memory, and a refused body stops being read from the network at once.
    static constexpr qint64 kReadBufferBytes = qint64{256} * 1024;
    // A request that has moved no byte for this long has stalled: it is ended, and the check with it.
    static constexpr std::chrono::milliseconds kTransferTimeout{30000};

    using FolderOpener = std::function<void(const QUrl& folder)>;

    explicit Updater(QObject* parent = nullptr);
    ~Updater() override;

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] int progress() const { return m_progress; }
    [[nodiscard]] QString state() const { return m_state; }
    [[nodiscard]] int level() const { return m_level; }
    [[nodiscard]] QString latestVersion() const { return m_latestVersion; }
    [[nodiscard]] QString currentVersion() const;
    [[nodiscard]] QString sourceUrl() const { return m_sourceUrl; }
    void setSourceUrl(const QString& url);

    // Where the installer goes once verified (empty before the first download).
    [[nodiscard]] QString filePath() const { return m_filePath; }

    // The update server from the settings store ("update/host", "update/plainHttpOnLoopback"), for
    // integrators with their own server and for a local test server.
    void applySettings(const QSettings& settings);
    // Certificate authorities trusted besides the system's (a private update server).
    void setExtraCaCertificates(const QList<QSslCertificate>& certificates);
    // Allows plain http, for the manifest and the installer, to this machine only.
    void setPlainHttpOnLoopback(bool allowed) { m_plainHttpOnLoopback = allowed; }
    [[nodiscard]] bool plainHttpOnLoopback() const { return m_plainHttpOnLoopback; }
    // Where the installer is written; empty means the system's temporary folder.
    void setDownloadFolder(const QString& folder) { m_downloadFolder = folder; }
    void setMaximumBytes(qint64 bytes) { m_maximumBytes = bytes; }
    // Shows the finished download's folder; the default hands it to the desktop's file manager.
    void setFolderOpener(FolderOpener opener);
    // The stall limit of each request (kTransferTimeout unless a test shortens it).
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_stall.setInterval(timeout); }
    [[nodiscard]] std::chrono::milliseconds transferTimeout() const { return m_stall.intervalAsDuration(); }
    // The wait for the next byte of the request in flight; inactive when none is in flight.
    [[nodiscard]] const QTimer& stallTimer() const { return m_stall; }

    Q_INVOKABLE void check();
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    [[nodiscard]] QNetworkRequest requestFor(const QUrl& url) const;
    [[nodiscard]] QString downloadFolder() const;
    void requestManifest(const QUrl& url);
    // Refuses a manifest as soon as it announces or brings more than its limit; false once refused.
    bool manifestWithinLimit();
    void onManifestFinished();
    // Watches `reply` for progress: every byte that arrives restarts the stall timer.
    void watch(QNetworkReply* reply);
    void onStalled();
    void startDownload();
    void onDownloadFinished();
    // Takes what the reply has so far; false once the download has been refused and ended.
    bool takeDownloadData();
    [[nodiscard]] QString downloadRefusal() const;
    // The whole percent of the announced size written so far; no change without a new percent.
    void showProgress();
    // Ends the reply without its finished handler.
    void dropReply();
    void finishDownload();
    void fail(const QString& message);
    // Ends the check without a failure: the user asked for it.
    void endCancelled(const QString& message);

    QNetworkAccessManager m_nam{this};  // a child, so its replies are found among the updater's
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<InstallerFile> m_file;
    QString m_sourceUrl;
    QString m_downloadUrl;
    QString m_latestVersion;
    QString m_state;
    QString m_filePath;
    QByteArray m_expectedSha256;
    bool m_busy = false;
    int m_progress = -1;
    int m_level = 0;

    QList<QSslCertificate> m_extraCa;
    bool m_plainHttpOnLoopback = false;
    QString m_downloadFolder;
    qint64 m_maximumBytes = kDefaultMaximumBytes;
    FolderOpener m_openFolder;
    QTimer m_stall;
};
