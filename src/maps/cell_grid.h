#pragma once
// The grid a map editor draws into, apart from any widget: rows and columns
// of cell texts, the first FixedRows rows and FixedCols columns being
// headers, the current cell (Row, Col) with the far corner of the selection
// (RowSel, ColSel), column widths and row heights in twips, cell background
// colours, a redraw switch and the cell-value dialog that typed entry opens.
//
// The map grid widget is a CellGrid: it shows what the grid holds and passes
// the user's selection back. Tests and the benchmark use a plain CellGrid.
//
// Every position outside the grid is harmless: reading gives an empty text or
// the default colour, writing does nothing.

#include <QString>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// A colour as the grid keeps it: red + 256 x green + 65536 x blue.
constexpr int32_t Grid_RGB(int32_t red, int32_t green, int32_t blue) {
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

// The background of a cell no one has coloured.
inline constexpr int32_t GRID_DEFAULT_BACKCOLOR = Grid_RGB(255, 255, 255);
// Width of a column and height of a row until set, in twips (15 twips = one
// pixel on a 96 dpi screen).
inline constexpr int32_t GRID_DEFAULT_COLWIDTH = 600;
inline constexpr int32_t GRID_DEFAULT_ROWHEIGHT = 240;

class CellGrid {
public:
    CellGrid() = default;
    virtual ~CellGrid() = default;
    CellGrid(const CellGrid&) = delete;
    CellGrid& operator=(const CellGrid&) = delete;

    // ---- shape. Cells that stay inside the new shape keep their text and
    // colour. The fixed counts never exceed the row and column counts. The
    // current cell and the selection corner are kept inside the data cells
    // (row FixedRows.., column FixedCols..) whenever there are any.
    int32_t Rows() const { return rows_; }
    int32_t Cols() const { return cols_; }
    int32_t FixedRows() const { return fixedRows_; }
    int32_t FixedCols() const { return fixedCols_; }
    void SetRows(int32_t n);
    void SetCols(int32_t n);
    void SetFixedRows(int32_t n);
    void SetFixedCols(int32_t n);

    // ---- texts and colours
    QString TextMatrix(int32_t row, int32_t col) const;
    void SetTextMatrix(int32_t row, int32_t col, const QString& text);
    int32_t CellBackColor(int32_t row, int32_t col) const;
    void SetCellBackColor(int32_t row, int32_t col, int32_t color);

    // ---- current cell and selection. Setting Row (Col) makes the selection
    // one row (column) high there; RowSel and ColSel then stretch it. Values
    // are kept inside the data cells.
    int32_t Row() const { return row_; }
    int32_t Col() const { return col_; }
    int32_t RowSel() const { return rowSel_; }
    int32_t ColSel() const { return colSel_; }
    void SetRow(int32_t row);
    void SetCol(int32_t col);
    void SetRowSel(int32_t row);
    void SetColSel(int32_t col);
    // The selected rectangle, whichever way it was made.
    int32_t SelTop() const { return std::min(row_, rowSel_); }
    int32_t SelBottom() const { return std::max(row_, rowSel_); }
    int32_t SelLeft() const { return std::min(col_, colSel_); }
    int32_t SelRight() const { return std::max(col_, colSel_); }
    bool IsDataCell(int32_t row, int32_t col) const;

    // ---- sizes in twips
    int32_t ColWidth(int32_t col) const;
    void SetColWidth(int32_t col, int32_t twips);
    int32_t RowHeight(int32_t row) const;
    void SetRowHeight(int32_t row, int32_t twips);

    // ---- redraw. While off, the widget is not told of changes; switching
    // it on again shows everything that changed meanwhile at once.
    bool Redraw() const { return redraw_; }
    void SetRedraw(bool on);

    // ---- a grid whose map cannot be written shows so and takes no edits;
    // `reason` says why where the usual reason (a map the image does not
    // have) is not it.
    bool ReadOnly() const { return readOnly_; }
    QString ReadOnlyReason() const { return readOnlyReason_; }
    void SetReadOnly(bool on, const QString& reason = QString());

    // ---- the cell-value dialog: asks for a value between lower and upper
    // (display units), starting from prefill; nothing when cancelled. The
    // grid widget installs the real dialog; without one nothing is asked.
    using CellInputFunction = std::function<std::optional<QString>(const QString& prefill, double lower, double upper)>;
    void SetCellInput(CellInputFunction input) { cellInput_ = std::move(input); }
    std::optional<QString> AskCellValue(const QString& prefill, double lower, double upper) const;

protected:
    // What a widget showing the grid is told (only while redraw is on).
    virtual void GridShapeChanged() {}
    virtual void GridCellsChanged(int32_t top, int32_t left, int32_t bottom, int32_t right) {}
    virtual void GridSelectionChanged() {}
    virtual void GridReadOnlyChanged() {}
    virtual void GridSizesChanged() {}

    // The user's selection taken over from the widget, without telling it back.
    void TakeSelection(int32_t row, int32_t col, int32_t rowSel, int32_t colSel);

private:
    struct Cell {
        QString text;
        int32_t color = GRID_DEFAULT_BACKCOLOR;
    };
    bool inside(int32_t row, int32_t col) const { return row >= 0 && col >= 0 && row < rows_ && col < cols_; }
    void reshape(int32_t rows, int32_t cols);
    int32_t clampRow(int32_t row) const;
    int32_t clampCol(int32_t col) const;
    void keepSelectionInside();
    void shapeChanged();
    void cellsChanged(int32_t top, int32_t left, int32_t bottom, int32_t right);
    void selectionChanged();
    void sizesChanged();

    int32_t rows_ = 0, cols_ = 0, fixedRows_ = 0, fixedCols_ = 0;
    int32_t row_ = 0, col_ = 0, rowSel_ = 0, colSel_ = 0;
    std::vector<Cell> cells_;  // row by row
    std::vector<int32_t> colWidths_, rowHeights_;
    bool redraw_ = true;
    bool readOnly_ = false;
    QString readOnlyReason_;
    // Changes made while redraw was off.
    bool pendingShape_ = false, pendingCells_ = false, pendingSelection_ = false, pendingSizes_ = false;
    CellInputFunction cellInput_;
};
