/*
 * Tests how single bytes are joined into 16-bit and 24-bit values, how values are split again and
 * how RAM addresses are remapped. Joining comes in two forms: one follows a module-wide flag, the
 * other takes the byte order as an argument. Because the flag outlives a single test, the tests
 * that change it share a fixture that puts it back, while the splitting and address tests run
 * without one.
 */
#include "shared/knock_sound.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_init.h"

#include <gtest/gtest.h>

namespace {

// Every test leaves the module-wide flag as start-up sets it.
class ByteOrder : public ::testing::Test {
protected:
    void TearDown() override { Misc_SetByteOrder(true); }
};

TEST_F(ByteOrder, StartUpReadsLiveDataLowByteFirst) {
    // Setting the opposite order first makes sure that the later true comes from Misc_Init and not
    // from an earlier test.
    Misc_SetByteOrder(false);
    Misc_Init();
    EXPECT_TRUE(Misc_GetByteOrder());
    EXPECT_EQ(Misc_MakeWord(0x34, 0x12), 0x1234);
    // Start-up also loads the built-in knock sound.
    EXPECT_TRUE(Misc_GetKnockSound().startsWith("RIFF"));
}

TEST_F(ByteOrder, AssemblyFollowsTheFlag) {
    struct Case {
        bool flag;
        int32_t a, b, c;
        int32_t word, word24;
    };
    // With the flag set, the first argument is the lowest byte: 1, 2, 3 gives 3 * 65536 + 2 * 256
    // + 1 = 197121. Cleared, the first is the highest: 65536 + 2 * 256 + 3 = 66051.
    const Case cases[] = {
        {true, 0x34, 0x12, 0x00, 0x1234, 0x001234},
        {false, 0x34, 0x12, 0x00, 0x3412, 0x341200},
        {true, 1, 2, 3, 0x0201, 197121},
        {false, 1, 2, 3, 0x0102, 66051},
        // Only the low 8 bits of each argument count.
        {true, 511, 256, -1, 255, 0xFF00FF},
        {false, 511, 256, -1, 65280, 0xFF00FF},
        {true, 0xFF, 0xFF, 0xFF, 65535, 16777215},
        {false, -256, 0x1FF, 0x100, 0x00FF, 0x00FF00},
    };
    for (const auto& k : cases) {
        Misc_SetByteOrder(k.flag);
        EXPECT_EQ(Misc_GetByteOrder(), k.flag);
        EXPECT_EQ(Misc_MakeWord(k.a, k.b), k.word) << k.flag << ' ' << k.a << ' ' << k.b;
        EXPECT_EQ(Misc_Make24Bit(k.a, k.b, k.c), k.word24) << k.flag << ' ' << k.a << ' ' << k.b << ' ' << k.c;
        // The explicit order gives the same regardless of the module-wide flag.
        Misc_SetByteOrder(!k.flag);
        EXPECT_EQ(Misc_MakeWord(k.a, k.b, k.flag), k.word);
        EXPECT_EQ(Misc_Make24Bit(k.a, k.b, k.c, k.flag), k.word24);
    }
}

TEST(ValueSplit, LowAndHighByteTruncateTowardZero) {
    struct Case {
        int32_t v, low, high;
    };
    // Negative values split by division, not by shifting: -300 is -1 * 256 - 44, where a shift and
    // mask would give -2 and 212. The high part is not cut to 8 bits, so 65536 gives 256.
    const Case cases[] = {
        {300, 44, 1},        {-1, -1, 0},           {0, 0, 0},          {255, 255, 0},
        {256, 0, 1},         {65535, 255, 255},     {65536, 0, 256},    {-256, 0, -1},
        {-300, -44, -1},     {INT32_MAX, 255, 8388607}, {INT32_MIN, 0, -8388608},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Misc_LowByte(k.v), k.low) << k.v;
        EXPECT_EQ(Misc_HighByte(k.v), k.high) << k.v;
    }
    // Every 16-bit value comes back whole from its two halves.
    for (int32_t v = 0; v <= 0xFFFF; ++v) ASSERT_EQ(Misc_HighByte(v) * 256 + Misc_LowByte(v), v);
}

TEST(RamAddress, FuelSideAddressesFromF700FlipBit7OfTheLowByte) {
    // For 0xF77F the low byte 0x7F becomes 0xFF. Below 0xF700 nothing changes, even with bit 7 set
    // as in 0x00C5, and -1 stays as it is instead of being treated like 0xFFFF.
    const std::pair<int32_t, int32_t> cases[] = {
        {0xF700, 0xF780}, {0xF77F, 0xF7FF}, {0xF780, 0xF700}, {0xF7FF, 0xF77F}, {0xF6FF, 0xF6FF},
        {0x0045, 0x0045}, {0x00C5, 0x00C5}, {0xFFFF, 0xFF7F}, {0, 0},           {-1, -1},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Misc_LHRamAddress(in), out) << std::hex << in;
    // The address bytes sent for 0xF700..0xF7FF cover every byte exactly once.
    bool seen[256] = {};
    for (int32_t a = 0xF700; a <= 0xF7FF; ++a) {
        const int32_t low = Misc_LHRamAddress(a) & 0xFF;
        EXPECT_FALSE(seen[low]) << std::hex << a;
        seen[low] = true;
    }
    for (int b = 0; b < 256; ++b) EXPECT_EQ(Misc_EZKRamAddress(static_cast<uint8_t>(b)), b);
}

}  // namespace
