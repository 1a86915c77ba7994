/*
 * Converts the scalar settings of an LH 2.2 fuel image to and from the integers that spinners
 * edit, and makes the texts shown beside them. Getters read the image on each call and setters
 * write straight through to it, so no copy of a value is kept here that could go stale. The static
 * functions are pure conversions that need no image. A new injector size takes three separate
 * calls: SetInjectorSize, SetCranking (ProposedCranking gives a fitting value) and SetCorrection;
 * none of them triggers the others.
 */
#include "parameters/lh22_fuel_parameters.h"

#include "image/eprom.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_rpm.h"
#include "shared/numbers.h"

#include <algorithm>

namespace {

// One crank-period count of the LH 2.2 rev limiter, in seconds.
constexpr float CUTOFF_TICK = 0.0001144409F;
// One tick of the cranking pulse width, in microseconds and in milliseconds
// (two literals: the one computed from the other differs in its last bit).
constexpr double CRANKING_TICK_US = 3.5765;
constexpr double CRANKING_TICK_MS = 0.0035765;
// Opening-time words per 1/100 ms spinner step.
constexpr double OPENING_WORD_PER_STEP = 35.8;

}  // namespace

bool LH22FuelParameters::HasEntries(std::initializer_list<int16_t> entries) const {
    return Param_HasEntries(image_, entries);
}

// The two halves are separate table entries and need not be neighbours in the image: high 4 and
// low 150 give 1174.
int32_t LH22FuelParameters::SplitWord(int16_t highEntry, int16_t lowEntry) const {
    return Param_ReadEntryByte(image_, highEntry) * 256 + Param_ReadEntryByte(image_, lowEntry);
}

// ---------------------------------------------------------------- rev limiter

int32_t LH22FuelParameters::CutOff() const { return Param_ReadEntryByte(image_, LH22PARAM_ENTRY_CUTOFF); }

bool LH22FuelParameters::SetCutOff(int32_t value) {
    return Param_WriteEntryByte(image_, LH22PARAM_ENTRY_CUTOFF, static_cast<uint8_t>(value & 0xFF));
}

// The value must stay below 256, since 256 would make the period zero. For 129 the 127 remaining
// counts, doubled, last 0.029068 s, and 60 divided by that is about 2064 rpm before Misc_RPMText
// shortens it.
QString LH22FuelParameters::CutOffText(int32_t value) {
    // The code counts up to 256 in steps of the crank period; single precision throughout.
    const float revolution = 2.0F * static_cast<float>(256 - value) * CUTOFF_TICK;
    return Misc_RPMText(Num_ToInt32(Num_RoundHalfEvenF(60.0F / revolution)));
}

// ---------------------------------------------------------------- injectors

uint8_t LH22FuelParameters::InjectorSizeByte() const {
    return Param_ReadEntryByte(image_, LH22PARAM_ENTRY_INJECTOR_SIZE);
}

int32_t LH22FuelParameters::InjectorPresetOption(uint8_t sizeByte) {
    return Param_InjectorPresetOption(LH22PARAM_INJECTOR_PRESETS, sizeByte);
}

bool LH22FuelParameters::SetInjectorSize(int32_t value) {
    return Param_WriteEntryByte(image_, LH22PARAM_ENTRY_INJECTOR_SIZE, Param_NegatedByte(value));
}

QString LH22FuelParameters::InjectorSizeText(int32_t value) { return Param_InjectorSizeText(24.0F, value); }

int32_t LH22FuelParameters::ProposedCranking(int32_t value) {
    const int32_t b = Param_NegatedByte(value);
    return Num_ToInt32(((b - 128) * 350 / 47.0 + 1575) * 0.7454 * CRANKING_TICK_MS * 20);
}

QByteArray LH22FuelParameters::CorrectionBlock(int32_t value) {
    const float r = static_cast<float>(Param_NegatedByte(value)) / 128.0F;
    QByteArray block;
    // The fixed part of 503/512 is taken out before scaling and put back after, so the entries do
    // not shrink in plain proportion. At byte 128 the ratio is 1 and the stock table comes out
    // unchanged; at 102 the base 26 becomes about 20.92 before conversion.
    for (int32_t t : LH22PARAM_CORRECTION_BASE)
        block.append(static_cast<char>(Num_ToByte(((t * 512 - 503) * static_cast<double>(r) + 503) / 512)));
    return block;
}

bool LH22FuelParameters::SetCorrection(int32_t value) {
    return Param_WriteEntryBlock(image_, LH22PARAM_ENTRY_CORRECTION, CorrectionBlock(value));
}

// ---------------------------------------------------------------- cranking

int32_t LH22FuelParameters::Cranking() const {
    const int32_t w = SplitWord(LH22PARAM_ENTRY_CRANKING_HIGH, LH22PARAM_ENTRY_CRANKING_LOW);
    return Num_ToInt32(w * 20 / 1000.0 * CRANKING_TICK_US);
}

// Inverse of the conversion in Cranking(): 84 is 4.2 ms, or 1174.33 ticks, stored as 1174.
int32_t LH22FuelParameters::CrankingWord(int32_t value) {
    return Num_ToInt32(value / 20.0 * 1000 / CRANKING_TICK_US);
}

bool LH22FuelParameters::SetCranking(int32_t value) {
    const int32_t w = CrankingWord(value);
    const auto high = static_cast<uint8_t>(Misc_HighByte(w) & 0xFF);
    const auto low = static_cast<uint8_t>(Misc_LowByte(w) & 0xFF);
    // The ECU keeps the low byte twice.
    const bool first = Param_WriteEntryByte(image_, LH22PARAM_ENTRY_CRANKING_HIGH, high);
    const bool second = Param_WriteEntryByte(image_, LH22PARAM_ENTRY_CRANKING_LOW, low);
    const bool third = Param_WriteEntryByte(image_, LH22PARAM_ENTRY_CRANKING_LOW_COPY, low);
    return first && second && third;
}

QString LH22FuelParameters::CrankingText(int32_t value) { return Num_Format(value / 20.0, QStringLiteral("0.00")); }

// ---------------------------------------------------------------- opening time

int32_t LH22FuelParameters::OpeningTime() const {
    const int32_t w = SplitWord(LH22PARAM_ENTRY_OPENING_HIGH, LH22PARAM_ENTRY_OPENING_LOW);
    return Num_ToInt32(w / OPENING_WORD_PER_STEP);
}

int32_t LH22FuelParameters::OpeningTimeWord(int32_t value) { return Num_ToInt32(value * OPENING_WORD_PER_STEP); }

bool LH22FuelParameters::SetOpeningTime(int32_t value) {
    const int32_t w = OpeningTimeWord(value);
    const bool high = Param_WriteEntryByte(image_, LH22PARAM_ENTRY_OPENING_HIGH, static_cast<uint8_t>(Misc_HighByte(w) & 0xFF));
    const bool low = Param_WriteEntryByte(image_, LH22PARAM_ENTRY_OPENING_LOW, static_cast<uint8_t>(Misc_LowByte(w) & 0xFF));
    return high && low;
}

// Not simply the value over 100: the formula has a constant part, so value 0 still shows 0.46 (260
// / 559200 * 1000).
QString LH22FuelParameters::OpeningTimeText(int32_t value) {
    // The time the ECU computes from the word, in milliseconds.
    const int32_t w = OpeningTimeWord(value);
    return Num_Format(2 * (w * 46 / 256.0 + 130) / 559200 * 1000, QStringLiteral("0.00"));
}

// ---------------------------------------------------------------- 2:1 pulsing, O2 loop

bool LH22FuelParameters::Pulsing() const {
    return Param_ReadEntryByte(image_, LH22PARAM_ENTRY_PULSING) == LH22PARAM_PULSING_ON;
}

// Replaces the whole byte; no bits of the old one are kept.
bool LH22FuelParameters::SetPulsing(bool on) {
    return Param_WriteEntryByte(image_, LH22PARAM_ENTRY_PULSING, on ? LH22PARAM_PULSING_ON : LH22PARAM_PULSING_OFF);
}

bool LH22FuelParameters::O2LoopEnabled() const { return image_.LH22_IsO2LoopEnabled(); }

bool LH22FuelParameters::SetO2LoopEnabled(bool on) { return image_.LH22_EnableO2Loop(on); }
