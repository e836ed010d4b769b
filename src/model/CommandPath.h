// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

#include "Link.h"

// The one way a command frame reaches the module. It knows the current link and its generation and asks
// the link itself whether it can carry a command now; a frame that cannot leave is refused at the call,
// so the caller can say so where the user acted instead of reporting a write that never happened.
//
// Delayed steps (a hand-back's staged actions, a write's read-backs) are scheduled here and belong to
// the generation they were scheduled in: a new link, or none, ends them all. A sequence of steps can
// also be ended on its own, when a newer command makes its remaining steps wrong.
class CommandPath final : public QObject {
    Q_OBJECT

public:
    explicit CommandPath(QObject* parent = nullptr);

    // Commands go to `link` from now on (none for null). Every call begins a new generation, even with
    // the same link: whatever was scheduled for the old one never runs.
    void setLink(Link* link);
    [[nodiscard]] Link* link() const { return m_link; }
    [[nodiscard]] int generation() const { return m_generation; }

    // The link exists and says it can carry a command now.
    [[nodiscard]] bool canSend() const;
    // Hands `frame` to the link; false, with nothing sent, when it cannot carry it now.
    bool send(const QByteArray& frame);

    // Runs `step` once after `ms` unless the generation has changed by then, or `sequence` (from
    // beginSequence) has been cancelled.
    void after(int ms, std::function<void()> step, int sequence = 0);
    // A new sequence of delayed steps; its steps run until cancelSequence or a new generation.
    [[nodiscard]] int beginSequence();
    void cancelSequence(int sequence);
    [[nodiscard]] bool sequenceAlive(int sequence) const;

    // Sees every frame that was handed to the link; for tests and diagnostics.
    void setObserver(std::function<void(const QByteArray&)> observer) { m_observer = std::move(observer); }

    // The refusal where no module can be reached.
    [[nodiscard]] static QString notConnectedText();
    // Why a command cannot go out now ("" when it can): a read-only source, or no module reachable.
    [[nodiscard]] QString refusalText() const;

signals:
    // A new generation began: the link was replaced, dropped or made anew.
    void generationChanged();

private:
    QPointer<Link> m_link;
    int m_generation = 0;
    int m_nextSequence = 0;
    QSet<int> m_aliveSequences;
    std::function<void(const QByteArray&)> m_observer;
};
