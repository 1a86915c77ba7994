#pragma once
// Reading the numbers of map cell and header texts.

#include <QString>

// The leading decimal number of a text (blanks, a sign, digits, a point or
// the user's decimal separator); 0 when the text does not start with one.
// "12,5" reads as 12 where the user's separator is the point.
double MapText_PlainNumber(const QString& text);
// A degree text as the user writes it (the user's decimal separator); 0 when
// it is no number.
double MapText_DegreeNumber(const QString& text);
// True when the text holds at least one digit: a pasted cell without one
// (empty, "-") holds no value.
bool MapText_HasDigit(const QString& text);
