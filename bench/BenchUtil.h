// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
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

// Keeps the optimiser from dropping work whose result is otherwise unused.
template <typename T>
inline void keep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

}  // namespace Bench
