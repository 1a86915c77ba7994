/*
 * Turns grids into TAB-separated text and parses such text back into a rectangular block. Parsing
 * takes two passes: the first validates characters and row widths while flattening the text into
 * one run of cells, the second deals that run out into a grid of the counted size. A result keeps
 * its default Unreadable status until a pass proves otherwise, so the early returns need not set
 * it.
 */
#include "shared/clipboard_grid.h"

#include "shared/numbers.h"
#include "shared/services.h"

#include <algorithm>

QString Misc_GridClipboardText(int32_t rows, int32_t cols, const std::function<QString(int32_t, int32_t)>& cell) {
    QString text;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            if (c > 0) text += u'\t';
            text += cell(r, c);
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString Misc_GridClipboardText(const QList<QStringList>& rows) {
    QString text;
    for (const QStringList& row : rows) text += row.join(u'\t') + QStringLiteral("\r\n");
    return text;
}

QString PasteGrid::Cell(int32_t row, int32_t col) const {
    if (row < 0 || col < 0 || row >= rows || col >= cols) return {};
    // Cells are stored row by row; a list shorter than rows x cols reads as empty text at its end.
    const qsizetype i = static_cast<qsizetype>(row) * cols + col;
    return i < cells.size() ? cells.at(i) : QString();
}

PasteParseResult PasteGrid_Parse(const QString& text, int32_t maxRows, int32_t maxCols, const QLocale& locale) {
    PasteParseResult result;
    if (text.isEmpty()) return result;
    const QChar decimal = Num_DecimalSeparator(locale);

    // First pass: normalise into one TAB-separated run of cells and count.
    QString s;
    s.reserve(text.size());
    // col counts the cells of the current row from 1; cols stays 0 until the first line end fixes
    // the width.
    int32_t col = 1, rows = 1, cols = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == u'\t') {
            s += u'\t';
            ++col;
        } else if (ch == u'\r' || ch == u'\n') {
            if (cols == 0)
                cols = col;
            else if (col != cols)
                return result;
            col = 1;
            ++rows;
            // A line end also becomes a TAB, because the second pass finds row breaks by counting
            // cells.
            s += u'\t';
            // Only the opposite character completes a pair, so LF LF counts as two line ends.
            const QChar pair = ch == u'\r' ? QChar(u'\n') : QChar(u'\r');
            if (i + 1 < text.size() && text.at(i + 1) == pair) ++i;
        } else if (ch == u' ') {
            continue;
        } else if ((ch >= u'0' && ch <= u'9') || ch == u'-') {
            s += ch;
        } else if (ch == u'.' || ch == u',') {
            s += decimal;
        } else {
            return result;
        }
    }
    // With col at 1, a trailing TAB can only stem from a line end, as a cell TAB would have raised
    // col. The row counted after that line end does not exist and is taken off again.
    const bool endedWithLineEnd = col == 1 && s.endsWith(u'\t');
    if (endedWithLineEnd) {
        --rows;
        s.chop(1);
    } else if (cols == 0) {
        cols = col;  // a single row without a line end
    } else if (col > cols) {
        return result;  // an unterminated last row longer than the others
    }

    // Blanks and line ends alone hold nothing to paste.
    if (!std::any_of(s.cbegin(), s.cend(), [](QChar ch) { return ch != u'\t'; })) return result;

    if (rows > maxRows || cols > maxCols) {
        result.status = PasteParseStatus::TooLarge;
        return result;
    }

    // Second pass: fill the block; the counts above keep every cell inside it.
    PasteGrid grid;
    grid.rows = rows;
    grid.cols = cols;
    // All cells start empty, so "1 TAB 2 LF 3" gives a 2 x 2 block whose last cell stays empty.
    grid.cells = QStringList(static_cast<qsizetype>(rows) * cols);
    int32_t r = 0, c = 0;
    for (const QChar ch : std::as_const(s)) {
        if (ch == u'\t') {
            // With two columns, the second TAB of a row wraps to column 0 of the next.
            if (++c == cols) {
                c = 0;
                ++r;
            }
        } else if (r < rows) {
            grid.cells[static_cast<qsizetype>(r) * cols + c] += ch;
        }
    }
    result.status = PasteParseStatus::Ok;
    result.grid = std::move(grid);
    return result;
}

PasteGrid Misc_ParsePasteGrid(const QString& text, int32_t maxRows, int32_t maxCols) {
    PasteParseResult parsed = PasteGrid_Parse(text, maxRows, maxCols);
    // Unreadable text gives an empty block without a message.
    if (parsed.status == PasteParseStatus::TooLarge) Misc_MsgBox(QStringLiteral("Area to be pasted is too large"));
    return std::move(parsed.grid);
}
