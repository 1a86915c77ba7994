// The stand-alone chart window "Logged data": filled from the fuel-map grid
// as a 3-D area, its caption, its resize rule, and closing itself without a
// grid.

#include "maps/frm_map_chart.h"
#include "maps/map_chart.h"
#include "maps_fixture.h"
#include "support/gl_drivers.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QLineSeries>
#include <QTest>
#include <QtDataVisualization/Q3DSurface>
#include <QtDataVisualization/QSurface3DSeries>
#include <QtDataVisualization/QSurfaceDataProxy>

namespace {

class MapChartWindowTest : public MapsTest {
protected:
    MapChartWindowTest() { MapChart_AllowOpenGL(false); }
    ~MapChartWindowTest() override { MapChart_AllowOpenGL(true); }

    // Shows the window as a user gets it and waits until it is on screen.
    static void ShowWindow(frmMapChart& w) {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, TEST_GL_WINDOW_EXPOSED_MS));
    }
    // The window's inner size changed by the user.
    static void ResizeWindow(frmMapChart& w, int width, int height) {
        w.resize(width, height);
        QApplication::processEvents();
    }
    static int Twips(const QWidget& w, int twips, bool across) {
        return static_cast<int>(std::lround(twips * (across ? w.logicalDpiX() : w.logicalDpiY()) / 1440.0));
    }
};

// The cases that make an OpenGL context (see support/gl_drivers.h).
using MapChartWindowOpenGL = MapChartWindowTest;

}  // namespace

// The fuel-map grid as the editor renders it: a data column per grid data
// column and a data row per grid data row, each value what its cell shows.
TEST_F(MapChartWindowTest, FillsFromTheFuelMapGridWhenItOpens) {
    TableEditor& ed = Bind(BaseImage("QVL_D"), kBaseFuelMap);
    ASSERT_EQ(grid.Cols() - grid.FixedCols(), 16);
    ASSERT_EQ(grid.Rows() - grid.FixedRows(), 16);
    grid.SetTextMatrix(3, 5, QString());          // an empty cell plots as 0
    grid.SetTextMatrix(4, 6, QStringLiteral("-"));  // so does a text without a number

    frmMapChart w(&grid);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Logged data"));
    EXPECT_EQ(w.Chart1->ColumnCount(), 0) << "filled when the window opens";
    ShowWindow(w);

    EXPECT_EQ(w.windowTitle(), QString()) << "a filled window clears its caption";
    EXPECT_FALSE(w.Chart1->UniformAxis());
    ASSERT_EQ(w.Chart1->ColumnCount(), 16);
    ASSERT_EQ(w.Chart1->RowCount(), 16);
    for (int32_t r = 0; r < 16; ++r) {
        for (int32_t c = 0; c < 16; ++c) {
            const bool blank = (r == 2 && c == 4) || (r == 3 && c == 5);
            EXPECT_EQ(w.Chart1->Data(r + 1, c + 1), blank ? 0 : ed.GetCellValue(r, c)) << r << "," << c;
        }
    }
    EXPECT_EQ(w.Chart1->Data(0, 1), 0);
    EXPECT_EQ(w.Chart1->Data(1, 17), 0);
    // Without OpenGL: a line per data row over the columns.
    EXPECT_FALSE(w.Chart1->Shows3D());
    const QList<QAbstractSeries*> series = w.Chart1->FlatView()->chart()->series();
    ASSERT_EQ(series.size(), 16);
    const QList<QPointF> row2 = static_cast<QLineSeries*>(series[1])->points();
    ASSERT_EQ(row2.size(), 16);
    EXPECT_EQ(row2[0], QPointF(1, ed.GetCellValue(1, 0)));
    EXPECT_EQ(row2[15], QPointF(16, ed.GetCellValue(1, 15)));
}

// On every resize the chart keeps 315 twips across and 510 twips below it
// free, never below nothing, and Frame1 spans the window.
TEST_F(MapChartWindowTest, TheChartFollowsTheWindowsSize) {
    Bind(BaseImage("QVL_D"), kBaseFuelMap);
    frmMapChart w(&grid);
    ShowWindow(w);
    for (const QSize size : {QSize(900, 700), QSize(500, 320), QSize(20, 30)}) {
        SCOPED_TRACE(size.width());
        ResizeWindow(w, size.width(), size.height());
        ASSERT_EQ(w.size(), size);
        EXPECT_EQ(w.Frame1->width(), size.width());
        EXPECT_EQ(w.Chart1->width(), std::max(0, size.width() - Twips(w, 315, true)));
        EXPECT_EQ(w.Chart1->height(), std::max(0, size.height() - w.Chart1->y() - Twips(w, 510, false)));
        EXPECT_GE(w.Chart1->y(), w.Frame1->geometry().bottom());
    }
}

TEST_F(MapChartWindowTest, WithoutAGridTheWindowClosesItself) {
    frmMapChart w(nullptr);
    w.show();
    QApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Logged data"));
    EXPECT_EQ(w.Chart1->RowCount(), 0);
}

TEST_F(MapChartWindowOpenGL, ThreeDimensionalAreaWhereOpenGLWorks) {
    MapChart_AllowOpenGL(true);
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "3-D charts need a display (run under xvfb-run)";
    if (!MapChart_OpenGLAvailable()) GTEST_SKIP() << "no OpenGL context on this display";
    TableEditor& ed = Bind(BaseImage("QVL_D"), kBaseFuelMap);
    frmMapChart w(&grid);
    w.resize(800, 600);
    ShowWindow(w);
    ASSERT_TRUE(w.Chart1->Shows3D());
    const QSurface3DSeries* series = w.Chart1->Surface()->seriesList().value(0);
    ASSERT_NE(series, nullptr);
    const QSurfaceDataProxy* proxy = series->dataProxy();
    ASSERT_EQ(proxy->rowCount(), 16);
    ASSERT_EQ(proxy->columnCount(), 16);
    // Data column 3 of data row 5 stands at x = 3, z = 5.
    EXPECT_EQ(proxy->itemAt(4, 2)->position(), QVector3D(3, static_cast<float>(ed.GetCellValue(4, 2)), 5));
    EXPECT_EQ(w.Chart1->Surface()->horizontalAspectRatio(), 1.0F) << "uniform axis scaling off";
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    Test_KeepGLDriversLoaded();
}
