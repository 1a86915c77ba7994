#pragma once
// The scale of the engine-load signal, which the fuel image (LH 2.3) and the
// ignition image (EZK) must hold alike, changed in both together.
//
// A scaling value is in 22nds: 22 is the stock scale (standard MAF), a smaller
// value compresses the load axis. Changing it may also recalculate the three
// cruise ignition maps of the ignition image, so that an advance value stays
// at the same real engine load: new row r takes the old map at row r / ratio
// (ratio = new scale / present scale), interpolated between two old rows and
// holding the last old row above it.
//
// The change is one operation, all or nothing: everything it will write is
// computed first (the scaled bytes of both images, every row of the new
// maps, from the old maps only), then written under one progress dialog; a
// write the running ECU does not confirm puts back every byte already
// written, in both images, newest first, checking both PEMs by reading them
// back (eprom_code_change.h). The change is a long box operation: tab
// ticks leave the box alone until it is finished (comms_long_operation.h).
// A present ignition scale of 0 (its byte at 253 or above) gives no ratio:
// the maps are then never recalculated.

#include <QByteArray>
#include <array>
#include <cstdint>

class EPROM;

inline constexpr int32_t LOADSCALING_MIN = 1;
inline constexpr int32_t LOADSCALING_MAX = 22;
// The cruise ignition maps (98 octane non-cat, 98 octane cat, 91 octane):
// 16 rows of 16 bytes each at a fixed place, rows by rising load.
inline constexpr std::array<int32_t, 3> LOADSCALING_IGN_MAPS = {0x1000, 0x1400, 0x1800};
inline constexpr int32_t LOADSCALING_MAP_ROWS = 16;
inline constexpr int32_t LOADSCALING_MAP_COLUMNS = 16;
inline constexpr const char* LOADSCALING_PROGRESS_CAPTION = "Applying change";
// Progress steps: one for the fuel image, eleven among the ignition image's
// load bytes, and one per recalculated map row.
inline constexpr int32_t LOADSCALING_STEPS = 12;
inline constexpr int32_t LOADSCALING_STEPS_RECALCULATED = 60;

// The percentage a scaling value stands for: value / 22 x 100, halves to even.
int32_t LoadSignalScaling_Percentage(uint8_t value);

// Why the scale cannot be changed.
enum class LoadScalingBlock {
    None,
    NoFuelImage,       // no LH 2.3 fuel image is loaded
    FuelWithoutTable,  // the fuel image's address table has no place for its scale
    NoIgnitionImage,   // no EZK ignition image in the stock program is loaded
};

// The scale each image holds now, and what may be done with it.
struct LoadScalingState {
    LoadScalingBlock block = LoadScalingBlock::NoFuelImage;
    int32_t fuel = 0;      // of the fuel image; 0 without one
    int32_t ignition = 0;  // of the ignition image; 0 without one
    bool Changeable() const { return block == LoadScalingBlock::None; }
    bool Mismatched() const { return fuel != ignition; }
    // Both images hold the same scale, and it is one a ratio can be taken from.
    bool CanRecalculate() const { return Changeable() && !Mismatched() && ignition != 0; }
};
LoadScalingState LoadSignalScaling_State(const EPROM* fuel, const EPROM* ignition);

// The ignition map at base read at a fractional row: between rows Int(row)
// and the one above, linearly; row 15 itself from row 15 on.
double LoadSignalScaling_ReadIgnMapInterpolated(const EPROM& ignition, int32_t base, double row, int32_t column);
// The 256 bytes of the map at base recalculated for the ratio (> 0), rows
// first, each cell rounded halves to even; read from the old map only.
QByteArray LoadSignalScaling_RecalculateIgnMap(const EPROM& ignition, int32_t base, double ratio);

enum class LoadScalingResult {
    Applied,
    Refused,  // not changeable, a value outside 1..22, or a recalculation without a ratio: nothing written
    Failed,   // a write failed: both images are as before, and so are the PEMs unless
              // EPROM::PEMHoldsPartialChange says otherwise
};
// Sets the scale in the fuel image, then in the ignition image, then (when
// recalculate) writes the three recalculated maps row by row.
LoadScalingResult LoadSignalScaling_Apply(EPROM& fuel, EPROM& ignition, int32_t value, bool recalculate);
