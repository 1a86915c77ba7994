/*
 * Converts the scalar settings of an LH 2.3 fuel image between stored bytes or words and the
 * integers that spinners and option lists use, and formats those integers as text. Plain values go
 * through the address-table helpers, while settings such as the O2 mode, the fixed idle valve
 * width and the IDE values are left to the image's own methods. Many spinner values are the
 * negated or offset byte, so each getter and its setter must keep the same mapping, and the
 * matching text function starts from the spinner value too. Settings spread over several places
 * are written inside one EPROMCodeChange, and some setters also accept a change the caller already
 * holds.
 */
#include "parameters/lh23_fuel_parameters.h"

#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/eprom_static.h"
#include "shared/misc_rpm.h"
#include "shared/numbers.h"

#include <algorithm>
#include <cmath>

namespace {

// One tick of the ECU's pulse-width timer, in milliseconds.
constexpr double TICK_MS = 0.002666667;
// The idle valve's pulse width at 100 %.
constexpr int32_t ISV_FULL = 3840;
// The scaling block at injector byte 128 (19 lb/hr).
constexpr std::array<int32_t, 8> INJECTOR_SCALING_TEMPLATE = {143, 215, 255, 255, 255, 255, 255, 255};

// Coding-plug mode in bits 0-1 of the option byte, the CO pot in bit 2.
constexpr uint8_t CODING_PLUG_BITS = 0x03;
// Same value as the mask: obeying the plug is written as both bits set.
constexpr uint8_t CODING_PLUG_OBEY = 0x03;
constexpr uint8_t CO_POT_BIT = 0x04;
// Bit 7 of the adaptation byte is set while the adaptation is off.
constexpr uint8_t O2_ADAPTATION_OFF = 0x80;

// Compared with the image's MAF type in HasISVTPS, so it must match that text exactly.
const char* const MAF_TPS = "TPS";

// A milliseconds value rounded to two decimals, halves to even.
double RoundToHundredths(double ms) { return Num_RoundHalfEven(ms * 100) / 100; }

// The O2 mode of each option: by the coding plug, forced on, forced off.
constexpr std::array<int32_t, 3> O2_MODE_OF_OPTION = {LH23O2MODE_CODING_PLUG, LH23O2MODE_FORCED_ON,
                                                      LH23O2MODE_FORCED_OFF};

}  // namespace

bool LH23FuelParameters::HasEntries(std::initializer_list<int16_t> entries) const {
    return Param_HasEntries(image_, entries);
}

bool LH23FuelParameters::HasStockCode() const { return image_.HasStockLH23Code(); }

// ---------------------------------------------------------------- rev limiter, 2:1 pulsing, cut-off

int32_t LH23FuelParameters::CutOff() const { return -Param_ReadEntryByte(image_, LH23PARAM_ENTRY_CUTOFF); }

// The value is the negated byte, so -100 is stored as 100. Restore and pulsing use the same form.
bool LH23FuelParameters::SetCutOff(int32_t value) {
    return Param_WriteEntryByte(image_, LH23PARAM_ENTRY_CUTOFF, Param_NegatedByte(value));
}

int32_t LH23FuelParameters::Restore() const { return -Param_ReadEntryByte(image_, LH23PARAM_ENTRY_RESTORE); }

bool LH23FuelParameters::SetRestore(int32_t value) {
    return Param_WriteEntryByte(image_, LH23PARAM_ENTRY_RESTORE, Param_NegatedByte(value));
}

int32_t LH23FuelParameters::Pulsing() const { return -Param_ReadEntryByte(image_, LH23PARAM_ENTRY_PULSING); }

// Stored code and shown speed differ by one step here: -100 stores 100, while PulsingText looks up
// the speed of 99. Keep the subtraction in the text alone, or reading a value and writing it back
// would shift it.
bool LH23FuelParameters::SetPulsing(int32_t value) {
    // The stored code, not the one below it that the text shows.
    return Param_WriteEntryByte(image_, LH23PARAM_ENTRY_PULSING, Param_NegatedByte(value));
}

bool LH23FuelParameters::DecelCutOff() const { return image_.LH23_FuelCutOffUnderDecel(); }

bool LH23FuelParameters::SetDecelCutOff(bool on) { return image_.LH23_EnableFuelCutOffUnderDecel(on); }

QString LH23FuelParameters::CutOffText(int32_t value) {
    return Misc_RPMText(Misc_LH23RPMCodeToRPMLow(Param_NegatedByte(value)));
}

QString LH23FuelParameters::RestoreText(int32_t value) {
    return Misc_RPMText(Misc_LH23RPMCodeToRPMHigh(Param_NegatedByte(value)));
}

QString LH23FuelParameters::PulsingText(int32_t value) {
    return Misc_RPMText(Misc_LH23RPMCodeToRPMLow(static_cast<uint8_t>(Param_NegatedByte(value) - 1)));
}

// ---------------------------------------------------------------- injectors and cranking

uint8_t LH23FuelParameters::InjectorSizeByte() const {
    return Param_ReadEntryByte(image_, LH23PARAM_ENTRY_INJECTOR_SIZE);
}

int32_t LH23FuelParameters::InjectorPresetOption(uint8_t sizeByte) {
    return Param_InjectorPresetOption(LH23PARAM_INJECTOR_PRESETS, sizeByte);
}

bool LH23FuelParameters::SetInjectorSize(int32_t value) {
    return Param_WriteEntryByte(image_, LH23PARAM_ENTRY_INJECTOR_SIZE, Param_NegatedByte(value));
}

// The same write, but made in the caller's change so that it can be grouped with the scaling and
// cranking writes that belong to a new injector.
bool LH23FuelParameters::SetInjectorSize(int32_t value, EPROMCodeChange& change) {
    return Param_WriteEntryByte(change, LH23PARAM_ENTRY_INJECTOR_SIZE, Param_NegatedByte(value));
}

QString LH23FuelParameters::InjectorSizeText(int32_t value) { return Param_InjectorSizeText(19.0F, value); }

// Byte 128 gives 1575 ticks, 83.98 in 1/20 ms before the conversion to an integer. Byte 81, a
// larger injector, gives 1225 ticks and so 65.3, a shorter pulse.
int32_t LH23FuelParameters::ProposedCranking(int32_t value) {
    const int32_t b = Param_NegatedByte(value);
    // The cranking time in ticks that suits the injector, at 0.002666 ms a
    // tick (not 0.002666667), in 1/20 ms.
    return Num_ToInt32(((b - 128) * 350 / 47.0 + 1575) * 0.002666 * 20);
}

// Multiplies each template byte by size byte / 128 and rounds halves to even. With -64 the ratio
// is 0.5, so 143 becomes 71.5 and is stored as 72, 215 becomes 108 and each 255 becomes 128.
QByteArray LH23FuelParameters::InjectorScalingBlock(int32_t value) {
    const float r = static_cast<float>(Param_NegatedByte(value)) / 128.0F;
    QByteArray block;
    for (int32_t t : INJECTOR_SCALING_TEMPLATE)
        block.append(static_cast<char>(Num_ToByte(Num_RoundHalfEvenF(static_cast<float>(t) * r))));
    return block;
}

bool LH23FuelParameters::SetInjectorScaling(int32_t value) {
    return Param_WriteEntryBlock(image_, LH23PARAM_ENTRY_INJECTOR_SCALING, InjectorScalingBlock(value));
}

bool LH23FuelParameters::SetInjectorScaling(int32_t value, EPROMCodeChange& change) {
    return Param_WriteEntryBlock(change, LH23PARAM_ENTRY_INJECTOR_SCALING, InjectorScalingBlock(value));
}

// The time is rounded to 0.01 ms before it is put in 1/20 ms: the word 1575 is 4.2000005 ms, then
// 4.20, then 84. Only the first of the two stored copies is read.
int32_t LH23FuelParameters::Cranking() const {
    const int32_t w = Param_ReadEntryWord(image_, LH23PARAM_ENTRY_CRANKING);
    return Num_ToInt32(RoundToHundredths(w * TICK_MS) * 20);
}

// Goes through single-precision milliseconds and a tick in microseconds: 84 is 4.2 ms, 4200 us and
// 1574.9998 ticks before the conversion to an integer.
int32_t LH23FuelParameters::CrankingWord(int32_t value) {
    const float ms = static_cast<float>(value / 20.0);
    return Num_ToInt32(static_cast<double>(ms * 1000.0F) / 2.666667);
}

// Opens a change for this setting alone; the overload below does the work for both.
bool LH23FuelParameters::SetCranking(int32_t value) {
    return Param_OneChange(image_, [&](EPROMCodeChange& change) { return SetCranking(value, change); });
}

bool LH23FuelParameters::SetCranking(int32_t value, EPROMCodeChange& change) {
    // Checked before anything is written, so that an image lacking one entry does not end up with
    // two copies that differ.
    if (!HasEntries({LH23PARAM_ENTRY_CRANKING, LH23PARAM_ENTRY_CRANKING_COPY})) return false;
    const int32_t w = CrankingWord(value);
    return Param_WriteEntryWord(change, LH23PARAM_ENTRY_CRANKING, w) &&
           Param_WriteEntryWord(change, LH23PARAM_ENTRY_CRANKING_COPY, w);
}

QString LH23FuelParameters::CrankingText(int32_t value) {
    return Num_FormatSingle(static_cast<float>(value / 20.0), QStringLiteral("0.00"));
}

// One word of the nine stands for the whole table, since SetOpeningTime scales them all from one
// value.
int32_t LH23FuelParameters::OpeningTime() const {
    const int32_t w = Param_ReadEntryWord(image_, LH23PARAM_ENTRY_OPENING_TIME, 2 * LH23PARAM_OPENING_TIME_WORD);
    // Rounding to 0.01 ms hides the loss from whole ticks: the word 187 is 0.49867 ms, which
    // rounds to 0.50 and reads back as 50, the value it was made from.
    return Num_ToInt32(RoundToHundredths(w * TICK_MS) * 100);
}

// Scales the base table so that a base of 354 yields the requested time itself in ticks; the other
// words keep their ratio to it. The value is in 1/100 ms.
std::array<int32_t, 9> LH23FuelParameters::OpeningTimeWords(int32_t value) {
    // The time in ticks is kept in single precision, and so is each scaled
    // word before it is rounded: 0.50 ms is 187.49998 ticks, the word 187.
    const auto ticks = static_cast<float>(value / 100.0 / TICK_MS);
    std::array<int32_t, 9> words{};
    for (size_t i = 0; i < words.size(); ++i) {
        const float scaled = static_cast<float>(LH23PARAM_OPENING_TIME_BASE[i]) * ticks / 354.0F;
        words[i] = Num_ToInt32(Num_RoundHalfEvenF(scaled));
    }
    return words;
}

bool LH23FuelParameters::SetOpeningTime(int32_t value) {
    const std::array<int32_t, 9> words = OpeningTimeWords(value);
    // All nine words go into one change, and the first refused write ends it with false, so a
    // partly rescaled table is never reported as success.
    return Param_OneChange(image_, [&](EPROMCodeChange& change) {
        for (size_t i = 0; i < words.size(); ++i) {
            // The offset counts bytes, hence two for each word.
            if (!Param_WriteEntryWord(change, LH23PARAM_ENTRY_OPENING_TIME, words[i], static_cast<int32_t>(2 * i)))
                return false;
        }
        return true;
    });
}

QString LH23FuelParameters::OpeningTimeText(int32_t value) { return Num_Format(value / 100.0, QStringLiteral("0.00")); }

// ---------------------------------------------------------------- flappy valve

int32_t LH23FuelParameters::FlappyOpen() const {
    return Param_ReadEntryByte(image_, LH23PARAM_ENTRY_FLAPPY_OPEN) - 254;
}

// The close byte holds a distance from the open speed, not a speed, so both bytes are needed. With
// open byte 154 and close byte 9 the result is 9 - 100 + 1 = -90.
int32_t LH23FuelParameters::FlappyClose() const {
    const int32_t b5 = Param_ReadEntryByte(image_, LH23PARAM_ENTRY_FLAPPY_OPEN);
    const int32_t b6 = Param_ReadEntryByte(image_, LH23PARAM_ENTRY_FLAPPY_CLOSE);
    return b6 - (254 - b5) + 1;
}

// Inverse of FlappyOpen and FlappyClose: open -100 with close -90 stores 154 and 9. Because the
// close byte is relative, changing the open speed alone would move the close speed too, so both
// are passed together.
bool LH23FuelParameters::SetFlappy(int32_t open, int32_t close) {
    // 64-bit arithmetic keeps extreme arguments from overflowing before the range check.
    const int64_t openByte = 254 + int64_t{open};
    const int64_t difference = int64_t{close} - open - 1;
    // Close must be at least one step above open in spinner form, because the stored distance
    // cannot be negative. Nothing is written when either byte would not fit.
    if (openByte < 0 || openByte > 255 || difference < 0 || difference > 255) return false;
    if (!HasEntries({LH23PARAM_ENTRY_FLAPPY_OPEN, LH23PARAM_ENTRY_FLAPPY_CLOSE})) return false;
    // The close speed is stored against the open one: both bytes or neither.
    return Param_OneChange(image_, [&](EPROMCodeChange& change) {
        return Param_WriteEntryByte(change, LH23PARAM_ENTRY_FLAPPY_OPEN, static_cast<uint8_t>(openByte)) &&
               Param_WriteEntryByte(change, LH23PARAM_ENTRY_FLAPPY_CLOSE, static_cast<uint8_t>(difference));
    });
}

// Takes the same negated code as the cut-off, so the open and close values can be shown by the
// same conversion.
QString LH23FuelParameters::FlappyRpmText(int32_t value) { return CutOffText(value); }

// Bytes 0 to 255 read as 256 down to 1, so 0 is not a value this returns.
int32_t LH23FuelParameters::FlappyThreshold() const {
    return 256 - Param_ReadEntryByte(image_, LH23PARAM_ENTRY_FLAPPY_THRESHOLD);
}

bool LH23FuelParameters::SetFlappyThreshold(int32_t value) {
    // The mask turns 256 into byte 0, the counterpart of the getter's upper end.
    return Param_WriteEntryByte(image_, LH23PARAM_ENTRY_FLAPPY_THRESHOLD, static_cast<uint8_t>((256 - value) & 0xFF));
}

// ---------------------------------------------------------------- coding plug, CO pot, O2

int32_t LH23FuelParameters::CodingPlugOption() const {
    // Both 0 and 3 in the two bits read as option 0, so only 1 and 2 stand for themselves.
    const int32_t m = Param_ReadEntryByte(image_, LH23PARAM_ENTRY_OPTIONS) & CODING_PLUG_BITS;
    return m == 1 || m == 2 ? m : 0;
}

bool LH23FuelParameters::SetCodingPlugOption(int32_t option) {
    if (option < 0 || option > 2) return false;
    // Option 0 is written as 3, never as 0, though both read back as option 0.
    const uint8_t m = option == 0 ? CODING_PLUG_OBEY : static_cast<uint8_t>(option);
    const uint8_t b = Param_ReadEntryByte(image_, LH23PARAM_ENTRY_OPTIONS);
    // The byte is shared with the CO pot switch, so the other bits are carried over: 0x07 with
    // option 1 becomes 0x05 and the pot stays on.
    return Param_WriteEntryByte(image_, LH23PARAM_ENTRY_OPTIONS, static_cast<uint8_t>((b & ~CODING_PLUG_BITS) | m));
}

bool LH23FuelParameters::COPotEnabled() const {
    return (Param_ReadEntryByte(image_, LH23PARAM_ENTRY_OPTIONS) & CO_POT_BIT) != 0;
}

// Reads the byte afresh and changes bit 2 alone, which leaves the coding-plug mode in bits 0 and 1
// as it was.
bool LH23FuelParameters::SetCOPotEnabled(bool on) {
    const uint8_t b = Param_ReadEntryByte(image_, LH23PARAM_ENTRY_OPTIONS);
    return Param_WriteEntryByte(image_, LH23PARAM_ENTRY_OPTIONS,
                                static_cast<uint8_t>(on ? (b | CO_POT_BIT) : (b & ~CO_POT_BIT)));
}

bool LH23FuelParameters::COPotFixed() const { return image_.GetRevision() == 255; }

// The stored bit has the opposite sense: a clear bit 7 means enabled.
bool LH23FuelParameters::O2AdaptationEnabled() const {
    return (Param_ReadEntryByte(image_, LH23PARAM_ENTRY_O2_ADAPTATION) & O2_ADAPTATION_OFF) == 0;
}

bool LH23FuelParameters::SetO2AdaptationEnabled(bool on) {
    const uint8_t b = Param_ReadEntryByte(image_, LH23PARAM_ENTRY_O2_ADAPTATION);
    // Switching on clears bit 7 and switching off sets it; the lower seven bits are kept, so 0x05
    // becomes 0x85 when off.
    return Param_WriteEntryByte(image_, LH23PARAM_ENTRY_O2_ADAPTATION,
                                static_cast<uint8_t>(on ? (b & ~O2_ADAPTATION_OFF) : (b | O2_ADAPTATION_OFF)));
}

bool LH23FuelParameters::O2AdaptationFixed() const { return image_.GetRevision() < 4; }

// The option is the mode's position in the table, and -1 stands for a mode the table does not
// list. SetO2Option refuses -1, so such a mode cannot be written back by accident.
int32_t LH23FuelParameters::O2Option() const {
    const int32_t mode = image_.LH23_GetO2Mode();
    const auto* found = std::find(O2_MODE_OF_OPTION.begin(), O2_MODE_OF_OPTION.end(), mode);
    return found == O2_MODE_OF_OPTION.end() ? -1 : static_cast<int32_t>(found - O2_MODE_OF_OPTION.begin());
}

bool LH23FuelParameters::SetO2Option(int32_t option) {
    if (option < 0 || option > 2) return false;
    // The range check above is what keeps this index inside the three-entry table.
    return image_.LH23_SetO2Mode(O2_MODE_OF_OPTION[static_cast<size_t>(option)]);
}

// ---------------------------------------------------------------- idle

int32_t LH23FuelParameters::IdleSpeedPreset() const {
    const int32_t a = Param_EntryAddress(image_, LH23PARAM_ENTRY_IDLE_SPEED);
    if (a == 0) return -1;
    const auto matches = [&](const std::array<uint8_t, 32>& preset) {
        for (size_t i = 0; i < preset.size(); ++i)
            if (image_.ReadByte(a + static_cast<int32_t>(i)) != preset[i]) return false;
        return true;
    };
    if (matches(EPROM_static_IdleSpeedPreset1)) return 0;
    if (matches(EPROM_static_IdleSpeedPreset2)) return 1;
    return -1;
}

// Overwrites the whole 32-byte table. The -1 that IdleSpeedPreset returns for other contents is
// refused, which leaves a custom table alone.
bool LH23FuelParameters::SetIdleSpeedPreset(int32_t option) {
    if (option != 0 && option != 1) return false;
    const std::array<uint8_t, 32>& preset = option == 0 ? EPROM_static_IdleSpeedPreset1 : EPROM_static_IdleSpeedPreset2;
    const QByteArray bytes(reinterpret_cast<const char*>(preset.data()), static_cast<qsizetype>(preset.size()));
    return Param_WriteEntryBlock(image_, LH23PARAM_ENTRY_IDLE_SPEED, bytes);
}

bool LH23FuelParameters::FixedISVEnabled() const { return image_.LH23_IsFixedISVPWEnabled(); }

bool LH23FuelParameters::SetFixedISVEnabled(bool on) { return image_.LH23_EnableFixedISVPW(on); }

// One spinner step is four counts of pulse width, which the setter multiplies back; a stored width
// that is no multiple of four is therefore shown only approximately.
int32_t LH23FuelParameters::FixedISV() const { return Num_ToInt32(image_.LH23_GetFixedISVPW() / 4.0); }

bool LH23FuelParameters::SetFixedISV(int32_t value) { return image_.LH23_SetFixedISVPW(4 * value); }

// Percent of the full 3840 counts: 480 is 1920 counts and shows as 50.0%.
QString LH23FuelParameters::FixedISVText(int32_t value) {
    return Num_Format(4.0 * value / ISV_FULL * 100, QStringLiteral("0.0")) + QLatin1Char('%');
}

// Turns typed percent into a spinner value, with or without a trailing percent sign. Text that
// does not parse gives nothing, and so does 0, which is not raised to the minimum of 10. For 50%
// the width is 1920 counts and the value 480.
std::optional<int32_t> LH23FuelParameters::FixedISVFromTyped(const QString& typed) {
    QString s = typed;
    // A lone percent sign is left in place and goes to the parser as it is.
    if (s.size() >= 2 && s.endsWith(QLatin1Char('%'))) s.chop(1);
    const std::optional<double> v = Num_Parse(s);
    if (!v || *v == 0) return std::nullopt;
    // Limited before rounding, so that no size of number can overflow.
    const double percent = std::clamp(*v, 10.0, 90.0);
    const int32_t pw = Num_ToInt32(percent * ISV_FULL / 100);
    return Param_ClampForDisplay(Num_ToInt32(pw / 4.0), FIXED_ISV);
}

bool LH23FuelParameters::HasEnhancedIdleController() const { return image_.LH23_HasCustomIdleController(); }

QString LH23FuelParameters::IdleControllerCaption(bool enhanced) {
    return enhanced ? QStringLiteral("Idle control algorithm: Harrowdale enhanced idle controller")
                    : QStringLiteral("Idle control algorithm: Bosch stock idle controller");
}

QString LH23FuelParameters::IdleControllerButtonCaption(bool enhanced) {
    return enhanced ? QStringLiteral("Change to stock idle controller")
                    : QStringLiteral("Change to Harrowdale idle controller");
}

bool LH23FuelParameters::HasISVTPS() const { return image_.LH23EZK_GetMAFType() == QLatin1String(MAF_TPS); }

// Uses the same four-count steps as the fixed width.
int32_t LH23FuelParameters::ISVTPSZero() const {
    return Num_ToInt32(image_.LH23_GetISVTPSCompensationZeroCalibration() / 4.0);
}

bool LH23FuelParameters::SetISVTPSZero(int32_t value) {
    return image_.LH23_SetISVTPSCompensationZeroCalibration(4 * value);
}

// The same percentage as FixedISVText, but with a space before the sign; FixedISVFromTyped reads
// the other text's form.
QString LH23FuelParameters::ISVTPSZeroText(int32_t value) {
    return Num_Format(4.0 * value / ISV_FULL * 100, QStringLiteral("0.0")) + QStringLiteral(" %");
}

int32_t LH23FuelParameters::ISVTPSRate() const { return image_.LH23_GetISVTPSCompensationRate(); }

bool LH23FuelParameters::SetISVTPSRate(int32_t value) {
    // Limited to 0..255 before it reaches the image, so an outsize value ends at the nearest limit
    // and does not wrap.
    return image_.LH23_SetISVTPSCompensationRate(Num_ClampByte(value));
}

// Each step counts 0.15, so 10 shows as 1.50.
QString LH23FuelParameters::ISVTPSRateText(int32_t value) {
    return Num_FormatSingle(static_cast<float>(value) * 0.15F, QStringLiteral("0.00"));
}

// ---------------------------------------------------------------- acceleration and deceleration enrichment

int32_t LH23FuelParameters::AccBase() const { return 64 - Param_ReadEntryByte(image_, LH23PARAM_ENTRY_ACC_BASE); }

bool LH23FuelParameters::SetAccBase(int32_t value) {
    return Param_WriteEntryByte(image_, LH23PARAM_ENTRY_ACC_BASE, static_cast<uint8_t>((64 - value) & 0xFF));
}

// The three-part format gives positive numbers a plus sign and leaves zero without one.
QString LH23FuelParameters::AccBaseText(int32_t value) { return Num_Format(value, QStringLiteral("+0;-0;0")); }

// The table is read backwards: index 0 is its last byte. The index must lie in 0 to
// LH23PARAM_ACC_WIDTHS - 1, as it becomes a byte offset.
int32_t LH23FuelParameters::AccWidth(int32_t i) const {
    return Param_ReadEntryByte(image_, LH23PARAM_ENTRY_ACC_WIDTHS, LH23PARAM_ACC_WIDTHS - 1 - i);
}

bool LH23FuelParameters::SetAccWidth(int32_t i, int32_t value) {
    if (i < 0 || i >= LH23PARAM_ACC_WIDTHS) return false;
    // Mirrors the index in the same way as AccWidth; both must change together or values would
    // land in the wrong rows.
    return Param_WriteEntryByte(image_, LH23PARAM_ENTRY_ACC_WIDTHS, Num_ClampByte(value), LH23PARAM_ACC_WIDTHS - 1 - i);
}

// Sixteen stands for 100%, so 24 shows as 150%.
QString LH23FuelParameters::AccWidthText(int32_t value) {
    return Num_Format(value / 16.0 * 100, QStringLiteral("0")) + QLatin1Char('%');
}

int32_t LH23FuelParameters::AccSustain() const { return Param_ReadEntryByte(image_, LH23PARAM_ENTRY_ACC_SUSTAIN); }

// One value drives two stored bytes, the second at one and a half times the first: 20 stores 20
// and 30. AccSustain reads the first alone, so a different ratio already in the image is not
// visible there and is replaced on writing.
bool LH23FuelParameters::SetAccSustain(int32_t value) {
    // Without both entries nothing is written, which keeps the pair in step.
    if (!HasEntries({LH23PARAM_ENTRY_ACC_SUSTAIN, LH23PARAM_ENTRY_ACC_SUSTAIN_LONG})) return false;
    return Param_OneChange(image_, [&](EPROMCodeChange& change) {
        return Param_WriteEntryByte(change, LH23PARAM_ENTRY_ACC_SUSTAIN, Num_ClampByte(value)) &&
               Param_WriteEntryByte(change, LH23PARAM_ENTRY_ACC_SUSTAIN_LONG, Num_ToByte(1.5 * value));
    });
}

QString LH23FuelParameters::PlainText(int32_t value) { return Num_Format(value, QStringLiteral("0")); }

bool LH23FuelParameters::IDEPresent() const { return image_.LH23_IDE_IsPresent(); }

int32_t LH23FuelParameters::IDEDuration() const { return image_.LH23_IDE_GetDuration(); }

bool LH23FuelParameters::SetIDEDuration(int32_t value) { return image_.LH23_IDE_SetDuration(Num_ClampByte(value)); }

// The image holds the amount as a positive number and the spinner shows it negated, so 32 reads as
// -32.
int32_t LH23FuelParameters::IDEAmount(int32_t i) const { return -image_.LH23_IDE_GetAmount(i); }

bool LH23FuelParameters::SetIDEAmount(int32_t i, int32_t value) {
    if (i < 0 || i >= LH23PARAM_IDE_ROWS) return false;
    // Negated in 64 bits, because the smallest 32-bit integer has no positive counterpart. A
    // positive value becomes negative here and is limited to 0.
    return image_.LH23_IDE_SetAmount(i, Num_ClampByte(-int64_t{value}));
}

// Percentage left after the reduction, with 128 as the whole: 0 shows 100.0 and -32 shows 75.0.
QString LH23FuelParameters::IDEAmountText(int32_t value) {
    return Num_Format((128.0 + value) / 128 * 100, QStringLiteral("0.0"));
}
