// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QVariantMap>

#include "BmsModel.h"

// What a recording part writes into: every recorded call, as "name(arg, ...)", oldest first; what
// protValues() answers (unless the real values are asked for); the map of the last writeProt() call.
struct CallRecord {
    QStringList calls;
    QVariantMap protReply;
    bool realProtValues = false;
    QVariantMap protWritten;

    static QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
};

// Run control whose commands are only recorded.
class RecordingRunControl : public RunControl {
    Q_OBJECT

public:
    RecordingRunControl(BmsModel& model, CallRecord& record)
        : RunControl(model.clock(), model.session()->commandPath(), *model.eventLog(), *model.pack(),
                     [] { return false; }),
          m_record(record) {}

    Q_INVOKABLE bool setOutput(int which, bool on) override {
        m_record.calls << QStringLiteral("setOutput(%1, %2)").arg(which).arg(CallRecord::boolText(on));
        return true;
    }
    Q_INVOKABLE bool setControlMode(bool manual) override {
        m_record.calls << QStringLiteral("setControlMode(%1)").arg(CallRecord::boolText(manual));
        return true;
    }

private:
    CallRecord& m_record;
};

// The pack configuration's requests only recorded.
class RecordingPackConfig : public PackConfig {
    Q_OBJECT

public:
    RecordingPackConfig(BmsModel& model, PackConfig::Hooks hooks, CallRecord& record)
        : PackConfig(model.session()->commandPath(), *model.eventLog(), std::move(hooks)), m_record(record) {}

    Q_INVOKABLE void queryPackConfig() override { m_record.calls << QStringLiteral("queryPackConfig()"); }
    Q_INVOKABLE bool writePackConfig(int chemType, int capMah, int series, int parallel) override {
        m_record.calls << QStringLiteral("writePackConfig(%1, %2, %3, %4)")
                              .arg(chemType)
                              .arg(capMah)
                              .arg(series)
                              .arg(parallel);
        return true;
    }

private:
    CallRecord& m_record;
};

// The protection commands only recorded; the form's values as the suite sets them, or the real ones.
class RecordingProtection : public Protection {
    Q_OBJECT

public:
    RecordingProtection(BmsModel& model, Protection::Hooks hooks, CallRecord& record)
        : Protection(model.session()->commandPath(), *model.eventLog(), *model.packConfig(),
                     std::move(hooks)),
          m_record(record) {}

    Q_INVOKABLE QVariantMap protValues() const override {
        return m_record.realProtValues ? Protection::protValues() : m_record.protReply;
    }
    Q_INVOKABLE void readProt() override { m_record.calls << QStringLiteral("readProt()"); }
    Q_INVOKABLE bool writeProt(const QVariantMap& v) override {
        m_record.calls << QStringLiteral("writeProt()");
        m_record.protWritten = v;
        return true;
    }
    Q_INVOKABLE bool restoreProt() override {
        m_record.calls << QStringLiteral("restoreProt()");
        return true;
    }

private:
    CallRecord& m_record;
};

// The real model, except that the commands whose effect a suite wants to see as a call are recorded:
// a suite about a page sets the state the module reports itself, and nothing the call would change gets
// in its way. The window finds the recording parts' invokables by name on their most derived
// meta-object, so it calls them exactly as it would call the real parts'.
class RecordingModel : public BmsModel, public CallRecord {
    Q_OBJECT

public:
    explicit RecordingModel(const Clock* clock = nullptr, Simulator::Uniform uniform = {},
                            QObject* parent = nullptr)
        : BmsModel(clock, std::move(uniform), parent) {
        CallRecord& record = *this;
        session()->adoptRunControl(new RecordingRunControl(*this, record));
        session()->adoptPackConfig(new RecordingPackConfig(*this, session()->packConfigHooks(), record));
        session()->adoptProtection(new RecordingProtection(*this, session()->protectionHooks(), record));
    }

    [[nodiscard]] int count(const QString& prefix) const {
        int n = 0;
        for (const QString& c : calls) n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }
};
