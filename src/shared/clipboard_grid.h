#pragma once
// Grids on the clipboard as plain text: the cells of a row separated by TAB,
// every row (the last one too) ended by CR LF, each cell the text the grid
// shows. One writer for every grid that copies, one parser for every grid
// that pastes.

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

QString Misc_GridClipboardText(int32_t rows, int32_t cols, const std::function<QString(int32_t row, int32_t col)>& cell);
QString Misc_GridClipboardText(const QList<QStringList>& rows);

// A rectangular block of cell texts; a cell holds only digits, minus signs and
// the user's decimal separator, and may be empty.
struct PasteGrid {
    int32_t rows = 0;
    int32_t cols = 0;
    QStringList cells;  // row by row

    bool IsEmpty() const { return rows <= 0 || cols <= 0; }
    // The text of a cell; the empty text outside the block.
    QString Cell(int32_t row, int32_t col) const;
};

enum class PasteParseStatus { Ok, Unreadable, TooLarge };

struct PasteParseResult {
    PasteParseStatus status = PasteParseStatus::Unreadable;
    PasteGrid grid;  // empty unless status is Ok
};

// Reads clipboard text into a block of at most maxRows x maxCols cells.
// Lenient: CR LF, LF, LF CR or CR end a row, the text may lack the final line
// end, blanks are dropped and "." or "," becomes the locale's decimal
// separator. Any other character, or a row whose cell count differs from the
// first row's (a shorter unterminated last row is filled with empty cells),
// makes the text unreadable, and so does a text that holds no cell character
// at all. A text without any line end is one row.
PasteParseResult PasteGrid_Parse(const QString& text, int32_t maxRows, int32_t maxCols,
                                 const QLocale& locale = QLocale());

// PasteGrid_Parse with the user's locale; a block that is too large shows
// "Area to be pasted is too large". Every refusal gives an empty block.
PasteGrid Misc_ParsePasteGrid(const QString& text, int32_t maxRows, int32_t maxCols);
