// SPDX-License-Identifier: MIT
// The model's one link: making it through the factory, the handlers every link shares (status, frames,
// register blocks, records, the end of a connection), and dropping it.
#include <QCoreApplication>

#include "ModuleSession.h"

void ModuleSession::setLinkFactory(LinkFactory factory) { m_linkFactory = std::move(factory); }

void ModuleSession::openSerial() {
    if (m_linkView->serialPort().isEmpty()) {
        m_linkView->setCommStatus(QCoreApplication::translate("BmsModel", "请先选择串口"));
        return;
    }
    // A port chosen again is a new link: it must be handshaken again, and nothing begun on the old one
    // may complete on it.
    dropLink();
    // Another port is another module: nothing the last one did (failed, dropped, went stale) is its.
    resetLinkHealth();
    adoptLink(m_linkFactory.serial(m_linkView->serialPort(), this));
}

void ModuleSession::adoptLink(Link* link) {
    m_link = link;
    m_linkView->setCurrent(link);
    m_linkView->markNotUp();
    m_commands.setLink(link);
    m_capture->setLink(link, m_linkView->srcMode());
    connect(link, &Link::status, this,
            [this, link](const QString& text, const QString& detail, LinkStatus::Kind kind) {
                if (link == m_link) m_linkView->setCommStatus(text, detail, kind);
            });
    connect(link, &Link::opened, this, [this, link] {
        if (link != m_link) return;
        // The status poll restarts from this moment; the serial link's register poll keys its phase to it.
        stopStatusPoll();
        ensureStatusPoll();
        emit m_linkView->srcChanged();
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

void ModuleSession::dropLink() {
    m_mqttConnectPending = false;
    if (!m_link) {
        m_commands.setLink(nullptr);
        return;
    }
    // A capture is one link session.
    m_capture->setLink(nullptr, m_linkView->srcMode());
    // Unhooked and closed first: the old link's farewell must not land in the new source's status and log.
    Link* old = m_link;
    m_link = nullptr;
    m_linkView->setCurrent(nullptr);
    old->disconnect(this);
    old->close();
    old->deleteLater();
    m_linkView->markNotUp();
    ++m_linkGeneration;
    // Ends everything begun on the old link: a write job ends as cancelled, with its own event line, and
    // no staged step or read-back of it can reach the next module.
    m_commands.setLink(nullptr);
    m_profiles->abandonWrite();
}

void ModuleSession::onLinkDown(Link* link, int generation) {
    if (link != m_link || generation != m_linkGeneration) return;
    stopStatusPoll();
    m_linkView->noteDropped(link->replays() ? QStringLiteral("ended") : QStringLiteral("dropped"));
    if (link->reconnects()) {
        // The module restarts after a write over BLE and the link comes back: the write waits for it.
        onBleDisconnected();
    } else {
        m_profiles->endWriteOnLinkDrop();
        m_writeJobs->linkLost();
    }
    emit m_linkView->srcChanged();
}

void ModuleSession::onLinkUnreachable(Link* link, int generation) {
    if (link != m_link || generation != m_linkGeneration) return;
    m_linkView->noteUnreachable();
    // The search found nothing: try again on the reconnection schedule, which may be running already.
    if (link->reconnects() && !m_ble.reconnecting()) m_ble.startReconnect();
}
