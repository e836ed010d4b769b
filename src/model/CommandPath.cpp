// SPDX-License-Identifier: MIT
#include "CommandPath.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

#include "Link.h"

// Gates command frames on the current link and runs delayed steps through one-shot timers. Each
// timer remembers the generation and sequence it was scheduled with and compares them when it
// fires, so cancelling stops no timer: an outdated one still fires, deletes itself and skips its
// step.
CommandPath::CommandPath(QObject* parent) : QObject(parent) {}

void CommandPath::setLink(Link* link) {
    m_link = link;
    // Raised before the signal, so a step that a directly connected slot schedules already belongs
    // to the new generation.
    ++m_generation;
    m_aliveSequences.clear();
    emit generationChanged();
}

bool CommandPath::canSend() const { return m_link && m_link->carriesCommands(); }

bool CommandPath::send(const QByteArray& frame) {
    if (frame.isEmpty() || !canSend()) return false;
    if (m_observer) m_observer(frame);
    m_link->send(frame);
    return true;
}

void CommandPath::after(int ms, std::function<void()> step, int sequence) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which would close the module's gaps between steps.
    timer->setTimerType(Qt::PreciseTimer);
    const int generation = m_generation;
    connect(timer, &QTimer::timeout, this, [this, timer, generation, sequence, step = std::move(step)] {
        // Must precede the early returns, or the timers of skipped steps would pile up under this
        // object.
        timer->deleteLater();
        if (generation != m_generation) return;
        if (sequence != 0 && !m_aliveSequences.contains(sequence)) return;
        step();
    });
    timer->start(ms);
}

int CommandPath::beginSequence() {
    // The first id is 1, which leaves 0 free for steps outside a sequence.
    const int sequence = ++m_nextSequence;
    m_aliveSequences.insert(sequence);
    return sequence;
}

void CommandPath::cancelSequence(int sequence) { m_aliveSequences.remove(sequence); }

bool CommandPath::sequenceAlive(int sequence) const { return m_aliveSequences.contains(sequence); }

QString CommandPath::notConnectedText() {
    return QCoreApplication::translate("BmsModel", "未连接模块，命令未下发");
}

QString CommandPath::refusalText() const {
    if (canSend()) return {};
    if (m_link && m_link->readOnly())
        return QCoreApplication::translate("BmsModel", "当前数据源只读，命令未下发");
    return notConnectedText();
}
