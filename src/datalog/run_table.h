#pragma once
// The cells of one data-log run: a header of column captions and rows of
// samples, held column by column in one 64-bit word per cell.
//
// A number is stored as the whole number of its shown digits together with
// its count of decimals (12.5 shown with two decimals is 1250 and 2), so its
// text is written only when a cell is shown or copied, always exactly as
// Num_Format would have written it, with the user's decimal separator.
// Texts that are no such number (a hand-edited file's "n/a", "-0.5",
// "007") are kept apart per column, so every cell reads back as it was set.
//
// Rows here are data rows, from 0. Where the runs speak of grid rows, row 0
// is the header and grid row r is data row r - 1.

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// Data rows of a full run: a recording goes on in a new run, a load stops.
// The cells grow in steps that end at this size, so a full run holds no
// unused room.
inline constexpr int32_t DATALOG_MAX_ROWS = 10000;

// A block of grid cells: rows row1..row2 (0 = the header) and columns
// col1..col2, both ends included and in ascending order.
struct GridBlock {
    int32_t row1 = 0;
    int32_t col1 = 0;
    int32_t row2 = 0;
    int32_t col2 = 0;
};

class RunTable {
public:
    // Columns: one per caption. Existing rows get or lose cells to match.
    void SetHeader(const QStringList& captions);
    const QStringList& Header() const { return header_; }
    int32_t Cols() const { return static_cast<int32_t>(header_.size()); }
    int32_t Rows() const { return rows_; }
    // Rows including the header row: 0 while there is no header.
    int32_t GridRows() const { return Cols() > 0 ? rows_ + 1 : 0; }
    // No header, no rows.
    void Clear();

    // Appends an empty row and returns its number.
    int32_t AppendRow();
    // Room for that many rows without moving the cells again.
    void Reserve(int32_t rows);
    // Removes `count` rows from `first` on; out-of-range parts are ignored.
    void RemoveRows(int32_t first, int32_t count);
    // Removes every row whose cell in `col` has one of the given texts;
    // the count of rows removed.
    int32_t RemoveRowsWithText(int32_t col, const QStringList& texts);

    // A number shown with `decimals` fixed decimals (0 for a whole number),
    // rounded as Num_Format rounds: `significant` 15 for a double, 7 for a
    // single (Num_FormatSingle). A value beyond what a cell holds as a number
    // (not finite, too large) keeps the text Num_Format gives it.
    void SetNumber(int32_t row, int32_t col, double value, int decimals, int significant = 15);
    void SetInteger(int32_t row, int32_t col, int64_t value);
    // Any text; one that reads as a number written with `separator` is held
    // as that number and reads back as the same text.
    void SetText(int32_t row, int32_t col, const QString& text, QChar separator);
    void SetEmpty(int32_t row, int32_t col);
    // The fast way for a file's cell: sets the number that `text` (bytes,
    // written with `separator`) stands for and returns true when it is one
    // that SetText would hold as a number; false and the cell unchanged
    // otherwise.
    bool SetNumberText(int32_t row, int32_t col, const char* text, qsizetype size, char separator);

    // The cell's text with the given decimal separator ("" for an empty cell
    // or a cell outside the table).
    QString Text(int32_t row, int32_t col, QChar separator) const;
    // The value of a cell that holds a number; nothing for empty and other
    // text cells (their text is Text()).
    std::optional<double> Number(int32_t row, int32_t col) const;
    bool IsNumber(int32_t row, int32_t col) const;
    bool IsEmpty(int32_t row, int32_t col) const;

    // Grid text of a block: per row the cells joined by TAB, CR LF after every
    // row; the header row is part of it when the block starts at grid row 0.
    // Rows and columns outside the table are left out.
    QString GridText(const GridBlock& block, QChar separator) const;
    // The whole table, header included, as GridText; "" without columns.
    QString AllText(QChar separator) const;
    // Appends one grid row's cells col1..col2 joined by TAB, without a line end.
    void AppendGridRow(QString& out, int32_t gridRow, int32_t col1, int32_t col2, QChar separator) const;

    // Bytes held by the cells (for the memory benchmark's report).
    size_t CellBytes() const;

private:
    struct Column {
        std::vector<int64_t> cells;
        QHash<int32_t, QString> texts;  // the cells that hold other text or too large a number
    };
    bool inside(int32_t row, int32_t col) const { return row >= 0 && row < rows_ && col >= 0 && col < Cols(); }
    void appendCell(QString& out, int32_t row, int32_t col, QChar separator) const;
    // A text kept apart; a number's text has "." for the decimal separator.
    void setOtherText(int32_t row, int32_t col, const QString& text, bool numberText);

    QStringList header_;
    std::vector<Column> columns_;
    int32_t rows_ = 0;
};
