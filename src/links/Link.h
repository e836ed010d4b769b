// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "LinkCounters.h"
#include "LinkStatus.h"
#include "bmsframe.h"

// One transport to the module: a serial port (frames and Modbus-RTU register blocks), a Bluetooth LE
// connection (frames) or an MQTT subscription (telemetry records). The model holds at most one at a time.
//
// For the owner: create it with a parent, connect the signals, call open(); to drop it call close(),
// then deleteLater(). After close() a link emits nothing more, so nothing of an old link can land in the
// status, the log or the values of its successor.
class Link : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Begins reaching the module (opens the port, searches for the device, connects to the broker); a
    // second call starts over. Progress and failures arrive as `status` texts.
    virtual void open() = 0;
    // Ends the connection or the attempt without any further signal.
    virtual void close() = 0;
    // Hands one complete command frame to the module. Only called while carriesCommands() holds: the
    // owner asks first, so that a frame that cannot leave is refused where the user acted.
    virtual void send(const QByteArray& frame) = 0;
    // Whether a frame handed to send() now reaches the module: a serial port that is open, a BLE
    // connection with its write characteristic. Never for a broker or a replay.
    [[nodiscard]] virtual bool carriesCommands() const = 0;
    // A source that only listens (a broker, a replay): no command ever reaches a module through it.
    [[nodiscard]] virtual bool readOnly() const { return false; }
    // Plays recorded data: nothing it delivers is the pack's present state, so none of it is kept.
    [[nodiscard]] virtual bool replays() const { return false; }
    // An attempt to reach the module is under way (searching, connecting, discovering) and has not
    // ended, neither with data nor with a failure; a restart would throw its progress away.
    [[nodiscard]] virtual bool attemptInProgress() const { return false; }
    // A connection that ended by itself, or an attempt that reached nothing, is worth opening again on a
    // schedule without the user (a BLE module out of range or restarting comes back); the owner does the
    // reopening. A port or a broker waits until the user chooses it again.
    [[nodiscard]] virtual bool reconnects() const { return false; }
    // The module restarts after a parameter write that reached it through this link (the BLE module) and
    // the link drops for a moment: that drop is expected, not a failure.
    [[nodiscard]] virtual bool moduleResetsAfterWrite() const { return false; }
    // Counts the steps attempts have taken (search begun, device found, connected, service open,
    // subscribed): an attempt whose count stands still is making no progress, whatever it says.
    [[nodiscard]] virtual quint64 attemptSteps() const { return 0; }
    // The module this link has reached, where the link tells modules apart by name (BLE); else empty.
    [[nodiscard]] virtual QString moduleName() const { return {}; }
    // Reach only the module of that name (one reached in an earlier run); before open().
    virtual void bindToModule(const QString& name) { Q_UNUSED(name) }
    // A replay plays at this multiple of the recorded pace (0: as fast as it can); other links have no
    // pace of their own and ignore it.
    virtual void setPace(int timesRecorded) { Q_UNUSED(timesRecorded) }
    // Serial frames carry the full live-frame layout; the BLE module sends the short one.
    [[nodiscard]] virtual bool fullLiveLayout() const = 0;

    [[nodiscard]] const LinkCounters& counters() const { return m_counters; }

signals:
    // A human-readable state of the link, one fixed text per situation in the window's language.
    // `detail` carries the system's own words behind a failure (an operating-system error text), for the
    // log and a details line; it never belongs in the short status. `kind` says what the text means:
    // colours and event levels follow it, never the words.
    void status(const QString& text, const QString& detail = QString(),
                LinkStatus::Kind kind = LinkStatus::Kind::Info);
    // The link can carry commands from now on (the serial port opened); polls are started from here.
    void opened();
    // One complete frame that passed its CRC check, header to CRC inclusive.
    void frameReceived(const QByteArray& frame);
    // One Modbus-RTU register block that passed its CRC check.
    void registersReceived(const QList<quint16>& registers);
    // One telemetry record decoded from a broker message.
    void recordReceived(const BmsFrame::Live& record);
    // An established connection ended by itself (not through close()); `status` has already said why.
    void down();
    // The attempt reached no module (a search that ended empty or failed, no adapter) and has ended;
    // `status` has said why. The owner may try again later.
    void unreachable();
    // Every unit of bytes as it arrived (a serial read, a BLE notification, an MQTT payload), before
    // anything is made of it; for recording a capture.
    void received(const QByteArray& bytes);

protected:
    LinkCounters m_counters;
};
