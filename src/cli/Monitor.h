// SPDX-License-Identifier: MIT
#pragma once

#include "CliOptions.h"
#include "CliSession.h"

// monitor: every live record until --count, --duration, the end of a capture or an interrupt.
// status: the first live record. Both return the exit code.
[[nodiscard]] int runMonitor(CliSession& session, const CliOptions& options);
[[nodiscard]] int runStatus(CliSession& session, const CliOptions& options);
