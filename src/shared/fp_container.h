#pragma once
// The "FP" container of the built-in resources: "F", "P", a mode byte, then a
// token stream of literal runs, fill runs and back-references, scrambled with
// a 7-byte key in mode 1. Plain C++ without Qt, so that the build-time
// resource generator packs with the same code the program unpacks with.
//
// Token stream, from offset 3; n = (t and 0x3F) x 256 + the byte after t:
//   t >> 6 = 0  literal run     t, n, then n bytes
//   t >> 6 = 1  fill run        t, n, value
//   t >> 6 = 2  back-reference  t, n, distance high, distance low
//   t >> 6 = 3  end             t

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t FP_HEADER_SIZE = 3;
inline constexpr uint8_t FP_MODE_PLAIN = 0;
inline constexpr uint8_t FP_MODE_SCRAMBLED = 1;
// The ECU tool counts positions in the container and in its output with
// 16-bit signed counters: neither may pass this index.
inline constexpr size_t FP_MAX_INDEX = 32767;
inline constexpr size_t FP_MAX_RUN = 0x3FFF;

enum class FpStatus {
    Ok,
    NotContainer,  // no "FP" header with mode 0 or 1
    Truncated,     // a token runs past the end of the data, or no end token
    BadReference,  // a back-reference reaches before the start of the output
    TooLarge,      // the stream reads or writes past index 32767
};

// True when data starts with "F", "P" and a mode byte of 0 or 1.
bool FP_IsContainer(const uint8_t* data, size_t size);

// Combines every byte from offset 3 on with the 7-byte key, used cyclically;
// the same call scrambles and descrambles. Shorter data is left alone.
void FP_Scramble(uint8_t* data, size_t size);

// Decodes the token stream of a container whose payload is plain (mode 0, or
// mode 1 already descrambled). out receives the decoded bytes on Ok; on any
// other status it holds what was decoded before the fault and must not be used.
FpStatus FP_DecodeTokens(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// Packs plain bytes into a container of the given mode, scrambled for mode 1.
// The result decodes back to plain with FP_DecodeTokens. Returns an empty
// vector when plain is longer than FP_MAX_INDEX bytes.
std::vector<uint8_t> FP_Pack(const std::vector<uint8_t>& plain, uint8_t mode);
