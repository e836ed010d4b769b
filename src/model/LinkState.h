// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "LinkStatus.h"

// How the header pill colours the link: green only while live data flows, amber while connecting,
// waiting or stale, red after a failure or a drop. The simulation and a replay (playing, then ended)
// are states of their own, never the connected green.
namespace LinkState {

inline const QString kSim = QStringLiteral("sim");
inline const QString kConnecting = QStringLiteral("connecting");
inline const QString kLive = QStringLiteral("live");
inline const QString kStale = QStringLiteral("stale");
inline const QString kFailed = QStringLiteral("failed");
inline const QString kReplay = QStringLiteral("replay");
inline const QString kReplayEnded = QStringLiteral("replayEnded");

// `commKind`: what the shown status means (LinkStatus::Kind::Failure colours red); `down`: the link
// failed or dropped and no sample has come since; `replays`: the link plays a recording.
[[nodiscard]] QString of(const QString& srcMode, LinkStatus::Kind commKind, bool linkUp, bool stale,
                         bool down = false, bool replays = false);

}  // namespace LinkState
