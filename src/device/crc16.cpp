/*
 * Computes a CRC bit by bit in one register, so messages must not interleave.
 */
#include "device/crc16.h"

namespace {
uint32_t crcRegister = CRC_START;
}

void CRC_Init() { crcRegister = CRC_START; }

void CRC_Update(uint8_t byte) {
    for (int i = 0; i < 8; ++i) {
        const bool out = (crcRegister & 1u) != 0;
        crcRegister = (crcRegister >> 1) & 0x7FFFu;
        if (byte & 1u) crcRegister |= 0x8000u;
        byte >>= 1;
        if (out) crcRegister ^= 0x8408u;
    }
}

uint16_t CRC_Finish() {
    // The last 16 data bits still sit in the register; zeros push them through the feedback.
    CRC_Update(0);
    CRC_Update(0);
    return static_cast<uint16_t>(crcRegister);
}

bool CRC_IsZero() { return crcRegister == 0; }
