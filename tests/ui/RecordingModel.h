// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QVariantMap>

#include "BmsModel.h"

// The real model, except that the invokables whose model side is not built yet, or whose effect a
// suite wants to see as a call, are recorded. The window finds these by name on the most derived
// meta-object, so it calls them exactly as it would call the model's own.
class RecordingModel : public BmsModel {
    Q_OBJECT

public:
    using BmsModel::BmsModel;

    // Every recorded call, as "name(arg, ...)", oldest first.
    QStringList calls;
    // What protValues() answers.
    QVariantMap protReply;

    Q_INVOKABLE void queryPackConfig() { calls << QStringLiteral("queryPackConfig()"); }
    Q_INVOKABLE bool writePackConfig(int chemType, int capMah, int series, int parallel) {
        calls << QStringLiteral("writePackConfig(%1, %2, %3, %4)")
                     .arg(chemType)
                     .arg(capMah)
                     .arg(series)
                     .arg(parallel);
        return true;
    }
    Q_INVOKABLE void setSampleInterval(int s) {
        calls << QStringLiteral("setSampleInterval(%1)").arg(s);
        BmsModel::setSampleInterval(s);
    }
    Q_INVOKABLE void setCellChartActive(bool on) {
        calls << QStringLiteral("setCellChartActive(%1)")
                     .arg(on ? QStringLiteral("true") : QStringLiteral("false"));
        BmsModel::setCellChartActive(on);
    }
    Q_INVOKABLE QVariantMap protValues() const { return protReply; }

    [[nodiscard]] int count(const QString& prefix) const {
        int n = 0;
        for (const QString& c : calls) n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }
};
