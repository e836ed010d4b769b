// SPDX-License-Identifier: MIT
#include "ChartScale.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Ticks from `min` to `max` as whole multiples of `step`, counted in integers so that 0.1 + 0.2 never
// creeps in; at most a few hundred, whatever the caller passed.
std::vector<double> ticksOf(double min, double max, double step) {
    std::vector<double> out;
    const double first = std::ceil(min / step - 1e-9);
    const double last = std::floor(max / step + 1e-9);
    if (!(last >= first) || last - first > 500) return out;
    // Counted from the first tick, so a value far beyond any integer type still works.
    const int count = int(last - first);
    for (int i = 0; i <= count; ++i) out.push_back((first + i) * step);
    return out;
}

}  // namespace

double ChartScale::niceStep(double rough) {
    if (!std::isfinite(rough) || rough <= 0) return 1;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        // A hair of tolerance: 0.2 / 10^-1 must count as 2, not as a little over.
        if (m * power >= rough * (1 - 1e-9)) return m * power;
    }
    return 10 * power;
}

int ChartScale::decimalsFor(double step) {
    if (!std::isfinite(step) || step <= 0 || step >= 1) return 0;
    return std::clamp(int(std::ceil(-std::log10(step) - 1e-9)), 0, 12);
}

ChartScale::Axis ChartScale::fit(double lo, double hi, int targets, double minSpan, double margin) {
    Axis axis;
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return axis;
    targets = std::max(1, targets);
    double span = hi - lo;
    const double mid = lo + span / 2;
    // A flat series has no span of its own: the least span asked for, else a tenth of its size, or 1
    // around zero.
    const double own = minSpan > 0 ? minSpan : std::abs(mid) > 0 ? std::abs(mid) * 0.1 : 1.0;
    const double wanted = std::max(minSpan, span <= std::abs(mid) * 1e-12 ? own : 0.0);
    if (span < wanted) {
        lo = mid - wanted / 2;
        hi = mid + wanted / 2;
        span = wanted;
    }
    lo -= span * margin;
    hi += span * margin;
    const double step = niceStep((hi - lo) / targets);
    axis.step = step;
    axis.min = std::floor(lo / step + 1e-9) * step;
    axis.max = std::ceil(hi / step - 1e-9) * step;
    if (axis.max <= axis.min) axis.max = axis.min + step;
    axis.decimals = decimalsFor(step);
    axis.ticks = ticksOf(axis.min, axis.max, step);
    axis.valid = !axis.ticks.empty() && std::isfinite(axis.min) && std::isfinite(axis.max);
    return axis;
}

ChartScale::Axis ChartScale::fitValues(const std::vector<double>& values, int targets, double minSpan,
                                       double margin) {
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const double v : values) {
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    if (lo > hi) return {};
    return fit(lo, hi, targets, minSpan, margin);
}

QString ChartScale::label(double value, int decimals, const QString& unit) {
    QString text = QString::number(value, 'f', decimals);
    // -0.00 is what rounding leaves of a tiny negative value; nobody wants to read it.
    bool onlyZeros = text.startsWith(QLatin1Char('-'));
    for (int i = 1; onlyZeros && i < text.size(); ++i) {
        if (text[i] != QLatin1Char('0') && text[i] != QLatin1Char('.')) onlyZeros = false;
    }
    if (onlyZeros) text.remove(0, 1);
    return unit.isEmpty() ? text : text + QLatin1Char(' ') + unit;
}

ChartScale::Axis ChartScale::fitTime(double fromMs, double toMs, int targets, qint64 utcOffsetSeconds) {
    Axis axis;
    if (!std::isfinite(fromMs) || !std::isfinite(toMs) || toMs <= fromMs) return axis;
    static constexpr std::array<double, 17> kSteps{
        1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 3 * 3600, 6 * 3600, 12 * 3600};
    const double rough = (toMs - fromMs) / 1000.0 / std::max(1, targets);
    double step = 24 * 3600;
    for (const double s : kSteps) {
        if (s >= rough) {
            step = s;
            break;
        }
    }
    if (step == 24 * 3600 && rough > step) step = std::ceil(rough / step) * step;
    const double stepMs = step * 1000;
    const double offsetMs = double(utcOffsetSeconds) * 1000;
    // Ticks at round local times: shift into local time, round, shift back.
    for (const double t : ticksOf(fromMs + offsetMs, toMs + offsetMs, stepMs))
        axis.ticks.push_back(t - offsetMs);
    axis.min = fromMs;
    axis.max = toMs;
    axis.step = stepMs;
    axis.valid = !axis.ticks.empty();
    return axis;
}

QString ChartScale::timeLabel(double ms, double stepMs, qint64 utcOffsetSeconds) {
    const qint64 local = qint64(std::floor(ms / 1000)) + utcOffsetSeconds;
    const qint64 daySeconds = ((local % 86400) + 86400) % 86400;
    const int h = int(daySeconds / 3600);
    const int m = int(daySeconds / 60 % 60);
    const int s = int(daySeconds % 60);
    if (stepMs < 60000)
        return QStringLiteral("%1:%2:%3")
            .arg(h, 2, 10, QLatin1Char('0'))
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}
