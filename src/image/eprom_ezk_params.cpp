// Ignition-image parameters and the scaling of the engine-load signal that
// the LH 2.3 and the EZK image share (in 22nds; 22 is the stock scaling).

#include "image/eprom.h"

#include "image/eprom_code_change.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <array>

namespace {

constexpr int16_t ENTRY_RPM_COMPENSATION = 34;
constexpr int16_t ENTRY_LH23_SCALING_BYTE = 29;
constexpr int16_t ENTRY_LH23_SCALING_WORD = 30;
constexpr int16_t RPM_COMPENSATION_AXIS = 2;

// Full-throttle option: the cruise map also at full throttle, or the full-throttle map.
constexpr int32_t WOT_OPTION = 0x0BF2;
constexpr uint8_t WOT_IGNORED = 0x3F;
constexpr uint8_t WOT_MAP_USED = 0x6E;

constexpr int32_t SCALING_STOCK = 22;
constexpr int32_t LH23_SCALING_WORD_STOCK = 1759;

// The EZK load bytes and their stock values; a byte b stands for 256 - b,
// which is what the scaling multiplies.
struct LoadByte {
    int32_t addr;
    int32_t stock;
};
constexpr std::array<int32_t, 16> LOAD_ROW_STOCK = {103, 103, 109, 116, 123, 129, 136, 143,
                                                    149, 149, 143, 129, 116, 109, 116, 129};
constexpr std::array<int32_t, 3> LOAD_ROWS = {0x12C0, 0x16C0, 0x1AC0};
constexpr std::array<LoadByte, 5> LOAD_SINGLES = {
    {{0x0A2A, 155}, {0x0A59, 188}, {0x0AF9, 128}, {0x0B14, 186}, {0x0B83, 68}}};

// Lists the 3 rows of 16 bytes, then the 5 single ones: 48 + 5 = 53 entries, the declared array
// size. Another row or single address needs that size raised too, or the writes run past its end.
std::array<LoadByte, 53> LoadProfile() {
    std::array<LoadByte, 53> profile{};
    size_t k = 0;
    for (int32_t row : LOAD_ROWS) {
        for (size_t i = 0; i < LOAD_ROW_STOCK.size(); ++i) {
            profile[k++] = {row + static_cast<int32_t>(i), LOAD_ROW_STOCK[i]};
        }
    }
    for (const LoadByte& b : LOAD_SINGLES) profile[k++] = b;
    return profile;
}

// The lower bound keeps the divisor for the LH 2.3 word from being 0; the upper one keeps the
// factor at or below 1.
bool ValidScaling(int32_t v) { return v >= 1 && v <= SCALING_STOCK; }

}  // namespace

int16_t EPROM::EZK_GetRPMCompensation(int16_t rpm) const {
    const int32_t table = GetEPROMAddress(ENTRY_RPM_COMPENSATION);
    if (table == 0) return 0;
    // Time of 4/60 of a revolution in 1.5 us ticks, the unit of the axis points.
    double t = 0;
    // At 1000 rpm this gives 0.004 s / 1.5 us = 2667 ticks. At 0 rpm the division is skipped and t
    // stays 0.
    if (rpm != 0) {
        double q = rpm / 60.0;
        q = 1 / q;
        q = q / 60;
        q = q * 4;
        q = q / 0.0000015;
        t = Num_RoundHalfEven(q);
    }
    int32_t index = 0;
    if (t <= EZK_GetRPMAxisPoint(RPM_COMPENSATION_AXIS, 0)) {
        index = 0;
    } else if (t >= EZK_GetRPMAxisPoint(RPM_COMPENSATION_AXIS, 15)) {
        index = 15;
    } else {
        // Here t lies strictly between points 0 and 15, so the search stops at the first point
        // above t and takes the one before it; the table value is used without interpolation.
        int16_t j = 1;
        while (j < 15 && EZK_GetRPMAxisPoint(RPM_COMPENSATION_AXIS, j) <= t) ++j;
        index = j - 1;
    }
    const uint8_t b = ReadByte(table + index);
    // The table byte is signed: 0xFE (254) gives -2.
    return static_cast<int16_t>(b < 128 ? b : b - 256);
}

bool EPROM::EZK_IsWOTIgnored() const { return ReadByte(WOT_OPTION) == WOT_IGNORED; }

bool EPROM::EZK_SetWOTIgnored(bool on) {
    if (GetECUType() != ECUTYPE_EZK) return false;
    const uint8_t b = ReadByte(WOT_OPTION);
    // With any other value the byte is not the known option, so it is left untouched.
    if (b != WOT_IGNORED && b != WOT_MAP_USED) return false;
    return WriteByte(WOT_OPTION, on ? WOT_IGNORED : WOT_MAP_USED);
}

int32_t EPROM::LH23_GetLoadSignalScaling() const {
    const int32_t a = GetEPROMAddress(ENTRY_LH23_SCALING_BYTE);
    return a == 0 ? 0 : ReadByte(a);
}

bool EPROM::LH23_SetLoadSignalScaling(int32_t v) {
    EPROMCodeChange change(*this);
    const bool written = LH23_SetLoadSignalScaling(v, change);
    // Finish comes first in the expression so that it runs even when the inner call has refused;
    // the other order would skip it.
    return change.Finish() && written;
}

bool EPROM::LH23_SetLoadSignalScaling(int32_t v, EPROMCodeChange& change) {
    const int32_t byteAt = GetEPROMAddress(ENTRY_LH23_SCALING_BYTE);
    const int32_t wordAt = GetEPROMAddress(ENTRY_LH23_SCALING_WORD);
    if (GetECUType() != ECUTYPE_LH23 || byteAt == 0 || wordAt == 0 || !ValidScaling(v)) return false;
    // The word grows as the scaling shrinks: 22 gives 1759, and 11 gives 1759 / 0.5 = 3518.
    return change.Byte(byteAt, static_cast<uint8_t>(v)) &&
           change.Word(wordAt, Num_ToInt32(LH23_SCALING_WORD_STOCK / (v / static_cast<double>(SCALING_STOCK))));
}

int32_t EPROM::EZK_GetLoadSignalScaling() const {
    // One byte stands for the whole profile: stock 103 gives 153 / 153 * 22 = 22.
    const int32_t b = ReadByte(LOAD_ROWS[0]);
    return Num_ToInt32((256 - b) / static_cast<double>(256 - LOAD_ROW_STOCK[0]) * SCALING_STOCK);
}

bool EPROM::EZK_SetLoadSignalScaling(int32_t v) {
    EPROMCodeChange change(*this);
    const bool written = EZK_SetLoadSignalScaling(v, change);
    return change.Finish() && written;
}

bool EPROM::EZK_SetLoadSignalScaling(int32_t v, EPROMCodeChange& change) {
    if (GetECUType() != ECUTYPE_EZK || !ValidScaling(v)) return false;
    const double f = v / static_cast<double>(SCALING_STOCK);
    const auto profile = LoadProfile();
    // The new bytes come from the stock values, not from the image, so repeated changes do not
    // pile up rounding errors.
    for (size_t k = 0; k < profile.size(); ++k) {
        if (!change.Byte(profile[k].addr, static_cast<uint8_t>(ScaleLoadByte(profile[k].stock, f)))) return false;
        // True at k = 1, 6, ... 51, which makes 11 progress steps for the 53 bytes.
        if (k % 5 == 1) Misc_ProgressUpdateSingle();
    }
    return true;
}

bool EPROM::HasStockEZKCode() const { return GetECUType() == ECUTYPE_EZK && GetCreator() == IMAGECREATOR_STOCK; }
