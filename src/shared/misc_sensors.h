#pragma once
// Sensor calibration curves and the analog conversions that rest on them:
// converter readings, words and periods of the live data become temperatures,
// pressures, loads and percentages. None of them fails: input beyond a curve
// is clamped to its end points, and the few divisions are guarded.
//
// What a conversion needs of a loaded image (its MAF type, its creator, a
// byte of it) is passed in by the caller, so this module reads no image.
// The wide-band air/fuel ratio rests on the conversion law of aux input 5 and
// therefore lives with the aux inputs (aux_inputs.h).

#include <QString>
#include <cstdint>
#include <span>

// A calibration curve: x ascending, one y per x, read with Misc_Interpolate.
struct SensorCurve {
    std::span<const double> x;
    std::span<const double> y;
};

// Puts the curves in place; called by Misc_Init. The accessors below settle
// a curve on first use as well, so no caller ever sees an empty curve.
void Misc_InitSensorCurves();

SensorCurve Misc_CurveA();  // LH 2.3 coolant temperature: volts -> degrees C
SensorCurve Misc_CurveB();  // EZK coolant temperature
SensorCurve Misc_CurveC();  // LH 2.2 coolant temperature
SensorCurve Misc_CurveD();  // EZF coolant temperature
SensorCurve Misc_CurveE();  // EZF air temperature
SensorCurve Misc_CurveF();  // LH 2.3 intake air temperature
SensorCurve Misc_CurveP();  // LH 2.3 barometric pressure: volts -> kPa
SensorCurve Misc_CurveM();  // LH 2.3 manifold pressure (scaled signal -> kPa)
SensorCurve Misc_CurveQ();  // LH 2.2 airflow, first stage
// LH 2.2 airflow, second stage; read backwards for the MAP sensor period.
// 49 points, y falling from 5500 to 10.3.
SensorCurve Misc_CurveL();
SensorCurve Misc_AltitudeCurve();  // EZF: feet -> inHg

// An 8-bit converter reading (adc / 256 x 5 volts) through a curve, rounded
// halves to even. Readings beyond the converter's range are clamped by the curve.
int16_t Misc_ADCToTempCurveA(int16_t adc);
int16_t Misc_ADCToTempCurveB(int16_t adc);
int16_t Misc_ADCToTempCurveC(int16_t adc);
int16_t Misc_ADCToTempCurveD(int16_t adc);
int16_t Misc_ADCToTempCurveE(int16_t adc);
int16_t Misc_ADCToTempCurveF(int16_t adc);
int16_t Misc_ADCToPressure(int16_t adc);

// The MAF sensor voltage of a converter byte (only the low 8 bits count):
// 2.629 V at 0 up to 5.109 V at 255.
double Misc_ADCToVoltsOffset(int32_t adc);

// LH 2.3 manifold pressure in kPa from the MAP sensor period (used when >= 1)
// or else a converter byte 0..255; with neither, the middle of the range (2.5 V).
double Misc_MAPFromSignal(int32_t period, int32_t adc);

// Engine load fraction from the load signal `a` and the revolution time `t`
// in seconds. `mafType` is the fuel image's MAF type: "MAP" and "TPS" images
// divide by 2000, the others by a divisor from t (0 when it rounds to 0).
float Misc_LoadFromSignal(int32_t a, float t, const QString& mafType);
// The same for half the signal (a / 2, rounded halves to even).
float Misc_LoadFromSignalHalf(int32_t a, float t, const QString& mafType);
// Full load: value >= 0.99 for "MAP" and "TPS" images, >= 0.95 otherwise,
// both thresholds in single precision.
bool Misc_IsFullLoad(double value, const QString& mafType);

// Curve Q at raw / 65536 x 5.03.
double Misc_RawToCurveQ(int32_t raw);
// LH 2.2 airflow from the raw signal and the ticks of one revolution; 0 when
// the engine turns too slowly to count.
int32_t Misc_AirflowFromSignal(int32_t raw, int32_t ticks);
// The x of curve L for a y (the curve read backwards), clamped to 2.15..6.1.
double Misc_CurveLInverse(double y);

// The O2 correction word in percent, by the fuel image's creator (1 or 2;
// any other creator gives 0).
double Misc_TrimPercent(int32_t v, int16_t creator);

// EZF barometric pressure in inHg from its raw word.
double Misc_EZFBaroRawToValue(int32_t v);
// EZF: the barometric offset in volts of an altitude in feet (0 at sea level).
double Misc_AltitudeToBaroOffset(int16_t altitudeFeet);
// EZF pressure word: `offsetByte` (the ignition image's byte at its address
// entry 57, read as signed) x 256 + v, limited to 0..65535.
int32_t Misc_LHSignedWord(int32_t v, uint8_t offsetByte);
