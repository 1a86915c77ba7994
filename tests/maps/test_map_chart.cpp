// The map chart: data taken from the grid's texts, the curve with its
// operating-point line, the bars in 3-D or, without OpenGL, in 2-D.

#include "gl_support.h"
#include "maps/map_chart.h"
#include "maps/map_grid.h"
#include "maps_fixture.h"
#include "support/gl_drivers.h"

#include <QApplication>
#include <QtDataVisualization/Q3DBars>
#include <QtDataVisualization/QBar3DSeries>
#include <QtDataVisualization/QBarDataProxy>

namespace {

// A grid as an editor leaves it: header row 0, header column 0.
void Fill(CellGrid& g, int32_t dataRows, const QStringList& captions, const std::function<QString(int, int)>& cell) {
    // One row and one column more than the data, for the headers: 16 captions and 8 data rows give
    // a grid of 17 columns and 9 rows. The size is set first so that the cells written below
    // exist.
    g.SetCols(static_cast<int32_t>(captions.size()) + 1);
    g.SetRows(dataRows + 1);
    g.SetFixedCols(1);
    g.SetFixedRows(1);
    // Captions start at column 1; the corner cell (0, 0) gets no text.
    for (int c = 0; c < captions.size(); ++c) g.SetTextMatrix(0, c + 1, captions[c]);
    for (int r = 0; r < dataRows; ++r) {
        g.SetTextMatrix(r + 1, 0, QStringLiteral("L%1").arg(r));
        for (int c = 0; c < captions.size(); ++c) g.SetTextMatrix(r + 1, c + 1, cell(r, c));
    }
}

// Evenly spaced axis captions from 500 in steps of 250, so 16 of them end at 500 + 250 * 15 =
// 4250.
QStringList Captions(int n) {
    QStringList l;
    for (int i = 0; i < n; ++i) l << QString::number(500 + 250 * i);
    return l;
}

class MapChartTest : public MapsTest {
protected:
    // The chart functions keep the grid and chart they were given between calls, and those are
    // locals of a test. Clearing them here, which also happens after a failed ASSERT, keeps them
    // and a switched-off OpenGL from reaching the next test.
    ~MapChartTest() override {
        MapChart_SetGrid(nullptr);
        MapChart_SetChart(nullptr);
        MapChart_AllowOpenGL(true);
    }
};

// The cases that make an OpenGL context (see support/gl_drivers.h).
using MapChartOpenGL = MapChartTest;

}  // namespace

TEST(MapChartData, ColumnAxisValuesFromTheCaptions) {
    CellGrid g;
    // Each caption tries another form: a bare number, a number with a unit after it, text before
    // the number, a minus sign, a decimal fraction, nothing, and text without a number. The last
    // two cells of the data row are empty and not numeric.
    Fill(g, 1, {"800", "1200 RPM", "Cyl 3", QStringLiteral("-7 °C"), "2.63 V", "", "x"}, [](int, int c) {
        return c == 5 ? QString() : c == 6 ? QStringLiteral("n/a") : QString::number(10 * c);
    });
    const double expected[] = {800, 1200, 3, -7, 2.63, 0, 0};
    // The function takes the grid's column, so c + 1 steps over the header column.
    for (int c = 0; c < 7; ++c) EXPECT_DOUBLE_EQ(MapChart_ColumnAxisValue(g, c + 1), expected[c]) << c;

    // A single data row makes a curve: x comes from the captions, y from the cells.
    const MapChartData curve = MapChart_BuildData(g);
    ASSERT_EQ(curve.kind, MapChartData::Kind::Curve);
    ASSERT_EQ(curve.x.size(), 7u);
    EXPECT_EQ(curve.x[1], 1200);
    EXPECT_EQ(curve.y[4], 40);
    EXPECT_EQ(curve.y[5], 0);  // an empty cell plots as 0 and does not stop the curve
    // "n/a" has no number in it and plots as 0, like the empty cell before it.
    EXPECT_EQ(curve.y[6], 0);
}

TEST(MapChartData, BarsOverBothAxes) {
    CellGrid g;
    // The value encodes its place, so swapped rows and columns would show: row 7, column 15 holds
    // 7 * 100 + 15 = 715.
    Fill(g, 8, Captions(16), [](int r, int c) { return QString::number(r * 100 + c); });
    const MapChartData bars = MapChart_BuildData(g);
    ASSERT_EQ(bars.kind, MapChartData::Kind::Bars);
    EXPECT_EQ(bars.Columns(), 16);
    EXPECT_EQ(bars.Rows(), 8);
    EXPECT_EQ(bars.columnLabels.first(), "500");
    EXPECT_EQ(bars.columnLabels.last(), "4250");
    EXPECT_EQ(bars.rowLabels[7], "L7");
    EXPECT_EQ(bars.values[7][15], 715);

    // Two header rows (temperatures): the first holds the captions.
    CellGrid t;
    Fill(t, 2, {QStringLiteral("20 °C"), QStringLiteral("80 °C")}, [](int, int) { return QStringLiteral("1"); });
    // Three rows less two header rows leave one data row, so the kind depends on the fixed rows
    // and not on the row count alone. Row 1, filled as data above, now counts as a header.
    t.SetFixedRows(2);
    const MapChartData oneRow = MapChart_BuildData(t);
    EXPECT_EQ(oneRow.kind, MapChartData::Kind::Curve);
    EXPECT_EQ(oneRow.x, (std::vector<double>{20, 80}));
}

TEST_F(MapChartTest, CurveWithItsOperatingPointLine) {
    MapGrid grid;
    Fill(grid, 1, {"800", "1200", "2000", "2500", "4000"}, [](int, int c) { return QString::number(c * c); });
    MapChartView chart;
    MapChart_SetGrid(&grid);
    MapChart_SetChart(&chart);
    MapChart_Draw();
    ASSERT_TRUE(chart.ShowsCurve());
    // A curve counts as two columns with one row for each point; a shown operating point adds two
    // more columns.
    EXPECT_EQ(chart.ColumnCount(), 2);
    EXPECT_EQ(chart.RowCount(), 5);
    ASSERT_EQ(chart.CurvePoints().size(), 5);
    // Column 3 holds 3 * 3 = 9 under the caption 2500.
    EXPECT_EQ(chart.CurvePoints()[3], QPointF(2500, 9));
    EXPECT_EQ(MapChart_GetColumnAxisValue(2), 1200);

    MapChart_ShowOperatingPoint(2500);
    EXPECT_EQ(chart.ColumnCount(), 4);
    const QList<QPointF> line = chart.OperatingPointLine();
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(line[0].x(), 2500);
    // The line runs over the whole height of the value axis but stops 0.001 short of either end.
    EXPECT_DOUBLE_EQ(line[0].y(), chart.ValueAxisMin() + 0.001);
    EXPECT_DOUBLE_EQ(line[1].y(), chart.ValueAxisMax() - 0.001);
    // The cells run from 0 to 16, and the axis has to take in both.
    EXPECT_LE(chart.ValueAxisMin(), 0);
    EXPECT_GE(chart.ValueAxisMax(), 16);
    MapChart_ShowOperatingPoint(900);  // moves, adds nothing
    EXPECT_EQ(chart.ColumnCount(), 4);
    ASSERT_EQ(chart.OperatingPointLine().size(), 2);
    EXPECT_EQ(chart.OperatingPointLine()[1].x(), 900);
    MapChart_HideOperatingPoint();
    EXPECT_EQ(chart.ColumnCount(), 2);
    MapChart_ShowOperatingPoint(900);
    MapChart_Draw();  // starts again from an empty chart
    EXPECT_EQ(chart.ColumnCount(), 2);
    EXPECT_TRUE(chart.OperatingPointLine().isEmpty());

    // Without a grid or a chart nothing happens.
    MapChart_SetGrid(nullptr);
    // Drawing without a grid still empties the chart, which showed two columns until now.
    MapChart_Draw();
    EXPECT_EQ(chart.ColumnCount(), 0);
    MapChart_SetChart(nullptr);
    // Nothing is left to check here: the calls only have to return with neither grid nor chart
    // set.
    MapChart_ShowOperatingPoint(1);
    MapChart_ShowOperatingPoint2D(1, 2);
}

TEST_F(MapChartTest, AChartPutAwayIsDrawnWhenShown) {
    MapGrid grid;
    Fill(grid, 1, {"800", "1200", "2000"}, [](int, int c) { return QString::number(10 + c); });
    MapChartView chart;
    // Hidden before the first drawing, so that the curve arrives while the chart cannot be seen.
    chart.hide();
    MapChart_SetGrid(&grid);
    MapChart_SetChart(&chart);
    MapChart_Draw();
    // What is plotted is known at once; the drawing waits.
    EXPECT_TRUE(chart.ShowsCurve());
    EXPECT_EQ(chart.RowCount(), 3);
    EXPECT_TRUE(chart.DrawingPending());
    EXPECT_TRUE(chart.CurvePoints().isEmpty());
    // The count rises to 4 at once, while the line itself has no points until the chart is drawn.
    MapChart_ShowOperatingPoint(1200);
    EXPECT_EQ(chart.ColumnCount(), 4);
    EXPECT_TRUE(chart.OperatingPointLine().isEmpty());

    // The waiting drawing is done within show(); no events are processed before the checks. It
    // includes the operating point given while the chart was hidden.
    chart.show();
    EXPECT_FALSE(chart.DrawingPending());
    EXPECT_EQ(chart.CurvePoints().size(), 3);
    const QList<QPointF> line = chart.OperatingPointLine();
    ASSERT_EQ(line.size(), 2);
    EXPECT_EQ(line[0].x(), 1200);
    EXPECT_DOUBLE_EQ(line[0].y(), chart.ValueAxisMin() + 0.001);
    EXPECT_DOUBLE_EQ(line[1].y(), chart.ValueAxisMax() - 0.001);

    // Put away again: a new plot waits; one cleared meanwhile leaves nothing to draw.
    chart.hide();
    // The chart has been drawn once already, yet a new plot waits again as long as it is hidden.
    MapChart_Draw();
    EXPECT_TRUE(chart.DrawingPending());
    chart.Clear();
    EXPECT_FALSE(chart.DrawingPending());
    chart.show();
    EXPECT_EQ(chart.ColumnCount(), 0);
    EXPECT_TRUE(chart.CurvePoints().isEmpty());
}

TEST_F(MapChartTest, FlatBarsWithoutOpenGL) {
    // Forces the 2-D bars even where OpenGL works; the fixture's destructor allows it again.
    MapChart_AllowOpenGL(false);
    MapGrid grid;
    TableEditor ed;
    ed.SetEPROM(BaseImage("QVL_D"));
    ed.SetControl(&grid);
    ed.SetMap(1);
    ed.SetCellValueOffset(-128);
    ed.SetCellMinValue(-128);
    ed.SetCellMaxValue(127);
    ed.SetXAxisType(TableEditor::MAPRPMAXIS);
    ed.SetYAxisType(TableEditor::MAPMAFAXIS);
    ed.RenderTable();
    MapChartView chart;
    MapChart_SetGrid(&grid);
    MapChart_SetChart(&chart);
    MapChart_Draw();
    EXPECT_TRUE(chart.ShowsBars());
    EXPECT_FALSE(chart.Shows3D());
    EXPECT_EQ(chart.ColumnCount(), 16);
    EXPECT_EQ(chart.RowCount(), 16);
    // Surfaces get no operating point.
    MapChart_ShowOperatingPoint2D(1000, 10);
    // On a curve this call would raise the count by two; on bars it stays at 16.
    MapChart_ShowOperatingPoint(1000);
    EXPECT_EQ(chart.ColumnCount(), 16);
    EXPECT_FALSE(chart.OperatingPointShown());
}

TEST_F(MapChartOpenGL, ThreeDimensionalBarsWhereOpenGLWorks) {
    // An empty reason means that 3-D charts can be used; otherwise the reason becomes the skip
    // message.
    if (const QString why = GL_Why3DChartUnavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    MapGrid grid;
    // Values run from -8 * 12 = -96 to 7 * 12 = 84, so there are bars below, at and above zero.
    Fill(grid, 16, Captions(16), [](int r, int c) { return QString::number((r - 8) * (c - 3)); });
    MapChartView chart;
    chart.resize(640, 480);
    // Shown before drawing, since a hidden chart would only note the plot and wait.
    chart.show();
    MapChart_SetGrid(&grid);
    MapChart_SetChart(&chart);
    MapChart_Draw();
    ASSERT_TRUE(chart.Shows3D());
    ASSERT_NE(chart.Bars(), nullptr);
    // value(0) gives a null pointer for an empty list, which the ASSERT below catches.
    const QBar3DSeries* series = chart.Bars()->seriesList().value(0);
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->dataProxy()->rowCount(), 16);
    EXPECT_EQ(series->dataProxy()->columnLabels().first(), "500");
    EXPECT_EQ(series->dataProxy()->rowLabels().last(), "L15");
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    Test_KeepGLDriversLoaded();
    // Back to a curve and again to bars in the same chart.
    Fill(grid, 1, Captions(4), [](int, int c) { return QString::number(c); });
    MapChart_Draw();
    EXPECT_TRUE(chart.ShowsCurve());
    Fill(grid, 3, Captions(4), [](int r, int c) { return QString::number(r + c); });
    MapChart_Draw();
    EXPECT_TRUE(chart.Shows3D());
    // The series pointer dates from the first drawing, so the chart has to keep the same series
    // through the curve and refill it with the 3 new rows.
    EXPECT_EQ(series->dataProxy()->rowCount(), 3);
    QApplication::processEvents();
}
