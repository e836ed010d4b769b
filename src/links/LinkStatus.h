// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

// What a link's status text means, reported beside the text itself, so that a colour, an event level or
// a "connected" mark never depends on the words (which follow the window's language).
namespace LinkStatus {
Q_NAMESPACE

enum class Kind {
    Info,     // progress: searching, connecting, opened and waiting for data, playing a recording
    Ok,       // the link works: data flows
    Warn,     // the user must notice it, though nothing failed (a pause, a close the user asked for)
    Failure,  // the attempt failed, the connection dropped, a setting is missing or was refused
};
Q_ENUM_NS(Kind)

}  // namespace LinkStatus
