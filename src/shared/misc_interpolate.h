#pragma once
// Interpolation on curves and tables, rounding to significant digits and the
// pacing of periodic tab timers.

#include <cstdint>
#include <span>

// Straight-line interpolation on a curve of ascending xs and their ys. At or
// below the first x gives the first y, at or above the last x the last y; an
// x on an inner point gives that point's y. Arrays of unequal length are read
// up to the shorter one; an empty curve gives 0.
double Misc_Interpolate(std::span<const double> xs, std::span<const double> ys, double x);

// Bilinear interpolation in a table over two ascending axes. The table is
// flat with the x index varying fastest: cell (i, j) is table[i + xAxis.size()
// * j]. A point outside the axes takes the value at the nearest edge. Empty
// axes or a table smaller than the axes give 0.
double Misc_Interpolate2D(std::span<const int32_t> xAxis, std::span<const int32_t> yAxis,
                          std::span<const int32_t> table, int32_t x, int32_t y);

// `value` rounded to `digits` significant digits (halves to even), worked in
// single precision: 1234 with 3 digits is 1230, 999 with 2 digits is 1000.
// Values below 10^digits, negative ones included, are only rounded. Digits
// below 0 count as 0.
double Misc_RoundSignificant(int32_t value, int16_t digits);

// The next interval in milliseconds of a timer that should tick every
// `period` seconds, when the last tick took `elapsed` seconds: period -
// elapsed, kept within 0.2 x period .. period. Never negative.
int16_t Misc_NextTimerIntervalMs(float elapsed, float period);
