// SPDX-License-Identifier: MIT
// Capture and replay: recording what the current link receives, unit by unit, to a capture file, and
// the "replay" source that plays such a file back through the receive path of the link that recorded it.
#include "CaptureReplay.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "Clock.h"
#include "EventLog.h"
#include "Link.h"

namespace {

QString sizeText(qint64 bytes) {
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < (qint64(1) << 20)) return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / double(qint64(1) << 20), 0, 'f', 1);
}

}  // namespace

CaptureReplay::CaptureReplay(const Clock& clock, EventLog& log, QString folder, QObject* parent)
    : QObject(parent), m_clock(clock), m_log(log), m_folder(std::move(folder)) {}

void CaptureReplay::setLink(Link* link, const QString& srcMode) {
    if (link != m_link) setCaptureEnabled(false);
    m_link = link;
    m_srcMode = srcMode;
}

QVariantMap CaptureReplay::captureInfo() const {
    if (!m_capture.isOpen()) return {};
    return {
        {QStringLiteral("file"), m_captureFile},
        {QStringLiteral("bytes"), m_capture.size()},
        {QStringLiteral("size"), sizeText(m_capture.size())},
        {QStringLiteral("entries"), m_capture.entries()},
    };
}

QStringList CaptureReplay::captureFiles() const {
    QStringList names;
    const QFileInfoList files = QDir(m_folder).entryInfoList(
        {QStringLiteral("*") + QLatin1String(Capture::kSuffix)}, QDir::Files, QDir::Time);
    names.reserve(files.size());
    for (const QFileInfo& file : files) names << file.fileName();
    return names;
}

void CaptureReplay::setCaptureEnabled(bool on) {
    if (!on) {
        if (m_capture.isOpen())
            stopCapture(QCoreApplication::translate("BmsModel", "记录已停止：%1 · %2")
                            .arg(m_captureFile, sizeText(m_capture.size())));
        return;
    }
    if (m_capture.isOpen()) return;
    Capture::Source source = Capture::Source::Serial;
    if (!Capture::sourceFromName(m_srcMode, &source)) {
        m_log.log(
            QCoreApplication::translate("BmsModel", "当前数据来源无法记录：请先切到 USB 串口 / BLE / MQTT"),
            EventLog::Level::Info);
        return;
    }
    if (!m_link) {
        m_log.log(QCoreApplication::translate("BmsModel", "没有可记录的连接：请先打开数据来源"),
                  EventLog::Level::Info);
        return;
    }
    const QString folder = m_folder;
    QDir().mkpath(folder);
    const qint64 now = m_clock.nowMs();
    const QString stem =
        QStringLiteral("capture-%1-%2")
            .arg(QDateTime::fromMSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMdd-HHmmss")), m_srcMode);
    // Two captures begun within one second get a number rather than one overwriting the other.
    QString name = stem + QLatin1String(Capture::kSuffix);
    for (int n = 2; QFileInfo::exists(folder + QLatin1Char('/') + name) && n < 1000; ++n)
        name = QStringLiteral("%1-%2").arg(stem).arg(n) + QLatin1String(Capture::kSuffix);
    if (!m_capture.open(folder + QLatin1Char('/') + name, source, now, m_captureLimit)) {
        m_log.log(
            QCoreApplication::translate("BmsModel", "记录文件创建失败：%1").arg(m_capture.errorString()),
            EventLog::Level::Info);
        return;
    }
    m_captureFile = name;
    Link* link = m_link;
    m_captureConnection = connect(link, &Link::received, this, [this, link](const QByteArray& bytes) {
        if (link == m_link) onCaptured(bytes);
    });
    m_log.log(QCoreApplication::translate("BmsModel", "开始记录：%1").arg(name), EventLog::Level::Info);
    emit captureChanged();
}

void CaptureReplay::onCaptured(const QByteArray& bytes) {
    switch (m_capture.append(m_clock.nowMs(), bytes)) {
        case Capture::Writer::Append::Written:
            emit captureChanged();
            return;
        case Capture::Writer::Append::Full:
            stopCapture(QCoreApplication::translate("BmsModel", "记录已达上限 %1，已停止：%2")
                            .arg(sizeText(m_captureLimit), m_captureFile));
            return;
        case Capture::Writer::Append::Failed:
            stopCapture(QCoreApplication::translate("BmsModel", "记录写入失败，已停止：%1（%2）")
                            .arg(m_captureFile, m_capture.errorString()));
            return;
    }
}

void CaptureReplay::stopCapture(const QString& eventText) {
    disconnect(m_captureConnection);
    m_capture.close();
    m_log.log(eventText, EventLog::Level::Info);
    emit captureChanged();
}

void CaptureReplay::setReplayFile(const QString& name) {
    if (name != m_replayFile) {
        m_replayFile = name;
        emit captureChanged();
    }
    emit replayFileChosen();
}

void CaptureReplay::setReplaySpeed(int speed) {
    if (speed < 0 || speed > kMaxReplaySpeed || speed == m_replaySpeed) return;
    m_replaySpeed = speed;
    emit captureChanged();
    emit replaySpeedChosen(speed);
}

QString CaptureReplay::replayPath() {
    // Entering the replay without a choice plays the newest capture.
    if (m_replayFile.isEmpty()) {
        const QStringList files = captureFiles();
        if (!files.isEmpty()) {
            m_replayFile = files.first();
            emit captureChanged();
        }
    }
    if (m_replayFile.isEmpty()) return {};
    return QFileInfo(m_replayFile).isAbsolute() ? m_replayFile : m_folder + QLatin1Char('/') + m_replayFile;
}
