#include "shared/misc_rpm.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

namespace {

TEST(LH23RPMCode, KnownCodes) {
    struct Case {
        int32_t code, rpm;
    };
    // The 17 codes of the standard RPM axis, then the ends and the codes
    // whose mantissa is borrowed from a neighbour.
    const Case cases[] = {
        {0x9C, 497},  {0x8C, 698},  {0x7C, 993},  {0x74, 1196}, {0x6C, 1395}, {0x64, 1674},
        {0x60, 1831}, {0x5C, 1986}, {0x54, 2392}, {0x4C, 2790}, {0x44, 3348}, {0x40, 3662},
        {0x3C, 3973}, {0x34, 4784}, {0x2C, 5581}, {0x28, 6169}, {0x13, 9769},
        {0, 20000},   {1, 17102},   {2, 13793},   {3, 13793},   {128, 916},   {255, 59},
        // Only the low byte of the argument counts.
        {0x100 + 0x9C, 497}, {-1, 59},
    };
    for (const auto& k : cases) EXPECT_EQ(Misc_LH23RPMCodeToRPM(k.code), k.rpm) << std::hex << k.code;
}

TEST(LH23RPMCode, LowAndHighReadings) {
    struct Case {
        uint8_t code;
        int32_t low, high;
    };
    const Case cases[] = {
        {0, 20000, 20000}, {1, 20000, 14205}, {2, 13799, 13787}, {3, 13799, 13787},
        {12, 11169, 11161}, {13, 11169, 11161}, {32, 7328, 7324},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Misc_LH23RPMCodeToRPMLow(k.code), k.low) << int(k.code);
        EXPECT_EQ(Misc_LH23RPMCodeToRPMHigh(k.code), k.high) << int(k.code);
    }
    // Low never reads faster than High except where High hits its ceiling.
    for (int c = 2; c < 256; ++c) {
        const auto code = static_cast<uint8_t>(c);
        EXPECT_GE(Misc_LH23RPMCodeToRPMLow(code), Misc_LH23RPMCodeToRPMHigh(code)) << c;
    }
}

TEST(LH23RPMCode, ShownSpeedsKeepThreeSignificantDigits) {
    struct Case {
        int32_t rpm;
        const char* text;
    };
    for (const Case c : {Case{6234, "6230"}, Case{850, "850"}, Case{6235, "6240"}, Case{6225, "6220"},
                         Case{20000, "20000"}, Case{14205, "14200"}, Case{59, "59"}, Case{0, "0"}}) {
        EXPECT_EQ(Misc_RPMText(c.rpm), QString::fromLatin1(c.text)) << c.rpm;
    }
}

TEST(LH23RPMCode, HigherCodeNeverGivesHigherRPM) {
    for (int c = 1; c < 256; ++c) EXPECT_LE(Misc_LH23RPMCodeToRPM(c), Misc_LH23RPMCodeToRPM(c - 1)) << c;
}

TEST(LH23RPMCode, ReverseLookupFindsTheNearestCode) {
    // Every code's own RPM leads back to that code, or to the lowest code of
    // equal RPM (neighbouring codes that share a mantissa).
    for (int c = 10; c <= 254; ++c) {
        const uint8_t back = Misc_LH23RPMToRPMCode(Misc_LH23RPMCodeToRPM(c));
        EXPECT_EQ(Misc_LH23RPMCodeToRPM(back), Misc_LH23RPMCodeToRPM(c)) << c;
        EXPECT_LE(back, c);
    }
    EXPECT_EQ(Misc_LH23RPMToRPMCode(11165), 12);  // code 13 reads the same and loses the tie
    EXPECT_EQ(Misc_LH23RPMToRPMCode(497), 0x9C);
    // Codes below 10 are never chosen: code 10 (11724 RPM) is the fastest,
    // and a distance must stay below 10000 RPM to count.
    EXPECT_EQ(Misc_LH23RPMToRPMCode(13793), 10);
    EXPECT_EQ(Misc_LH23RPMToRPMCode(21723), 10);
    EXPECT_EQ(Misc_LH23RPMToRPMCode(21724), 0);
    EXPECT_EQ(Misc_LH23RPMToRPMCode(INT32_MAX), 0);
    EXPECT_EQ(Misc_LH23RPMToRPMCode(INT32_MIN), 0);
    EXPECT_EQ(Misc_LH23RPMToRPMCode(-9000), 254);
    EXPECT_EQ(Misc_LH23RPMToRPMCode(-10000), 0);
}

TEST(LH23RPMCode, ReverseLookupAgreesWithAScanOfEveryCodeAtEverySpeed) {
    // The nearest code by its definition: every code 10..254 tried in turn,
    // a later one winning only when strictly nearer, none beyond 10000 RPM.
    const auto scan = [](int32_t rpm) {
        int64_t best = 10000;
        uint8_t result = 0;
        for (int c = 10; c <= 254; ++c) {
            const int64_t d = std::llabs(int64_t{Misc_LH23RPMCodeToRPM(c)} - rpm);
            if (d < best) {
                best = d;
                result = static_cast<uint8_t>(c);
            }
        }
        return result;
    };
    for (int32_t rpm = -12000; rpm <= 24000; ++rpm) ASSERT_EQ(Misc_LH23RPMToRPMCode(rpm), scan(rpm)) << rpm;
}

TEST(LH23RPMCode, ReverseLookupStaysWithinTenTo254AndNeverRises) {
    uint8_t previous = 254;
    for (int32_t rpm = 0; rpm <= 21000; ++rpm) {
        const uint8_t code = Misc_LH23RPMToRPMCode(rpm);
        ASSERT_GE(code, 10) << rpm;
        ASSERT_LE(code, 254) << rpm;
        ASSERT_LE(code, previous) << rpm;
        // No code lies nearer than the one found.
        const int32_t found = std::abs(Misc_LH23RPMCodeToRPM(code) - rpm);
        for (int c = 10; c <= 254; c += 17) ASSERT_LE(found, std::abs(Misc_LH23RPMCodeToRPM(c) - rpm)) << rpm;
        previous = code;
    }
}

TEST(PeriodToRPM, LimitsAndKnownValues) {
    struct Case {
        int32_t period, fast, slow;
    };
    const Case cases[] = {
        {0, 0, 0},
        {266, 10000, 10000},   // 10025 is limited
        {50000, 0, 0},         // 53 RPM is below 60
        {40000, 67, 0},        // the slow scale gives 24, below 60
        {2667, 1000, 360},     // 999.875 and 359.95 are rounded
        {-5, 0, 0},
        {1, 10000, 10000},
        {INT32_MAX, 0, 0},
        {INT32_MIN, 0, 0},
    };
    for (const auto& k : cases) EXPECT_EQ(Misc_PeriodToRPM(k.period), k.fast) << k.period;
    // The slow scale: t = v / 4 x 100 x 2.5 us.
    EXPECT_EQ(Misc_PeriodToRPMSlow(0), 0);
    EXPECT_EQ(Misc_PeriodToRPMSlow(960), 1000);
    EXPECT_EQ(Misc_PeriodToRPMSlow(95), 10000);     // 10105 is limited
    EXPECT_EQ(Misc_PeriodToRPMSlow(16000), 60);
    EXPECT_EQ(Misc_PeriodToRPMSlow(16200), 0);      // 59.3 rounds to 59
    EXPECT_EQ(Misc_PeriodToRPMSlow(-960), 0);
}

TEST(LH22RPMCode, KnownCodes) {
    struct Case {
        uint8_t code;
        int32_t raw, next, mean;
    };
    const Case cases[] = {
        {0, 6858, 6682, 6770}, {127, 1579, 1570, 1574}, {128, 1570, 1551, 1560},
        {191, 892, 886, 889},  {192, 886, 874, 880},    {255, 477, 477, 477},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Misc_LH22RPMCodeToRPMRaw(k.code), k.raw) << int(k.code);
        EXPECT_EQ(Misc_LH22RPMCodeToRPMNext(k.code), k.next) << int(k.code);
        EXPECT_EQ(Misc_LH22RPMCodeToRPM(k.code), k.mean) << int(k.code);
    }
    const std::pair<int32_t, int32_t> reverse[] = {
        {100, 255}, {477, 255}, {1000, 175}, {3000, 49}, {6857, 0}, {10000, 0}, {20000, 0}, {-5, 255}, {0, 255},
    };
    for (const auto& [rpm, code] : reverse) EXPECT_EQ(Misc_LH22RPMToRPMCode(rpm), code) << rpm;
}

TEST(LH22RPMCode, RoundTripAndOrder) {
    for (int c = 0; c < 256; ++c) {
        const auto code = static_cast<uint8_t>(c);
        EXPECT_LE(std::abs(Misc_LH22RPMToRPMCode(Misc_LH22RPMCodeToRPM(code)) - c), 1) << c;
        if (c > 0) {
            EXPECT_LE(Misc_LH22RPMCodeToRPM(code), Misc_LH22RPMCodeToRPM(static_cast<uint8_t>(c - 1))) << c;
        }
    }
    uint8_t previous = 255;
    for (int32_t rpm = 0; rpm <= 11000; ++rpm) {
        const uint8_t code = Misc_LH22RPMToRPMCode(rpm);
        ASSERT_LE(code, previous) << rpm;
        previous = code;
    }
}

TEST(Ticks, ConversionsAndLimits) {
    EXPECT_DOUBLE_EQ(Misc_TicksToSeconds(0), 8.0 / 6000000.0);
    EXPECT_DOUBLE_EQ(Misc_TicksToSeconds(-100), 8.0 / 6000000.0);
    EXPECT_DOUBLE_EQ(Misc_TicksToSeconds(750000), 1.0);
    struct Case {
        int32_t ticks, rpm, rpm8;
    };
    const Case cases[] = {
        {0, 10000, 10000},    // counted as one tick
        {360, 10000, 10000},  // 62500 limited; the slow measure gives exactly 10000
        {2249, 10000, 1601},  // 10004.4 limited
        {22500, 1000, 160},   // 0.03 s
        {36000, 625, 100},    // the slow measure's lowest speed
        {36001, 625, 0},      // 99.997 is below 100 before any rounding
        {225001, 0, 0},       // 99.9996 likewise
        {INT32_MAX, 0, 0},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Misc_TicksToRPM(k.ticks), k.rpm) << k.ticks;
        EXPECT_EQ(Misc_TicksToRPM8(k.ticks), k.rpm8) << k.ticks;
    }
    EXPECT_EQ(Misc_TicksToDelay(0), 0);  // one tick is 0.27 of a count
    EXPECT_EQ(Misc_TicksToDelay(750000), 200000);
    EXPECT_EQ(Misc_TicksToDelay(INT32_MAX), 572662306);
}

}  // namespace
