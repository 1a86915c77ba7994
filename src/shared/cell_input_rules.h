#pragma once
// The checks of the cell-value dialog, apart from its widgets.
//
// A limit is kept as a number and shown as its decimal text; the number
// compared is the one the text shows, so that a value the user types equal to
// a shown limit is always accepted.

#include <QLocale>
#include <QString>

struct CellLimits {
    double min = 0;
    double max = 0;
    QString minText;
    QString maxText;
};

// The decimal text of a number as the dialog shows a limit: up to ten
// decimals, no trailing zeros, the locale's decimal separator, no grouping.
QString CellInput_NumberText(double value, const QLocale& locale = QLocale());

CellLimits CellInput_MakeLimits(double min, double max, const QLocale& locale = QLocale());

// The message refusing the text, or an empty text when the text is a number
// within the limits (a value equal to a limit is accepted).
QString CellInput_Check(const QString& text, const CellLimits& limits, const QLocale& locale = QLocale());
