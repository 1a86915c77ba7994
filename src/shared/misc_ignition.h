#pragma once
// Spark advance codes and the EZK's live knock-retard frame.
//
// EZK codes step by 6/16 = 0.375 degrees down from 60 degrees before top dead
// centre. The ECU adds a fixed delay of 90.5 us, which costs more crank angle
// the faster the engine turns, so its conversions take the engine speed; an
// rpm of 0 leaves the delay out. EZF codes step by 0.45 degrees.

#include <array>
#include <cstdint>

// EZK code to degrees at `rpm`.
double Misc_IgnCodeToDegreesRPM(uint8_t code, int32_t rpm);
// Degrees at `rpm` to the EZK code, rounded halves to even, limited to 0..255.
int32_t Misc_DegreesToIgnCodeRPM(float degrees, int32_t rpm);

// EZF code (the low 8 bits of `code`) to degrees.
double Misc_IgnCodeToDegrees(int32_t code);
// Degrees to the EZF code, rounded halves to even from single precision, limited to 0..255.
uint8_t Misc_DegreesToIgnCode(float degrees);
// EZF live advance from a period and the ignition delay; 0 for a period
// outside 1..65534, a negative delay or an angle below -5 degrees.
double Misc_IgnitionAngleFromDelay(int32_t period, int32_t delay);

// The EZK knock-retard frame as read live: byte 0 is a rotating marker, bytes
// 1..8 the retard values in the ECU's rotating order. Rewritten in place so
// that bytes 1..8 hold the retard of cylinders 1..8 in EZK code steps: 255
// reads as 0, the bytes are rotated until the marker reads 0x63 and then put
// into cylinder order. A marker of 0, or one that never rotates into 0x63,
// gives eight zeros.
void Misc_DecodeFrame8(std::array<uint8_t, 9>& frame);
