#pragma once
// The stand-alone chart window "Logged data": the fuel-map tab's grid drawn
// as a 3-D area over its data columns and rows. Nothing in the program opens
// it; whoever does gives it the grid:
//
//   auto* w = new frmMapChart(page->FuelMap);   // a top-level window
//   w->show();                                  // loads: fills the chart
//
// Loading turns uniform axis scaling off and fills the chart; once filled the
// window clears its caption, and without a grid to fill from it closes
// itself. On every resize the chart takes the window's inner size less its
// margins (315 twips across, 510 twips below it), and Frame1 the whole width.

#include <QWidget>
#include <cstdint>
#include <vector>

class CellGrid;
class QChartView;
class QFrame;
class QStackedLayout;
class QSurface3DSeries;
class Q3DSurface;

// A 3-D area chart of a data grid (a surface over the columns and rows), or,
// where no OpenGL can be had, one line per data row over the columns.
class MapAreaChart : public QWidget {
    Q_OBJECT
public:
    explicit MapAreaChart(QWidget* parent = nullptr);
    ~MapAreaChart() override;

    // The data grid: values[row][column], all rows as long as the first.
    void SetData(std::vector<std::vector<double>> values);
    int32_t ColumnCount() const { return columns_; }
    int32_t RowCount() const { return static_cast<int32_t>(values_.size()); }
    // The value of data column `column` in data row `row`, both counted from 1; 0 outside the grid.
    double Data(int32_t row, int32_t column) const;

    // Uniform axis scaling: on, the column and row axes share one scale (a
    // grid of 16 columns by 8 rows is drawn twice as wide as deep); off,
    // each axis takes the chart's full width or depth.
    void SetUniformAxis(bool on);
    bool UniformAxis() const { return uniformAxis_; }

    bool Shows3D() const;
    Q3DSurface* Surface() const { return surface_; }
    QChartView* FlatView() const { return flatView_; }

private:
    void plot3D();
    void plotFlat();

    QStackedLayout* stack_ = nullptr;
    QChartView* flatView_ = nullptr;
    Q3DSurface* surface_ = nullptr;
    QSurface3DSeries* series_ = nullptr;
    QWidget* surfaceContainer_ = nullptr;
    std::vector<std::vector<double>> values_;
    int32_t columns_ = 0;
    bool uniformAxis_ = true;
};

class frmMapChart : public QWidget {
    Q_OBJECT
public:
    // fuelMap: the fuel-map tab's grid, borrowed; it must outlive the window.
    explicit frmMapChart(const CellGrid* fuelMap, QWidget* parent = nullptr);
    ~frmMapChart() override;

    // Fills Chart1 from the grid: a data column per grid data column, a data
    // row per grid data row, each value the number at the start of the
    // cell's text (0 for a text without one). False without a grid.
    bool FillChart();

    QFrame* Frame1 = nullptr;
    MapAreaChart* Chart1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Form_Load();
    void Form_Resize();
    int32_t TwipsToPixelsX(int32_t twips) const;
    int32_t TwipsToPixelsY(int32_t twips) const;

    const CellGrid* fuelMap_;
    bool loaded_ = false;
};
