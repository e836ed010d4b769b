// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <vector>

// Axis ranges and ticks at round values: steps of 1, 2 or 5 times a power of ten for values, and
// steps a clock reader recognises for times.
class ChartScale final {
public:
    struct Axis {
        bool valid = false;
        double min = 0;
        double max = 1;
        double step = 1;
        int decimals = 0;
        std::vector<double> ticks;  // from min to max, every step
    };

    // The smallest step of 1, 2 or 5 × 10^k that is at least `rough` (> 0); 1 otherwise.
    [[nodiscard]] static double niceStep(double rough);
    // Decimals a label needs so that neighbouring ticks `step` apart never read alike.
    [[nodiscard]] static int decimalsFor(double step);

    // An axis that holds lo … hi, widened first to at least `minSpan` around its middle, then by
    // `margin` × span on both sides, with about `targets` intervals between round ticks. A single value
    // (lo == hi) gets a span of its own; non-finite or reversed input gives an invalid axis.
    [[nodiscard]] static Axis fit(double lo, double hi, int targets = 4, double minSpan = 0,
                                  double margin = 0);
    // The same over a list of values, skipping those that are not finite; invalid when none is.
    [[nodiscard]] static Axis fitValues(const std::vector<double>& values, int targets = 4,
                                        double minSpan = 0, double margin = 0);

    // "3.40 V", "-12.5 A", "0 W": the value with the axis' decimals (never "-0") and the unit.
    [[nodiscard]] static QString label(double value, int decimals, const QString& unit = {});

    // A time axis over [fromMs, toMs] (milliseconds since the epoch): a step from 1 s up to days that
    // gives about `targets` intervals, ticks at whole multiples of the step in local time.
    [[nodiscard]] static Axis fitTime(double fromMs, double toMs, int targets, qint64 utcOffsetSeconds);
    // "14:05:30" for steps under a minute, else "14:05".
    [[nodiscard]] static QString timeLabel(double ms, double stepMs, qint64 utcOffsetSeconds);
};
