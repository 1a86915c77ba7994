/*
 * Builds limits whose numbers agree with their displayed text, then checks typed text against
 * them.
 */
#include "shared/cell_input_rules.h"

#include "shared/numbers.h"

QString CellInput_NumberText(double value, const QLocale& locale) {
    QString text = Num_Format(value, QStringLiteral("0.##########"), locale);
    // The format can leave a bare separator after a whole number, which is cut here.
    if (text.endsWith(Num_DecimalSeparator(locale))) text.chop(1);
    return text;
}

CellLimits CellInput_MakeLimits(double min, double max, const QLocale& locale) {
    CellLimits l;
    l.minText = CellInput_NumberText(min, locale);
    l.maxText = CellInput_NumberText(max, locale);
    // Parsing the text back takes over its rounding: 1/3 is compared as 0.3333333333. The raw
    // limit serves only if parsing fails.
    l.min = Num_Parse(l.minText, locale).value_or(min);
    l.max = Num_Parse(l.maxText, locale).value_or(max);
    return l;
}

QString CellInput_Check(const QString& text, const CellLimits& limits, const QLocale& locale) {
    const std::optional<double> value = Num_Parse(text, locale);
    if (!value) return QStringLiteral("Invalid value!");
    if (limits.min > *value) return QStringLiteral("Value cannot be less than ") + limits.minText + u'!';
    if (limits.max < *value) return QStringLiteral("Value cannot be greater than ") + limits.maxText + u'!';
    return {};
}
