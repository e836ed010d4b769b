// SPDX-License-Identifier: MIT
// Capture and replay: recording what the current link receives, unit by unit, to a capture file, and
// the "replay" source that plays such a file back through the receive path of the link that recorded it.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "BmsModel.h"
#include "ReplayLink.h"

namespace {

// Binary steps, with one decimal from 1024 up: 1023 gives "1023 B", 1536 gives "1.5 KB", 3145728
// gives "3.0 MB".
QString sizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < (qint64(1) << 20)) return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / double(qint64(1) << 20), 0, 'f', 1);
}

}  // namespace

QString BmsModel::dataFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.kestrelonbms");
    return dir;
}

QString BmsModel::dataSubfolder(const QString& name) { return dataFolder() + QLatin1Char('/') + name; }

QString BmsModel::captureFolder() { return dataSubfolder(QStringLiteral("captures")); }

// Empty whenever no capture is open, so the last file's name and size are not reported after a
// stop, although m_captureFile still holds that name.
QVariantMap BmsModel::captureInfo() const {
    if (!m_capture.isOpen()) return {};
    return {
        {QStringLiteral("file"), m_captureFile},
        {QStringLiteral("bytes"), m_capture.size()},
        {QStringLiteral("size"), sizeText(m_capture.size())},
        {QStringLiteral("entries"), m_capture.entries()},
    };
}

QStringList BmsModel::captureFiles() const {
    QStringList names;
    // QDir::Time puts the most recently modified file first. createReplayLink() takes the first
    // entry as the newest capture, so the order matters beyond display.
    const QFileInfoList files =
        QDir(captureFolder())
            .entryInfoList({QStringLiteral("*") + QLatin1String(Capture::kSuffix)}, QDir::Files, QDir::Time);
    names.reserve(files.size());
    for (const QFileInfo& file : files) names << file.fileName();
    return names;
}

// Switching on while a capture runs, or off while none does, changes nothing and logs nothing.
// dropLink() calls this with false on every link it drops, so the silent case is a common one.
void BmsModel::setCaptureEnabled(bool on) {
    if (!on) {
        if (m_capture.isOpen())
            stopCapture(QStringLiteral("记录已停止：%1 · %2").arg(m_captureFile, sizeText(m_capture.size())));
        return;
    }
    if (m_capture.isOpen()) return;
    Capture::Source source = Capture::Source::Serial;
    // Besides filling in the source passed to open(), this turns away the modes that cannot be
    // recorded.
    if (!Capture::sourceFromName(m_srcMode, &source)) {
        logEvent(QStringLiteral("当前数据来源无法记录：请先切到 USB 串口 / BLE / MQTT"));
        return;
    }
    if (!m_link) {
        logEvent(QStringLiteral("没有可记录的连接：请先打开数据来源"));
        return;
    }
    const QString folder = captureFolder();
    QDir().mkpath(folder);
    const qint64 now = nowMs();
    const QString stem =
        QStringLiteral("capture-%1-%2")
            .arg(QDateTime::fromMSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMdd-HHmmss")), m_srcMode);
    // Two captures begun within one second get a number rather than one overwriting the other.
    QString name = stem + QLatin1String(Capture::kSuffix);
    for (int n = 2; QFileInfo::exists(folder + QLatin1Char('/') + name) && n < 1000; ++n)
        name = QStringLiteral("%1-%2").arg(stem).arg(n) + QLatin1String(Capture::kSuffix);
    if (!m_capture.open(folder + QLatin1Char('/') + name, source, now, m_captureLimit)) {
        logEvent(QStringLiteral("记录文件创建失败：%1").arg(m_capture.errorString()));
        return;
    }
    // Set only once the file is open: a failed start leaves the previous name in place.
    m_captureFile = name;
    Link* link = m_link;
    // The connection is kept so that stopCapture() can cut exactly this one and leave the link's
    // other handlers alone.
    m_captureConnection = connect(link, &Link::received, this, [this, link](const QByteArray& bytes) {
        if (link == m_link) onCaptured(bytes);
    });
    logEvent(QStringLiteral("开始记录：%1").arg(name));
    emit captureChanged();
}

void BmsModel::onCaptured(const QByteArray& bytes) {
    switch (m_capture.append(nowMs(), bytes)) {
        case Capture::Writer::Append::Written:
            emit captureChanged();
            return;
        case Capture::Writer::Append::Full:
            stopCapture(
                QStringLiteral("记录已达上限 %1，已停止：%2").arg(sizeText(m_captureLimit), m_captureFile));
            return;
        case Capture::Writer::Append::Failed:
            // The text is built before stopCapture() runs, so errorString() is read ahead of
            // close().
            stopCapture(
                QStringLiteral("记录写入失败，已停止：%1（%2）").arg(m_captureFile, m_capture.errorString()));
            return;
    }
}

// The shared end of a capture, whether by request, at the size limit or after a failed write.
// Disconnecting comes first so that no further unit reaches a closed writer, and captureChanged
// goes out last, when captureInfo() is already empty.
void BmsModel::stopCapture(const QString& eventText) {
    disconnect(m_captureConnection);
    m_capture.close();
    logEvent(eventText);
    emit captureChanged();
}

void BmsModel::setReplayFile(const QString& name) {
    if (name != m_replayFile) {
        m_replayFile = name;
        emit captureChanged();
    }
    if (m_srcMode != QLatin1String("replay")) return;
    // Another file (or the same from its start) is a new session: nothing of the last one stays.
    dropLink();
    resetLinkHealth();
    clearLiveData(false);
    m_alarms->clearDemonstration();
    m_records->clearDemonstration();
    m_alarms->shownChanged();
    createReplayLink();
    emit srcChanged();
}

void BmsModel::setReplaySpeed(int speed) {
    // Out-of-range values are ignored rather than clamped; 0 is accepted.
    if (speed < 0 || speed > kMaxReplaySpeed || speed == m_replaySpeed) return;
    m_replaySpeed = speed;
    emit captureChanged();
    // The cast yields null without a link or with one of another kind; the stored speed then
    // reaches the next replay through createReplayLink().
    if (auto* replay = qobject_cast<ReplayLink*>(m_link)) replay->setSpeed(speed);
}

void BmsModel::createReplayLink() {
    // Entering the replay without a choice plays the newest capture.
    if (m_replayFile.isEmpty()) {
        const QStringList files = captureFiles();
        if (!files.isEmpty()) {
            m_replayFile = files.first();
            emit captureChanged();
        }
    }
    if (m_replayFile.isEmpty()) {
        setCommStatus(QStringLiteral("回放失败：没有记录文件（请先在 USB 串口 / BLE / MQTT 下打开记录）"));
        return;
    }
    // Names from captureFiles() are bare and resolve inside the capture folder; an absolute path
    // is used as it stands.
    const QString path = QFileInfo(m_replayFile).isAbsolute()
                             ? m_replayFile
                             : captureFolder() + QLatin1Char('/') + m_replayFile;
    if (m_linkFactory.replay) adoptLink(m_linkFactory.replay(path, m_replaySpeed, this));
}
