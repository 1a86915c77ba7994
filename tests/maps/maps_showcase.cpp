// A window with map grids and charts as the map tabs will show them, for
// looking at them as a user would (run under a display, take a screenshot).
// Usage: maps_showcase [seconds-to-stay-open] [--flat] [--logged]
// --logged also opens the stand-alone "Logged data" chart window of the fuel
// map, beside the main window.

#include "image/eprom.h"
#include "maps/frm_map_chart.h"
#include "maps/map_chart.h"
#include "maps/map_grid.h"
#include "maps/table_editor.h"
#include "support/image_test_support.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 0;
    if (app.arguments().contains("--flat")) MapChart_AllowOpenGL(false);

    QWidget window;
    window.setWindowTitle("Brightmoor maps");
    auto* layout = new QGridLayout(&window);

    auto fuel = TestImage_Base("QVL_D");
    auto* fuelGrid = new MapGrid(&window);
    fuelGrid->setObjectName("FuelMap");
    fuelGrid->setMinimumSize(720, 330);
    auto* fuelChart = new MapChartView(&window);
    fuelChart->setObjectName("FuelMapChart");
    fuelChart->setMinimumSize(520, 330);
    // Both editors live on the stack after the window, so they are destroyed before it deletes the
    // child grids they were given.
    TableEditor fuelEditor;
    fuelEditor.SetEPROM(fuel);
    fuelEditor.SetControl(fuelGrid);
    auto* ring = new MapOPIndicator(fuelGrid, 0);
    auto* dot = new MapOPIndicator(fuelGrid, 1);
    fuelEditor.SetOperatingPointControls(ring, dot);
    fuelEditor.SetMap(1);
    fuelEditor.SetCellMinValue(-128);
    fuelEditor.SetCellMaxValue(127);
    fuelEditor.SetCellValueOffset(-128);
    fuelEditor.SetCellFactor(1.0F / 512);
    fuelEditor.SetXAxisType(TableEditor::MAPRPMAXIS);
    fuelEditor.SetYAxisType(TableEditor::MAPMAFAXIS);
    fuelEditor.RenderTable();
    // The point lies halfway between X axis points 9 and 10 but exactly on Y axis point 6, which
    // shows the indicators off a cell centre in one direction only.
    fuelEditor.ShowOperatingPoint((fuelEditor.XAxisPoints()[9] + fuelEditor.XAxisPoints()[10]) / 2,
                                  fuelEditor.YAxisPoints()[6], 0, 0, 0);
    // Column 3 gets green in rows 2 to 4, then yellow, red and light grey in rows 5 to 7, so the
    // cell colours can be compared one above the other.
    for (int16_t r = 2; r < 5; ++r) fuelEditor.SetCellColor(r, 3, Grid_RGB(0, 255, 0));
    fuelEditor.SetCellColor(5, 3, Grid_RGB(255, 255, 0));
    fuelEditor.SetCellColor(6, 3, Grid_RGB(255, 0, 0));
    fuelEditor.SetCellColor(7, 3, Grid_RGB(208, 208, 208));
    // The selected block spans rows 10 to 11 and columns 12 to 14, two rows by three columns.
    fuelGrid->SetRow(10);
    fuelGrid->SetCol(12);
    fuelGrid->SetRowSel(11);
    fuelGrid->SetColSel(14);
    // The chart functions work on the grid and view set last. The fuel map must therefore be drawn
    // before the ignition pair is set below, and the later MapChart_ShowOperatingPoint(35) goes to
    // the ignition chart.
    MapChart_SetGrid(fuelGrid);
    MapChart_SetChart(fuelChart);
    fuelChart->SetAxisTitles("RPM", "MAF", "Base fuel map (cat)");
    MapChart_Draw();
    std::fprintf(stderr, "fuel map chart: %s\n", fuelChart->Shows3D() ? "3-D bars" : "flat lines");

    auto ign = TestImage_Base("EZK_D-S4");
    auto* ignGrid = new MapGrid(&window);
    ignGrid->setObjectName("IgnMap");
    ignGrid->setMinimumSize(720, 110);
    auto* ignChart = new MapChartView(&window);
    ignChart->setObjectName("IgnMapChart");
    ignChart->setMinimumSize(520, 240);
    TableEditor ignEditor;
    ignEditor.SetEPROM(ign);
    ignEditor.SetControl(ignGrid);
    ignEditor.SetMap(13);
    ignEditor.SetCellMinValue(0);
    ignEditor.SetCellMaxValue(176);
    ignEditor.SetXAxisType(TableEditor::IGNCOOLANTAXIS);
    ignEditor.SetDataType(TableEditor::DATAIGNREL);
    ignEditor.RenderTable();
    MapChart_SetGrid(ignGrid);
    MapChart_SetChart(ignChart);
    ignChart->SetAxisTitles("Coolant temperature", "", "Warmup compensation map (idle)");
    MapChart_Draw();
    MapChart_ShowOperatingPoint(35);

    layout->addWidget(new QLabel("Base fuel map (cat)"), 0, 0);
    layout->addWidget(fuelGrid, 1, 0);
    layout->addWidget(fuelChart, 1, 1);
    layout->addWidget(new QLabel("Warmup compensation map (idle)"), 2, 0);
    layout->addWidget(ignGrid, 3, 0, Qt::AlignTop);
    layout->addWidget(ignChart, 3, 1);
    window.resize(1300, 640);
    window.move(0, 0);
    window.show();
    fuelGrid->setFocus();
    // Declared outside the if so that the chart window lives until the event loop ends. It sits at
    // y 660, under the 640 high main window.
    std::unique_ptr<frmMapChart> logged;
    if (app.arguments().contains("--logged")) {
        logged = std::make_unique<frmMapChart>(fuelGrid);
        logged->resize(700, 520);
        logged->move(0, 660);
        logged->show();
    }
    // With zero or negative seconds no timer is started and the program runs until its windows are
    // closed; 0.5 quits after 500 ms.
    if (seconds > 0) QTimer::singleShot(static_cast<int>(seconds * 1000), &app, &QApplication::quit);
    return app.exec();
}
