// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "CaptureFile.h"

class Clock;
class EventLog;
class Link;

// For diagnosing a pack in the field: recording everything the current link receives, unit by unit
// with its arrival time, to a capture file; and the replay source's file and pace. A capture is one link
// session: it ends when switched off, when its link goes, or when the file reaches its limit.
class CaptureReplay final : public QObject {
    Q_OBJECT

    Q_PROPERTY(bool capturing READ capturing NOTIFY captureChanged)
    // "file", "bytes", "size" (a short text) and "entries" of the capture being written; empty otherwise.
    Q_PROPERTY(QVariantMap captureInfo READ captureInfo NOTIFY captureChanged)
    Q_PROPERTY(QString replayFile READ replayFile NOTIFY captureChanged)
    Q_PROPERTY(int replaySpeed READ replaySpeed NOTIFY captureChanged)

public:
    static constexpr int kMaxReplaySpeed = 1000;

    // Captures are written to and replayed from `folder`.
    CaptureReplay(const Clock& clock, EventLog& log, QString folder, QObject* parent = nullptr);

    [[nodiscard]] bool capturing() const { return m_capture.isOpen(); }
    [[nodiscard]] QVariantMap captureInfo() const;
    [[nodiscard]] QString replayFile() const { return m_replayFile; }
    [[nodiscard]] int replaySpeed() const { return m_replaySpeed; }
    [[nodiscard]] QString folder() const { return m_folder; }

    // The link whose units a capture records, and its source ("serial", "ble", "mqtt"; anything else has
    // nothing to record). A capture running on another link ends first.
    void setLink(Link* link, const QString& srcMode);

    // Records every unit the current link receives; refused with an event where there is nothing to
    // record (the simulation, a replay, no link).
    Q_INVOKABLE void setCaptureEnabled(bool on);
    // Capture file names in the capture folder, newest first.
    Q_INVOKABLE QStringList captureFiles() const;
    // A name in the capture folder, or an absolute path; the replay starts over with it.
    Q_INVOKABLE void setReplayFile(const QString& name);
    // Times the recorded pace (1, 10, …; at most kMaxReplaySpeed); 0 plays as fast as possible.
    Q_INVOKABLE void setReplaySpeed(int speed);
    // The size at which a capture stops (Capture::kDefaultLimitBytes unless a test sets a smaller one).
    void setCaptureLimit(qint64 bytes) { m_captureLimit = bytes; }

    // The file a replay plays: the chosen one, else the newest capture; "" when there is none.
    [[nodiscard]] QString replayPath();

signals:
    void captureChanged();
    // The file to replay was chosen (again): a replay in progress starts over with it.
    void replayFileChosen();
    // The pace changed: a replay in progress follows at once.
    void replaySpeedChosen(int speed);

private:
    void onCaptured(const QByteArray& bytes);
    void stopCapture(const QString& eventText);

    const Clock& m_clock;
    EventLog& m_log;
    QString m_folder;
    Link* m_link = nullptr;
    QString m_srcMode;
    Capture::Writer m_capture;
    QString m_captureFile;
    QMetaObject::Connection m_captureConnection;
    qint64 m_captureLimit = Capture::kDefaultLimitBytes;
    QString m_replayFile;
    int m_replaySpeed = 1;
};
