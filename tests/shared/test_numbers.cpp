/*
 * Checks rounding and the conversions between numbers and text. Display text follows a mask and
 * the user's locale, and rounds halves away from zero on the decimal text, while the conversions
 * to integers round halves to even. Stored text has its own form with a point in any locale, and
 * its reader takes whatever leading number it finds. Num_Parse, meant for the user's format,
 * instead refuses text that is not wholly a number.
 */
#include "shared/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct FormatCase {
    double value;
    const char* mask;
    const char* expected;
};

// A mask can have three parts split by semicolons, for positive, negative and zero values. With a
// single part, a negative value gets its minus sign automatically, unless it rounds to zero.
TEST(NumFormat, MasksRoundHalvesAwayFromZeroOnTheDecimalText) {
    const FormatCase cases[] = {
        {95.25, "0.0", "95.3"},      // exact binary half goes away from zero
        {-95.25, "0.0", "-95.3"},
        {0.15, "0.0", "0.2"},        // 0.1499999... as a double, 0.15 as decimal text
        {2.5, "0", "3"},             // masks do not round to even
        {3.5, "0", "4"},
        {0.5, "#.0", ".5"},          // no leading zero
        {0.0, "#.0", ".0"},
        {12.0, "#.00", "12.00"},
        {9.96, "0.0", "10.0"},       // carry into a new digit
        {0.004, "0.00", "0.00"},
        {-0.004, "0.00", "0.00"},    // rounds to zero: no minus sign
        {1234567.891, "0.00", "1234567.89"},
        {7.0, "0.", "7."},
        {1.5, "+0.0;-0.0;0.0", "+1.5"},
        {-1.5, "+0.0;-0.0;0.0", "-1.5"},
        {0.0, "+0.0;-0.0;0.0", "0.0"},
        {0.0, "+0.0;-0.0;0", "0"},
        {-2.345, "0.00;-0.00;0.00", "-2.35"},
        {0.255, "0 %", "26 %"},      // percent scales by 100
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Num_Format(c.value, c.mask, QLocale::c()).toStdString(), c.expected) << c.value << " " << c.mask;
    }
    // 1e20 is beyond the range of a 64-bit integer, so the digits cannot be produced by way of
    // one.
    EXPECT_EQ(Num_Format(1e20, "0", QLocale::c()), QString("100000000000000000000"));
    EXPECT_EQ(Num_Format(std::numeric_limits<double>::quiet_NaN(), "0.0", QLocale::c()), QString("-"));
}

TEST(NumFormat, UsesTheLocaleDecimalSeparator) {
    const QLocale de(QLocale::German, QLocale::Germany);
    EXPECT_EQ(Num_Format(14.7, "0.00", de), QString("14,70"));
    EXPECT_EQ(Num_DecimalSeparator(de), QChar(','));
    EXPECT_EQ(Num_DecimalSeparator(QLocale::c()), QChar('.'));
}

TEST(NumFormat, SinglePrecisionValuesShowTheirDecimalText) {
    // 0.1f is 0.100000001490116 as a double; the mask shows what the user typed.
    EXPECT_EQ(Num_FormatSingle(0.1f, "0.00", QLocale::c()), QString("0.10"));
    EXPECT_EQ(Num_FormatSingle(14.65f, "0.0", QLocale::c()), QString("14.7"));  // 14.6499996 in single precision
}

TEST(NumRound, HalvesGoToEvenInBothPrecisions) {
    const double halves[][2] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, -0}, {-1.5, -2}, {-2.5, -2}, {62.5, 62}};
    // The even neighbour is taken on both sides of zero: 1.5 and 2.5 both give 2, -1.5 and -2.5
    // both give -2.
    for (const auto& h : halves) EXPECT_EQ(Num_RoundHalfEven(h[0]), h[1]) << h[0];
    EXPECT_EQ(Num_RoundHalfEvenF(2.5f), 2.0f);
    EXPECT_EQ(Num_RoundHalfEvenF(3.5f), 4.0f);
    EXPECT_EQ(Num_ToInt32(2.5000000001), 3);
    // Values out of range stop at the nearest limit and NaN becomes 0. Both must be settled before
    // the cast, since converting such a double to an integer is undefined in C++.
    EXPECT_EQ(Num_ToInt32(1e12), INT32_MAX);
    EXPECT_EQ(Num_ToInt32(-1e12), INT32_MIN);
    EXPECT_EQ(Num_ToInt32(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(Num_ToInt16(40000.0), INT16_MAX);
    // Read as a 16-bit integer: what does not fit is no value, not the limit.
    const std::pair<double, std::optional<int16_t>> fits[] = {
        {2.5, 2},          {-2.5, -2},        {32767.0, 32767},  {32767.4, 32767},     {32767.5, std::nullopt},
        {-32768.5, -32768}, {-32769.0, std::nullopt}, {40000.0, std::nullopt}, {1e300, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    // Rounding comes before the range test. 32767.5 rounds to 32768 and is refused, while -32768.5
    // rounds to the even -32768 and still fits.
    for (const auto& [v, expected] : fits) EXPECT_EQ(Num_ToInt16IfFits(v), expected) << v;
    EXPECT_EQ(Num_ToByte(-3.0), 0);
    // 255.5 rounds to 256 and is then limited to 255; 254.5 is a half that goes to the even 254.
    EXPECT_EQ(Num_ToByte(255.5), 255);
    EXPECT_EQ(Num_ToByte(254.5), 254);
    EXPECT_EQ(Num_ClampByte(300), 255);
    EXPECT_EQ(Num_ClampInt16(-40000), INT16_MIN);
}

TEST(NumParse, AcceptsNumbersOfTheUsersFormatOnly) {
    const QLocale c = QLocale::c();
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case {
        const char* text;
        // Points at one of the two locales above, which must outlive the table. The same text can
        // differ by locale: 1.5 is a number in the C locale and refused in the German one.
        const QLocale* loc;
        std::optional<double> expected;
    } cases[] = {
        {"12", &c, 12.0},        {" 12 ", &c, 12.0},      {"-1.5", &c, -1.5},      {"+3", &c, 3.0},
        {"1e3", &c, 1000.0},     {"1,5", &de, 1.5},       {"1.5", &de, std::nullopt},
        {"1,000", &c, std::nullopt}, {"", &c, std::nullopt}, {"   ", &c, std::nullopt},
        {"abc", &c, std::nullopt},   {"1.2.3", &c, std::nullopt}, {"inf", &c, std::nullopt},
        {"nan", &c, std::nullopt},   {"1E999", &c, std::nullopt}, {"0x10", &c, std::nullopt},
    };
    for (const auto& k : cases) {
        const auto got = Num_Parse(QString::fromLatin1(k.text), *k.loc);
        EXPECT_EQ(got.has_value(), k.expected.has_value()) << k.text;
        // Only EXPECT is used above, so the test goes on after a mismatch, and an empty optional
        // must not be dereferenced.
        if (got && k.expected) {
            EXPECT_DOUBLE_EQ(*got, *k.expected) << k.text;
        }
    }
}

// Stored text drops the zero before the point and writes exponents with a sign and at least two
// digits. Plain digits are used from .0001 up to 999999999999999; 0.00001 and 1e15 already take
// the exponent form.
TEST(NumStoredText, WritesTheStoredFormAndReadsItBack) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},          {0.5, ".5"},         {-0.25, "-.25"},     {4.5, "4.5"},
        {-40, "-40"},      {150, "150"},        {0.0001, ".0001"},   {0.00001, "1E-05"},
        {-0.000012, "-1.2E-05"}, {1.5e16, "1.5E+16"}, {1e15, "1E+15"}, {999999999999999, "999999999999999"},
        {0.1 + 0.2, ".3"},  // 15 significant digits
        {1.0 / 3, ".333333333333333"}, {123456.789, "123456.789"}, {1e300, "1E+300"}, {-2.5e-300, "-2.5E-300"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(Num_StoredText(k.value), QString(k.text)) << k.value;
        // The result is compared with the value of the text, not with the original: 15 digits turn
        // 0.1 + 0.2 into .3, which is a different double.
        EXPECT_DOUBLE_EQ(Num_ReadStored(Num_StoredText(k.value)), std::stod(std::string(k.text))) << k.text;
    }
    // Infinity and NaN have no stored form and are written as 0, so they do not survive a round
    // trip.
    EXPECT_EQ(Num_StoredText(std::numeric_limits<double>::infinity()), QString("0"));
    EXPECT_EQ(Num_StoredText(std::numeric_limits<double>::quiet_NaN()), QString("0"));
}

// The exact form keeps the 15-digit text where it reads back the same and
// takes 16 or 17 digits where a value needs them.
TEST(NumStoredText, TheExactFormReadsBackEveryDouble) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {0.5, ".5"},
        {-40, "-40"},
        {123456.789, "123456.789"},
        {0.1 + 0.2, ".30000000000000004"},
        {1.0 / 3, ".3333333333333333"},
        {-5.0 / 3, "-1.6666666666666667"},
        {1e-5 / 3, "3.3333333333333337E-06"},
        {1.5e300, "1.5E+300"},
    };
    for (const auto& k : cases) EXPECT_EQ(Num_StoredTextExact(k.value), QString(k.text)) << k.value;
    EXPECT_EQ(Num_StoredTextExact(std::numeric_limits<double>::quiet_NaN()), QString("0"));
    // Neighbouring doubles across many magnitudes, and the extremes.
    std::vector<double> values{std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min(), -std::numeric_limits<double>::epsilon()};
    // The sweep starts among the subnormal values, below about 2.2e-308, and multiplies by 7.3 so
    // that the digits vary from step to step. Each step adds the value and its two neighbours, the
    // lower one negated to cover the sign.
    for (double v = 1e-310; v < 1e300; v *= 7.3) {
        values.push_back(v);
        values.push_back(-std::nextafter(v, 0.0));
        values.push_back(std::nextafter(v, 1e308));
    }
    // Equality is exact on purpose. A tolerance of a few units in the last place would hide the
    // loss of the 16th or 17th digit.
    for (const double v : values) EXPECT_EQ(Num_ReadStored(Num_StoredTextExact(v)), v) << v;
}

// A single's text is its shortest: the digits a single holds, not those of
// the double it widens to.
TEST(NumStoredText, TheSingleFormIsTheShortestTextOfTheSingle) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {14.7F, "14.7"}, {0.05F, ".05"}, {0.1F, ".1"}, {17.0F, "17"}, {-12.25F, "-12.25"},
        {1.0F / 3, ".3333333"}, {16777217.0F, "16777220"}, {1e-5F, "1E-05"}, {0.0F, "0"},
    };
    // At most seven significant digits are written. 16777217 is held as 16777216 in single
    // precision and comes out as 16777220, so this text need not read back as the same single.
    for (const auto& k : cases) EXPECT_EQ(Num_StoredTextSingle(k.value), QString(k.text)) << k.value;
}

// Reading never fails: text without a leading number gives 0, and so does a number too large for a
// double. An exponent without digits is left off, so 2E+ reads as 2, and a comma ends the number,
// so 1,5 reads as 1.
TEST(NumStoredText, ReadsTheLongestLeadingNumber) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {".5", 0.5},      {"-.25", -0.25},  {"+3", 3},        {"5.", 5},       {"12abc", 12},
        {"1.5.7", 1.5},   {"1E-05", 1e-5},  {"2e3x", 2000},   {"2E", 2},       {"2E+", 2},
        {"3e-", 3},       {"  7", 7},       {"-", 0},         {".", 0},        {"", 0},
        {"abc", 0},       {"inf", 0},       {"nan", 0},       {"-inf", 0},     {"1E999", 0},
        {"-1E999", 0},    {"1E-999", 0},    {"1,5", 1},       {"0x10", 0},     {"\u0661", 0},
        {"4.5|6", 4.5},
    };
    // Decoded as UTF-8 because one case is a digit outside ASCII, which must not count as a
    // number.
    for (const auto& k : cases) EXPECT_EQ(Num_ReadStored(QString::fromUtf8(k.text)), k.value) << k.text;
}

// The shown digits as one whole number: the mask's rounding, including the
// halves decided on the decimal text and the negative values shown as 0.
TEST(NumScaledDecimal, TheShownDigitsAsAWholeNumber) {
    struct Case {
        double value;
        int decimals;
        // How many digits of the value are trusted before rounding, 15 for doubles and 7 for
        // singles. 0.1f to 10 decimals gives 1000000000 with 7 digits, where its widened double
        // would give 1000000015.
        int significant;
        std::optional<int64_t> scaled;
    } cases[] = {
        {95.25, 1, 15, 953},       {-95.25, 1, 15, -953},   {0.15, 1, 15, 2},          {1.005, 2, 15, 101},
        {2.5, 0, 15, 3},           {-0.004, 2, 15, 0},      {-0.005, 2, 15, -1},       {0.125f, 2, 7, 13},
        {1999.5, 0, 15, 2000},     {0.1f, 10, 7, 1000000000}, {1e17, 0, 15, 100000000000000000},
        {1.5e17, 0, 15, std::nullopt}, {1, 19, 15, std::nullopt}, {1, -1, 15, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), 0, 15, std::nullopt},
        {std::numeric_limits<double>::infinity(), 2, 15, std::nullopt},
    };
    // No value comes back for NaN, infinity, negative decimals or a result that is too large: 1
    // with 19 decimals would need 10^19, more than 64 signed bits hold. 1.005 is slightly below
    // its text as a double, yet gives 101 because the half is decided on the text.
    for (const Case& c : cases) EXPECT_EQ(Num_ScaledDecimal(c.value, c.decimals, c.significant), c.scaled) << c.value;
}

}  // namespace
