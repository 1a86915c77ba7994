/*
 * Converts between row boundaries and grid coordinates for the threshold markers and their shades,
 * and decides which drags are allowed. Marker and shade share one horizontal placement and add
 * their own vertical extent. The functions keep no state, so every call needs the current
 * geometry.
 */
#include "maps/o2_boundary.h"

#include <cmath>

namespace {

constexpr int32_t LAST_COLUMN = O2_COLUMNS - 1;
constexpr int32_t ROWS = 16;

bool IsLow(int32_t marker) { return marker < O2_COLUMNS; }

// The top of the data rows.
float DataTop(const O2GridGeometry& g) { return g.top + static_cast<float>(g.headerRowHeight); }

float Rows(const O2GridGeometry& g, float rows) { return rows * static_cast<float>(g.rowHeight); }

}  // namespace

O2Rect O2Boundary_ColumnPlacement(const O2GridGeometry& g, int32_t column) {
    const auto cw = static_cast<float>(g.colWidth);
    const float first = g.left + static_cast<float>(g.headerColWidth) + static_cast<float>(2 * g.px);
    O2Rect r;
    // The columns meet without gaps: 0 to 0.5 column widths, then 0.5 to 1.5, up to 14.5 to 16.
    if (column <= 0) {
        r.left = first;
        r.width = 0.5F * cw;
    } else if (column >= LAST_COLUMN) {
        r.left = first + 14.5F * cw;
        r.width = 1.5F * cw;
    } else {
        r.left = first + (static_cast<float>(column) - 0.5F) * cw;
        r.width = cw;
    }
    return r;
}

float O2Boundary_MarkerTop(const O2GridGeometry& g, int32_t boundary) {
    if (boundary == 0) return DataTop(g);
    if (boundary >= ROWS) return DataTop(g) + Rows(g, static_cast<float>(boundary));
    return DataTop(g) + Rows(g, static_cast<float>(boundary) + 0.6F);
}

int32_t O2Boundary_FromMarkerTop(const O2GridGeometry& g, float top) {
    if (g.rowHeight <= 0) return 0;
    const float r = (top - DataTop(g)) / static_cast<float>(g.rowHeight);
    // Truncation drops the 0.6-row offset, so 3.6 gives 3. Positions a row or more above the data
    // give a negative boundary, which O2Boundary_MoveAllowed refuses.
    if (r <= 15.5F) return static_cast<int32_t>(std::trunc(r));
    if (r <= 15.8F) return 15;
    return 16;
}

O2Rect O2Boundary_Marker(const O2GridGeometry& g, int32_t marker, int32_t boundary, float markerHeight) {
    // The mask yields the column because O2_COLUMNS is a power of two: marker 19 gives column 3.
    O2Rect r = O2Boundary_ColumnPlacement(g, marker & LAST_COLUMN);
    r.top = O2Boundary_MarkerTop(g, boundary);
    r.height = markerHeight;
    return r;
}

O2Rect O2Boundary_InactiveRect(const O2GridGeometry& g, int32_t marker, int32_t boundary) {
    O2Rect r = O2Boundary_ColumnPlacement(g, marker & LAST_COLUMN);
    const auto v = static_cast<float>(boundary);
    if (IsLow(marker)) {
        // From the top of the data rows down to the marker.
        r.top = DataTop(g) + static_cast<float>(2 * g.px);
        r.height = boundary == 0 ? 0 : Rows(g, v + 0.6F);
        return r;
    }
    // From the marker down to the bottom of the data rows.
    float top = boundary < ROWS ? DataTop(g) + Rows(g, v + 0.6F) : DataTop(g) + Rows(g, ROWS);
    const float bottom = DataTop(g) + Rows(g, 16.1F);
    float height = bottom - top;
    if (height < 0) {
        height = top - bottom;
        top = bottom;
    }
    // A high threshold at 16 leaves no rows above it to shade.
    if (boundary > LAST_COLUMN) height = 0;
    r.top = top;
    r.height = height;
    return r;
}

bool O2Boundary_MoveAllowed(int32_t marker, int32_t to, int32_t lowThreshold, int32_t highThreshold) {
    // The strict comparisons keep the thresholds at least one row apart: with the low one at 4,
    // the high one stops at 5.
    if (IsLow(marker)) return to < highThreshold && to >= 0;
    return to > lowThreshold && to <= ROWS;
}
