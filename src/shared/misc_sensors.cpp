/*
 * Holds the calibration curves as point tables and turns raw readings into physical values through
 * them. The tables are built once, on the first call of curves(), and are then shared unchanged by
 * the accessors and the conversions; the spans handed out point straight into them. A conversion
 * first scales its raw value to the x of a curve, then reads that curve with Misc_Interpolate. Two
 * paths chain curves: airflow goes through Q and then L, and the manifold pressure reads L
 * backwards before it reads M.
 */
#include "shared/misc_sensors.h"

#include "shared/misc_interpolate.h"
#include "shared/misc_rpm.h"
#include "shared/numbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

struct Curve {
    std::vector<double> x, y;
    // The spans refer to this object's own vectors, so they hold only while the Curve lives and
    // its vectors are not resized.
    SensorCurve view() const { return {x, y}; }
};

struct Curves {
    Curve a, b, c, d, e, f, p, m, q, l, altitude;
};

Curve make(std::initializer_list<double> x, std::initializer_list<double> y) { return {x, y}; }

Curves build() {
    Curves k;
    k.a = make({0, 0.429, 1.459, 2.382, 3.154, 4.65}, {120, 80, 40, 25, 0, -40});
    k.b = make({0, 0.254, 0.95, 1.725, 2.601, 4.97}, {120, 80, 40, 25, 0, -40});
    k.c = make({0, 0.437, 1.48, 2.416, 3.201, 4.73}, {120, 80, 40, 25, 0, -40});
    k.d = make({0, 0.483, 1.6, 3.43, 4.8}, {120, 80, 40, 0, -40});
    k.e = make({0, 0.483, 1.58, 2.58, 3.37, 4.8}, {120, 80, 40, 20, 0, -40});
    k.f = make({0.33, 0.5, 1.0, 1.31, 2.06, 3.29, 3.88, 4.39, 4.48}, {120, 100, 80, 60, 40, 20, 0, -10, -20});
    k.p = make({1.09, 1.31, 1.57, 1.78, 2.05, 2.36, 2.63, 3.0, 3.32, 3.74, 4.11, 4.59},
               {35, 39, 44, 48, 53, 59, 64, 71, 77, 85, 92, 101});
    k.m = make({0.2, 4.8}, {20, 250});
    k.q = make({0.078, 0.116, 0.225, 0.34, 0.595, 1.26, 1.918, 2.568, 3.25, 5.914},
               {2.55, 2.6, 2.7, 2.8, 3.0, 3.5, 4.0, 4.5, 5.0, 7.0});

    // Curve L: 2.15 to 3.00 in steps of 0.05, then 3.1 to 6.1 in steps of
    // 0.1. Each x is formed from whole hundredths, so it is exactly the
    // double of its decimal text (no summed-up step error).
    for (int h = 215; h <= 300; h += 5) k.l.x.push_back(h / 100.0);
    // Starts at 310 because the loop above already added 300. The two loops give 18 + 31 = 49
    // points, which must match the number of y values below.
    for (int h = 310; h <= 610; h += 10) k.l.x.push_back(h / 100.0);
    k.l.y = {5500, 2250, 1550, 1180, 970, 800, 700, 620, 550, 490, 450, 400, 370, 340, 310, 290, 275,
             260,  225,  200,  177,  160, 144, 130, 118, 110, 100, 92,  83,  77,  70,  65,  59,  54,
             50,   46,   42,   38,   35,  32,  29,  26,  23,  21,  18,  16,  14,  10.5, 10.3};

    // 21 points here and 8 from the next loop make the 29 that the y list needs. The 11th y,
    // 29.92, belongs to 0 feet, and Misc_AltitudeToBaroOffset relies on that value.
    for (int ft = -5000; ft <= 5000; ft += 500) k.altitude.x.push_back(ft);
    for (int ft : {6000, 7000, 8000, 9000, 10000, 15000, 20000, 25000}) k.altitude.x.push_back(ft);
    k.altitude.y = {35.58, 35.0,  34.42, 33.84, 33.27, 32.7,  32.14, 31.58, 31.02, 30.47,
                    29.92, 29.38, 28.86, 28.33, 27.82, 27.32, 26.82, 26.33, 25.84, 25.37,
                    24.9,  23.99, 23.1,  22.23, 21.39, 20.58, 16.89, 13.76, 11.12};
    return k;
}

const Curves& curves() {
    // A function-local static is built exactly once, even with several threads calling, and lives
    // until the program ends, which keeps the spans from view() valid.
    static const Curves k = build();
    return k;
}

double at(const Curve& c, double x) { return Misc_Interpolate(c.x, c.y, x); }

// On curve A, adc 0 is 0 V and gives 120, while adc 255 is about 4.98 V, past the last x of 4.65,
// and gives -40.
int16_t adcThrough(const Curve& c, int16_t adc) { return Num_ToInt16(at(c, adc / 256.0 * 5)); }

// Shared by the load divisor and the full-load threshold, so both sort the types alike. The
// comparison is exact and case-sensitive.
bool dividesBy2000(const QString& mafType) {
    return mafType == QLatin1String("MAP") || mafType == QLatin1String("TPS");
}

}  // namespace

void Misc_InitSensorCurves() { curves(); }

SensorCurve Misc_CurveA() { return curves().a.view(); }
SensorCurve Misc_CurveB() { return curves().b.view(); }
SensorCurve Misc_CurveC() { return curves().c.view(); }
SensorCurve Misc_CurveD() { return curves().d.view(); }
SensorCurve Misc_CurveE() { return curves().e.view(); }
SensorCurve Misc_CurveF() { return curves().f.view(); }
SensorCurve Misc_CurveP() { return curves().p.view(); }
SensorCurve Misc_CurveM() { return curves().m.view(); }
SensorCurve Misc_CurveQ() { return curves().q.view(); }
SensorCurve Misc_CurveL() { return curves().l.view(); }
SensorCurve Misc_AltitudeCurve() { return curves().altitude.view(); }

int16_t Misc_ADCToTempCurveA(int16_t adc) { return adcThrough(curves().a, adc); }
int16_t Misc_ADCToTempCurveB(int16_t adc) { return adcThrough(curves().b, adc); }
int16_t Misc_ADCToTempCurveC(int16_t adc) { return adcThrough(curves().c, adc); }
int16_t Misc_ADCToTempCurveD(int16_t adc) { return adcThrough(curves().d, adc); }
int16_t Misc_ADCToTempCurveE(int16_t adc) { return adcThrough(curves().e, adc); }
int16_t Misc_ADCToTempCurveF(int16_t adc) { return adcThrough(curves().f, adc); }
int16_t Misc_ADCToPressure(int16_t adc) { return adcThrough(curves().p, adc); }

double Misc_ADCToVoltsOffset(int32_t adc) { return (adc & 255) * 0.498 / 256 * 5 + 2.629; }

double Misc_MAPFromSignal(int32_t period, int32_t adc) {
    // With neither input usable, 2.5 makes the scaled signal 0. That lies below curve M's first x
    // of 0.2, so the result is the lower end, 20.
    double x = 2.5;
    if (period >= 1) {
        // Period 100 gives y = 409.6, which curve L places at x = 2.6904; the scaled signal is
        // then about 0.286.
        x = Misc_CurveLInverse(40960.0 / period);
    } else if (adc >= 0 && adc <= 255) {
        x = Misc_ADCToVoltsOffset(adc);
    }
    return at(curves().m, (x - 2.5) / 0.6667);
}

float Misc_LoadFromSignal(int32_t a, float t, const QString& mafType) {
    // For t = 0.02 the divisor is 0.02 / 2 / 0.0000108 = 925.9, rounded to 926, so a = 463 gives a
    // load of 0.5. A zero, negative or NaN t gives a divisor of 0 or less and thus a load of 0.
    const int32_t d = dividesBy2000(mafType) ? 2000 : Num_ToInt32(static_cast<double>(t) / 2 / 0.0000108);
    if (d > 0) return static_cast<float>(static_cast<double>(a) / d);
    return 0;
}

float Misc_LoadFromSignalHalf(int32_t a, float t, const QString& mafType) {
    return Misc_LoadFromSignal(Num_ToInt32(a / 2.0), t, mafType);
}

bool Misc_IsFullLoad(double value, const QString& mafType) {
    // Single-precision thresholds: 0.99f lies just above the double 0.99,
    // 0.95f just below the double 0.95.
    const float threshold = dividesBy2000(mafType) ? 0.99f : 0.95f;
    // A double of exactly 0.99 is therefore not yet full load for "MAP" and "TPS", whereas exactly
    // 0.95 is for the others.
    return value >= static_cast<double>(threshold);
}

double Misc_RawToCurveQ(int32_t raw) { return at(curves().q, raw / 65536.0 * 5.03); }

int32_t Misc_AirflowFromSignal(int32_t raw, int32_t ticks) {
    // Below 100 RPM, that is above about 225000 ticks per revolution, no airflow is reported.
    if (Misc_TicksToRPM(ticks) == 0) return 0;
    const double y = at(curves().l, Misc_RawToCurveQ(raw));  // at least 10.3, never 0
    const double s = 8.0 / 6000000.0 * ticks;
    // 45000 ticks are 0.06 s; with y = 100 the result is 0.12 / 0.0001 = 1200.
    return Num_ToInt32(2 * s / (y / 1000000.0));
}

double Misc_CurveLInverse(double y) {
    const Curve& l = curves().l;
    const size_t last = l.y.size() - 1;
    // NaN fails every comparison, so without this test it would slip past both clamps into the
    // search.
    if (std::isnan(y)) return l.x[0];
    if (y > l.y[0]) return l.x[0];
    if (y < l.y[last]) return l.x[last];
    int32_t lo = 0;
    int32_t hi = static_cast<int32_t>(last);
    // Curve L falls, so the loop keeps y[lo] >= y >= y[hi]. The midpoint lies strictly between the
    // two while they are more than 1 apart, so the search ends on neighbours.
    while (hi - lo > 1) {
        const int32_t mid = Num_ToInt32((lo + hi) / 2.0);
        if (y <= l.y[static_cast<size_t>(mid)]) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const size_t ulo = static_cast<size_t>(lo), uhi = static_cast<size_t>(hi);
    // Straight line between the two neighbours; their y values differ, so the divisor is not 0.
    // For y = 1000 they are 1180 and 970, giving 0.05 x 180 / 210 + 2.30, about 2.343.
    return (l.x[uhi] - l.x[ulo]) * (y - l.y[ulo]) / (l.y[uhi] - l.y[ulo]) + l.x[ulo];
}

double Misc_TrimPercent(int32_t v, int16_t creator) {
    // 32768 means no correction for both creators, but the span differs: a word of 0 is -50
    // percent here and -100 percent for creator 2.
    if (creator == 1) return ((v / 32768.0 + 1) / 2 - 1) * 100;
    if (creator == 2) return (v / 32768.0 - 1) * 100;
    return 0;
}

// The value falls as the voltage rises: a word of 0 gives 4.61 / 0.175, about 26.34.
double Misc_EZFBaroRawToValue(int32_t v) { return -(v / 65536.0 * 5 - 4.61) / 0.175; }

double Misc_AltitudeToBaroOffset(int16_t altitudeFeet) {
    // 5000 feet reads 24.9, so the offset is (24.9 - 29.92) x 0.175, about -0.88 V.
    return (at(curves().altitude, altitudeFeet) - 29.92) * 0.175;
}

int32_t Misc_LHSignedWord(int32_t v, uint8_t offsetByte) {
    // Bytes from 128 up stand for negatives: 255 is -1, so v = 100 gives -156, limited to 0. The
    // 64-bit sum cannot overflow, whatever v is.
    const int64_t high = offsetByte >= 128 ? offsetByte - 256 : offsetByte;
    return static_cast<int32_t>(std::clamp<int64_t>(high * 256 + v, 0, 65535));
}
