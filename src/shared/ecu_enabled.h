#pragma once
// Which ECU types the program reaches, and how.

#include <cstdint>

// ECU connection modes.
inline constexpr int32_t ECU_NOT_ENABLED = 0;
inline constexpr int32_t ECU_VIA_BOX_MEMORY = 1;
inline constexpr int32_t ECU_VIA_PEM = 2;

// 2 (through a PEM) for LH 2.3 (1) and EZK (2); 0 for every other ECU type.
int32_t Misc_IsECUEnabled(int16_t ecuType);
