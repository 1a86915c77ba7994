#pragma once
// The built-in resources of type "CUSTOM" (base images, PEM and box firmware,
// code patches, the knock sound), embedded as Qt resources under ":/custom/",
// the "FP" container that packs the base images and the PEM firmware, the
// base-image loader and the individual cylinder-trim patch of EZK images.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// Bytes of the built-in resource name as stored; nothing when there is none.
std::optional<QByteArray> Misc_LoadCustomResource(const QString& name);

// Scrambles or descrambles data in place from offset 3 on (the same call does
// both).
void Misc_DescrambleResource(QByteArray& data);

// Decodes an FP container. A mode-1 container is descrambled in place first,
// so a container must be decoded only once. Data that is not an FP container
// of mode 0 or 1 comes back unchanged. A container whose token stream runs past
// its data, refers to output before its start, has no end token or would pass
// 32,767 bytes gives an empty array; nothing is read out of bounds.
QByteArray Misc_DecodeResource(QByteArray& data);

// The ready image of a base-image resource: decoded, and for the "EZK_D-"
// images with the cylinder-trim code applied. A one-byte array holding 0 when
// the resource is missing or cannot be decoded.
QByteArray Misc_LoadBaseImage(const QString& name);

// The individual cylinder-trim patch of EZK images: the trim map from
// CYLTRIM_MAP (its first byte is 0 once the patch is in, 0xFF in an image
// without it), the code from CYLTRIM_CODE, and a long jump to the code at
// CYLTRIM_HOOK in place of a 3-byte instruction. The code repeats that
// instruction (at CYLTRIM_REPEATED in the code) and jumps back after it.
inline constexpr int32_t CYLTRIM_MAP = 0x0780;
inline constexpr int32_t CYLTRIM_CODE = 0x0789;
inline constexpr int32_t CYLTRIM_CODE_SIZE = 84;
inline constexpr int32_t CYLTRIM_HOOK = 0x0C2C;
inline constexpr int32_t CYLTRIM_REPEATED = 78;
// The long jump (opcode 0x02 of the ECU's 8051) to the code.
inline constexpr uint8_t CYLTRIM_JUMP[3] = {0x02, CYLTRIM_CODE >> 8, CYLTRIM_CODE & 0xFF};

// The 84 code bytes of "EZK-CYLTRIM-CODE"; nothing when the resource is
// missing or of another size.
std::optional<QByteArray> Misc_LoadCylTrimCode();

// Puts the individual cylinder-trim code into an EZK image: zeros at
// 0x0780-0x0788 (the trim map), the 84 bytes of "EZK-CYLTRIM-CODE" at 0x0789,
// a long jump to it at 0x0C2C and the revision byte 0x3FE5 raised by one
// (wrapping at 8 bits). Returns false and leaves the image unchanged when the
// image is too short to hold 0x3FE5 or the code resource is missing or not 84
// bytes long.
bool Misc_ApplyCylTrimCode(QByteArray& image);

// The bytes of the built-in knock sound "KNOCK.WAV"; empty when missing.
QByteArray Misc_LoadKnockSound();
