/*
 * Reads the engine-load scale of a fuel and an ignition image and changes both together.
 * LoadSignalScaling_Apply first takes a LoadSignalScaling_State of the two images and refuses,
 * before touching anything, when that does not allow the change. It then builds the new maps in
 * memory through the interpolating reader and writes fuel scale, ignition scale and map rows
 * through two change objects. The first failure stops the remaining writes and sends both images
 * to Revert.
 */
#include "image/load_signal_scaling.h"

#include "device/comms_long_operation.h"
#include "image/eprom.h"
#include "image/eprom_code_change.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <cmath>
#include <vector>

namespace {

// The fuel image's scaling byte and word.
constexpr int16_t ENTRY_FUEL_SCALING_BYTE = 29;
constexpr int16_t ENTRY_FUEL_SCALING_WORD = 30;

constexpr int32_t LAST_ROW = LOADSCALING_MAP_ROWS - 1;

}  // namespace

// The division is done in double because an integer one would give 0 for every value below 22. A
// value of 15 gives 68.18, so 68.
int32_t LoadSignalScaling_Percentage(uint8_t value) {
    return Num_ToInt32(value / static_cast<double>(LOADSCALING_MAX) * 100);
}

// The ignition scale is filled in before the fuel checks, so the caller gets it even with
// NoFuelImage; the fuel scale then stays 0.
LoadScalingState LoadSignalScaling_State(const EPROM* fuel, const EPROM* ignition) {
    LoadScalingState state;
    state.ignition = ignition ? ignition->EZK_GetLoadSignalScaling() : 0;
    if (!fuel || fuel->GetECUType() != ECUTYPE_LH23) {
        state.block = LoadScalingBlock::NoFuelImage;
        return state;
    }
    state.fuel = fuel->LH23_GetLoadSignalScaling();
    if (fuel->GetEPROMAddress(ENTRY_FUEL_SCALING_BYTE) == 0 || fuel->GetEPROMAddress(ENTRY_FUEL_SCALING_WORD) == 0)
        state.block = LoadScalingBlock::FuelWithoutTable;
    else if (!ignition || !ignition->HasStockEZKCode())
        state.block = LoadScalingBlock::NoIgnitionImage;
    else
        state.block = LoadScalingBlock::None;
    return state;
}

double LoadSignalScaling_ReadIgnMapInterpolated(const EPROM& ignition, int32_t base, double row, int32_t column) {
    // Holding row 15 here also keeps the read of row at + 1 below inside the map. The row must not
    // be negative. Row 2.5 between cells 20 and 30 gives 20 + 10 * 0.5 = 25.
    if (row >= LAST_ROW) return ignition.ReadByte(base + LOADSCALING_MAP_COLUMNS * LAST_ROW + column);
    const double i = std::floor(row);
    const double f = row - i;
    const auto at = static_cast<int32_t>(i);
    const int32_t lo = ignition.ReadByte(base + LOADSCALING_MAP_COLUMNS * at + column);
    const int32_t hi = ignition.ReadByte(base + LOADSCALING_MAP_COLUMNS * (at + 1) + column);
    return lo + (hi - lo) * f;
}

QByteArray LoadSignalScaling_RecalculateIgnMap(const EPROM& ignition, int32_t base, double ratio) {
    QByteArray map;
    map.reserve(LOADSCALING_MAP_ROWS * LOADSCALING_MAP_COLUMNS);
    for (int32_t r = 0; r < LOADSCALING_MAP_ROWS; ++r) {
        for (int32_t c = 0; c < LOADSCALING_MAP_COLUMNS; ++c) {
            // Going from 22 to 11 makes the ratio 0.5: new row 4 takes old row 8, while new rows 8
            // to 15 ask for row 16 or more and get old row 15.
            const double v = LoadSignalScaling_ReadIgnMapInterpolated(ignition, base, r / ratio, c);
            map.append(static_cast<char>(Num_ToByte(v)));
        }
    }
    return map;
}

LoadScalingResult LoadSignalScaling_Apply(EPROM& fuel, EPROM& ignition, int32_t value, bool recalculate) {
    const LoadScalingState state = LoadSignalScaling_State(&fuel, &ignition);
    if (!state.Changeable() || value < LOADSCALING_MIN || value > LOADSCALING_MAX ||
        (recalculate && !state.CanRecalculate()))
        return LoadScalingResult::Refused;

    // Every new map whole, from the old maps, before anything is written.
    std::vector<QByteArray> maps;
    if (recalculate) {
        const double ratio = value / static_cast<double>(state.ignition);
        for (int32_t base : LOADSCALING_IGN_MAPS) maps.push_back(LoadSignalScaling_RecalculateIgnMap(ignition, base, ratio));
    }

    // Its progress updates let tab ticks run: none may put a request of its
    // own between the change's writes and read-backs. Held until the change
    // is finished, however it ends.
    LongBoxOperationGuard boxBusy;
    Misc_ProgressStart(QString::fromLatin1(LOADSCALING_PROGRESS_CAPTION),
                       recalculate ? LOADSCALING_STEPS_RECALCULATED : LOADSCALING_STEPS);
    EPROMCodeChange fuelChange(fuel);
    EPROMCodeChange ignitionChange(ignition, fuelChange);
    bool ok = fuel.LH23_SetLoadSignalScaling(value, fuelChange);
    if (ok) {
        Misc_ProgressUpdateSingle();
        ok = ignition.EZK_SetLoadSignalScaling(value, ignitionChange);
    }
    // Without a recalculation maps is empty and nothing is written here. m picks both the map and
    // its address, as maps was filled in the order of LOADSCALING_IGN_MAPS.
    for (size_t m = 0; ok && m < maps.size(); ++m) {
        for (int32_t r = 0; ok && r < LOADSCALING_MAP_ROWS; ++r) {
            const int32_t offset = LOADSCALING_MAP_COLUMNS * r;
            ok = ignitionChange.Block(LOADSCALING_IGN_MAPS[m] + offset, maps[m].mid(offset, LOADSCALING_MAP_COLUMNS));
            if (ok) Misc_ProgressUpdateSingle();
        }
    }
    // Done only when both PEMs read as their images; closed newest first:
    // the ignition image's writes came last.
    ok = ok && ignitionChange.Confirm() && fuelChange.Confirm();
    if (ok) {
        ignitionChange.Finish();
        fuelChange.Finish();
    } else {
        ignitionChange.Revert();
        fuelChange.Revert();
    }
    Misc_ProgressEnd();
    return ok ? LoadScalingResult::Applied : LoadScalingResult::Failed;
}
