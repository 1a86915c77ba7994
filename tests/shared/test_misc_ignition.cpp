/*
 * Tests two conversions between one-byte codes and ignition angles, one of which also depends on
 * engine speed, then an angle computed from a period and a delay, and finally the decoding of a
 * nine-byte frame. Angles are compared with a small tolerance, codes and frames exactly. Round
 * trips over all 256 codes tie each pair of conversions together, so changing the scale of one
 * direction means changing the other as well.
 */
#include "shared/misc_ignition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace {

TEST(EZKIgnition, CodesToDegrees) {
    struct Case {
        uint8_t code;
        int32_t rpm;
        double degrees;
    };
    // A code step is 0.375 degrees down from 60, so 160 gives 60 - 60 = 0. Speed takes off another
    // 0.000543 degrees per rpm, which is 3.258 at 6000.
    const Case cases[] = {
        {0, 0, 60},       {160, 0, 0},         {255, 0, -35.625},   {1, 0, 59.625},
        {160, 6000, -3.258}, {0, 1000, 60 - 0.543}, {0, -1000, 60.543},  // the delay angle grows with speed
    };
    for (const auto& k : cases) EXPECT_NEAR(Misc_IgnCodeToDegreesRPM(k.code, k.rpm), k.degrees, 1e-9) << int(k.code) << ' ' << k.rpm;
}

TEST(EZKIgnition, DegreesToCodes) {
    struct Case {
        float degrees;
        int32_t rpm;
        int32_t code;
    };
    // For 0 degrees at 6000 rpm the code is (60 - 3.258) / 0.375 = 151.3, rounded to 151. Results
    // outside 0 to 255 are held at the nearer end, also for extreme speeds, and NaN gives 0.
    const Case cases[] = {
        {0, 6000, 151},  {-10, 0, 187},  {61, 0, 0},     {-40, 0, 255},  {60, 0, 0},  {0, 0, 160},
        // Exact halves of a step go to the even code.
        {59.8125f, 0, 0}, {59.4375f, 0, 2}, {59.0625f, 0, 2}, {58.6875f, 0, 4},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0}, {1e30f, 0, 0}, {-1e30f, 0, 255},
        {0, INT32_MIN, 255}, {0, INT32_MAX, 0},
    };
    for (const auto& k : cases) EXPECT_EQ(Misc_DegreesToIgnCodeRPM(k.degrees, k.rpm), k.code) << k.degrees << ' ' << k.rpm;
}

TEST(EZKIgnition, CodeSurvivesTheRoundTripAtEverySpeed) {
    for (int32_t rpm : {0, 500, 3000, 6000, 9000}) {
        for (int c = 0; c < 256; ++c) {
            const auto code = static_cast<uint8_t>(c);
            // The way back takes a float, so this narrowing is part of the trip. Its error is far
            // below half a code step, 0.1875 degrees, and cannot move the result to a neighbouring
            // code.
            const auto degrees = static_cast<float>(Misc_IgnCodeToDegreesRPM(code, rpm));
            ASSERT_EQ(Misc_DegreesToIgnCodeRPM(degrees, rpm), c) << rpm;
        }
    }
}

TEST(EZFIgnition, CodesAndDegrees) {
    EXPECT_NEAR(Misc_IgnCodeToDegrees(0), 61.2, 1e-12);
    EXPECT_NEAR(Misc_IgnCodeToDegrees(255), -53.55, 1e-12);
    // Here a step is 0.45 degrees down from 61.2, with no part for speed.
    EXPECT_NEAR(Misc_IgnCodeToDegrees(1), 60.75, 1e-12);
    EXPECT_NEAR(Misc_IgnCodeToDegrees(0x100 + 255), -53.55, 1e-12);  // only the low 8 bits count
    EXPECT_NEAR(Misc_IgnCodeToDegrees(-1), -53.55, 1e-12);
    struct Case {
        float degrees;
        int code;
    };
    // 0 degrees gives 61.2 / 0.45 = 136. The half at -51.975 is 113.175 / 0.45 = 251.5 and goes up
    // to the even 252, while the one at -53.325 goes down.
    const Case cases[] = {
        {61.2f, 0}, {0, 136}, {-53.55f, 255}, {100, 0}, {-100, 255},
        // Held in single precision before rounding: 254.5000017 in double
        // becomes 254.5 and goes to the even 254.
        {-53.325f, 254}, {-51.975f, 252},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& k : cases) EXPECT_EQ(Misc_DegreesToIgnCode(k.degrees), k.code) << k.degrees;
    for (int c = 0; c < 256; ++c) EXPECT_EQ(Misc_DegreesToIgnCode(static_cast<float>(Misc_IgnCodeToDegrees(c))), c);
}

TEST(EZFIgnition, AngleFromDelay) {
    struct Case {
        int32_t period, delay;
        double angle;
    };
    // The angle is 68.4 - 28.8 * delay / period: 800 and 10 give 68.4 - 0.36 = 68.04. A period of
    // 65535, zero or less, a negative delay and a result below -5 all give 0, so a 0 does not have
    // to be a measured angle.
    const Case cases[] = {
        {800, 10, 68.04}, {800, 0, 68.4},   {65535, 10, 0},  {65534, 0, 68.4}, {0, 10, 0},
        {-800, 10, 0},    {800, -1, 0},
        {800, 2040, 0},     // 68.4 - 73.44 = -5.04: below -5
        {800, 2038, -4.968},  // just above -5 is kept
        {1, INT32_MAX, 0},
    };
    for (const auto& k : cases) EXPECT_NEAR(Misc_IgnitionAngleFromDelay(k.period, k.delay), k.angle, 1e-9) << k.period << ' ' << k.delay;
}

using Frame = std::array<uint8_t, 9>;

TEST(KnockRetardFrame, RotatesToTheMarkerThenOrdersByCylinder) {
    struct Case {
        const char* what;
        Frame in, out;
    };
    // Decoding turns the marker right by one bit and moves the values one place forward, the first
    // wrapping to the end, until byte 0 is 0x63. For 0xC6 that takes one turn, giving 20, 30, 40,
    // 50, 60, 70, 80, 10; taking places 7, 4, 6, 1, 2, 3, 5, 8 of these gives the output. If no
    // turn yields 0x63, byte 0 stays as received and the values become zero.
    const Case cases[] = {
        {"marker in place: only reordered", {0x63, 10, 20, 30, 40, 50, 60, 70, 80}, {0x63, 70, 40, 60, 10, 20, 30, 50, 80}},
        {"one rotation", {0xC6, 10, 20, 30, 40, 50, 60, 70, 80}, {0x63, 80, 50, 70, 20, 30, 40, 60, 10}},
        {"seven rotations", {0xB1 /* 0x63 rotated right by one bit */, 10, 20, 30, 40, 50, 60, 70, 80},
         {0x63, 60, 30, 50, 80, 10, 20, 40, 70}},
        {"255 reads as 0", {0x63, 255, 20, 255, 40, 50, 60, 255, 80}, {0x63, 0, 40, 60, 0, 20, 0, 50, 80}},
        {"no marker: zeros", {0x01, 10, 20, 30, 40, 50, 60, 70, 80}, {0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"marker 0: zeros", {0x00, 10, 20, 30, 40, 50, 60, 70, 80}, {0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"all 255 but no marker", {0xFF, 255, 255, 255, 255, 255, 255, 255, 255}, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& k : cases) {
        // Decoding works in place, so it gets a copy and the table entry stays unchanged.
        Frame f = k.in;
        Misc_DecodeFrame8(f);
        EXPECT_EQ(f, k.out) << k.what;
    }
}

TEST(KnockRetardFrame, EveryMarkerRotationFindsTheSameCylinders) {
    // Whatever the rotation the frame was caught in, the same cylinder gets
    // the same value.
    const Frame inPlace = {0x63, 1, 2, 3, 4, 5, 6, 7, 8};
    Frame expected = inPlace;
    Misc_DecodeFrame8(expected);
    Frame caught = inPlace;
    // Seven turns and the frame in place make up all eight rotations. The bits of 0x63 look
    // different in each of them, so the marker alone tells how far the values have to move.
    for (int turn = 1; turn < 8; ++turn) {
        // Undo one decoding rotation: marker left by one bit, values one place towards byte 8.
        caught[0] = static_cast<uint8_t>((caught[0] << 1) | (caught[0] >> 7));
        // The last value moves to the front of the eight and the rest shift back by one; the range
        // starts after byte 0 to keep the marker out of it.
        std::rotate(caught.begin() + 1, caught.end() - 1, caught.end());
        Frame f = caught;
        Misc_DecodeFrame8(f);
        EXPECT_EQ(f, expected) << turn;
    }
}

}  // namespace
