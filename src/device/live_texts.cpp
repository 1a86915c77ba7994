/*
 * Turns raw live readings into display texts with their units, going through a number first; a
 * mixture reading without a usable ratio becomes "-".
 */
#include "device/live_texts.h"

#include "device/aux_inputs.h"
#include "shared/misc_sensors.h"
#include "shared/numbers.h"

#include <cmath>

// A raw count of 1500 gives 1500 * 2.666667 / 1000, about 4.0 ms.
float LiveText_PulseWidthMs(int32_t raw) {
    // The ECU counts pulse widths in ticks of 8/3 microseconds.
    return static_cast<float>(raw) * 2.666667F / 1000.0F;
}

QString LiveText_PulseWidth(int32_t raw) {
    return Num_FormatSingle(LiveText_PulseWidthMs(raw), QStringLiteral("0.00")) + QStringLiteral(" ms");
}

QString LiveText_DutyCycleMode(bool enhanced) {
    return enhanced ? QStringLiteral("Enhanced duty cycle") : QStringLiteral("Normal duty cycle");
}

std::optional<float> Live_AFR(int32_t raw) {
    const float afr = Misc_AFRFromWideband(raw);
    // NaN compares false with everything, so the test against zero alone would let it through.
    if (!std::isfinite(afr) || afr <= 0.0F) return std::nullopt;
    return afr;
}

QString LiveText_AFR(int32_t raw) {
    const std::optional<float> afr = Live_AFR(raw);
    return afr ? Num_FormatSingle(*afr, QStringLiteral("0.00")) : QStringLiteral("-");
}

QString LiveText_EquivalenceRatio(int32_t raw) {
    // Tests the AFR, not the ratio itself, so both texts show "-" for the same raw values.
    if (!Live_AFR(raw)) return QStringLiteral("-");
    return Num_Format(Misc_EquivalenceRatioFromWideband(raw), QStringLiteral("0.00"));
}

QString LiveText_O2Trim(int32_t raw, int16_t creator) {
    return Num_Format(Misc_TrimPercent(raw, creator), QStringLiteral("+0.0;-0.0;0.0")) + QStringLiteral(" %");
}

QString LiveText_Degrees(double degrees) {
    return Num_Format(degrees, QStringLiteral("0.0")) + QStringLiteral(" ") + QChar(0x00BA);
}
