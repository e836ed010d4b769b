// SPDX-License-Identifier: MIT
#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

#include "BleAdapter.h"
#include "Link.h"
#include "NotifiedStream.h"

// The module's frame protocol over Bluetooth LE. Searches for the module (by advertised name prefix or
// service FFE0), connects as a GATT central, opens FFE0 (or the likeliest other service), subscribes to
// the notify characteristic, cuts CRC-checked frames out of the notified bytes and writes command frames
// to the write characteristic. The only frame it sends by itself is the 0x10 start command once it has
// subscribed.
//
// The decisions are the static functions below; the Bluetooth stack is behind BleAdapter, which the
// client owns. A search that ends empty or fails, and a machine without a usable adapter, end the attempt
// with `unreachable()`, so the owner's reconnect schedule retries instead of a status that never changes.
class BleClient final : public Link {
    Q_OBJECT

public:
    // Notified bytes are kept up to the ceiling; beyond it only the newest kBufferKeep remain, so a
    // stream without frames can neither grow memory nor be searched for ever.
    static constexpr qsizetype kBufferCeiling = NotifiedStream::kCeiling;
    static constexpr qsizetype kBufferKeep = NotifiedStream::kKeep;

    BleClient(QString namePrefix, std::unique_ptr<BleAdapter> adapter, QObject* parent = nullptr);
    ~BleClient() override;

    // start() with the prefix given at construction.
    void open() override;
    // stop().
    void close() override;
    // Writes one frame to the write characteristic (with response, one request); nothing when the set-up
    // has not found one yet or the frame is empty.
    void send(const QByteArray& frame) override;
    [[nodiscard]] bool carriesCommands() const override {
        return m_state == State::Connected && m_serviceOpen && m_writeHandle >= 0;
    }
    // From the search until the connection ends or the attempt gives up.
    [[nodiscard]] bool attemptInProgress() const override { return m_state != State::Idle; }
    [[nodiscard]] quint64 attemptSteps() const override { return m_steps; }
    [[nodiscard]] bool reconnects() const override { return true; }
    [[nodiscard]] bool moduleResetsAfterWrite() const override { return true; }
    [[nodiscard]] QString moduleName() const override { return m_boundName; }
    void bindToModule(const QString& name) override { m_boundName = name; }
    // The module sends the compact live layout over BLE.
    [[nodiscard]] bool fullLiveLayout() const override { return false; }

    // Drops whatever search or connection exists (silently) and searches for a device whose advertised
    // name starts with `namePrefix` or that advertises FFE0; once one has been reached, only that one.
    void start(const QString& namePrefix);
    // Ends the search and the connection; nothing is emitted after it.
    void stop();

    // ---- Decisions -------------------------------------------------------------------------------------

    // A device is ours when its name starts with the prefix (any case) or it advertises FFE0.
    [[nodiscard]] static bool acceptsDevice(const QString& name, const QList<QBluetoothUuid>& services,
                                            const QString& namePrefix);
    // The service to open when discovery ended without FFE0: the first one that is not one of the
    // standard services every device has (Generic Access, Generic Attribute, Device Information), else the
    // first of all; null for an empty list.
    [[nodiscard]] static QBluetoothUuid chooseService(const QList<QBluetoothUuid>& reported);

    struct Roles {
        int notify = -1;  // handle of the characteristic whose notifications carry the module's bytes
        int write = -1;   // handle of the characteristic that takes command frames
    };
    // FFE1 and FFE2 by UUID; failing that, the first characteristic that can notify (or indicate) and
    // the first that can be written. One characteristic may take both roles.
    [[nodiscard]] static Roles chooseCharacteristics(
        const QList<BleAdapter::Characteristic>& characteristics);

    // ---- Status texts ----------------------------------------------------------------------------------

    [[nodiscard]] static QString searchingText();
    // An empty name reads "BMS 设备".
    [[nodiscard]] static QString connectingText(const QString& deviceName);
    [[nodiscard]] static QString discoveringServicesText();
    [[nodiscard]] static QString waitingForDataText();
    [[nodiscard]] static QString noServicesText();
    [[nodiscard]] static QString noMainServiceText();
    [[nodiscard]] static QString serviceObjectFailedText();
    [[nodiscard]] static QString noNotifyCharacteristicText();
    [[nodiscard]] static QString connectionLostText();
    [[nodiscard]] static QString searchFailedText(const QString& error);
    [[nodiscard]] static QString errorText(const QString& error);
    [[nodiscard]] static QString notFoundText();
    [[nodiscard]] static QString noAdapterText();
    [[nodiscard]] static QString adapterOffText();

private:
    enum class State {
        Idle,
        Searching,
        Connecting,  // a device accepted, the connection not yet made
        Connected,   // from service discovery on: streaming, or stalled without a usable service
    };

    void onDeviceDiscovered(const QString& name, const QList<QBluetoothUuid>& services, int device);
    void onSearchEnded(const QString& text);
    void onConnected();
    void onServiceDiscovered(const QBluetoothUuid& uuid);
    void onServiceDiscoveryFinished();
    void onControllerError(const QString& error);
    void onDisconnected();
    void onServiceDetailsDiscovered();
    void onCharacteristicChanged(const QByteArray& value);
    void openService(const QBluetoothUuid& uuid);
    // Emits `text`; false when the owner stopped or restarted the client from its handler, so the caller
    // must not go on with the old attempt.
    [[nodiscard]] bool report(const QString& text, LinkStatus::Kind kind = LinkStatus::Kind::Info);
    // Reports `text` as the end of an attempt that reached no module (a failure).
    void giveUp(const QString& text);

    std::unique_ptr<BleAdapter> m_adapter;
    QString m_namePrefix;
    State m_state = State::Idle;
    QList<QBluetoothUuid> m_serviceUuids;  // reported for the current connection, in order
    bool m_serviceOpen = false;
    bool m_detailsDone = false;  // the characteristic set-up runs once per connection
    int m_notifyHandle = -1;
    int m_writeHandle = -1;
    // Set by stop(): whatever the adapter still reports belongs to an attempt that was given up.
    bool m_closing = false;
    // Bumped by stop(), so code that emitted a signal can tell that its owner stopped or restarted it.
    quint32 m_session = 0;
    quint64 m_steps = 0;
    // The advertised name of the device being connected, and of the first one this client reached: the
    // only one it reconnects to.
    QString m_candidateName;
    QString m_boundName;
    NotifiedStream m_rx;
};
