// SPDX-License-Identifier: MIT
// The model's one link: making it through the factory, the handlers every link shares (status, frames,
// register blocks, records, the end of a connection), dropping it, and the serial port choice.
#include <QCoreApplication>

#include "BmsModel.h"

QStringList BmsModel::serialPorts() const { return LinkFactory::serialPorts(); }

void BmsModel::setSerialPort(const QString& name) {
    m_serialPortName = name;
    m_saver.request();
    emit srcChanged();
    if (m_srcMode != QLatin1String("serial")) return;
    // Another port is another module: nothing the last one reported (values, outputs, run control, its
    // pack and thresholds) may pass for this one's.
    clearLiveData(false);
    openSerial();
}

void BmsModel::setLinkFactory(LinkFactory factory) { m_linkFactory = std::move(factory); }

void BmsModel::openSerial() {
    if (m_serialPortName.isEmpty()) {
        setCommStatus(QCoreApplication::translate("BmsModel", "请先选择串口"));
        return;
    }
    // A port chosen again is a new link: it must be handshaken again, and nothing begun on the old one
    // may complete on it.
    dropLink();
    // Another port is another module: nothing the last one did (failed, dropped, went stale) is its.
    resetLinkHealth();
    adoptLink(m_linkFactory.serial(m_serialPortName, this));
}

void BmsModel::adoptLink(Link* link) {
    m_link = link;
    m_linkUp = false;
    m_commands.setLink(link);
    m_capture->setLink(link, m_srcMode);
    connect(link, &Link::status, this,
            [this, link](const QString& text, const QString& detail, LinkStatus::Kind kind) {
                if (link == m_link) setCommStatus(text, detail, kind);
            });
    connect(link, &Link::opened, this, [this, link] {
        if (link != m_link) return;
        // The status poll restarts from this moment; the serial link's register poll keys its phase to it.
        stopStatusPoll();
        ensureStatusPoll();
        emit srcChanged();
    });
    connect(link, &Link::frameReceived, this, [this, link](const QByteArray& frame) {
        if (link != m_link) return;
        onLinkData();
        dispatchFrame(frame, link->fullLiveLayout());
    });
    connect(link, &Link::registersReceived, this, [this, link](const QList<quint16>& registers) {
        if (link != m_link) return;
        onLinkData();
        applyLive(BmsFrame::parseRegisters(registers, 16));
    });
    connect(link, &Link::recordReceived, this, [this, link](const BmsFrame::Live& record) {
        if (link != m_link) return;
        onLinkData();
        applyLive(record);
    });
    const int generation = m_linkGeneration;
    connect(link, &Link::down, this, [this, link, generation] { onLinkDown(link, generation); });
    connect(link, &Link::unreachable, this,
            [this, link, generation] { onLinkUnreachable(link, generation); });
    link->open();
    m_bleSteps = link->attemptSteps();
    m_bleStillMs = 0;
}

void BmsModel::dropLink() {
    m_mqttConnectPending = false;
    if (!m_link) {
        m_commands.setLink(nullptr);
        return;
    }
    // A capture is one link session.
    m_capture->setLink(nullptr, m_srcMode);
    // Unhooked and closed first: the old link's farewell must not land in the new source's status and log.
    Link* old = m_link;
    m_link = nullptr;
    old->disconnect(this);
    old->close();
    old->deleteLater();
    m_linkUp = false;
    ++m_linkGeneration;
    // Ends everything begun on the old link: a write job ends as cancelled, with its own event line, and
    // no staged step or read-back of it can reach the next module.
    m_commands.setLink(nullptr);
    m_profiles->abandonWrite();
}

void BmsModel::onLinkDown(Link* link, int generation) {
    if (link != m_link || generation != m_linkGeneration) return;
    m_linkUp = false;
    stopStatusPoll();
    // A link that is down is not stale: the pill says what happened instead, and the values are shown
    // as the last ones received, since the moment it went down.
    if (m_stale) {
        m_stale = false;
        m_staleSince.clear();
    }
    noteLinkDown(link->replays() ? QStringLiteral("ended") : QStringLiteral("dropped"));
    if (m_srcMode == QLatin1String("ble")) {
        // The module restarts after a write over BLE and the link comes back: the write waits for it.
        onBleDisconnected();
    } else {
        m_profiles->endWriteOnLinkDrop();
        if (m_writeJob) m_writeJob->linkLost();
    }
    emit srcChanged();
}

void BmsModel::onLinkUnreachable(Link* link, int generation) {
    if (link != m_link || generation != m_linkGeneration) return;
    noteLinkDown(QStringLiteral("failed"));
    // The search found nothing: try again on the reconnection schedule, which may be running already.
    if (m_srcMode == QLatin1String("ble") && !m_ble.reconnecting()) m_ble.startReconnect();
}
