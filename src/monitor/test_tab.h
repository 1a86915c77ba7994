#pragma once
// The logic of the developer page "TEST": the numbers typed into its rows,
// the watch rows of fuel-ECU RAM values and bit variables read from the
// running ECU, and the peek and poke of one to three bytes of the fuel image.
//
// Every access stays where it belongs: a RAM row reads only the fuel ECU's
// RAM addresses (0..127 and 0xF700..0xF77F), a bit row only bits 0..127, and
// peek and poke only bytes that lie wholly inside the image (a word or three
// bytes at the last address would reach past it: nothing is read or written).
// Anything else gives no value (shown "-") and reaches neither box nor image.

#include <QString>
#include <cstdint>
#include <optional>

class EPROM;

inline constexpr int32_t TESTTAB_ROWS = 8;
// The highest image address a peek or poke takes at all.
inline constexpr int32_t TESTTAB_LAST_ADDRESS = 16383;

// A whole number as the page reads it: decimal with an optional sign, or
// hexadecimal after "&H" (case ignored), always positive ("&HF739" is
// 63289); blanks around it are allowed. Nothing for any other text or one
// beyond 32 bits.
std::optional<int32_t> TestTab_Number(const QString& text);

// Reads `sizeText` bytes (1 to 3) of the fuel ECU's RAM at `addressText`,
// assembled in the live byte order of the fuel image (`byteOrder`, see
// Misc_MakeWord). Nothing (and no request) for a text that is no number, an
// address outside the RAM or another byte count. A box that does not answer
// gives 0.
std::optional<int32_t> TestTab_ReadRam(const QString& addressText, const QString& sizeText, bool byteOrder);
// Reads bit `bitText` (0..127) of the fuel ECU's bit-addressable RAM.
std::optional<bool> TestTab_ReadBit(const QString& bitText);

// The value of `size` bytes (1 to 3) of the image at `address`: a byte, a
// word in the image's byte order, or three bytes with the first the highest
// in an image whose words are stored high byte first (the lowest otherwise).
std::optional<int32_t> TestTab_Peek(const EPROM& image, int32_t address, int32_t size);
// Writes `value` as `size` bytes at `address` in the same order, the highest
// byte first, as one change of the running ECU (all or nothing,
// EPROMCodeChange). Refused, with nothing written, when the value does not
// fit the bytes or the bytes do not lie wholly inside the image;
// NotConfirmed when the running PEM did not confirm a write (the image as
// before, and marked when its PEM may hold part of the change).
enum class TestTabPoke { Written, Refused, NotConfirmed };
TestTabPoke TestTab_Poke(EPROM& image, int32_t address, int32_t size, int64_t value);

// What the page says when a poke or a MAF conversion did not go through,
// followed by what the image and its PEM hold (CodeChange_FailureText).
inline constexpr const char* TESTTAB_MSG_POKE_FAILED =
    "Failed to poke the value: the Brightmoor device did not confirm a write to the running ECU.";
inline constexpr const char* TESTTAB_MSG_RANGEMAF_FAILED =
    "Failed to apply the RangeMAF map: the Brightmoor device did not confirm a write to the running ECU.";
inline constexpr const char* TESTTAB_MSG_SURGEMAF_FAILED =
    "Failed to apply the SurgeMAF map: the Brightmoor device did not confirm a write to the running ECU.";
inline constexpr const char* TESTTAB_MSG_TRY_AGAIN = "Check the connection to the Brightmoor device and try again.";

// The texts of a row's value: the number, or "-" for none.
QString TestTab_ValueText(const std::optional<int32_t>& value);
QString TestTab_BitText(const std::optional<bool>& value);
