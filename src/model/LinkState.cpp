// SPDX-License-Identifier: MIT
#include "LinkState.h"

namespace LinkState {

QString of(const QString& srcMode, LinkStatus::Kind commKind, bool linkUp, bool stale, bool down,
           bool replays) {
    if (srcMode == QLatin1String("sim")) return kSim;
    if (commKind == LinkStatus::Kind::Failure) return kFailed;
    if (replays) return down ? kReplayEnded : kReplay;
    if (down) return linkUp ? kConnecting : kFailed;  // back, but no sample yet to show it is
    if (linkUp) return stale ? kStale : kLive;
    return kConnecting;
}

}  // namespace LinkState
