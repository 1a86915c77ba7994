#pragma once
// The 16-bit checksum of box firmware blocks, PEM blocks in both directions
// and firmware files: one shared register, started, fed byte by byte and
// finished (or tested for a zero residue) in one go.
//
// The register is an augmented shift register: data bits enter at the top,
// least significant bit first, and the feedback is 0x8408. The CRC of a
// message is CRC_Init, CRC_Update of every byte, CRC_Finish. It travels low
// byte first. Feeding a message followed by its CRC leaves the register at 0.

#include <cstdint>

inline constexpr uint16_t CRC_START = 0x5AA5;

// Register := 0x5AA5.
void CRC_Init();
// Shifts one byte into the register.
void CRC_Update(uint8_t byte);
// Pushes two zero bytes through and returns the register.
uint16_t CRC_Finish();
// True when the register is 0.
bool CRC_IsZero();
