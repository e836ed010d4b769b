// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include "Clock.h"
#include "CommandPath.h"
#include "EventLog.h"
#include "ScriptedLink.h"
#include "TestRecords.h"

// What a part of the model is made with, without the model: a clock that moves only when told to, an
// event log, and a command path whose link is a scripted module port (it carries commands until the test
// says otherwise). Every frame handed to the link is kept with the moment it left, on a real timer,
// since the command path's delayed steps run on the event loop.
struct PartFixture {
    struct Sent {
        qint64 ms;
        QByteArray frame;
    };

    ManualClock clock{ModelTest::startMs()};
    EventLog log{clock};
    CommandPath commands;
    ScriptedLink link{true};
    QList<Sent> sent;
    QElapsedTimer since;

    PartFixture() {
        commands.setLink(&link);
        commands.setObserver([this](const QByteArray& frame) { sent.append({since.elapsed(), frame}); });
        since.start();
    }
    PartFixture(const PartFixture&) = delete;
    PartFixture& operator=(const PartFixture&) = delete;

    [[nodiscard]] QList<QByteArray> frames() const {
        QList<QByteArray> out;
        for (const Sent& s : sent) out << s.frame;
        return out;
    }
    [[nodiscard]] int sentCount(const QByteArray& frame) const { return int(frames().count(frame)); }

    // Titles of the events, newest first; the newest alone ("" before any).
    [[nodiscard]] QStringList eventTitles() const { return titles(log.events()); }
    [[nodiscard]] QString newest() const { return eventTitles().value(0); }
    [[nodiscard]] QStringList diagnosticTitles() const { return titles(log.diagnostics()); }

private:
    static QStringList titles(const QVariantList& entries) {
        QStringList out;
        for (const QVariant& e : entries) out << e.toMap().value(QStringLiteral("title")).toString();
        return out;
    }
};
