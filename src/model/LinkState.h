// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// How the header pill colours the link: green only while live data flows, amber while connecting,
// waiting or stale, red after a failure. The simulation is its own state.
namespace LinkState {

inline const QString kSim = QStringLiteral("sim");
inline const QString kConnecting = QStringLiteral("connecting");
inline const QString kLive = QStringLiteral("live");
inline const QString kStale = QStringLiteral("stale");
inline const QString kFailed = QStringLiteral("failed");

// A status text that reports a failure: the links' "未连接（…）" texts and every text that says that
// something failed, broke off, was refused, timed out or is missing.
[[nodiscard]] bool isFailureText(const QString& status);

[[nodiscard]] QString of(const QString& srcMode, const QString& commStatus, bool linkUp, bool stale);

}  // namespace LinkState
