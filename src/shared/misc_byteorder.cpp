#include "shared/misc_byteorder.h"

namespace {
bool byteOrderFlag = true;
}  // namespace

void Misc_SetByteOrder(bool flag) { byteOrderFlag = flag; }
bool Misc_GetByteOrder() { return byteOrderFlag; }

int32_t Misc_MakeWord(int32_t a, int32_t b) { return Misc_MakeWord(a, b, byteOrderFlag); }

int32_t Misc_MakeWord(int32_t a, int32_t b, bool byteOrder) {
    const int32_t first = a & 0xFF;
    const int32_t second = b & 0xFF;
    return byteOrder ? second * 256 + first : first * 256 + second;
}

int32_t Misc_Make24Bit(int32_t a, int32_t b, int32_t c) { return Misc_Make24Bit(a, b, c, byteOrderFlag); }

int32_t Misc_Make24Bit(int32_t a, int32_t b, int32_t c, bool byteOrder) {
    const int32_t first = a & 0xFF;
    const int32_t middle = b & 0xFF;
    const int32_t last = c & 0xFF;
    return byteOrder ? last * 65536 + middle * 256 + first : first * 65536 + middle * 256 + last;
}

// C++ integer division and remainder truncate toward zero, which is the rule
// for both halves (and cannot overflow with a divisor of 256).
int32_t Misc_LowByte(int32_t v) { return v % 256; }
int32_t Misc_HighByte(int32_t v) { return v / 256; }

int32_t Misc_LHRamAddress(int32_t address) { return address >= 0xF700 ? (address ^ 0x80) : address; }

uint8_t Misc_EZKRamAddress(uint8_t address) { return address; }
