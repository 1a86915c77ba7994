#pragma once
// The read-only chart of the map shown in a map tab's grid, drawn from the
// grid's texts: a curve with its operating-point line for a map of one row
// (Qt Charts), 3-D bars for a map of two axes (Qt Data Visualization), and
// for the bars a 2-D chart of one line per row where no OpenGL can be had.
//
// A map tab places one MapChartView ("FuelMapChart", "IgnMapChart") and, on
// every map selection, after rendering the grid:
//   MapChart_SetGrid(FuelMap); MapChart_SetChart(FuelMapChart); MapChart_Draw();
// While the chart is put away behind the grid (hidden), a plot only keeps
// its data: the chart is drawn when it is shown, so that opening a page with
// the grid in front costs what the grid costs. The 3-D chart in particular
// (several times the grid's time, and about 100 MB with OpenGL) is made the
// first time bars are shown.
// Its live trace then moves the operating point of a one-row map with
// MapChart_ShowOperatingPoint(x) / MapChart_HideOperatingPoint(); for a map
// of two axes it calls MapChart_ShowOperatingPoint2D, which draws nothing.

#include "maps/map_chart_data.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>

class MapGrid;
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QStackedLayout;
class Q3DBars;
class QBar3DSeries;
class QAbstract3DGraph;
class QLinearGradient;
class QValue3DAxis;

class MapChartView : public QWidget {
    Q_OBJECT
public:
    explicit MapChartView(QWidget* parent = nullptr);
    ~MapChartView() override;

    // Empties the chart (an operating-point line goes with it).
    void Clear();
    // The axis titles: the grid's column and row captions and what the
    // values are (the map's name); kept across plots until set again.
    void SetAxisTitles(const QString& columns, const QString& rows, const QString& values);
    QString ColumnsTitle() const { return columnsTitle_; }
    QString RowsTitle() const { return rowsTitle_; }
    QString ValuesTitle() const { return valuesTitle_; }
    // Plots the data; while the chart is put away, when it is next shown.
    void Plot(const MapChartData& data);
    // The vertical line of a curve at x across the whole value range; moved
    // by a second call. Nothing on bars.
    void ShowOperatingPoint(double x);
    void HideOperatingPoint();

    // Showing the chart draws what was plotted while it was put away.
    void setVisible(bool visible) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

public:

    // What is plotted, in the terms of the chart's data grid: a curve has 2
    // columns (x and y), 4 while the operating point is shown, and a row per
    // point; bars have a column per map column and a row per map row.
    int32_t ColumnCount() const;
    int32_t RowCount() const;
    bool ShowsCurve() const { return kind_ == Kind::Curve; }
    bool ShowsBars() const { return kind_ == Kind::Bars || kind_ == Kind::Bars3D || kind_ == Kind::Bars2D; }
    // Bars drawn in 3-D (not while they wait to be shown).
    bool Shows3D() const { return kind_ == Kind::Bars3D; }
    // Whether a plot waits for the chart to be shown.
    bool DrawingPending() const { return pending_; }
    double OperatingPointX() const { return opX_; }
    bool OperatingPointShown() const { return opShown_; }
    // The value range of the curve's y axis.
    double ValueAxisMin() const;
    double ValueAxisMax() const;
    QChartView* CurveView() const { return curveView_; }
    QChartView* FlatBarsView() const { return flatView_; }
    // The 3-D chart; none until bars were first shown.
    Q3DBars* Bars() const { return bars_; }
    QWidget* BarsContainer() const { return barsContainer_; }
    // The plotted curve's points, the operating-point line's points.
    QList<QPointF> CurvePoints() const;
    QList<QPointF> OperatingPointLine() const;

private:
    // Bars: bars plotted while put away, in 3-D or flat once drawn.
    enum class Kind { None, Curve, Bars, Bars3D, Bars2D };
    bool putAway() const;
    void drawPending();
    void plotCurve(const MapChartData& data);
    void plotBars3D(const MapChartData& data);
    void plotBars2D(const MapChartData& data);
    void placeOperatingPoint();
    void ensure3D();
    void applyTitles();
    // The axis titles of `chart` wrapped to the length of its plot's sides.
    void fitTitles(QChart& chart);
    // Names in the flat chart's legend only the rows it has room for.
    void fitLegend();

    QStackedLayout* stack_ = nullptr;
    QChartView* curveView_ = nullptr;
    QChart* curveChart_ = nullptr;
    QLineSeries* curveLine_ = nullptr;
    QScatterSeries* curvePoints_ = nullptr;
    QLineSeries* opLine_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QChartView* flatView_ = nullptr;
    Q3DBars* bars_ = nullptr;
    QWidget* barsContainer_ = nullptr;
    QBar3DSeries* barSeries_ = nullptr;
    Kind kind_ = Kind::None;
    int32_t rows_ = 0, cols_ = 0;
    MapChartData data_;
    bool pending_ = false;
    bool opShown_ = false;
    double opX_ = 0;
    QString columnsTitle_, rowsTitle_, valuesTitle_;
    QStringList flatRows_;  // the row labels of the flat chart's lines
};

void MapChart_SetGrid(MapGrid* grid);
void MapChart_SetChart(MapChartView* chart);
// Plots the grid's map on the chart (a curve for fewer than 2 data rows, bars otherwise).
void MapChart_Draw();
void MapChart_ShowOperatingPoint(double x);
void MapChart_HideOperatingPoint();
// Surfaces get no operating point.
void MapChart_ShowOperatingPoint2D(double x, double y);
// The numeric value of a grid column's axis caption.
double MapChart_GetColumnAxisValue(int16_t col);

// What the map charts share: the look of a 3-D graph (white, large labels,
// seen from the front left and above), the colours of values from low (blue)
// to high (red), and the 2-D stand-in for a chart over both axes: one line
// per row over the column values, with a legend of the row labels.
void MapChart_StyleGraph(QAbstract3DGraph& graph);
QLinearGradient MapChart_ValueGradient();
// Round tick values over the values (and 0 with fromZero) on a 3-D value
// axis, with the decimals its step needs; the axis's lowest value.
float MapChart_FitValueAxis(QValue3DAxis& axis, const std::vector<std::vector<double>>& values, bool fromZero);
QChart* MapChart_RowLinesChart(const std::vector<double>& columnValues, const QStringList& rowLabels,
                               const std::vector<std::vector<double>>& values);

// True when a 3-D chart can be shown: an OpenGL context can be made on this
// display (never on the offscreen platform, where the 3-D chart would crash).
bool MapChart_OpenGLAvailable();
// Tests: forbid the 3-D chart (false) or let the display decide again (true).
void MapChart_AllowOpenGL(bool allow);
