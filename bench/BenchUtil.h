// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace Bench {

// Best of `rounds` runs of `fn`, in nanoseconds: the least disturbed run is the honest figure on a
// shared machine, and candidate and baseline get the same treatment.
template <typename Fn>
double bestNs(int rounds, Fn&& fn) {
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        best = std::min(best, double(t.nsecsElapsed()));
    }
    return best;
}

// One figure per line: "<what>: <value> <unit> / <baseline> <unit> = <ratio> (goal ...)".
inline void ratioLine(const char* what, double value, const char* unit, double baseline, const char* baseUnit,
                      const char* goal) {
    std::printf("%s: %.4g %s / %.4g %s = %.3f (goal %s)\n", what, value, unit, baseline, baseUnit,
                value / baseline, goal);
    std::fflush(stdout);
}

// Points HOME and the XDG folders at `home`, so a benchmark that runs the model never touches the user's
// settings, record file or exports. Call before the application object exists.
inline bool useScratchHome(const QTemporaryDir& home) {
    if (!home.isValid()) return false;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    return true;
}

// Keeps the optimiser from dropping work whose result is otherwise unused.
template <typename T>
inline void keep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace Bench
