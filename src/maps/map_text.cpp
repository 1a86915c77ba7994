/*
 * Plain numbers have the user's decimal separator swapped for a point before reading; degree texts
 * are parsed unchanged.
 */
#include "maps/map_text.h"

#include "shared/numbers.h"

#include <QLocale>

double MapText_PlainNumber(const QString& text) {
    const QChar separator = Num_DecimalSeparator();
    if (separator == QLatin1Char('.')) return Num_ReadStored(text);
    QString s = text;
    // With a comma separator, "12,5" becomes "12.5".
    s.replace(separator, QLatin1Char('.'));
    return Num_ReadStored(s);
}

double MapText_DegreeNumber(const QString& text) { return Num_Parse(text).value_or(0.0); }

bool MapText_HasDigit(const QString& text) {
    // Only ASCII 0 to 9 count.
    for (const QChar ch : text)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) return true;
    return false;
}
