#pragma once
// Number rules shared by every module.
//
// Conversions to integers round halves to the even neighbour. Values shown to
// the user go through Num_Format, whose masks round halves away from zero on
// the decimal text of the number (95.25 shows as "95.3"). Typed and pasted
// numbers go through Num_Parse. Both use the user's decimal separator.

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

// Halves to even, in the precision of the argument.
double Num_RoundHalfEven(double v);
float Num_RoundHalfEvenF(float v);

// Rounded (halves to even) and narrowed; values beyond the target range are
// clamped and NaN gives 0, so no conversion is ever undefined.
int32_t Num_ToInt32(double v);
int16_t Num_ToInt16(double v);
uint8_t Num_ToByte(double v);
// Rounded (halves to even) when the result fits 16 bits; nothing otherwise,
// NaN included: for a number that must be read as a 16-bit integer.
std::optional<int16_t> Num_ToInt16IfFits(double v);

// Clamps a 32-bit value into a narrower type.
int16_t Num_ClampInt16(int64_t v);
uint8_t Num_ClampByte(int64_t v);

// Formats with a mask: "0", "0.0", "0.00", "#.0", "#.00", "0." plus zeros,
// literals around the digits ("+0.0", "0 %"), and up to three sections
// separated by ";" for positive, negative and zero values. A single-section
// mask shows a minus sign before negative values that do not round to zero.
// The decimal separator is the locale's.
QString Num_Format(double value, const QString& mask, const QLocale& locale = QLocale());
// Single-precision values are shown from their 7-significant-digit text.
QString Num_FormatSingle(float value, const QString& mask, const QLocale& locale = QLocale());

// The digits Num_Format shows for `value` with `decimals` fixed decimals
// ("0", "0.0", "0.00", ...), as one whole number: 95.25 with 1 decimal gives
// 953. `significant` is 15 for doubles (Num_Format) and 7 for singles
// (Num_FormatSingle). A negative value that rounds to zero gives 0, as the
// mask shows no sign then. Nothing for a value that is not finite, for
// decimals outside 0..NUM_SCALED_DECIMALS_MAX, and when the result reaches
// NUM_SCALED_LIMIT in magnitude. Tables of many numbers store this and
// write the text only when it is shown.
inline constexpr int NUM_SCALED_DECIMALS_MAX = 18;
inline constexpr int64_t NUM_SCALED_LIMIT = int64_t{1} << 57;
std::optional<int64_t> Num_ScaledDecimal(double value, int decimals, int significant = 15);
// 10 to the power n, exactly, for n in 0..NUM_SCALED_DECIMALS_MAX (clamped).
double Num_PowerOfTen(int n);

// Parses a number typed or pasted by the user: surrounding blanks allowed, an
// optional sign, digits with at most one decimal separator of the locale, an
// optional exponent. Group separators, infinities, NaN and values beyond the
// double range are refused.
std::optional<double> Num_Parse(const QString& text, const QLocale& locale = QLocale());

// The user's decimal separator: the second character of 1.5 formatted with one decimal.
QChar Num_DecimalSeparator(const QLocale& locale = QLocale());

// Numbers in texts the program writes for itself (settings records): at most
// 15 significant digits, "." as the point whatever the locale, no leading
// zero before the point (0.5 as ".5", -0.25 as "-.25"), the exponent form
// ("1E-05", "1.5E+16") below 1E-04 and from 1E+15 in magnitude. A value that
// is not finite is written as "0".
QString Num_StoredText(double value);
// The same form with as many significant digits as the value needs to read
// back exactly (15, 16 or 17): round-trip exact for every finite double.
QString Num_StoredTextExact(double value);
// The same form for a single-precision value: at most 7 significant digits,
// its shortest text (14.7 gives "14.7", 0.05 ".05").
QString Num_StoredTextSingle(float value);
// Reads such a text: the longest leading part (after blanks) that forms a
// decimal number with "." as the point and an optional exponent. A text
// without such a part, and one whose number lies beyond the double range
// ("1E999"), reads as 0; "inf" and "nan" are no numbers. `reading`, when
// given, tells whether the text began with a number at all, and whether that
// number lay beyond the double range (a negative exponent beyond it is 0).
struct NumReading {
    bool found = false;
    bool tooLarge = false;
};
double Num_ReadStored(const QString& text, NumReading* reading = nullptr);
