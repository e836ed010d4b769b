// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QVariantMap>

#include "BmsModel.h"

// The real model, except that the invokables whose model side is not built yet, or whose effect a
// suite wants to see as a call, are recorded. The window finds these by name on the most derived
// meta-object, so it calls them exactly as it would call the model's own.
// Run control whose commands are only recorded, into the model's list.
class RecordingRunControl : public RunControl {
    Q_OBJECT

public:
    RecordingRunControl(BmsModel& model, QStringList& calls)
        : RunControl(model.clock(), model.commandPath(), *model.eventLog(), *model.pack(),
                     [] { return false; }),
          m_calls(calls) {}

    Q_INVOKABLE bool setOutput(int which, bool on) override {
        m_calls << QStringLiteral("setOutput(%1, %2)").arg(which).arg(boolText(on));
        return true;
    }
    Q_INVOKABLE bool setControlMode(bool manual) override {
        m_calls << QStringLiteral("setControlMode(%1)").arg(boolText(manual));
        return true;
    }
    static QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

private:
    QStringList& m_calls;
};

class RecordingModel : public BmsModel {
    Q_OBJECT

public:
    explicit RecordingModel(const Clock* clock = nullptr, Simulator::Uniform uniform = {},
                            QObject* parent = nullptr)
        : BmsModel(clock, std::move(uniform), parent) {
        adoptRunControl(new RecordingRunControl(*this, calls));
    }

    // Every recorded call, as "name(arg, ...)", oldest first.
    QStringList calls;
    // What protValues() answers.
    QVariantMap protReply;
    // The map of the last writeProt() call.
    QVariantMap protWritten;

    Q_INVOKABLE void queryPackConfig() { calls << QStringLiteral("queryPackConfig()"); }
    Q_INVOKABLE bool writePackConfig(int chemType, int capMah, int series, int parallel) {
        calls << QStringLiteral("writePackConfig(%1, %2, %3, %4)")
                     .arg(chemType)
                     .arg(capMah)
                     .arg(series)
                     .arg(parallel);
        return true;
    }
    Q_INVOKABLE QVariantMap protValues() const { return protReply; }

    // The protection commands are only recorded, not carried out: a suite about the page sets the state
    // the module reports itself, and nothing the call would change gets in its way. Run control the same,
    // through a run control of its own (below).
    Q_INVOKABLE void readProt() { calls << QStringLiteral("readProt()"); }
    Q_INVOKABLE bool writeProt(const QVariantMap& v) {
        calls << QStringLiteral("writeProt()");
        protWritten = v;
        return true;
    }
    Q_INVOKABLE bool restoreProt() {
        calls << QStringLiteral("restoreProt()");
        return true;
    }

    static QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

    [[nodiscard]] int count(const QString& prefix) const {
        int n = 0;
        for (const QString& c : calls) n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }
};
