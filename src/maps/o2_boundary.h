#pragma once
// The geometry of the O2-loop boundary overlay of the fuel-map tab. The LH 2.3
// ECU runs its O2 control loop only inside a band of load rows, set per RPM
// column by a low and a high threshold. The overlay shows each threshold as a
// marker on the boundary between two load rows of the 16 x 16 base map grid
// and shades the rows outside the band.
//
// A boundary counts rows from the top edge of the first data row (0) to the
// bottom edge of the last one (16): low thresholds lie in 0..15, high ones in
// 1..16. Markers 0..15 are the low thresholds of columns 0..15, markers
// 16..31 the high ones; the column of marker k is k And 15.

#include <cstdint>

inline constexpr int32_t O2_MARKERS = 32;
inline constexpr int32_t O2_COLUMNS = 16;

// Where the grid stands and how big its cells are, in one length unit (the
// tab uses pixels): the grid's left and top, the heights of the header row
// and of a data row, the widths of the header column and of a data column,
// and `px`, the length of one screen pixel.
struct O2GridGeometry {
    float left = 0;
    float top = 0;
    int32_t headerRowHeight = 0;
    int32_t rowHeight = 0;
    int32_t headerColWidth = 0;
    int32_t colWidth = 0;
    int32_t px = 1;
};

struct O2Rect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

// Left and width of the markers and shades of a column: column 0 from the
// header column to the middle of data column 0, column 15 from the middle of
// column 14 on for one and a half columns, every other column from the middle
// of its left neighbour to its own middle.
O2Rect O2Boundary_ColumnPlacement(const O2GridGeometry& g, int32_t column);
// The top of a marker standing on a boundary: a little below the boundary
// line, so that it is drawn inside the row below it, except at the edges.
float O2Boundary_MarkerTop(const O2GridGeometry& g, int32_t boundary);
// The boundary of a marker top (the inverse of O2Boundary_MarkerTop).
int32_t O2Boundary_FromMarkerTop(const O2GridGeometry& g, float top);
// The marker of `marker` on `boundary`, with the marker height it keeps.
O2Rect O2Boundary_Marker(const O2GridGeometry& g, int32_t marker, int32_t boundary, float markerHeight);
// The shade of the inactive rows on the marker's side of its boundary.
O2Rect O2Boundary_InactiveRect(const O2GridGeometry& g, int32_t marker, int32_t boundary);
// Whether a marker may be dragged to `to`: a low threshold stays below the
// column's high one and not below 0, a high one above the low one and not
// above 16.
bool O2Boundary_MoveAllowed(int32_t marker, int32_t to, int32_t lowThreshold, int32_t highThreshold);

// What the user is told when a dragged boundary did not reach the running
// ECU (the image holds it, and the marker shows it there).
inline constexpr const char* FUELMAP_MSG_O2_WRITE_FAILED =
    "The change could not be sent to the running ECU. The EPROM image holds the new O2 boundary, but the ECU may "
    "still use the old one. Check the connection to the Brightmoor device, then drag the boundary away and back "
    "again, or load the image into its PEM again: save it with File > Save LH (fuel) EPROM, then open the saved "
    "file with File > Open.";
