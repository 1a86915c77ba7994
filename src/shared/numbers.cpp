/*
 * Rounds and limits numbers, and converts them to and from text. Display text comes from a mask,
 * which is split into sections, parsed, and filled with digits that decimalRound takes from the
 * number's decimal text. Num_ScaledDecimal uses the same digits when plain arithmetic comes too
 * close to a half. Typed text is read by the user's locale, whereas the stored form uses a fixed
 * "." and is written and read back independently of it.
 */
#include "shared/numbers.h"

#include <QStringList>
#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <limits>

// nearbyint follows the current rounding mode; in the default one, 2.5 becomes 2 and 3.5 becomes
// 4.
double Num_RoundHalfEven(double v) { return std::nearbyint(v); }

float Num_RoundHalfEvenF(float v) { return std::nearbyintf(v); }

namespace {
template <typename T>
T clampRounded(double v) {
    // NaN has to be caught first: it fails both limit tests below, and converting it to an integer
    // is undefined.
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    // The limits are compared as doubles before the cast, because casting an out-of-range double
    // is undefined. As int16_t, 40000 becomes 32767.
    if (r <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}
}  // namespace

int32_t Num_ToInt32(double v) { return clampRounded<int32_t>(v); }
int16_t Num_ToInt16(double v) { return clampRounded<int16_t>(v); }
uint8_t Num_ToByte(double v) { return clampRounded<uint8_t>(v); }

std::optional<int16_t> Num_ToInt16IfFits(double v) {
    // The range is tested after rounding: 32767.4 still fits, while 32767.5 rounds to 32768 and
    // gives nullopt.
    const double r = std::nearbyint(v);
    // NaN fails both comparisons.
    if (!(r >= std::numeric_limits<int16_t>::min() && r <= std::numeric_limits<int16_t>::max())) return std::nullopt;
    return static_cast<int16_t>(r);
}

int16_t Num_ClampInt16(int64_t v) {
    if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(v);
}

uint8_t Num_ClampByte(int64_t v) {
    if (v < 0) return 0;
    if (v > 255) return 255;
    return static_cast<uint8_t>(v);
}

QChar Num_DecimalSeparator(const QLocale& locale) {
    // Lets the locale write 1.5 and takes the character between the digits.
    const QString s = locale.toString(1.5, 'f', 1);
    return s.size() >= 2 ? s.at(1) : QChar(u'.');
}

namespace {

// One section of a mask, taken apart.
struct MaskSection {
    QString prefix;     // literal text before the digits
    QString suffix;     // literal text after the digits
    int minInt = 0;     // '0' placeholders before the point
    int fracZero = 0;   // '0' placeholders after the point (always shown)
    int fracHash = 0;   // '#' placeholders after the zeros (shown when significant)
    bool point = false; // the mask has a decimal point
    // The value is multiplied by 100 before it is rounded.
    bool percent = false;
    // Without digits the section prints its literal text alone.
    bool hasDigits = false;
};

// Splits a mask at the semicolons outside quotes. Quotes and backslashes stay in the pieces, since
// parseSection still needs them. The result has at least one section, even for an empty mask, so
// formatWith can take section 0 unchecked.
QStringList splitSections(const QString& mask) {
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (c == u'"') quoted = !quoted;
        // An escaped character is copied together with its backslash, so neither \; nor \" splits
        // the mask or opens a quote.
        if (c == u'\\' && i + 1 < mask.size()) {
            cur += c;
            cur += mask.at(++i);
            continue;
        }
        if (c == u';' && !quoted) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// Reads a section from left to right as prefix, digit placeholders and suffix. "0.0#%" gives
// minInt 1, fracZero 1, fracHash 1, percent set and the suffix "%".
MaskSection parseSection(const QString& s) {
    MaskSection m;
    bool inDigits = false, afterDigits = false, inFrac = false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        QString literal;
        if (c == u'"') {
            int j = i + 1;
            while (j < s.size() && s.at(j) != u'"') literal += s.at(j++);
            // Stops on the closing quote, which the loop then steps over; an unclosed quote runs
            // to the end of the section.
            i = j;
        } else if (c == u'\\' && i + 1 < s.size()) {
            literal = s.at(++i);
        } else if (!afterDigits && (c == u'0' || c == u'#')) {
            inDigits = true;
            m.hasDigits = true;
            if (!inFrac) {
                // A '#' before the point asks for no minimum width, so it only marks that digits
                // are shown.
                if (c == u'0') ++m.minInt;
            } else if (c == u'0' && m.fracHash == 0) {
                ++m.fracZero;
            } else {
                // A '0' that follows a '#' is counted here too: "0.#0" has two optional places and
                // no fixed one.
                ++m.fracHash;
            }
            continue;
        } else if (!afterDigits && c == u'.' && !inFrac) {
            inDigits = true;
            inFrac = true;
            m.point = true;
            m.hasDigits = true;
            continue;
        } else if (!afterDigits && inDigits && c == u',') {
            continue;  // thousands grouping is not used by any mask of the program
        } else {
            // Quoted and escaped text takes the branches above, so a percent sign there is printed
            // without scaling the value.
            if (c == u'%') m.percent = true;
            literal = c;
        }
        // The first literal after a placeholder ends the number; a later '0' or '#' is plain
        // suffix text.
        if (inDigits) afterDigits = true;
        (afterDigits ? m.suffix : m.prefix) += literal;
    }
    return m;
}

// Decimal digits of v >= 0 rounded half away from zero to `decimals` places,
// working on the decimal text of the number with `significant` digits (15 for
// doubles, 7 for singles), so that 0.15 rounds up like the 0.15 the user typed.
void decimalRound(double v, int significant, int decimals, QString& intDigits, QString& fracDigits) {
    char buf[64];
    // With 15 digits, 0.15 is written as 1.50000000000000e-01. For one decimal, pointPos is 0 and
    // keep is 1, so the digit 5 at index 1 rounds the 1 up to 2: 0.2.
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, v);
    QString digits;
    int exp = 0;
    {
        const QString t = QString::fromLatin1(buf);
        const int e = t.indexOf(u'e');
        // Takes the digits alone, so it does not matter which decimal separator the C library
        // wrote.
        for (int i = 0; i < e; ++i)
            if (t.at(i).isDigit()) digits += t.at(i);
        exp = t.mid(e + 1).toInt();
    }
    int pointPos = exp + 1;  // digits before the decimal point
    if (v == 0) {
        digits = QStringLiteral("0");
        pointPos = 1;
    }
    const int keep = pointPos + decimals;
    // The number is below a tenth of the last place shown and cannot round up: 0.001 to one
    // decimal leaves no digits.
    if (keep < 0) {
        digits.clear();
    } else if (keep < digits.size()) {
        const bool up = digits.at(keep) >= u'5';
        digits.truncate(keep);
        if (up) {
            // Carries the increment leftwards over nines.
            int i = digits.size() - 1;
            while (i >= 0 && digits.at(i) == u'9') digits[i--] = u'0';
            if (i >= 0) {
                digits[i] = QChar(digits.at(i).unicode() + 1);
            } else {
                // The carry ran off the front, so the number gains a digit: 9.96 to one decimal
                // turns from 99 into 100 and reads 10.0. The same step takes 0.07 to 0.1, where no
                // digit was kept.
                digits.prepend(u'1');
                ++pointPos;
            }
        }
    }
    intDigits.clear();
    // Places beyond the known digits are filled with zeros, as for 1e20 with 15 significant
    // digits.
    for (int i = 0; i < pointPos; ++i) intDigits += (i < digits.size() ? digits.at(i) : QChar(u'0'));
    fracDigits.clear();
    for (int i = 0; i < decimals; ++i) {
        // The index is negative for zeros right after the point: 0.05 has pointPos -1, so its
        // first decimal is 0 and its second 5.
        const int idx = pointPos + i;
        fracDigits += (idx >= 0 && idx < digits.size()) ? digits.at(idx) : QChar(u'0');
    }
    int lead = 0;
    while (lead < intDigits.size() && intDigits.at(lead) == u'0') ++lead;
    // A number below 1 ends up with no integer digits. formatSection relies on that for its zero
    // test and adds the zeros the mask asks for.
    intDigits.remove(0, lead);
}

// Formats a magnitude without a sign; the caller passes v >= 0. isZero tells whether the rounded
// digits are all zero, which can be so for a v that is not 0.
QString formatSection(double v, int significant, const MaskSection& m, const QLocale& locale, bool& isZero) {
    if (m.percent) v *= 100.0;
    QString intDigits, frac;
    decimalRound(v, significant, m.fracZero + m.fracHash, intDigits, frac);
    isZero = intDigits.isEmpty();
    for (const QChar c : frac)
        if (c != u'0') isZero = false;
    if (!m.hasDigits) return m.prefix + m.suffix;
    while (intDigits.size() < m.minInt) intDigits.prepend(u'0');
    // Drops trailing zeros down to the fixed places: 2.5 under "0.0#" has the decimals "50" and
    // prints as 2.5.
    int fracLen = frac.size();
    while (fracLen > m.fracZero && frac.at(fracLen - 1) == u'0') --fracLen;
    frac.truncate(fracLen);
    QString body = intDigits;
    // The separator depends on the mask alone, so 2 under "0.#" prints with the separator and no
    // decimals.
    if (m.point) body += Num_DecimalSeparator(locale) + frac;
    return m.prefix + body + m.suffix;
}

QString formatWith(double value, int significant, const QString& mask, const QLocale& locale) {
    if (!std::isfinite(value)) return QStringLiteral("-");
    const QStringList sections = splitSections(mask);
    bool isZero = false;
    // A negative section gets the magnitude and no minus, so any sign must come from the mask
    // itself. An empty or absent one leaves the value to section 0.
    if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty())
        return formatSection(-value, significant, parseSection(sections.at(1)), locale, isZero);
    if (value == 0 && sections.size() >= 3 && !sections.at(2).isEmpty())
        return formatSection(0, significant, parseSection(sections.at(2)), locale, isZero);
    const QString text = formatSection(std::fabs(value), significant, parseSection(sections.at(0)), locale, isZero);
    // The minus is left out when rounding leaves nothing: -0.04 under "0.0" prints as zero without
    // a sign.
    if (value < 0 && !isZero) return QStringLiteral("-") + text;
    return text;
}

}  // namespace

QString Num_Format(double value, const QString& mask, const QLocale& locale) {
    return formatWith(value, 15, mask, locale);
}

QString Num_FormatSingle(float value, const QString& mask, const QLocale& locale) {
    // Seven digits hide the error of widening a float: 0.1f is about 0.10000000149 as a double,
    // yet it is formatted as 0.1.
    return formatWith(value, 7, mask, locale);
}

double Num_PowerOfTen(int n) {
    static constexpr std::array<double, NUM_SCALED_DECIMALS_MAX + 1> powers = [] {
        std::array<double, NUM_SCALED_DECIMALS_MAX + 1> p{};
        double f = 1;
        for (double& x : p) {
            x = f;
            f *= 10;
        }
        return p;
    }();
    // An n outside the table takes the nearest end instead of reading past it.
    return powers[static_cast<size_t>(std::clamp(n, 0, NUM_SCALED_DECIMALS_MAX))];
}

std::optional<int64_t> Num_ScaledDecimal(double value, int decimals, int significant) {
    if (!std::isfinite(value) || decimals < 0 || decimals > NUM_SCALED_DECIMALS_MAX) return std::nullopt;
    const double x = std::fabs(value) * Num_PowerOfTen(decimals);
    // Away from a half, and well inside the digits the text carries, the
    // product rounds as the decimal text would; both errors (the product's
    // and the text's) stay far below the margin.
    const int sig = std::clamp(significant, 3, 17);
    if (x < Num_PowerOfTen(sig - 2)) {
        const double whole = std::floor(x);
        const double frac = x - whole;
        // The margin grows with x, because the rounding error of the product does too.
        const double margin = (x + 1.0) * 10.0 / Num_PowerOfTen(sig);
        if (std::fabs(frac - 0.5) > margin) {
            const int64_t r = static_cast<int64_t>(whole) + (frac > 0.5 ? 1 : 0);
            return value < 0 ? -r : r;
        }
    }
    // Near a half, or beyond the fast range: the decimal text decides.
    QString intDigits, fracDigits;
    decimalRound(std::fabs(value), sig, decimals, intDigits, fracDigits);
    const QString digits = intDigits + fracDigits;
    // Eighteen digits fit in an int64_t, so the loop below cannot overflow.
    if (digits.size() > 18) return std::nullopt;
    int64_t r = 0;
    for (const QChar c : digits) r = r * 10 + (c.unicode() - '0');
    if (r >= NUM_SCALED_LIMIT) return std::nullopt;
    return value < 0 ? -r : r;
}

std::optional<double> Num_Parse(const QString& text, const QLocale& locale) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    for (const QChar c : t) {
        // Only number characters; this also keeps out "inf" and "nan".
        if (!(c.isDigit() || c == u'+' || c == u'-' || c == u'e' || c == u'E' || c == locale.decimalPoint().at(0)))
            return std::nullopt;
    }
    // The options are set on a copy, which leaves the caller's locale as it was.
    QLocale l(locale);
    l.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = l.toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

namespace {

// The stored form with at most `significant` significant digits.
QString storedText(double value, int significant) {
    // Infinities and NaN have no stored form and are written as 0.
    if (!std::isfinite(value) || value == 0) return QStringLiteral("0");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(value));
    const QString t = QString::fromLatin1(buf);
    const int e = t.indexOf(u'e');
    QString digits;  // the C library may write the user's decimal separator: keep the digits only
    for (int i = 0; i < e; ++i)
        if (t.at(i).isDigit()) digits += t.at(i);
    const int exp = t.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0')) digits.chop(1);

    QString body;
    // Very small and very large numbers take the exponent form, with at least two exponent digits:
    // 0.00001 is 1E-05 and 1e15 is 1E+15.
    if (exp < -4 || exp >= 15) {
        body = digits.left(1);
        if (digits.size() > 1) body += u'.' + digits.mid(1);
        body += QStringLiteral("E%1%2").arg(QLatin1Char(exp < 0 ? '-' : '+')).arg(std::abs(exp), 2, 10, QChar(u'0'));
    } else if (exp < 0) {
        // No zero is written before the point: 0.05 has exponent -2 and becomes .05.
        body = u'.' + QString(-exp - 1, QChar(u'0')) + digits;
    } else {
        // Puts back the integer zeros removed with the trailing ones: 1200 is down to the digits
        // 12 and needs four places.
        const int intLen = exp + 1;
        while (digits.size() < intLen) digits += u'0';
        body = digits.left(intLen);
        if (digits.size() > intLen) body += u'.' + digits.mid(intLen);
    }
    return value < 0 ? u'-' + body : body;
}

}  // namespace

QString Num_StoredText(double value) { return storedText(value, 15); }

QString Num_StoredTextSingle(float value) { return storedText(value, 7); }

QString Num_StoredTextExact(double value) {
    // 17 significant digits bring back every double; fewer suffice for most
    // values, and those keep the shorter text older records have.
    for (int digits = 15; digits < 17; ++digits) {
        const QString text = storedText(value, digits);
        // 0.1 passes at once as .1. The sum 0.1 + 0.2 reads back as 0.3 with 15 and with 16
        // digits, so it gets all 17.
        if (Num_ReadStored(text) == value) return text;
    }
    return storedText(value, 17);
}

// Reads the number at the start of the text and ignores whatever follows, so "12abc" is 12. The
// result is also 0 when nothing could be read; a caller that must tell the cases apart passes
// `reading`, which may be null.
double Num_ReadStored(const QString& text, NumReading* reading) {
    if (reading) *reading = NumReading{};
    // Accepts only ASCII digits, whereas QChar::isDigit also takes those of other scripts.
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (text.at(i) == u' ' || text.at(i) == u'\t')) ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) ++i;
    // Digits on both sides of the point are counted together, so ".5" is a number and a lone "."
    // is not.
    qsizetype mantissaDigits = 0;
    while (i < n && isDigit(text.at(i))) ++i, ++mantissaDigits;
    if (i < n && text.at(i) == u'.') {
        ++i;
        while (i < n && isDigit(text.at(i))) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return 0;
    if (reading) reading->found = true;
    qsizetype end = i;
    bool negativeExponent = false;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        negativeExponent = j < n && text.at(j) == u'-';
        if (j < n && (text.at(j) == u'+' || text.at(j) == u'-')) ++j;
        const qsizetype expStart = j;
        while (j < n && isDigit(text.at(j))) ++j;
        if (j > expStart) end = j;  // an "E" without digits is not part of the number
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(text.mid(start, end - start), &ok);
    if (!ok || !std::isfinite(v)) {
        // A failure with a negative exponent is a number too small for a double, so it counts as 0
        // and is not flagged.
        if (reading) reading->tooLarge = !negativeExponent;
        return 0;
    }
    return v;
}
