// SPDX-License-Identifier: MIT
#pragma once

#include <QTimer>

#include "CaptureFile.h"
#include "Link.h"
#include "NotifiedStream.h"
#include "PipeReader.h"
#include "SerialReceiveBuffer.h"

// The replay source: plays a capture file into the owner as the recorded link delivered it. Each
// entry's bytes go through the receive code of the link that recorded them (the serial buffer with its
// Modbus replies, the BLE frame extraction with its ceiling, the MQTT payload reader), and the counters
// are kept as that link keeps them. Entries follow each other after their recorded gaps divided by the
// speed; speed 0 plays as fast as the event loop turns. Nothing is ever sent.
//
// When the last entry has been played the link reports the count and goes down(); a file cut short
// plays up to its last whole entry and says so; a file that is no capture is refused with a status
// text that says why. A capture may also come through a pipe (`<(zcat x.kbcap.gz)`): it is read whole
// first, in the background, and then played as a file would be.
class ReplayLink final : public Link {
    Q_OBJECT

public:
    ReplayLink(QString path, int speed, QObject* parent = nullptr);

    void open() override;
    void close() override;
    void send(const QByteArray& frame) override { Q_UNUSED(frame) }
    [[nodiscard]] bool carriesCommands() const override { return false; }
    [[nodiscard]] bool readOnly() const override { return true; }
    [[nodiscard]] bool replays() const override { return true; }
    // Serial captures carry the full live-frame layout, BLE captures the short one.
    [[nodiscard]] bool fullLiveLayout() const override { return m_reader.source() != Capture::Source::Ble; }
    // The link that recorded the capture; known once the capture has been read (through a pipe, only
    // when its end has arrived), false before.
    [[nodiscard]] bool recordedSource(Capture::Source* source) const;

    // Changes the pace from now on; the wait in progress shrinks or grows in proportion.
    void setSpeed(int speed);
    void setPace(int timesRecorded) override { setSpeed(timesRecorded); }
    [[nodiscard]] int speed() const { return m_speed; }
    [[nodiscard]] quint64 entriesPlayed() const { return m_played; }
    // The wait before the next entry, so that a test reads the pace and fires it instead of waiting.
    [[nodiscard]] QTimer* paceTimer() { return &m_timer; }

    // "1×", "10×", or "极速" for speed 0.
    [[nodiscard]] static QString speedText(int speed);

private:
    // `detail`: the system's own words, for the log and a details line only.
    void refuse(const QString& why, const QString& detail = QString());
    void onPipeRead(PipeReader::End end);
    // The capture is open: from here on a file and a pipe play alike.
    void begin();
    void scheduleNext();
    void playDue();
    void feed(const QByteArray& bytes);
    void finish(bool truncated);
    [[nodiscard]] int scaled(qint64 gapMs) const;

    QString m_path;
    int m_speed;
    Capture::Reader m_reader;
    PipeReader m_pipe;
    bool m_readerOpen = false;
    Capture::Entry m_next;
    quint32 m_lastOffset = 0;
    quint64 m_played = 0;
    QTimer m_timer;
    SerialReceiveBuffer m_serialRx;
    NotifiedStream m_bleRx;
    // Bumped by close(), so a delivery that made the owner drop the link stops there.
    quint32 m_session = 0;
};
