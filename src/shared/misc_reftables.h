#pragma once
// Reference tables of the RPM and MAF axis editors: when an axis point of the
// primary load map moves, the editors recompute its cells from these tables
// with Misc_Interpolate2D (x = RPM, y = MAF axis point).
//
// The two-dimensional tables are flat with the RPM index i varying fastest:
// cell (i, j) is element i + 17 * j, j being the MAF index. Every accessor
// returns data that stays valid and unchanged for the whole run.

#include <cstdint>
#include <span>

inline constexpr int32_t MISC_REF_RPM_POINTS = 17;
inline constexpr int32_t MISC_REF_LOAD_POINTS = 17;
inline constexpr int32_t MISC_REF_MAF_POINTS = 18;

// RPM axis: the RPM of the LH 2.3 codes 0x9C, 0x8C, ... 0x28, 0x13
// (497 ... 9769), ascending.
std::span<const int32_t> Misc_RefMapRPM();
// MAF axis of the standard MAF sensor (36 ... 612).
std::span<const int32_t> Misc_RefMapLoad();
// 17 x 17 reference values over Misc_RefMapRPM and Misc_RefMapLoad.
std::span<const int32_t> Misc_RefMap();
// MAF axis of the RangeMAF sensor (30 ... 400).
std::span<const int32_t> Misc_RefMAFAxis();
// 17 x 18 reference values over Misc_RefMapRPM and Misc_RefMAFAxis.
std::span<const int32_t> Misc_RefMAFMap();
