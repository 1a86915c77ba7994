/*
 * Checks the sensor curves and the conversions built on them, from raw converter readings, periods
 * and ticks to temperatures, pressures, load and airflow. The fixture runs Misc_Init before each
 * test. The curve points are checked first, because the later expectations are worked out from
 * them. Several conversions chain curves: manifold pressure reads curve L backwards and then uses
 * curve M, while airflow goes from curve Q into curve L.
 */
#include "shared/misc_init.h"
#include "shared/misc_sensors.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

class SensorCurves : public ::testing::Test {
protected:
    void SetUp() override { Misc_Init(); }
    // Being a member, it is constructed before SetUp calls Misc_Init and is destroyed only after
    // the test body has finished.
    FakeServices fakes;
};

// Iterators do not convert to double, so the braces pick the range constructor and copy the
// elements.
std::vector<double> values(std::span<const double> s) { return {s.begin(), s.end()}; }

TEST_F(SensorCurves, TablesHoldTheirPointsInAscendingOrder) {
    struct Case {
        const char* name;
        SensorCurve curve;
        size_t points;
        double firstX, lastX, firstY, lastY;
    };
    const Case cases[] = {
        {"A", Misc_CurveA(), 6, 0, 4.65, 120, -40},
        {"B", Misc_CurveB(), 6, 0, 4.97, 120, -40},
        {"C", Misc_CurveC(), 6, 0, 4.73, 120, -40},
        {"D", Misc_CurveD(), 5, 0, 4.8, 120, -40},
        {"E", Misc_CurveE(), 6, 0, 4.8, 120, -40},
        {"F", Misc_CurveF(), 9, 0.33, 4.48, 120, -20},
        {"P", Misc_CurveP(), 12, 1.09, 4.59, 35, 101},
        {"M", Misc_CurveM(), 2, 0.2, 4.8, 20, 250},
        {"Q", Misc_CurveQ(), 10, 0.078, 5.914, 2.55, 7.0},
        {"L", Misc_CurveL(), 49, 2.15, 6.1, 5500, 10.3},
        {"altitude", Misc_AltitudeCurve(), 29, -5000, 25000, 35.58, 11.12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sizes are asserted rather than expected: front() and back() on an empty span, or
        // indexing up to points on a short one, would be undefined. A failure here also ends the
        // test before the remaining curves.
        ASSERT_EQ(c.curve.x.size(), c.points);
        ASSERT_EQ(c.curve.y.size(), c.points);
        EXPECT_EQ(c.curve.x.front(), c.firstX);
        EXPECT_EQ(c.curve.x.back(), c.lastX);
        EXPECT_EQ(c.curve.y.front(), c.firstY);
        EXPECT_EQ(c.curve.y.back(), c.lastY);
        // Strictly ascending, so two points with the same x fail as well.
        for (size_t i = 1; i < c.points; ++i) EXPECT_LT(c.curve.x[i - 1], c.curve.x[i]) << i;
    }
}

TEST_F(SensorCurves, StepGridsAreExactDecimals) {
    // The stepped x values equal the doubles of their decimal texts, so a y
    // that lies on a point reads back that point's x exactly.
    const std::vector<double> l = values(Misc_CurveL().x);
    // Guards the fixed indexes below, the highest of which is 47. The grid they sample moves in
    // steps of 0.05 from 2.2 to 3.0 and of 0.1 from there to 6.0. The comparisons are exact, so x
    // values built by repeatedly adding a step could fail through accumulated rounding.
    ASSERT_GE(l.size(), 48u);
    EXPECT_EQ(l[1], 2.2);
    EXPECT_EQ(l[7], 2.5);
    EXPECT_EQ(l[17], 3.0);
    EXPECT_EQ(l[18], 3.1);
    EXPECT_EQ(l[26], 3.9);
    EXPECT_EQ(l[47], 6.0);
    const std::vector<double> ly = values(Misc_CurveL().y);
    for (size_t i = 1; i < ly.size(); ++i) EXPECT_GT(ly[i - 1], ly[i]) << i;  // strictly falling
    const std::vector<double> alt = values(Misc_AltitudeCurve().x);
    ASSERT_GE(alt.size(), 27u);
    EXPECT_EQ(alt[10], 0);
    EXPECT_EQ(alt[20], 5000);
    EXPECT_EQ(alt[21], 6000);
    EXPECT_EQ(alt[26], 15000);
}

TEST_F(SensorCurves, ConverterReadingsBecomeTemperaturesAndPressures) {
    using Fn = int16_t (*)(int16_t);
    struct Case {
        const char* name;
        Fn fn;
        int16_t at0, at64, at128, at192, at255;
    };
    const Case cases[] = {
        {"A", Misc_ADCToTempCurveA, 120, 48, 21, -16, -40}, {"B", Misc_ADCToTempCurveB, 120, 34, 3, -19, -40},
        {"C", Misc_ADCToTempCurveC, 120, 49, 22, -14, -40}, {"D", Misc_ADCToTempCurveD, 120, 53, 20, -9, -40},
        {"E", Misc_ADCToTempCurveE, 120, 52, 22, -11, -40}, {"F", Misc_ADCToTempCurveF, 120, 64, 33, 4, -20},
        {"P", Misc_ADCToPressure, 35, 38, 62, 85, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fn(0), c.at0);
        EXPECT_EQ(c.fn(64), c.at64);
        EXPECT_EQ(c.fn(128), c.at128);
        EXPECT_EQ(c.fn(192), c.at192);
        // A reading n stands for n * 5 / 256 volts, so 255 is 4.98 V. That lies beyond the last x
        // of all these curves, the highest being 4.97 on curve B, which is why the column holds
        // each curve's last y.
        EXPECT_EQ(c.fn(255), c.at255);
        // Readings the converter cannot give are clamped by the curve.
        EXPECT_EQ(c.fn(-1), c.at0);
        EXPECT_EQ(c.fn(-32768), c.at0);
        EXPECT_EQ(c.fn(32767), c.at255);
    }
    // Reading 48 is 0.9375 V, exactly 82.5 degrees on curve F: halves go to even.
    EXPECT_EQ(Misc_ADCToTempCurveF(48), 82);
}

TEST_F(SensorCurves, ManifoldPressureFromPeriodOrConverter) {
    EXPECT_NEAR(Misc_ADCToVoltsOffset(0), 2.629, 1e-12);
    EXPECT_NEAR(Misc_ADCToVoltsOffset(255), 5.10927, 1e-5);
    EXPECT_EQ(Misc_ADCToVoltsOffset(256), Misc_ADCToVoltsOffset(0));  // low 8 bits only
    EXPECT_EQ(Misc_ADCToVoltsOffset(-1), Misc_ADCToVoltsOffset(255));

    EXPECT_DOUBLE_EQ(Misc_MAPFromSignal(1, 0), 20);             // short period: curve L's first x
    EXPECT_DOUBLE_EQ(Misc_MAPFromSignal(2147483647, 0), 250);  // very long period
    EXPECT_DOUBLE_EQ(Misc_MAPFromSignal(0, -1), 20);            // neither signal: 2.5 V
    EXPECT_DOUBLE_EQ(Misc_MAPFromSignal(-5, 256), 20);
    EXPECT_NEAR(Misc_MAPFromSignal(0, 128), 113.04, 0.01);
    // The period wins over the converter byte.
    EXPECT_EQ(Misc_MAPFromSignal(1, 128), Misc_MAPFromSignal(1, 0));
    // y = 160 is 3.4 on curve L. Rescaled, (3.4 - 2.5) / 0.6667 - 0.2 = 1.15 is the distance past
    // curve M's first x of 0.2, and M rises 230 over 4.6, giving about 77.5.
    EXPECT_NEAR(Misc_MAPFromSignal(256, 0), 20 + ((3.4 - 2.5) / 0.6667 - 0.2) / 4.6 * 230, 1e-9);  // y = 160
}

TEST_F(SensorCurves, CurveLReadBackwards) {
    struct Case {
        double y, x;
    };
    const Case cases[] = {
        {5500, 2.15}, {1e9, 2.15}, {100, 3.9}, {10.3, 6.1}, {5, 6.1}, {-1, 6.1},
        {2250, 2.2}, {260, 3.0}, {10.5, 6.0},
        {105, 3.85},      // half way between (3.8, 110) and (3.9, 100)
        {3875, 2.175},    // half way between the first two points
    };
    // The y values fall as x rises, so a y above 5500 is clamped to the first x and one below 10.3
    // to the last.
    for (const Case& c : cases) EXPECT_NEAR(Misc_CurveLInverse(c.y), c.x, 1e-12) << c.y;
    EXPECT_EQ(Misc_CurveLInverse(100), 3.9);
    // NaN ends at the first point here, whereas Misc_Interpolate gives the last point's y for it.
    EXPECT_EQ(Misc_CurveLInverse(std::numeric_limits<double>::quiet_NaN()), 2.15);
}

TEST_F(SensorCurves, LoadAndFullLoadFollowTheMafType) {
    // MAP and TPS images divide by 2000 whatever the revolution time.
    EXPECT_FLOAT_EQ(Misc_LoadFromSignal(1000, 0.02f, "MAP"), 0.5f);
    // A revolution time of 0 is harmless for this type, because the divisor is the fixed 2000.
    EXPECT_FLOAT_EQ(Misc_LoadFromSignal(1000, 0.0f, "TPS"), 0.5f);
    // Others divide by t / 2 / 0.0000108 rounded: 0.02 s gives 926.
    EXPECT_FLOAT_EQ(Misc_LoadFromSignal(463, 0.02f, "Standard MAF"), 0.5f);
    EXPECT_FLOAT_EQ(Misc_LoadFromSignal(926, 0.02f, "RangeMAF"), 1.0f);
    // 0.00001 / 2 / 0.0000108 is 0.46, which rounds to 0. The load is then given as 0 instead of
    // being divided by zero.
    EXPECT_EQ(Misc_LoadFromSignal(1000, 0.00001f, "Standard MAF"), 0.0f);  // divisor rounds to 0
    EXPECT_EQ(Misc_LoadFromSignal(1000, -1.0f, ""), 0.0f);
    // Half the signal, rounded halves to even: 3 -> 2, 5 -> 2, 7 -> 4.
    EXPECT_FLOAT_EQ(Misc_LoadFromSignalHalf(3, 0, "MAP"), 0.001f);
    EXPECT_FLOAT_EQ(Misc_LoadFromSignalHalf(5, 0, "MAP"), 0.001f);
    EXPECT_FLOAT_EQ(Misc_LoadFromSignalHalf(7, 0, "MAP"), 0.002f);

    struct Case {
        double value;
        const char* maf;
        bool full;
    };
    const Case cases[] = {
        {0.97, "Standard MAF", true}, {0.97, "MAP", false}, {0.97, "TPS", false},
        {0.99, "MAP", false},  // the double 0.99 stays below the single 0.99
        {0.9900001, "MAP", true}, {0.95, "Standard MAF", true},  // the double 0.95 reaches the single 0.95
        {0.9499999, "RangeMAF", false}, {0.95, "", true},
    };
    // MAP and TPS need 0.99, the others listed need 0.95. The value has to stay a double in the
    // comparison: narrowed to single, 0.99 would equal the limit and count as full load.
    for (const Case& c : cases) EXPECT_EQ(Misc_IsFullLoad(c.value, c.maf), c.full) << c.value << " " << c.maf;
}

TEST_F(SensorCurves, TrimBaroAltitudeAndSignedWord) {
    // 32768 is the neutral raw value. The second argument picks the span: 1 gives 50 percent to
    // either side, 2 gives 100, and 0 gives no trim at all.
    EXPECT_DOUBLE_EQ(Misc_TrimPercent(32768, 1), 0);
    EXPECT_DOUBLE_EQ(Misc_TrimPercent(32768, 2), 0);
    EXPECT_DOUBLE_EQ(Misc_TrimPercent(0, 1), -50);
    EXPECT_DOUBLE_EQ(Misc_TrimPercent(0, 2), -100);
    EXPECT_DOUBLE_EQ(Misc_TrimPercent(65536, 1), 50);
    EXPECT_DOUBLE_EQ(Misc_TrimPercent(12345, 0), 0);

    // The offset is (curve value - 29.92) * 0.175, so it is zero at altitude 0 and negative above
    // it. Altitude 250 gives -0.27 * 0.175 = -0.04725. 32767 is past the last point and uses the
    // value of 25000.
    EXPECT_DOUBLE_EQ(Misc_AltitudeToBaroOffset(0), 0);
    EXPECT_NEAR(Misc_AltitudeToBaroOffset(5000), -0.8785, 1e-12);
    EXPECT_NEAR(Misc_AltitudeToBaroOffset(-5000), (35.58 - 29.92) * 0.175, 1e-12);
    EXPECT_NEAR(Misc_AltitudeToBaroOffset(250), (29.65 - 29.92) * 0.175, 1e-12);
    EXPECT_NEAR(Misc_AltitudeToBaroOffset(32767), (11.12 - 29.92) * 0.175, 1e-12);

    EXPECT_NEAR(Misc_EZFBaroRawToValue(0), 4.61 / 0.175, 1e-12);
    EXPECT_NEAR(Misc_EZFBaroRawToValue(65536), -(5 - 4.61) / 0.175, 1e-12);

    // The second argument is a signed high byte: 0xFF counts as -1, so -256 is added to the first
    // argument, and the sum is limited to 0..65535.
    EXPECT_EQ(Misc_LHSignedWord(100, 0xFF), 0);  // -256 + 100 limited to 0
    EXPECT_EQ(Misc_LHSignedWord(100, 0x01), 356);
    EXPECT_EQ(Misc_LHSignedWord(300, 0xFF), 44);
    EXPECT_EQ(Misc_LHSignedWord(65535, 0x7F), 65535);
    EXPECT_EQ(Misc_LHSignedWord(0, 0x80), 0);
    // 2147483647 + 127 * 256 does not fit in 32 bits, so the sum must be formed in a wider type
    // before it is limited.
    EXPECT_EQ(Misc_LHSignedWord(2147483647, 0x7F), 65535);
}

TEST_F(SensorCurves, Airflow) {
    EXPECT_DOUBLE_EQ(Misc_RawToCurveQ(0), 2.55);
    // The highest raw value is just under 5.03 V. It falls on curve Q's last segment, from (3.25,
    // 5) to (5.914, 7), and gives about 6.34, so the curve's end is not reached.
    EXPECT_NEAR(Misc_RawToCurveQ(65535), (65535 / 65536.0 * 5.03 - 3.25) / (5.914 - 3.25) * 2 + 5, 1e-12);
    // Raw 0 is 2.55 on curve L (550); 6000 ticks are 8 ms: 0.016 / 0.00055 = 29.09.
    EXPECT_EQ(Misc_AirflowFromSignal(0, 6000), 29);
    // 1000000 ticks of 8 / 6000000 s are 1.33 s, about 22 RPM on the scale where 22500 ticks are
    // 1000 RPM.
    EXPECT_EQ(Misc_AirflowFromSignal(0, 1000000), 0);  // below 100 RPM
}

}  // namespace
