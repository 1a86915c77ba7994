/*
 * Keeps the cells in one vector and passes changes of shape, cells, selection and sizes through
 * small gate methods. While redraw is on, a gate calls its virtual hook at once; otherwise it sets
 * a pending flag that SetRedraw later turns into a hook call. Setters store first and notify
 * afterwards, so a hook reads the new state. Row and column counts change only in reshape, which
 * also pulls the fixed counts and the selection back into bounds.
 */
#include "maps/cell_grid.h"

namespace {
int32_t atLeastZero(int32_t n) { return n < 0 ? 0 : n; }
}  // namespace

// ---------------------------------------------------------------- shape

void CellGrid::reshape(int32_t rows, int32_t cols) {
    rows = atLeastZero(rows);
    cols = atLeastZero(cols);
    if (rows == rows_ && cols == cols_) return;
    // Both factors are widened before multiplying, so the product is not formed in 32 bits.
    std::vector<Cell> cells(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    const int32_t keepRows = std::min(rows, rows_), keepCols = std::min(cols, cols_);
    // A cell's index depends on the column count, so cells have to be moved one by one: going from
    // 3 to 4 columns takes cell (1, 0) from index 3 to index 4. The old index needs the old cols_,
    // which is why the members are updated only afterwards.
    for (int32_t r = 0; r < keepRows; ++r)
        for (int32_t c = 0; c < keepCols; ++c)
            cells[static_cast<size_t>(r) * cols + c] = std::move(cells_[static_cast<size_t>(r) * cols_ + c]);
    cells_ = std::move(cells);
    colWidths_.resize(static_cast<size_t>(cols), GRID_DEFAULT_COLWIDTH);
    rowHeights_.resize(static_cast<size_t>(rows), GRID_DEFAULT_ROWHEIGHT);
    rows_ = rows;
    cols_ = cols;
    // The fixed counts shrink before the selection is checked, because clampRow and clampCol take
    // their lower bound from them.
    fixedRows_ = std::min(fixedRows_, rows_);
    fixedCols_ = std::min(fixedCols_, cols_);
    keepSelectionInside();
    shapeChanged();
}

void CellGrid::SetRows(int32_t n) { reshape(n, cols_); }
void CellGrid::SetCols(int32_t n) { reshape(rows_, n); }

void CellGrid::SetFixedRows(int32_t n) {
    n = std::min(atLeastZero(n), rows_);
    if (n == fixedRows_) return;
    fixedRows_ = n;
    keepSelectionInside();
    shapeChanged();
}

void CellGrid::SetFixedCols(int32_t n) {
    n = std::min(atLeastZero(n), cols_);
    if (n == fixedCols_) return;
    fixedCols_ = n;
    keepSelectionInside();
    shapeChanged();
}

// ---------------------------------------------------------------- cells

QString CellGrid::TextMatrix(int32_t row, int32_t col) const {
    if (!inside(row, col)) return {};
    return cells_[static_cast<size_t>(row) * cols_ + col].text;
}

void CellGrid::SetTextMatrix(int32_t row, int32_t col, const QString& text) {
    if (!inside(row, col)) return;
    QString& t = cells_[static_cast<size_t>(row) * cols_ + col].text;
    // An equal text ends here without a notification, so refilling a map reports only the cells
    // that differ.
    if (t == text) return;
    t = text;
    cellsChanged(row, col, row, col);
}

int32_t CellGrid::CellBackColor(int32_t row, int32_t col) const {
    if (!inside(row, col)) return GRID_DEFAULT_BACKCOLOR;
    return cells_[static_cast<size_t>(row) * cols_ + col].color;
}

void CellGrid::SetCellBackColor(int32_t row, int32_t col, int32_t color) {
    if (!inside(row, col)) return;
    int32_t& c = cells_[static_cast<size_t>(row) * cols_ + col].color;
    if (c == color) return;
    c = color;
    cellsChanged(row, col, row, col);
}

bool CellGrid::IsDataCell(int32_t row, int32_t col) const {
    return inside(row, col) && row >= fixedRows_ && col >= fixedCols_;
}

// ---------------------------------------------------------------- selection

int32_t CellGrid::clampRow(int32_t row) const {
    // An empty grid has no valid row; going on would give std::clamp an upper bound of -1, below
    // its lower one.
    if (rows_ == 0) return 0;
    // With 4 rows and 1 fixed, the result lies in 1..3. When headers take up all the rows there is
    // no data row, and the bound falls back to 0 so that it stays below the row count.
    const int32_t low = fixedRows_ < rows_ ? fixedRows_ : 0;
    return std::clamp(row, low, rows_ - 1);
}

int32_t CellGrid::clampCol(int32_t col) const {
    if (cols_ == 0) return 0;
    const int32_t low = fixedCols_ < cols_ ? fixedCols_ : 0;
    return std::clamp(col, low, cols_ - 1);
}

void CellGrid::keepSelectionInside() {
    const int32_t row = clampRow(row_), col = clampCol(col_), rowSel = clampRow(rowSel_), colSel = clampCol(colSel_);
    if (row == row_ && col == col_ && rowSel == rowSel_ && colSel == colSel_) return;
    row_ = row;
    col_ = col;
    rowSel_ = rowSel;
    colSel_ = colSel;
    selectionChanged();
}

void CellGrid::SetRow(int32_t row) {
    // Both ends are set, which drops any stretched selection; a caller selecting a range sets Row
    // first and RowSel after it.
    row_ = rowSel_ = clampRow(row);
    selectionChanged();
}

void CellGrid::SetCol(int32_t col) {
    col_ = colSel_ = clampCol(col);
    selectionChanged();
}

void CellGrid::SetRowSel(int32_t row) {
    rowSel_ = clampRow(row);
    selectionChanged();
}

void CellGrid::SetColSel(int32_t col) {
    colSel_ = clampCol(col);
    selectionChanged();
}

// Leaves out selectionChanged on purpose: the values come from the widget, and notifying would
// send its own selection back to it.
void CellGrid::TakeSelection(int32_t row, int32_t col, int32_t rowSel, int32_t colSel) {
    row_ = clampRow(row);
    col_ = clampCol(col);
    rowSel_ = clampRow(rowSel);
    colSel_ = clampCol(colSel);
}

// ---------------------------------------------------------------- sizes

int32_t CellGrid::ColWidth(int32_t col) const {
    if (col < 0 || col >= cols_) return 0;
    return colWidths_[static_cast<size_t>(col)];
}

void CellGrid::SetColWidth(int32_t col, int32_t twips) {
    if (col < 0 || col >= cols_) return;
    colWidths_[static_cast<size_t>(col)] = atLeastZero(twips);
    sizesChanged();
}

int32_t CellGrid::RowHeight(int32_t row) const {
    if (row < 0 || row >= rows_) return 0;
    return rowHeights_[static_cast<size_t>(row)];
}

void CellGrid::SetRowHeight(int32_t row, int32_t twips) {
    if (row < 0 || row >= rows_) return;
    rowHeights_[static_cast<size_t>(row)] = atLeastZero(twips);
    sizesChanged();
}

// ---------------------------------------------------------------- redraw and notifications

void CellGrid::SetRedraw(bool on) {
    if (on == redraw_) return;
    redraw_ = on;
    if (!on) return;
    // The flags are copied and cleared before any hook runs, so a change that a hook makes with
    // redraw off again sets a fresh flag that is not lost.
    const bool shape = pendingShape_, cells = pendingCells_, selection = pendingSelection_, sizes = pendingSizes_;
    pendingShape_ = pendingCells_ = pendingSelection_ = pendingSizes_ = false;
    // A shape change stands for cells and sizes too, and brings a selection notice with it. The
    // positions of changed cells were not recorded, so one cell written in a 16 x 16 grid is
    // reported as (0, 0) to (15, 15).
    if (shape)
        GridShapeChanged();
    else if (cells && rows_ > 0 && cols_ > 0)
        GridCellsChanged(0, 0, rows_ - 1, cols_ - 1);
    if (sizes && !shape) GridSizesChanged();
    if (selection || shape) GridSelectionChanged();
}

void CellGrid::SetReadOnly(bool on, const QString& reason) {
    // The reason is dropped when the grid is writable, so a leftover text cannot make two writable
    // states look different.
    const QString why = on ? reason : QString();
    if (on == readOnly_ && why == readOnlyReason_) return;
    readOnly_ = on;
    readOnlyReason_ = why;
    // Goes out even while redraw is off; this state has no pending flag.
    GridReadOnlyChanged();
}

void CellGrid::shapeChanged() {
    if (redraw_)
        GridShapeChanged();
    else
        pendingShape_ = true;
}

void CellGrid::cellsChanged(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    if (redraw_)
        GridCellsChanged(top, left, bottom, right);
    else
        pendingCells_ = true;
}

void CellGrid::sizesChanged() {
    if (redraw_)
        GridSizesChanged();
    else
        pendingSizes_ = true;
}

void CellGrid::selectionChanged() {
    if (redraw_)
        GridSelectionChanged();
    else
        pendingSelection_ = true;
}

std::optional<QString> CellGrid::AskCellValue(const QString& prefill, double lower, double upper) const {
    // Gives the same empty result as a cancelled dialog, so callers need only one test for "no
    // value entered".
    if (!cellInput_) return std::nullopt;
    return cellInput_(prefill, lower, upper);
}
