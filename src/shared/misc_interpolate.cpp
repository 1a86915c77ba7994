#include "shared/misc_interpolate.h"

#include "shared/numbers.h"

#include <algorithm>
#include <cmath>

double Misc_Interpolate(std::span<const double> xs, std::span<const double> ys, double x) {
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 0) return 0;
    const size_t last = n - 1;
    if (x <= xs[0]) return ys[0];
    if (x >= xs[last]) return ys[last];
    for (size_t i = 1; i <= last; ++i) {
        // The first point beyond x: x lies in [xs[i-1], xs[i]), so the
        // denominator is positive even on a badly ordered curve.
        if (xs[i] > x) return (x - xs[i - 1]) / (xs[i] - xs[i - 1]) * (ys[i] - ys[i - 1]) + ys[i - 1];
    }
    return ys[last];  // only a NaN x gets here
}

namespace {

struct AxisSpan {
    size_t lower = 0;
    size_t upper = 0;
    double fraction = 0;
};

// Finds the two axis points around v (clamped to the axis) and how far v
// lies from the lower one.
AxisSpan locate(std::span<const int32_t> axis, int32_t v) {
    AxisSpan s;
    const size_t last = axis.size() - 1;
    if (last == 0) return s;
    const int32_t clamped = std::clamp(v, std::min(axis[0], axis[last]), std::max(axis[0], axis[last]));
    size_t ix = 1;
    if (axis.size() >= 3 && axis[1] <= clamped) {
        ix = 2;
        while (ix < last && axis[ix] <= clamped) ++ix;
    }
    s.lower = ix - 1;
    s.upper = ix;
    const double width = static_cast<double>(axis[ix]) - axis[ix - 1];
    if (width != 0) s.fraction = (static_cast<double>(clamped) - axis[ix - 1]) / width;
    return s;
}

}  // namespace

double Misc_Interpolate2D(std::span<const int32_t> xAxis, std::span<const int32_t> yAxis,
                          std::span<const int32_t> table, int32_t x, int32_t y) {
    const size_t nx = xAxis.size();
    const size_t ny = yAxis.size();
    if (nx == 0 || ny == 0 || table.size() / nx < ny) return 0;
    const AxisSpan sx = locate(xAxis, x);
    const AxisSpan sy = locate(yAxis, y);
    auto cell = [&](size_t i, size_t j) { return static_cast<double>(table[i + nx * j]); };
    const double a = cell(sx.lower, sy.lower) + (cell(sx.upper, sy.lower) - cell(sx.lower, sy.lower)) * sx.fraction;
    const double b = cell(sx.lower, sy.upper) + (cell(sx.upper, sy.upper) - cell(sx.lower, sy.upper)) * sx.fraction;
    return a + (b - a) * sy.fraction;
}

double Misc_RoundSignificant(int32_t value, int16_t digits) {
    // Single precision throughout, as the shown values always were: a value
    // beyond 2^24 loses its last digits on the way in, and each step down by
    // ten rounds to single. Only the final product is formed in double.
    const double limit = std::pow(10.0, std::max<int16_t>(digits, 0));
    float v = static_cast<float>(value);
    float m = 1;
    while (limit <= v) {
        v = v / 10.0f;
        m = m * 10.0f;
    }
    return static_cast<double>(std::nearbyint(v)) * static_cast<double>(m);
}

int16_t Misc_NextTimerIntervalMs(float elapsed, float period) {
    float x = period - elapsed;
    const double floor = 0.2 * period;
    if (!(x >= floor)) x = static_cast<float>(floor);  // a NaN elapsed time also gets the shortest interval
    if (x > period) x = period;
    const float ms = x * 1000.0f;
    return Num_ToInt16(ms < 0 ? 0.0 : static_cast<double>(ms));
}
