/*
 * Carries parameter values between an image and the numbers shown for them. A table entry is first
 * resolved to an address, and address 0 means the entry is absent: reads then answer a fixed
 * fallback, and writes return false before reaching the image. The write helpers come in two
 * forms, one straight to an image and one through the EPROMCodeChange that Param_OneChange opens,
 * so that several writes stand or are taken back together.
 */
#include "parameters/parameter_values.h"

#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "image/eprom_static.h"
#include "shared/numbers.h"

#include <algorithm>

int32_t Param_ClampForDisplay(int64_t value, int32_t min, int32_t max) {
    // Both comparisons run in 64 bits, so a quantity outside int32_t is clamped before the cast
    // narrows it.
    if (value > max) value = max;
    if (value < min) value = min;
    return static_cast<int32_t>(value);
}

namespace {

EPROM& Or(const std::shared_ptr<EPROM>& image) {
    // The static outlives the call, so the reference stays valid without an image; a reference to
    // a real image lasts only while a shared_ptr still owns it.
    static EPROM none;
    return image ? *image : none;
}

}  // namespace

EPROM& Param_FuelImage() { return Or(Module1_FuelEPROM); }

EPROM& Param_IgnitionImage() { return Or(Module1_IgnitionEPROM); }

QString Param_PlainText(int32_t value) { return Num_Format(value, QStringLiteral("0")); }

// Widening first keeps the negation defined for INT32_MIN; 100 gives 156 and -100 gives 100.
uint8_t Param_NegatedByte(int32_t value) { return static_cast<uint8_t>((-int64_t{value}) & 0xFF); }

int32_t Param_InjectorPresetOption(std::span<const uint8_t> presets, uint8_t sizeByte) {
    const auto found = std::find(presets.begin(), presets.end(), sizeByte);
    // Without a match the distance is presets.size(), the index of the custom option.
    return static_cast<int32_t>(found - presets.begin());
}

QString Param_InjectorSizeText(float stockLbHr, int32_t value) {
    // A value of -160 gives byte 160 and r = 1.25, so a stock size of 30 comes out as 24 lb/hr.
    const float r = static_cast<float>(Param_NegatedByte(value)) / 128.0F;
    return Num_FormatSingle(stockLbHr / r, QStringLiteral("0.0"));
}

int32_t Param_EntryAddress(const EPROM& image, int16_t entry) { return image.GetEPROMAddress(entry); }

bool Param_HasEntries(const EPROM& image, std::initializer_list<int16_t> entries) {
    for (int16_t entry : entries)
        if (Param_EntryAddress(image, entry) == 0) return false;
    return true;
}

uint8_t Param_ReadEntryByte(const EPROM& image, int16_t entry, int32_t offset) {
    const int32_t a = Param_EntryAddress(image, entry);
    return a == 0 ? 0xFF : image.ReadByte(a + offset);
}

int32_t Param_ReadEntryWord(const EPROM& image, int16_t entry, int32_t offset) {
    const int32_t a = Param_EntryAddress(image, entry);
    return a == 0 ? 0 : image.ReadWord(a + offset);
}

bool Param_WriteEntryByte(EPROM& image, int16_t entry, uint8_t value, int32_t offset) {
    const int32_t a = Param_EntryAddress(image, entry);
    return a != 0 && image.WriteByte(a + offset, value);
}

bool Param_WriteEntryWord(EPROM& image, int16_t entry, int32_t value, int32_t offset) {
    const int32_t a = Param_EntryAddress(image, entry);
    return a != 0 && image.WriteWord(a + offset, value);
}

bool Param_WriteEntryBlock(EPROM& image, int16_t entry, const QByteArray& bytes) {
    const int32_t a = Param_EntryAddress(image, entry);
    return a != 0 && image.WriteBlock(a, bytes);
}

bool Param_OneChange(EPROM& image, const std::function<bool(EPROMCodeChange& change)>& writes) {
    EPROMCodeChange change(image);
    // The callback's result picks the branch: true leaves the verdict to Finish, false goes to
    // Revert.
    if (writes(change)) return change.Finish();
    change.Revert();
    return false;
}

bool Param_WriteEntryByte(EPROMCodeChange& change, int16_t entry, uint8_t value, int32_t offset) {
    const int32_t a = Param_EntryAddress(change.Image(), entry);
    return a != 0 && change.Byte(a + offset, value);
}

bool Param_WriteEntryWord(EPROMCodeChange& change, int16_t entry, int32_t value, int32_t offset) {
    const int32_t a = Param_EntryAddress(change.Image(), entry);
    return a != 0 && change.Word(a + offset, value);
}

bool Param_WriteEntryBlock(EPROMCodeChange& change, int16_t entry, const QByteArray& bytes) {
    const int32_t a = Param_EntryAddress(change.Image(), entry);
    return a != 0 && change.Block(a, bytes);
}
