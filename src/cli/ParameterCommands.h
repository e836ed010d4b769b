// SPDX-License-Identifier: MIT
#pragma once

#include "CliOptions.h"
#include "CliSession.h"

// The commands that talk to the module itself (serial only): reading the pack configuration and the
// protection thresholds, saving them as a profile, and writing a profile with its read-back check.
// Each returns the exit code.
[[nodiscard]] int runReadConfig(CliSession& session, const CliOptions& options);
[[nodiscard]] int runReadProt(CliSession& session, const CliOptions& options);
[[nodiscard]] int runSaveProfile(CliSession& session, const CliOptions& options);
[[nodiscard]] int runWriteProt(CliSession& session, const CliOptions& options);
