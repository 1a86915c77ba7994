#pragma once
// Engine speed: the ECUs keep it as one-byte codes, periods or timer ticks,
// never as revolutions per minute. These conversions turn each form into RPM
// and back. Integer results are rounded halves to even; every input, however
// far out of range, gives a defined result.

#include <QString>
#include <cstdint>

// LH 2.3 RPM code: bits 7..5 an exponent, bits 4..0 a mantissa code; the code
// stands for a revolution period. Codes 0 and 1 (Low) and code 0 (High) give
// 20000. Low and High differ in how they read the mantissa codes that have no
// value of their own.
int32_t Misc_LH23RPMCodeToRPMLow(uint8_t code);
int32_t Misc_LH23RPMCodeToRPMHigh(uint8_t code);
// An engine speed as the pages show it: rounded to three significant digits
// (Misc_RoundSignificant), as plain decimal text ("6230" for 6234).
QString Misc_RPMText(int32_t rpm);
// The mean of Low and High, rounded; only the low byte of `code` counts.
int32_t Misc_LH23RPMCodeToRPM(int32_t code);
// The code 10..254 whose RPM is nearest (the lowest code among equals); 0 when
// no code comes within 10000 RPM. A table lookup, fast enough for every row
// of a run.
uint8_t Misc_LH23RPMToRPMCode(int32_t rpm);

// EZK period to RPM: 0 for a period of 0 or a speed below 60 RPM, at most 10000.
int32_t Misc_PeriodToRPM(int32_t period);
// EZF period to RPM, with the same limits.
int32_t Misc_PeriodToRPMSlow(int32_t period);

// LH 2.2 RPM code: the RPM of the code itself, of the next code (code 255 has
// none and gives its own), and the mean of the two.
int32_t Misc_LH22RPMCodeToRPMRaw(uint8_t code);
int32_t Misc_LH22RPMCodeToRPMNext(uint8_t code);
int32_t Misc_LH22RPMCodeToRPM(uint8_t code);
// RPM (limited to 100..10000) to the LH 2.2 code.
uint8_t Misc_LH22RPMToRPMCode(int32_t rpm);

// Timer ticks of the box (8 / 6,000,000 s each; fewer than 1 count as 1).
double Misc_TicksToSeconds(int32_t ticks);
// Ticks of one revolution to RPM: 0 below 100 RPM, at most 10000.
int32_t Misc_TicksToRPM(int32_t ticks);
// Ticks of the slower EZF measure to RPM, with the same limits.
int32_t Misc_TicksToRPM8(int32_t ticks);
// Ticks to the ECU's delay count.
int32_t Misc_TicksToDelay(int32_t ticks);
