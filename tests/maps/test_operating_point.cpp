// Fractional axis coordinates, the live operating point and cell colours.

#include "maps_fixture.h"

namespace {

// Takes the place of a marker on the screen: it stores the last position and visibility the editor
// gave it, so tests can compare them as numbers.
class RecordingIndicator : public OperatingPointIndicator {
public:
    void MoveTo(double column, double row) override {
        this->column = column;
        this->row = row;
        ++moves;
    }
    void SetShown(bool s) override { shown = s; }
    // A start value outside the positions expected below, so a marker that was not moved is easy
    // to tell.
    double column = -99, row = -99;
    bool shown = false;
    int moves = 0;
};

}  // namespace

TEST(FindCoord, RisingFallingAndFlatPoints) {
    struct Case {
        std::vector<int32_t> points;
        int32_t value;
        float position;
    };
    // A value between two points gives a fraction, so 15 on 0, 10, 20 is 1.5; a value beyond an
    // end stops at that end. Falling points work in mirror image: 15 on 20, 10, 0 is 0.5, and 30
    // stops at 0. On a flat axis a value equal or below gives the first point and one above gives
    // the last. One point or none gives 0.
    const Case cases[] = {
        {{0, 10, 20}, 15, 1.5F}, {{0, 10, 20}, -5, 0.0F}, {{0, 10, 20}, 25, 2.0F}, {{0, 10, 20}, 20, 2.0F},
        {{0, 10, 20}, 10, 1.0F}, {{0, 10, 20}, 1, 0.1F},
        {{20, 10, 0}, 15, 0.5F}, {{20, 10, 0}, 5, 1.5F}, {{20, 10, 0}, 20, 0.0F}, {{20, 10, 0}, 30, 0.0F},
        {{20, 10, 0}, 0, 2.0F}, {{20, 10, 0}, -3, 2.0F},
        {{0, 0, 0, 0}, 0, 0.0F}, {{0, 0, 0, 0}, -1, 0.0F}, {{0, 0, 0, 0}, 1, 3.0F},
        {{5}, 9, 0.0F}, {{}, 9, 0.0F},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(TableEditor::FindCoord(c.points, c.value), c.position) << c.value;
}

TEST_F(MapsTest, AxisCoordinatesFollowTheGridOrder) {
    auto image = BaseImage("EZK_D-S4");
    TableEditor& ed = Bind(image, kEZKCruiseMap);
    // The periods rise along the image's axis, so they fall across the reversed grid.
    const std::vector<int32_t>& x = ed.XAxisPoints();
    // The checks below rest on this falling order.
    ASSERT_GT(x.front(), x.back());
    EXPECT_FLOAT_EQ(ed.FindXCoord(x[3]), 3.0F);
    // The midpoint is an integer division and may lose half a unit, hence the tolerance.
    EXPECT_NEAR(ed.FindXCoord((x[3] + x[4]) / 2), 3.5F, 0.02F);
    // On a falling axis a value above the first point lies before the grid and stops at 0; one
    // below the last stops at 15.
    EXPECT_FLOAT_EQ(ed.FindXCoord(x.front() + 100), 0.0F);
    EXPECT_FLOAT_EQ(ed.FindXCoord(x.back() - 100), 15.0F);
    // Load points 0, 4, ..., 60.
    EXPECT_FLOAT_EQ(ed.FindYCoord(6), 1.5F);
    // 255 is far beyond the last load point, 60, and stops at its index.
    EXPECT_FLOAT_EQ(ed.FindYCoord(255), 15.0F);
}

TEST_F(MapsTest, OperatingPointPlacesBothMarkers) {
    auto image = BaseImage("EZK_D-S4");
    TableEditor& ed = Bind(image, kEZKCruiseMap);
    RecordingIndicator a, b;
    // Markers of a new editor do not move until given.
    ed.ShowOperatingPoint(1000, 10, 0, 0, 0);
    EXPECT_EQ(a.moves, 0);

    ed.SetOperatingPointControls(&a, &b);
    // -1 stands for no position; the call made before the markers were given leaves none behind.
    EXPECT_EQ(ed.OperatingPointX(), -1.0F);
    const int32_t period = (ed.XAxisPoints()[5] + ed.XAxisPoints()[6]) / 2;
    ed.ShowOperatingPoint(period, 10, 0, 0, 0);
    EXPECT_FLOAT_EQ(ed.OperatingPointX(), ed.FindXCoord(period));
    // Load 10 lies halfway between the points 8 (index 2) and 12 (index 3).
    EXPECT_FLOAT_EQ(ed.OperatingPointY(), 2.5F);
    for (const RecordingIndicator* m : {&a, &b}) {
        EXPECT_TRUE(m->shown);
        // Markers count in grid cells from the outer edge: 1 for the header and 0.5 to reach the
        // middle of the cell. Row position 2.5 thus becomes 4.0, the border between grid rows 3
        // and 4.
        EXPECT_DOUBLE_EQ(m->column, 1.5 + ed.OperatingPointX());
        EXPECT_DOUBLE_EQ(m->row, 1.5 + 2.5);
    }

    ed.HideOperatingPoint();
    EXPECT_FALSE(a.shown);
    EXPECT_FALSE(b.shown);
    EXPECT_EQ(ed.OperatingPointX(), -1.0F);
    EXPECT_EQ(ed.OperatingPointY(), -1.0F);

    // One marker alone counts as none.
    ed.SetOperatingPointControls(&a, nullptr);
    ed.ShowOperatingPoint(period, 10, 0, 0, 0);
    // The marker that was given stays hidden as well.
    EXPECT_FALSE(a.shown);
    ed.HideOperatingPoint();  // only resets the position
    EXPECT_EQ(ed.OperatingPointX(), -1.0F);
}

TEST_F(MapsTest, OperatingPointOnAxesWithoutALiveQuantity) {
    auto image = BaseImage("EZK_D-S4");
    RecordingIndicator a, b;

    // Cylinder trim: the markers sit over the first column and the OP keys do nothing.
    TableEditor& trim = Bind(image, kEZKCylinderTrim);
    trim.SetOperatingPointControls(&a, &b);
    trim.ShowOperatingPoint(2000, 10, 0, 0, 0);
    // The position reads -1, yet the marker goes to 1.5 as for position 0; 1.5 - 1 would put it on
    // the header column.
    EXPECT_EQ(trim.OperatingPointX(), -1.0F);
    EXPECT_EQ(trim.OperatingPointY(), 0.0F);
    EXPECT_DOUBLE_EQ(a.column, 1.5);
    EXPECT_DOUBLE_EQ(a.row, 1.5);
    // A copy of the whole image, so a change to any byte by the key would be seen.
    const QByteArray before = image->GetImage();
    trim.KeyPress(TableEditor::BOGUSKEY_INC1OP);
    EXPECT_EQ(image->GetImage(), before);

    // A one-row map: the OP keys act on its row, at the nearest column.
    TableEditor& knock = Bind(image, kEZKKnockMap);
    knock.SetOperatingPointControls(&a, &b);
    // A quarter of the way from point 4 to point 5, so the nearest column is 4, which is grid
    // column 5. Load 99 has no effect on a map with one row.
    const int32_t period = knock.XAxisPoints()[4] - (knock.XAxisPoints()[4] - knock.XAxisPoints()[5]) / 4;
    knock.ShowOperatingPoint(period, 99, 0, 0, 0);
    EXPECT_EQ(knock.OperatingPointY(), 0.0F);
    ASSERT_NEAR(knock.OperatingPointX(), 4.25F, 0.05F);
    const auto raw = [&] { return knock.TextToValue(knock.Grid()->TextMatrix(1, 5), 0); };
    const int32_t cell = raw();
    knock.KeyPress(TableEditor::BOGUSKEY_INC2OP);
    // The key adds 8 but stops at the map's upper limit: a cell at 50 would end at 54.
    EXPECT_EQ(raw(), std::min(cell + 8, 54));

    // The warm-up map follows the coolant byte.
    TableEditor& warm = Bind(image, kEZKWarmupMap);
    warm.SetOperatingPointControls(&a, &b);
    warm.ShowOperatingPoint(0, 0, 231, 0, 0);  // halfway between the codes 239 and 223
    EXPECT_FLOAT_EQ(warm.OperatingPointX(), 0.5F);
    // Two header rows and half a cell, at row position 0.
    EXPECT_DOUBLE_EQ(a.row, 2.5);  // below the two header rows
}

TEST_F(MapsTest, EZFLoadIndexesTheImagesLoadTable) {
    ImageBuilder builder;
    builder.EZK();
    // A falling table 200, 190, ... 50, so each index gives a byte of its own.
    for (int32_t k = 0; k < 16; ++k) builder.Byte(0x11F0 + k, 200 - 10 * k);
    auto image = Built(builder);
    // Makes sure the image finds the table where it was written; without that the lookups below
    // would prove nothing.
    ASSERT_EQ(image->GetEPROMAddress(35), 0x11F0);
    TableEditor& ed = Bind(image, {17, TableEditor::IGNRPMAXIS1, TableEditor::EZFLOADAXIS, 0, 0, 255, 0});
    RecordingIndicator a, b;
    ed.SetOperatingPointControls(&a, &b);
    ed.ShowOperatingPoint(0, 10, 0, 0, 0);  // 10 / 4 = 2.5 goes to 2
    // The load is turned into a table index, and the byte there, 200 - 10 * 2 = 180, is then
    // looked up on the Y axis. Halves go to the even index, which is why 2.5 falls to 2 and 3.5
    // rises to 4.
    EXPECT_FLOAT_EQ(ed.OperatingPointY(), ed.FindYCoord(180));
    ed.ShowOperatingPoint(0, 14, 0, 0, 0);  // 3.5 goes to 4
    EXPECT_FLOAT_EQ(ed.OperatingPointY(), ed.FindYCoord(160));
}

TEST_F(MapsTest, CellColoursByDataPosition) {
    TableEditor& ed = Bind(BaseImage("QVL_D"), kBaseFuelMap);
    // The current cell is put away from the cell to be coloured, to show that colouring leaves it
    // alone.
    Select(3, 4);
    const int32_t red = Grid_RGB(255, 0, 0);
    ed.SetCellColor(0, 0, red);
    // Data position (0, 0) is grid cell (1, 1), past the headers.
    EXPECT_EQ(grid.CellBackColor(1, 1), red);
    EXPECT_EQ(ed.GetCellColor(0, 0), red);
    EXPECT_EQ(ed.GetCellColor(1, 1), GRID_DEFAULT_BACKCOLOR);
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.Col(), 4);

    // The same rectangle whichever corner the selection started from.
    const int32_t grey = Grid_RGB(208, 208, 208);
    // From the lower right corner (5, 6) up to (2, 3); the second grid below selects the same
    // cells from the opposite corner.
    Select(5, 6, 2, 3);
    ed.SetSelectedCellsColor(grey);
    CellGrid other;
    TableEditor ed2;
    ed2.SetEPROM(ed.Image());
    ed2.SetControl(&other);
    ed2.SetMap(1);
    ed2.SetXAxisType(TableEditor::MAPRPMAXIS);
    ed2.SetYAxisType(TableEditor::MAPMAFAXIS);
    ed2.RenderTable();
    other.SetRow(2);
    other.SetCol(3);
    other.SetRowSel(5);
    other.SetColSel(6);
    ed2.SetSelectedCellsColor(grey);
    // Goes over the headers too, so colour outside the 4 by 4 rectangle fails the test as much as
    // a gap inside it.
    for (int32_t r = 0; r < 17; ++r)
        for (int32_t c = 0; c < 17; ++c) {
            const bool inside = r >= 2 && r <= 5 && c >= 3 && c <= 6;
            EXPECT_EQ(other.CellBackColor(r, c) == grey, inside) << r << "," << c;
            EXPECT_EQ(grid.CellBackColor(r, c) == grey, inside) << r << "," << c;
        }
    // Colouring leaves the selection with its direction, from row 5 to row 2, and redraw switched
    // on.
    EXPECT_EQ(grid.Row(), 5);
    EXPECT_EQ(grid.RowSel(), 2);
    EXPECT_TRUE(grid.Redraw());
}
