/*
 * Turns the grid's header and cell texts into the numbers and labels a chart plots.
 * MapChart_BuildData picks the chart kind from the number of data rows and reads captions and
 * cells through the two parsing functions, so that curve, bars and axis labels share one reading
 * of a text.
 */
#include "maps/map_chart_data.h"

#include "maps/map_text.h"
#include "shared/cell_input_rules.h"

double MapChart_CellNumber(const QString& text) { return MapText_PlainNumber(text); }

double MapChart_ColumnAxisValue(const CellGrid& grid, int32_t col) {
    QString text = grid.TextMatrix(0, col);
    // The cylinder-trim maps caption their columns "Cyl 1" and so on.
    if (text.startsWith(QLatin1String("Cyl "))) text.remove(0, 4);
    // A unit after the number ("800 RPM", "-7 °C", "2.63 V").
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    // "800 RPM" has its blank at 3 and becomes "800"; a blank at position 0 cuts nothing, as the
    // text would be left empty.
    if (blank >= 1) text.truncate(blank);
    return MapText_PlainNumber(text);
}

MapChartData MapChart_BuildData(const CellGrid& grid) {
    MapChartData data;
    const int32_t firstRow = grid.FixedRows(), firstCol = grid.FixedCols();
    const int32_t dataRows = grid.Rows() - firstRow;
    // Header rows do not count here: 2 rows with 1 fixed row give 1 data row, hence a curve.
    if (dataRows < 2) {
        data.kind = MapChartData::Kind::Curve;
        for (int32_t c = firstCol; c < grid.Cols(); ++c) {
            data.x.push_back(MapChart_ColumnAxisValue(grid, c));
            data.y.push_back(MapChart_CellNumber(grid.TextMatrix(firstRow, c)));
        }
        return data;
    }
    data.kind = MapChartData::Kind::Bars;
    for (int32_t c = firstCol; c < grid.Cols(); ++c) {
        const double value = MapChart_ColumnAxisValue(grid, c);
        data.columnValues.push_back(value);
        // The label is made from the parsed number, so a unit in the caption does not reach the
        // bars' axis.
        data.columnLabels << CellInput_NumberText(value);
    }
    for (int32_t r = firstRow; r < grid.Rows(); ++r) data.rowLabels << grid.TextMatrix(r, 0);
    data.values = MapChart_GridValues(grid);
    return data;
}

std::vector<std::vector<double>> MapChart_GridValues(const CellGrid& grid) {
    std::vector<std::vector<double>> values;
    for (int32_t r = grid.FixedRows(); r < grid.Rows(); ++r) {
        std::vector<double> row;
        for (int32_t c = grid.FixedCols(); c < grid.Cols(); ++c) row.push_back(MapChart_CellNumber(grid.TextMatrix(r, c)));
        values.push_back(std::move(row));
    }
    return values;
}
