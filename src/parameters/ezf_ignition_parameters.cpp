/*
 * Converts the ignition image's stored bytes into the values and texts of the page and back, and
 * measures the vacuum sensor through the box. An average from EZF_ReadVacuumSensor can go to
 * CalibrationFromReading, whose result SetCalibration stores. The calibration also enters the
 * threshold text, so that text has to be built again after a new calibration. Some settings occupy
 * several entries that belong together, and their setters report success only when all writes
 * succeeded.
 */
#include "parameters/ezf_ignition_parameters.h"

#include "device/aux_inputs.h"
#include "device/comms.h"
#include "image/eprom.h"
#include "shared/misc_sensors.h"
#include "shared/numbers.h"

#include <cmath>

namespace {

// The sensor's voltage at sea-level atmospheric pressure, and its reading (/256) there.
constexpr double SENSOR_VOLTS_AT_SEA_LEVEL = 4.61;
// The same point as the voltage above: 236 / 256 x 5 V is about 4.61 V.
constexpr int32_t SENSOR_READING_AT_SEA_LEVEL = 236;
// The bytes that follow the calibration's sign.
constexpr uint8_t SIGN_NEGATIVE = 246, FILL_NEGATIVE = 0;
constexpr uint8_t SIGN_POSITIVE = 230, FILL_POSITIVE = 255;

}  // namespace

bool EZFIgnitionParameters::HasEntries(std::initializer_list<int16_t> entries) const {
    return Param_HasEntries(image_, entries);
}

// ---------------------------------------------------------------- vacuum sensor calibration

int32_t EZFIgnitionParameters::Calibration() const {
    const int32_t c = Param_ReadEntryByte(image_, EZFPARAM_ENTRY_CALIBRATION);
    // The byte holds the negated value in two's complement: 250 stands for -6 and gives 6, while 5
    // gives -5.
    return -(c >= 128 ? c - 256 : c);
}

uint8_t EZFIgnitionParameters::CalibrationByte(int32_t value) { return Param_NegatedByte(value); }

bool EZFIgnitionParameters::SetCalibration(int32_t value) {
    const uint8_t c = CalibrationByte(value);
    // Judges the byte as stored, not the value passed in, so the signs are opposite: a calibration
    // of 6 is stored as 250 and counts as negative here.
    const bool negative = c >= 128;
    // The three results are kept in variables so that each write is tried even after an earlier
    // one failed; joining the calls with && would skip the rest. A false result can therefore
    // leave some of the entries changed.
    const bool first = Param_WriteEntryByte(image_, EZFPARAM_ENTRY_CALIBRATION, c);
    const bool second =
        Param_WriteEntryByte(image_, EZFPARAM_ENTRY_CALIBRATION_SIGN, negative ? SIGN_NEGATIVE : SIGN_POSITIVE);
    const bool third =
        Param_WriteEntryByte(image_, EZFPARAM_ENTRY_CALIBRATION_FILL, negative ? FILL_NEGATIVE : FILL_POSITIVE);
    return first && second && third;
}

QString EZFIgnitionParameters::CalibrationText(int32_t value, int16_t altitude) {
    // The two minus signs cancel, so a higher calibration raises the voltage by 5/256 V, about
    // 0.02 V, per step. With no altitude offset, 10 gives 4.81.
    const double volts = SENSOR_VOLTS_AT_SEA_LEVEL - (-value) / 256.0 * 5 + Misc_AltitudeToBaroOffset(altitude);
    return Num_Format(volts, QStringLiteral("0.00"));
}

std::optional<int32_t> EZFIgnitionParameters::CalibrationFromReading(double average, int16_t altitude) {
    // The reading the sensor would give at sea level, in 1/256 of the range.
    const double atSeaLevel = average - Misc_AltitudeToBaroOffset(altitude) / 5 * 65536;
    const double r = Num_RoundHalfEven(atSeaLevel / 256);
    // Has to come before the cast below, since converting a NaN or an out-of-range double to an
    // integer is undefined in C++.
    if (!std::isfinite(r) || r < 0 || r >= 256) return std::nullopt;
    const auto value = static_cast<int32_t>(r) - SENSOR_READING_AT_SEA_LEVEL;
    // A result beyond the adjustable range is refused, not clamped, so a poor measurement cannot
    // pass for a calibration at the limit.
    if (value < CALIBRATION.min || value > CALIBRATION.max) return std::nullopt;
    return value;
}

// ---------------------------------------------------------------- altitude

int16_t EZFIgnitionParameters::AltitudeFromSetting(const QString& stored) {
    const std::optional<int16_t> feet = Num_ToInt16IfFits(Num_ReadStored(stored));
    // Integer division cuts toward zero: 1100 gives 1000, -300 gives -250.
    const int32_t step = ALTITUDE.increment;
    // A stored text that gives no 16-bit number counts as altitude 0, which then passes through
    // the same clamp as any other.
    const int32_t cut = feet ? *feet / step * step : 0;
    return static_cast<int16_t>(Param_ClampForDisplay(cut, ALTITUDE));
}

QString EZFIgnitionParameters::AltitudeFeetText(int32_t feet) { return Param_PlainText(feet); }

QString EZFIgnitionParameters::AltitudeMetresText(int32_t feet) { return Param_PlainText(Num_ToInt32(feet * 0.305)); }

// ---------------------------------------------------------------- high-load threshold

int32_t EZFIgnitionParameters::Threshold() const { return Param_ReadEntryByte(image_, EZFPARAM_ENTRY_THRESHOLD); }

bool EZFIgnitionParameters::SetThreshold(int32_t value) {
    const auto b = static_cast<uint8_t>(value & 0xFF);
    // The threshold is held in two entries that must stay equal. Both writes are tried whatever
    // the first returns, and Threshold reads back only the first entry.
    const bool first = Param_WriteEntryByte(image_, EZFPARAM_ENTRY_THRESHOLD, b);
    const bool second = Param_WriteEntryByte(image_, EZFPARAM_ENTRY_THRESHOLD_COPY, b);
    return first && second;
}

QString EZFIgnitionParameters::ThresholdText(int32_t value) const {
    const uint8_t calibration = Param_ReadEntryByte(image_, EZFPARAM_ENTRY_CALIBRATION);
    // The value counts down from 256, so 56 becomes the raw word 200 x 256 = 51200. The
    // calibration comes from the image, not from an edit that is still unsaved.
    const int32_t raw = Misc_LHSignedWord((256 - value) * 256, calibration);
    return Num_Format(Misc_EZFBaroRawToValue(raw), QStringLiteral("0.0"));
}

// ---------------------------------------------------------------- transient conditions

int32_t EZFIgnitionParameters::AdvanceInterval() const {
    return 256 - Param_ReadEntryByte(image_, EZFPARAM_ENTRY_ADVANCE_INTERVAL);
}

bool EZFIgnitionParameters::SetAdvanceInterval(int32_t value) {
    // Stored as the distance to 256, so an interval of 10 is written as 246. An interval of 256 is
    // masked to 0, which AdvanceInterval reads back as 256.
    return Param_WriteEntryByte(image_, EZFPARAM_ENTRY_ADVANCE_INTERVAL, static_cast<uint8_t>((256 - value) & 0xFF));
}

QString EZFIgnitionParameters::AdvanceIntervalText(int32_t value) { return Param_PlainText(value); }

int32_t EZFIgnitionParameters::AdvanceStep() const {
    return Param_ReadEntryByte(image_, EZFPARAM_ENTRY_ADVANCE_STEP);
}

bool EZFIgnitionParameters::SetAdvanceStep(int32_t value) {
    return Param_WriteEntryByte(image_, EZFPARAM_ENTRY_ADVANCE_STEP, static_cast<uint8_t>(value & 0xFF));
}

QString EZFIgnitionParameters::AdvanceStepText(int32_t value) { return Num_Format(value * 1.8, QStringLiteral("0.0")); }

// ---------------------------------------------------------------- the measurement

std::optional<double> EZF_ReadVacuumSensor(bool& filterBack) {
    const auto channel = static_cast<uint8_t>(AuxInputs_GetChannel(EZFPARAM_SENSOR_AUX_INPUT));
    // Unfiltered, so that the readings are the sensor's as it stands now.
    Comms_SetChannelFilter(channel, 0);
    double sum = 0;
    bool answered = true;
    // Stops at the first reading that stays unanswered, so a silent box is not asked for the
    // remaining ones.
    for (int32_t i = 0; i < EZFPARAM_SENSOR_READINGS && answered; ++i) {
        const std::optional<int32_t> reading =
            Comms_AskUntilAnswered([&] { return Comms_TryReadAnalog(channel); });
        answered = reading.has_value();
        if (answered) sum += *reading;
    }
    // Runs before the check for a missing answer, so the channel's filter is set back after a
    // failed measurement as well. Its outcome goes to the caller separately, because a good
    // average can come with a filter that was not restored.
    filterBack =
        AuxInputs_SetFilterUntilConfirmed(EZFPARAM_SENSOR_AUX_INPUT, AuxInputs_GetFilter(EZFPARAM_SENSOR_AUX_INPUT));
    if (!answered) return std::nullopt;
    // Dividing by the full count is right only because an incomplete series has already returned
    // above.
    return sum / EZFPARAM_SENSOR_READINGS;
}
