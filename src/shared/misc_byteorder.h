#pragma once
// Word byte order and the assembly of multi-byte values.
//
// The byte-order flag says how 16-bit words are laid out. While it is true,
// words in an EPROM image are stored high byte first and multi-byte values in
// live data and ECU variable replies arrive low byte first; while it is false,
// both are reversed. The two always use opposite orders, so one flag decides
// both. The module-wide flag is true at start-up and follows the image loaded
// last; code that knows which image a value belongs to should pass that
// image's own flag to the overloads taking `byteOrder` instead of relying on
// the module-wide one.

#include <cstdint>

void Misc_SetByteOrder(bool flag);
bool Misc_GetByteOrder();

// A 16-bit value (0..65535) from two bytes in the order received. Only the
// low 8 bits of each argument count.
int32_t Misc_MakeWord(int32_t a, int32_t b);
int32_t Misc_MakeWord(int32_t a, int32_t b, bool byteOrder);

// A 24-bit value (0..16777215) from three bytes in the order received. Only
// the low 8 bits of each argument count.
int32_t Misc_Make24Bit(int32_t a, int32_t b, int32_t c);
int32_t Misc_Make24Bit(int32_t a, int32_t b, int32_t c, bool byteOrder);

// v modulo 256 with the remainder taking the sign of v (-255..255).
int32_t Misc_LowByte(int32_t v);
// v divided by 256, truncated toward zero.
int32_t Misc_HighByte(int32_t v);

// The address a fuel-side RAM variable is known by in live-data lists and
// variable reads (callers send its low byte): from 0xF700 upward bit 7 of the
// low byte is inverted, so 0xF700..0xF77F become 0x80..0xFF and
// 0xF780..0xF7FF become 0x00..0x7F. Lower addresses are unchanged.
int32_t Misc_LHRamAddress(int32_t address);
// The ignition-side counterpart; maps nothing.
uint8_t Misc_EZKRamAddress(uint8_t address);
