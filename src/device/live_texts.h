#pragma once
// The texts of live values that more than one live page shows: the injector
// pulse width and duty-cycle mode, the air/fuel ratio from the wide-band
// input and the equivalence ratio derived from it, the O2 correction and the
// ignition advance.
//
// A wide-band reading whose conversion law gives no ratio above 0 shows "-"
// for the ratio and for the equivalence ratio alike: neither is divided by
// nor handed on.

#include <QString>
#include <cstdint>
#include <optional>

// The LH 2.3 injector pulse width of a raw word (ticks of 8/3 microseconds), in ms.
float LiveText_PulseWidthMs(int32_t raw);
// "1.60 ms".
QString LiveText_PulseWidth(int32_t raw);
// "Normal duty cycle" / "Enhanced duty cycle".
QString LiveText_DutyCycleMode(bool enhanced);

// The air/fuel ratio of a wide-band reading; nothing when the law gives no
// ratio above 0.
std::optional<float> Live_AFR(int32_t raw);
// "14.70"; "-" when there is no ratio.
QString LiveText_AFR(int32_t raw);
// 14.7 / the ratio: "1.00"; "-" when there is no ratio.
QString LiveText_EquivalenceRatio(int32_t raw);

// The O2 correction word in percent by the fuel image's creator: "+2.5 %".
QString LiveText_O2Trim(int32_t raw, int16_t creator);
// A crank angle (advance, retard) in degrees: "12.5 º".
QString LiveText_Degrees(double degrees);
