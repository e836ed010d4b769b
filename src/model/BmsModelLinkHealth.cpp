// SPDX-License-Identifier: MIT
// Whether the data still flows: the stale watch (a connected source that has delivered no live sample
// for kStaleAfterMs), the link's state for the header pill, and the link's health figures, published
// once a second.
#include <QCoreApplication>
#include <cmath>
#include <utility>

#include "BmsModel.h"
#include "LinkState.h"

void BmsModel::setUpLinkHealth() {
    m_healthTimer.setParent(this);
    m_healthTimer.setInterval(kHealthTickMs);
    connect(&m_healthTimer, &QTimer::timeout, this, &BmsModel::onHealthTick);
    m_healthTimer.start();
    publishHealth();
}

QString BmsModel::linkState() const {
    return LinkState::of(m_srcMode, m_commKind, m_linkUp, m_stale, m_linkDown, m_link && m_link->replays());
}

void BmsModel::noteLiveSample() {
    if (m_srcMode == QLatin1String("sim")) return;
    const qint64 now = nowMs();
    if (m_linkDown) {
        // Bright again only with a sample: the link is back.
        m_linkDown = false;
        m_downSince.clear();
        m_downReason.clear();
        m_downKind.clear();
        emit srcChanged();
    }
    if (m_stale) {
        const qint64 gap = (now - m_lastSampleAt) / 1000;
        m_stale = false;
        m_staleSince.clear();
        logEvent(QCoreApplication::translate("BmsModel", "数据恢复：停滞 %1 秒后收到新数据").arg(gap),
                 EventLog::Level::Warn);
        emit srcChanged();
    }
    m_lastSampleAt = now;
    ++m_samplesSinceSwitch;
}

void BmsModel::checkStale() {
    if (m_stale || !m_linkUp || m_srcMode == QLatin1String("sim")) return;
    const qint64 since = qMax(m_lastSampleAt, m_linkUpAt);
    if (nowMs() - since <= kStaleAfterMs) return;
    m_stale = true;
    m_staleSince = Clock::hhmmss(since);
    logEvent(QCoreApplication::translate("BmsModel", "数据停滞：%1 后超过 %2 秒未收到新数据")
                 .arg(m_staleSince)
                 .arg(kStaleAfterMs / 1000),
             EventLog::Level::Warn);
    emit srcChanged();
}

void BmsModel::resetLinkHealth() {
    const bool wasStale = m_stale || m_linkDown;
    m_stale = false;
    m_staleSince.clear();
    m_linkDown = false;
    m_downSince.clear();
    m_downReason.clear();
    m_downKind.clear();
    m_commDetail.clear();
    m_lastSampleAt = 0;
    m_linkUpAt = 0;
    m_samplesSinceSwitch = 0;
    m_bleReconnects = 0;
    m_rateWindow.clear();
    if (wasStale) emit srcChanged();
    publishHealth();
}

void BmsModel::onHealthTick() {
    checkStale();
    publishHealth();
}

void BmsModel::publishHealth() {
    const LinkCounters counters = m_link ? m_link->counters() : LinkCounters{};
    const qint64 now = nowMs();
    // Units of data per second over the last few seconds: frames, register blocks and records alike.
    const quint64 units = counters.framesAccepted + counters.modbusAccepted + counters.mqttAccepted;
    m_rateWindow.append({now, units});
    while (m_rateWindow.size() > kRateWindowTicks) m_rateWindow.removeFirst();
    double perSecond = 0;
    const auto& first = m_rateWindow.constFirst();
    const auto& last = m_rateWindow.constLast();
    if (last.atMs > first.atMs && last.units >= first.units)
        perSecond = double(last.units - first.units) * 1000.0 / double(last.atMs - first.atMs);

    const auto count = [](quint64 v) { return QVariant::fromValue<qulonglong>(v); };
    QVariantMap health{
        {QStringLiteral("bytes"), count(counters.bytesReceived)},
        {QStringLiteral("frames"), count(counters.framesAccepted)},
        {QStringLiteral("crcFailures"), count(counters.crcFailures)},
        {QStringLiteral("discarded"), count(counters.discardedBytes)},
        {QStringLiteral("modbusOk"), count(counters.modbusAccepted)},
        {QStringLiteral("modbusRejected"), count(counters.modbusRejected)},
        {QStringLiteral("mqttOk"), count(counters.mqttAccepted)},
        {QStringLiteral("mqttDropped"), count(counters.mqttDropped)},
        {QStringLiteral("bleReconnects"), m_bleReconnects},
        // Seconds since the last live sample; -1 before the first.
        {QStringLiteral("sampleAge"),
         m_lastSampleAt > 0 ? double(qMax<qint64>(0, now - m_lastSampleAt)) / 1000.0 : -1.0},
        {QStringLiteral("perSecond"), std::round(perSecond * 10) / 10},
    };
    // Unchanged figures (the simulation, a quiet link) rebuild nothing in the window.
    if (health == m_linkHealth) return;
    m_linkHealth = std::move(health);
    emit healthChanged();
}
