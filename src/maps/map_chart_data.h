#pragma once
// What the map chart shows, taken from the grid's texts so that the chart
// shows exactly what the grid shows: a curve for a map of fewer than two
// data rows, bars over both axes otherwise.

#include "maps/cell_grid.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct MapChartData {
    enum class Kind { Curve, Bars };
    Kind kind = Kind::Curve;

    // Curve: one point per grid data column, in grid order: x the column's
    // axis value, y the number in the first data row.
    std::vector<double> x;
    std::vector<double> y;

    // Bars: values[row][column] over the data rows and columns; a label per
    // column (its axis value) and per row (the row's header text).
    QStringList columnLabels;
    std::vector<double> columnValues;  // the axis value behind each column label
    QStringList rowLabels;
    std::vector<std::vector<double>> values;

    int32_t Rows() const { return static_cast<int32_t>(values.size()); }
    int32_t Columns() const { return static_cast<int32_t>(columnLabels.size()); }
};

// The numeric value of a grid column's axis caption (grid row 0): "Cyl 3"
// gives 3, "-7 °C" gives -7, "2.63 V" gives 2.63; 0 when it holds no number.
double MapChart_ColumnAxisValue(const CellGrid& grid, int32_t col);
// The number at the start of a cell text; 0 for a text without one.
double MapChart_CellNumber(const QString& text);
MapChartData MapChart_BuildData(const CellGrid& grid);
// The numbers of the grid's data cells, values[row][column] in grid order.
std::vector<std::vector<double>> MapChart_GridValues(const CellGrid& grid);
