// SPDX-License-Identifier: MIT
#include "LinkState.h"

#include <QStringList>

namespace LinkState {

bool isFailureText(const QString& status) {
    if (status.startsWith(QStringLiteral("未连接"))) return true;
    static const QStringList markers{
        QStringLiteral("失败"), QStringLiteral("断开"), QStringLiteral("错误"),
        QStringLiteral("拒绝"), QStringLiteral("超时"), QStringLiteral("无效"),
        QStringLiteral("过长"), QStringLiteral("超过"), QStringLiteral("未设置"),
    };
    for (const QString& marker : markers)
        if (status.contains(marker)) return true;
    return false;
}

QString of(const QString& srcMode, const QString& commStatus, bool linkUp, bool stale, bool down,
           bool replays) {
    return of(srcMode, isFailureText(commStatus) ? LinkStatus::Kind::Failure : LinkStatus::Kind::Info, linkUp,
              stale, down, replays);
}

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
