#include "shared/misc_interpolate.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(Interpolate, CurveEndsInnerPointsAndLines) {
    const std::vector<double> xs = {0, 0.429, 1.459, 2.382, 3.154, 4.65};
    const std::vector<double> ys = {120, 80, 40, 25, 0, -40};
    struct Case {
        double x, y;
    };
    const Case cases[] = {
        {-1, 120},  {0, 120},  {4.65, -40}, {100, -40},                   // clamped at both ends
        {0.429, 80}, {1.459, 40}, {3.154, 0},                             // inner points give their own y
        {0.2145, 100}, {(2.382 + 3.154) / 2, 12.5}, {3.902, -20},         // on the lines between
    };
    for (const auto& k : cases) EXPECT_NEAR(Misc_Interpolate(xs, ys, k.x), k.y, 1e-9) << k.x;
}

TEST(Interpolate, DegenerateCurvesGiveDefinedValues) {
    const std::vector<double> none;
    const std::vector<double> one = {5};
    const std::vector<double> xs = {0, 1, 2};
    const std::vector<double> ys = {10, 20};
    EXPECT_EQ(Misc_Interpolate(none, none, 1), 0);
    EXPECT_EQ(Misc_Interpolate(one, std::vector<double>{7}, 1), 7);
    EXPECT_EQ(Misc_Interpolate(one, std::vector<double>{7}, 9), 7);
    // Unequal lengths are read up to the shorter array.
    EXPECT_EQ(Misc_Interpolate(xs, ys, 1.5), 20);
    EXPECT_EQ(Misc_Interpolate(xs, ys, 0.5), 15);
    // Repeated x points: the step is taken, no division by zero.
    const std::vector<double> stepX = {0, 1, 1, 2};
    const std::vector<double> stepY = {0, 10, 20, 30};
    EXPECT_EQ(Misc_Interpolate(stepX, stepY, 1), 20);
    EXPECT_EQ(Misc_Interpolate(stepX, stepY, 0.5), 5);
    EXPECT_EQ(Misc_Interpolate(xs, std::vector<double>{1, 2, 3}, std::numeric_limits<double>::quiet_NaN()), 3);
}

class Interpolate2D : public ::testing::Test {
protected:
    // 3 x-points by 2 y-points, x index fastest.
    const std::vector<int32_t> xAxis = {100, 200, 400};
    const std::vector<int32_t> yAxis = {10, 20};
    const std::vector<int32_t> table = {0, 100, 300,  // y = 10
                                        1000, 1100, 1500};  // y = 20
};

TEST_F(Interpolate2D, CornersEdgesAndInside) {
    struct Case {
        int32_t x, y;
        double v;
    };
    const Case cases[] = {
        {100, 10, 0},     {400, 20, 1500},  {400, 10, 300},   {100, 20, 1000},  // corners
        {200, 10, 100},   {200, 20, 1100},                                     // an inner axis point
        {150, 10, 50},    {300, 20, 1300},  {100, 15, 500},   {150, 15, 550},
        {300, 15, 750},                                                         // (200 + 1300) / 2
        {0, 0, 0},        {1000, 100, 1500}, {50, 15, 500},   {1000, 15, 900},  // outside: nearest edge
        {INT32_MIN, INT32_MAX, 1000},
    };
    for (const auto& k : cases) EXPECT_DOUBLE_EQ(Misc_Interpolate2D(xAxis, yAxis, table, k.x, k.y), k.v) << k.x << ',' << k.y;
}

TEST_F(Interpolate2D, MalformedInputGivesDefinedValues) {
    const std::vector<int32_t> none;
    EXPECT_EQ(Misc_Interpolate2D(none, yAxis, table, 1, 1), 0);
    EXPECT_EQ(Misc_Interpolate2D(xAxis, none, table, 1, 1), 0);
    // A table smaller than its axes is refused rather than read beyond its end.
    EXPECT_EQ(Misc_Interpolate2D(xAxis, yAxis, std::vector<int32_t>(5, 7), 400, 20), 0);
    // Single-point axes.
    EXPECT_EQ(Misc_Interpolate2D(std::vector<int32_t>{5}, std::vector<int32_t>{9}, std::vector<int32_t>{42}, 0, 100), 42);
    EXPECT_EQ(Misc_Interpolate2D(std::vector<int32_t>{5}, yAxis, std::vector<int32_t>{1, 3}, 0, 15), 2);
    // Repeated axis points do not divide by zero.
    EXPECT_EQ(Misc_Interpolate2D(std::vector<int32_t>{7, 7}, std::vector<int32_t>{1, 1}, std::vector<int32_t>{1, 2, 3, 4}, 7, 1), 1);
    // Extreme cell values do not overflow on the way.
    const std::vector<int32_t> wide = {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
    EXPECT_DOUBLE_EQ(Misc_Interpolate2D(std::vector<int32_t>{0, 2}, std::vector<int32_t>{0, 1}, wide, 1, 0), -0.5);
}

TEST(RoundSignificant, DigitsHalvesAndSinglePrecision) {
    struct Case {
        int32_t value;
        int16_t digits;
        double result;
    };
    const Case cases[] = {
        {1234, 3, 1230},   {12345, 2, 12000}, {999, 2, 1000},   {50, 3, 50},       {0, 3, 0},
        {-12345, 2, -12345},                                                     // negatives are only rounded
        // Exact halves go to the even neighbour.
        {125, 2, 120},     {135, 2, 140},     {2500, 1, 2000},  {3500, 1, 4000},   {12345, 4, 12340},
        // Single precision: 18344501 is held as 18344500, so 18344.5 rounds
        // down to even where double precision would give 18345000; beyond
        // 2^24 the last digit is lost even when nothing is cut off.
        {18344501, 5, 18344000}, {18677499, 5, 18678000}, {16777217, 9, 16777216},
        {INT32_MAX, 3, 2150000000.0},
        // No digits leaves 0 or a power of ten; digits below 0 count as 0;
        // very many digits only round.
        {5, 0, 0}, {6, 0, 10}, {15, 0, 0}, {12345, -3, 0}, {12345, 32767, 12345},
    };
    for (const auto& k : cases) EXPECT_EQ(Misc_RoundSignificant(k.value, k.digits), k.result) << k.value << ' ' << k.digits;
}

TEST(NextTimerInterval, PacesTicksWithinAFifthAndAWholePeriod) {
    struct Case {
        float elapsed, period;
        int16_t ms;
    };
    const Case cases[] = {
        {0.03f, 0.1f, 70},  {0.09f, 0.1f, 20},  {-0.5f, 0.1f, 100}, {0, 0.1f, 100},  {0.08f, 0.1f, 20},
        {5, 0.1f, 20},      {0.5f, 1, 500},     {0.9f, 1, 200},
        // Worked in single precision: 94.5 and 88.5 land just above and
        // below the half there, where double precision rounds the other way.
        {0.0055f, 0.1f, 95}, {0.0115f, 0.1f, 88},
        // Nonsense input still gives a usable, never negative interval.
        {std::numeric_limits<float>::quiet_NaN(), 0.1f, 20}, {0, -1, 0}, {0, 100, 32767},
    };
    for (const auto& k : cases) EXPECT_EQ(Misc_NextTimerIntervalMs(k.elapsed, k.period), k.ms) << k.elapsed << ' ' << k.period;
}

TEST(NextTimerInterval, TicksStartEveryPeriodWhileTheWorkFits) {
    FakeServices fakes;
    const float period = 0.1f;
    const double work[] = {0.01, 0.03, 0.079, 0.05, 0.0};
    std::vector<double> starts;
    double next = fakes.clock.SteadySeconds();
    for (double w : work) {
        fakes.clock.Advance(next - fakes.clock.SteadySeconds());
        const double start = fakes.clock.SteadySeconds();
        starts.push_back(start);
        fakes.clock.Advance(w);
        const int16_t ms = Misc_NextTimerIntervalMs(static_cast<float>(fakes.clock.SteadySeconds() - start), period);
        next = fakes.clock.SteadySeconds() + ms / 1000.0;
    }
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 0.1, 0.0015) << i;

    // Work longer than 80 ms still leaves the user interface 20 ms.
    const double start = fakes.clock.SteadySeconds();
    fakes.clock.Advance(0.25);
    EXPECT_EQ(Misc_NextTimerIntervalMs(static_cast<float>(fakes.clock.SteadySeconds() - start), period), 20);
}

}  // namespace
