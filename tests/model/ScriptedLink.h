// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include "Link.h"
#include "LinkFactory.h"

// A link the test plays: it delivers what the test gives it, says what the test says, and records what
// the model does with it. Handed to the model through its link factory.
class ScriptedLink final : public Link {
    Q_OBJECT

public:
    explicit ScriptedLink(bool fullLiveLayout, QObject* parent = nullptr)
        : Link(parent), m_fullLiveLayout(fullLiveLayout) {}

    void open() override { ++opens; }
    void close() override { ++closes; }
    void send(const QByteArray& frame) override { sent << frame; }
    [[nodiscard]] bool carriesCommands() const override { return carries; }
    [[nodiscard]] bool readOnly() const override { return listenOnly; }
    [[nodiscard]] bool attemptInProgress() const override { return inProgress; }
    [[nodiscard]] bool replays() const override { return replaying; }
    [[nodiscard]] bool reconnects() const override { return comesBack; }
    [[nodiscard]] bool moduleResetsAfterWrite() const override { return restartsOnWrite; }
    [[nodiscard]] bool fullLiveLayout() const override { return m_fullLiveLayout; }

    void deliverFrame(const QByteArray& frame) {
        ++m_counters.framesAccepted;
        emit frameReceived(frame);
    }
    void deliverRegisters(const QList<quint16>& registers) {
        ++m_counters.modbusAccepted;
        emit registersReceived(registers);
    }
    void deliverRecord(const BmsFrame::Live& record) {
        ++m_counters.mqttAccepted;
        emit recordReceived(record);
    }
    void say(const QString& text) { emit status(text); }
    void say(const QString& text, LinkStatus::Kind kind) { emit status(text, QString(), kind); }
    void goDown() { emit down(); }
    void reachNothing() { emit unreachable(); }
    void setCounters(const LinkCounters& counters) { m_counters = counters; }

    int opens = 0;
    int closes = 0;
    QList<QByteArray> sent;
    // What the link says of itself: a port open (or BLE ready) by default; a broker only listens.
    bool carries = true;
    bool listenOnly = false;
    bool inProgress = false;
    bool replaying = false;
    bool comesBack = false;        // reopened by the owner after a drop, as BLE is
    bool restartsOnWrite = false;  // the module restarts after a parameter write, as over BLE

private:
    bool m_fullLiveLayout;
};

// `base` with scripted links for the serial, MQTT and BLE sources (BLE with the short live layout, reopened
// after a drop, its module restarting after a write); the latest one made is kept in `latest` (a plain or
// a guarded pointer). The replay stays what `base` makes.
template <typename Holder>
LinkFactory scriptedLinks(Holder& latest, LinkFactory base = LinkFactory::standard()) {
    const auto make = [&latest](bool fullLiveLayout, QObject* parent) -> ScriptedLink* {
        auto* link = new ScriptedLink(fullLiveLayout, parent);
        latest = link;
        return link;
    };
    base.serial = [make](const QString&, QObject* parent) -> Link* { return make(true, parent); };
    base.mqtt = [make](const MqttSettings&, const QList<QSslCertificate>&, QObject* parent) -> Link* {
        ScriptedLink* link = make(true, parent);
        link->carries = false;
        link->listenOnly = true;
        return link;
    };
    base.ble = [make](const QString&, QObject* parent) -> Link* {
        ScriptedLink* link = make(false, parent);
        link->comesBack = true;
        link->restartsOnWrite = true;
        return link;
    };
    return base;
}

// As scriptedLinks, and a replay is a scripted link too: read-only, playing, held in `latest`.
template <typename Holder>
LinkFactory scriptedLinksAndReplay(Holder& latest) {
    LinkFactory factory = scriptedLinks(latest);
    factory.replay = [&latest](const QString&, int, QObject* parent) -> Link* {
        auto* replay = new ScriptedLink(true, parent);
        replay->carries = false;
        replay->listenOnly = true;
        replay->replaying = true;
        latest = replay;
        return replay;
    };
    return factory;
}

// Puts `model` on a scripted serial module that has answered a heartbeat (and sent no live record), so
// that what it applies from then on is the pack's own live data; `latest` holds the link, as above.
template <typename Model, typename Holder>
void upOnScriptedSerial(Model& model, Holder& latest) {
    model.session()->setLinkFactory(scriptedLinks(latest));
    model.link()->setSerialPort(QStringLiteral("/dev/ttyTEST"));
    model.link()->setSrcMode(QStringLiteral("serial"));
    latest->deliverFrame(BmsFrame::build(BmsFrame::Cmd::Heartbeat, QByteArray::fromHex("020100")));
}
