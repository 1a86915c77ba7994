// The display-free grid: shape, selection kept on data cells, redraw.

#include "maps/cell_grid.h"

#include <gtest/gtest.h>

namespace {

class CountingGrid : public CellGrid {
public:
    int shapes = 0, cells = 0, selections = 0;

protected:
    void GridShapeChanged() override { ++shapes; }
    void GridCellsChanged(int32_t, int32_t, int32_t, int32_t) override { ++cells; }
    void GridSelectionChanged() override { ++selections; }
};

}  // namespace

TEST(CellGrid, ReshapingKeepsWhatStaysInside) {
    CellGrid g;
    g.SetCols(3);
    g.SetRows(3);
    g.SetTextMatrix(1, 1, "a");
    g.SetTextMatrix(2, 2, "b");
    g.SetCellBackColor(1, 1, Grid_RGB(1, 2, 3));
    g.SetCols(2);
    g.SetRows(4);
    EXPECT_EQ(g.TextMatrix(1, 1), "a");
    EXPECT_EQ(g.CellBackColor(1, 1), 0x030201);
    EXPECT_EQ(g.TextMatrix(2, 2), "");
    g.SetCols(3);
    EXPECT_EQ(g.TextMatrix(2, 2), "");  // gone with its column
    // Outside the grid: nothing read, nothing written.
    g.SetTextMatrix(-1, 0, "x");
    g.SetTextMatrix(4, 0, "x");
    EXPECT_EQ(g.TextMatrix(-1, 0), "");
    EXPECT_EQ(g.TextMatrix(9, 9), "");
    EXPECT_EQ(g.CellBackColor(9, 9), GRID_DEFAULT_BACKCOLOR);
    EXPECT_EQ(g.ColWidth(7), 0);
    // Fixed counts never pass the counts.
    g.SetFixedRows(9);
    EXPECT_EQ(g.FixedRows(), 4);
    g.SetRows(2);
    EXPECT_EQ(g.FixedRows(), 2);
    g.SetRows(-3);
    EXPECT_EQ(g.Rows(), 0);
}

TEST(CellGrid, TheSelectionStaysOnDataCells) {
    CellGrid g;
    g.SetCols(5);
    g.SetRows(4);
    g.SetFixedCols(1);
    g.SetFixedRows(2);
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(g.Col(), 1);
    g.SetRow(0);
    EXPECT_EQ(g.Row(), 2);
    g.SetRow(3);
    g.SetCol(4);
    g.SetRowSel(2);
    g.SetColSel(2);
    EXPECT_EQ(g.SelTop(), 2);
    EXPECT_EQ(g.SelBottom(), 3);
    EXPECT_EQ(g.SelLeft(), 2);
    EXPECT_EQ(g.SelRight(), 4);
    // Setting Row or Col makes the selection one cell on that axis.
    g.SetCol(3);
    EXPECT_EQ(g.ColSel(), 3);
    EXPECT_EQ(g.RowSel(), 2);
    g.SetRowSel(99);
    EXPECT_EQ(g.RowSel(), 3);
    // Shrinking pulls the selection back inside.
    g.SetCols(3);
    EXPECT_EQ(g.Col(), 2);
    EXPECT_FALSE(g.IsDataCell(1, 1));
    EXPECT_TRUE(g.IsDataCell(2, 1));
}

TEST(CellGrid, RedrawOffHoldsBackTheNotifications) {
    CountingGrid g;
    g.SetCols(3);
    g.SetRows(3);
    const int shapes = g.shapes;
    g.SetRedraw(false);
    g.SetCols(4);
    g.SetTextMatrix(1, 1, "x");
    g.SetRow(2);
    EXPECT_EQ(g.shapes, shapes);
    EXPECT_EQ(g.cells, 0);
    g.SetRedraw(true);
    EXPECT_EQ(g.shapes, shapes + 1);  // once, for everything
    EXPECT_GE(g.selections, 1);
    g.SetTextMatrix(1, 1, "x");  // unchanged: no notification
    g.SetTextMatrix(1, 2, "y");
    EXPECT_EQ(g.cells, 1);
    EXPECT_FALSE(g.AskCellValue("1", 0, 1).has_value());  // no dialog installed
}
