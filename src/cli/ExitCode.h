// SPDX-License-Identifier: MIT
#pragma once

// What kestrelon-bms-cli exits with, so a script can tell a missing module from a refused profile from
// a write the module did not keep. The --help text and docs/cli.md list the same numbers.
namespace ExitCode {

inline constexpr int kOk = 0;
inline constexpr int kIoFailure = 1;  // an output file could not be written
inline constexpr int kUsage = 2;
inline constexpr int kLink = 3;      // no link, no data or no reply in time, link lost
inline constexpr int kRefused = 4;   // bad profile, unconfirmed write, a check or the module said no
inline constexpr int kMismatch = 5;  // the read-back after a write differs from what was written

}  // namespace ExitCode
