/*
 * Turns page values into bytes of an ignition image and back, by two routes. Knock and transient
 * settings are found through address-table entries, and their setters first check that the image
 * is an EZK one. Transmission, full-throttle and coding-plug settings sit at fixed addresses, and
 * their setters first check for the stock code layout. The getters make neither check, so a caller
 * must ask HasEntries or HasStockCode before relying on what they return. The class keeps no copy
 * of a value: each getter reads the image again.
 */
#include "parameters/ezk_ignition_parameters.h"

#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "shared/numbers.h"

#include <algorithm>

namespace {

// The full-throttle option byte: the cruise map also at full throttle, or the full-throttle map.
constexpr int32_t WOT_OPTION = 0x0BF2;
constexpr uint8_t WOT_IGNORED = 0x3F;
constexpr uint8_t WOT_MAP_USED = 0x6E;

// Keeps the low eight bits without clamping, so 300 becomes 44 and 256 becomes 0. Keeping a value
// in its spinner range is left to the caller.
uint8_t Low8(int32_t value) { return static_cast<uint8_t>(value & 0xFF); }

// Another ECU's table has other things at these entries: only an EZK image takes the writes.
bool IsEZK(const EPROM& image) { return image.GetECUType() == ECUTYPE_EZK; }
bool WriteEntry(EPROM& image, int16_t entry, int32_t value) {
    return IsEZK(image) && Param_WriteEntryByte(image, entry, Low8(value));
}

}  // namespace

bool EZKIgnitionParameters::HasEntries(std::initializer_list<int16_t> entries) const {
    return IsEZK(image_) && Param_HasEntries(image_, entries);
}

bool EZKIgnitionParameters::HasStockCode() const { return image_.HasStockEZKCode(); }

// ---------------------------------------------------------------- knock control

int32_t EZKIgnitionParameters::KnockStep() const { return Param_ReadEntryByte(image_, EZKPARAM_ENTRY_KNOCK_STEP); }

bool EZKIgnitionParameters::SetKnockStep(int32_t value) {
    return WriteEntry(image_, EZKPARAM_ENTRY_KNOCK_STEP, value);
}

// Reads one byte of the first table and takes the other two tables to agree with it, as
// SetKnockRecovery leaves them.
int32_t EZKIgnitionParameters::KnockRecovery() const {
    return Param_ReadEntryByte(image_, EZKPARAM_ENTRY_KNOCK_RECOVERY[0]);
}

// The first base byte is 255, so the first result is the value itself from 4 up, which lets
// KnockRecovery read it back. For 100 the last byte is 100 x 38 / 255 = 14.9, stored as 15; for 5
// it would be 1, so the floor makes it 4.
QByteArray EZKIgnitionParameters::KnockRecoveryTable(int32_t value) {
    QByteArray table;
    for (int32_t b : EZKPARAM_KNOCK_RECOVERY_BASE) {
        const int32_t scaled = Num_ToInt32(value * b / 255.0);
        table.append(static_cast<char>(Num_ClampByte(std::max(scaled, EZKPARAM_KNOCK_RECOVERY_FLOOR))));
    }
    return table;
}

bool EZKIgnitionParameters::SetKnockRecovery(int32_t value) {
    const QByteArray table = KnockRecoveryTable(value);
    const auto& entries = EZKPARAM_ENTRY_KNOCK_RECOVERY;
    // All three entries must be there before the change begins, so an image that lacks one is
    // refused with no table touched.
    if (!HasEntries({entries[0], entries[1], entries[2]})) return false;
    return Param_OneChange(image_, [&](EPROMCodeChange& change) {
        for (int16_t entry : entries) {
            if (!Param_WriteEntryBlock(change, entry, table)) return false;
        }
        return true;
    });
}

QString EZKIgnitionParameters::KnockRecoveryText(int32_t value, int32_t step) {
    // Dividing by 6150.0 keeps the fraction: value 205 with step 3 gives 12300 / 6150 / 2 x 3,
    // shown as "3.0".
    return Num_Format(value * 60 / 6150.0 / 2 * step, QStringLiteral("0.0"));
}

// ---------------------------------------------------------------- transient retard

int32_t EZKIgnitionParameters::ThrottleOpenedRetard(int32_t index) const {
    // An index other than 0 or 1 throws from at(); a negative one becomes a huge size_t and throws
    // too.
    return Param_ReadEntryByte(image_, EZKPARAM_ENTRY_THROTTLE_RETARD.at(static_cast<size_t>(index)));
}

bool EZKIgnitionParameters::SetThrottleOpenedRetard(int32_t index, int32_t value) {
    return WriteEntry(image_, EZKPARAM_ENTRY_THROTTLE_RETARD.at(static_cast<size_t>(index)), value);
}

int32_t EZKIgnitionParameters::LoadIncreasedRetard() const {
    return Param_ReadEntryByte(image_, EZKPARAM_ENTRY_LOAD_RETARD);
}

bool EZKIgnitionParameters::SetLoadIncreasedRetard(int32_t value) {
    return WriteEntry(image_, EZKPARAM_ENTRY_LOAD_RETARD, value);
}

int32_t EZKIgnitionParameters::AdvanceIncreaseRate() const {
    return 256 - Param_ReadEntryByte(image_, EZKPARAM_ENTRY_ADVANCE_RATE);
}

bool EZKIgnitionParameters::SetAdvanceIncreaseRate(int32_t value) {
    // Rates 1 to 48 are stored as 255 down to 208, so a greater rate is a smaller byte.
    return WriteEntry(image_, EZKPARAM_ENTRY_ADVANCE_RATE, 256 - value);
}

// ---------------------------------------------------------------- automatic transmission

int32_t EZKIgnitionParameters::ShiftRetard() const { return image_.ReadByte(EZKPARAM_SHIFT_RETARD); }

bool EZKIgnitionParameters::SetShiftRetard(int32_t value) {
    if (!HasStockCode()) return false;
    // The limit must move with the retard: 30 stores 30 and 43, while 60 stores 60 in both places.
    const ByteWrite writes[] = {{EZKPARAM_SHIFT_RETARD, Low8(value)},
                                {EZKPARAM_SHIFT_RETARD_LIMIT, Low8(std::max(value, EZKPARAM_SHIFT_RETARD_LIMIT_MIN))}};
    return Param_OneChange(image_, [&](EPROMCodeChange& change) { return change.Bytes(writes); });
}

int32_t EZKIgnitionParameters::UpshiftDuration() const { return image_.ReadByte(EZKPARAM_UPSHIFT_DURATION); }

bool EZKIgnitionParameters::SetUpshiftDuration(int32_t value) {
    if (!HasStockCode()) return false;
    const ByteWrite writes[] = {{EZKPARAM_UPSHIFT_DURATION, Low8(value)}, {EZKPARAM_UPSHIFT_DURATION_COPY, Low8(value)}};
    return Param_OneChange(image_, [&](EPROMCodeChange& change) { return change.Bytes(writes); });
}

int32_t EZKIgnitionParameters::DownshiftDuration() const { return image_.ReadByte(EZKPARAM_DOWNSHIFT_DURATION); }

bool EZKIgnitionParameters::SetDownshiftDuration(int32_t value) {
    return HasStockCode() && image_.WriteByte(EZKPARAM_DOWNSHIFT_DURATION, Low8(value));
}

// ---------------------------------------------------------------- cruise map at wide-open throttle

bool EZKIgnitionParameters::WOTIgnored() const { return image_.EZK_IsWOTIgnored(); }

// Any other option byte makes this False, and SetWOTIgnored then refuses, so an unknown byte is
// not overwritten.
bool EZKIgnitionParameters::WOTSwitchable() const {
    const uint8_t b = image_.ReadByte(WOT_OPTION);
    return HasStockCode() && (b == WOT_IGNORED || b == WOT_MAP_USED);
}

bool EZKIgnitionParameters::SetWOTIgnored(bool on) { return WOTSwitchable() && image_.EZK_SetWOTIgnored(on); }

// ---------------------------------------------------------------- coding-plug override

int32_t EZKIgnitionParameters::CodingPlugOptionOf(uint8_t first, uint8_t second) {
    if (first != second) return 0;
    // Starts at 1 because option 0 stores differing bytes. Comparing one byte is enough, since
    // options 1 to 3 each repeat a single byte: 4 and 4 give option 2, while 5 and 5 match nothing
    // and give 0.
    for (int32_t option = 1; option < EZKPARAM_CODING_PLUG_OPTIONS; ++option) {
        if (EZKPARAM_CODING_PLUG_BYTES[static_cast<size_t>(option)][0] == first) return option;
    }
    return 0;
}

int32_t EZKIgnitionParameters::CodingPlugOption() const {
    // The third byte does not decide: the first two tell the options apart.
    return CodingPlugOptionOf(image_.ReadByte(EZKPARAM_CODING_PLUG[0]), image_.ReadByte(EZKPARAM_CODING_PLUG[1]));
}

bool EZKIgnitionParameters::SetCodingPlugOption(int32_t option) {
    // The range check has to come before the option indexes the byte table below.
    if (!HasStockCode() || option < 0 || option >= EZKPARAM_CODING_PLUG_OPTIONS) return false;
    std::array<ByteWrite, EZKPARAM_CODING_PLUG.size()> writes{};
    for (size_t i = 0; i < writes.size(); ++i)
        writes[i] = {EZKPARAM_CODING_PLUG[i], EZKPARAM_CODING_PLUG_BYTES[static_cast<size_t>(option)][i]};
    return Param_OneChange(image_, [&](EPROMCodeChange& change) { return change.Bytes(writes); });
}

// ---------------------------------------------------------------- texts

QString EZKIgnitionParameters::AngleText(int32_t value) {
    // Dividing by 16.0 first avoids integer division: 43 gives 16.125, shown to one decimal.
    return Num_Format(value / 16.0 * 6, QStringLiteral("0.0"));
}

QString EZKIgnitionParameters::DurationText(int32_t value) { return Num_Format(value * 10, QStringLiteral("0")); }
