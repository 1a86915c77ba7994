#pragma once
// The map editor: binds one grid (CellGrid) to one map of one EPROM image.
// It draws the map with its axes in engineering units, edits cells (typed
// entry, steps, percentages, copy, paste) and writes every change straight
// into the image, which forwards it to the running ECU while live update is
// on. It also places the live operating point over the grid, colours cells
// and finds fractional axis positions for auto-tune.
//
// A map tab creates a new editor for every map selection, configures it with
// the setters (none of which redraws) and calls RenderTable:
//
//   auto editor = std::make_unique<TableEditor>();
//   editor->SetEPROM(Module1_FuelEPROM);
//   editor->SetControl(FuelMap);                 // the tab's MapGrid
//   editor->SetIncdec1StepSize(1); editor->SetIncdec2StepSize(10);
//   editor->SetOperatingPointControls(MapOPIndicator[0], MapOPIndicator[1]);
//   editor->SetMap(1); editor->SetCellMinValue(-128); ... SetDataType(0);
//   editor->SetRequiredThrottlePos(1);
//   editor->RenderTable();
//
// Positions. Grid row/column are positions in the grid, headers included.
// Data positions (GetCellValue, SetCellValue, AdjustCell, the colour
// operations, FindXCoord/FindYCoord) count from the first data cell in grid
// order. Map x/y are the image's own cell positions; on a reversed axis map
// column 0 is the last grid column.

#include "maps/cell_grid.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EPROM;
class RunningPEMCheck;

// What the editor needs of an operating-point marker drawn over the grid.
class OperatingPointIndicator {
public:
    virtual ~OperatingPointIndicator() = default;
    // Centres the marker on a point of the grid given in cells from its
    // top-left corner: column c + 0.5 is the middle of grid column c, in
    // widths of grid column 0 (rows likewise in heights of grid row 0).
    virtual void MoveTo(double column, double row) = 0;
    virtual void SetShown(bool shown) = 0;
};

class TableEditor {
public:
    // ---- MapAxisType: kinds of X axis (0: none)
    static constexpr int16_t MAPRPMAXIS = 1;
    static constexpr int16_t RPMAXIS = 2;
    static constexpr int16_t COOLANTAXIS = 3;
    static constexpr int16_t IGNCOOLANTAXIS = 4;
    static constexpr int16_t IGNRPMAXIS1 = 5;
    static constexpr int16_t IGNRPMAXIS2 = 6;
    static constexpr int16_t IGNRPMAXIS3 = 7;
    static constexpr int16_t IGNLOADAXIS = 8;  // also a Y kind
    static constexpr int16_t EZFRPMAXIS = 9;
    static constexpr int16_t EZFLOADAXIS = 10;  // also a Y kind
    static constexpr int16_t EZFCOOLANTAXISIDLE = 11;
    static constexpr int16_t EZFCOOLANTAXISCRUISE = 12;
    static constexpr int16_t EZFCOOLANTAXISWOT = 13;
    static constexpr int16_t EZFAIRTEMPAXISCRUISE = 14;
    static constexpr int16_t EZFAIRTEMPAXISWOT = 15;
    static constexpr int16_t MUXAIRTEMPAXIS = 16;
    static constexpr int16_t MUXBAROAXIS = 17;
    static constexpr int16_t IGNCYLAXIS = 18;
    static constexpr int16_t MAFDIVBY16AXIS = 19;
    static constexpr int16_t MAFDIVBY32AXISMINUS50 = 20;
    static constexpr int16_t MAFDELTAAXIS = 21;
    static constexpr int16_t MAFDIVBY32AXIS = 22;

    // ---- MapYAxisType (any other value but IGNLOADAXIS / EZFLOADAXIS: one row)
    static constexpr int16_t MAPMAFAXIS = 1;
    static constexpr int16_t MAPMAFAXIS_LH22 = 2;

    // ---- MapDataType (0: plain integer)
    static constexpr int16_t DATAIGNABS = 1;
    static constexpr int16_t DATAIGNREL = 2;
    static constexpr int16_t DATAIGNDEGS = 3;
    static constexpr int16_t DATAIGNABSEZF = 4;
    static constexpr int16_t DATAIGNRELEZF = 5;

    // ---- BogusKey: the codes the tabs pass to KeyPress for their step
    // buttons and letter keys. SEL acts on the selected cells, OP on the cell
    // at the live operating point; 1 and 2 step, P scales by a percentage.
    static constexpr int16_t BOGUSKEY_INC1SEL = -1;
    static constexpr int16_t BOGUSKEY_DEC1SEL = -2;
    static constexpr int16_t BOGUSKEY_INC2SEL = -3;
    static constexpr int16_t BOGUSKEY_DEC2SEL = -4;
    static constexpr int16_t BOGUSKEY_INCPSEL = -5;
    static constexpr int16_t BOGUSKEY_DECPSEL = -6;
    static constexpr int16_t BOGUSKEY_INC1OP = -7;
    static constexpr int16_t BOGUSKEY_DEC1OP = -8;
    static constexpr int16_t BOGUSKEY_INC2OP = -9;
    static constexpr int16_t BOGUSKEY_DEC2OP = -10;
    static constexpr int16_t BOGUSKEY_INCPOP = -11;
    static constexpr int16_t BOGUSKEY_DECPOP = -12;

    // Key codes the grid passes: KeyDown's F2, KeyPress's Ctrl+C, Ctrl+E, Ctrl+V.
    static constexpr int16_t KEYCODE_F2 = 113;
    static constexpr int16_t KEYASCII_COPY = 3;
    static constexpr int16_t KEYASCII_EDIT = 5;
    static constexpr int16_t KEYASCII_PASTE = 22;

    TableEditor();
    ~TableEditor();
    TableEditor(const TableEditor&) = delete;
    TableEditor& operator=(const TableEditor&) = delete;

    // ---- configuration (nothing is redrawn until RenderTable)
    // The image is shared: a later image load replacing the global image
    // leaves this editor working on the image it was given.
    void SetEPROM(std::shared_ptr<EPROM> image) { image_ = std::move(image); }
    // The grid is borrowed; it must outlive the editor.
    void SetControl(CellGrid* grid) { grid_ = grid; }
    void SetIncdec2StepSize(int16_t n) { incdec2StepSize_ = n; }
    // Below 1 is taken as 1.
    void SetIncdec1StepSize(int16_t n) { incdec1StepSize_ = n < 1 ? int16_t{1} : n; }
    // Both markers or none (nullptr, nullptr); clears the operating point.
    void SetOperatingPointControls(OperatingPointIndicator* indicator1, OperatingPointIndicator* indicator2);
    void SetCellMaxValue(int32_t n) { cellMaxValue_ = n; }
    void SetCellMinValue(int32_t n) { cellMinValue_ = n; }
    // Shown value = raw image value + offset.
    void SetCellValueOffset(int32_t n) { cellValueOffset_ = n; }
    // Factor of the percentage formula; 0 refuses percentages.
    void SetCellFactor(float f) { cellFactor_ = f; }
    // Map id 1..50 of the image; 0 = no map (an empty grid).
    void SetMap(int16_t id) { mapId_ = id; }
    void SetXAxisType(int16_t t);
    void SetYAxisType(int16_t t);
    void SetDataType(int16_t t) { dataType_ = t; }
    // ThrottleState in which the live traces show the point (-1 any, -2 never).
    void SetRequiredThrottlePos(int16_t s) { requiredThrottlePos_ = s; }
    int16_t GetRequiredThrottlePos() const { return requiredThrottlePos_; }
    int16_t GetXAxisSize() const { return static_cast<int16_t>(xAxisPoints_.size()); }
    int16_t GetYAxisSize() const { return static_cast<int16_t>(yAxisPoints_.size()); }

    // ---- rendering: sizes the grid and fills headers and cells from the image.
    void RenderTable();

    // ---- operating point, colours, axis coordinates
    // The raw live values in the units of the axis points. Does nothing
    // unless both markers are set.
    void ShowOperatingPoint(int32_t rpm, int32_t load, uint8_t coolant, uint8_t airTemp, uint8_t baro);
    void HideOperatingPoint();
    // Fractional data positions of the point shown; -1 when none.
    float OperatingPointX() const { return operatingPointX_; }
    float OperatingPointY() const { return operatingPointY_; }
    int32_t GetCellColor(int16_t row, int16_t col) const;
    void SetCellColor(int16_t row, int16_t col, int32_t color);
    void SetSelectedCellsColor(int32_t color);
    // Fractional position of a raw value on the X (Y) axis points: 0 at or
    // before the first point, the last index at or past the last one.
    float FindXCoord(int32_t value) const { return FindCoord(xAxisPoints_, value); }
    float FindYCoord(int32_t value) const { return FindCoord(yAxisPoints_, value); }

    // ---- editing
    // F2 without Shift opens the cell-value dialog on the current cell.
    void KeyDown(int16_t keyCode, int16_t shift);
    // Digits and "-" open the cell-value dialog, 5 too (prefilled with the
    // cell's text), 3 copies, 22 pastes, the BogusKey codes step or scale.
    void KeyPress(int16_t keyAscii);
    // The shown value of a data cell (its text read as a whole number).
    int32_t GetCellValue(int32_t row, int32_t col) const;
    // Writes a shown value, unlimited, into a data cell and the image.
    // False when the image refused it or the running ECU did not take it.
    bool SetCellValue(int32_t row, int32_t col, int32_t value);
    // Moves the value interpolated at a fractional load row of a column by
    // (1 + fraction) on the fuel multiplier scale, over the two cells around
    // it, and colours them green. False when a write failed.
    bool AdjustCell(float loadPosition, int16_t col, float fraction);

    // Programmatic edits (SetCellValue, AdjustCell) between these two are
    // one operation: what they sent to the running PEM is read back once, at
    // EndEdits (those calls return True meanwhile). True when every write is
    // in the image and reads back from the PEM.
    void BeginEdits() { BeginOperation(); }
    bool EndEdits() { return EndWrites(); }

    // Raised after every cell write with the map position and the raw value.
    std::function<void(int16_t y, int16_t x, int32_t raw)> ChangeCellValue;

    // ---- conversions between a shown value and a cell text (public for the
    // tabs and tests). rpm matters for DATAIGNABS only.
    QString ValueToText(int32_t value, int32_t rpm) const;
    // The value of a text, limited to the map's range, and its canonical text.
    int32_t TextToValue(const QString& text, int32_t rpm, QString* canonical = nullptr) const;

    // ---- read access for the tabs and tests
    CellGrid* Grid() const { return grid_; }
    const std::shared_ptr<EPROM>& Image() const { return image_; }
    int16_t GetMap() const { return mapId_; }
    int16_t GetXAxisType() const { return xAxisType_; }
    int16_t GetYAxisType() const { return yAxisType_; }
    int16_t GetDataType() const { return dataType_; }
    bool XAxisReversed() const { return xAxisReversed_; }
    bool YAxisReversed() const { return yAxisReversed_; }
    const std::vector<int32_t>& XAxisPoints() const { return xAxisPoints_; }
    const std::vector<int32_t>& YAxisPoints() const { return yAxisPoints_; }
    // True when edits can reach the image: a map that this image has, with
    // header counts that fit its place.
    bool IsWritable() const;
    // Why the map takes no edit although the image has it: the note a map
    // page shows while the map's header counts are impossible; "" otherwise.
    QString ReadOnlyNote() const;
    // The rpm of a grid column's X point (for DATAIGNABS texts).
    int32_t ColumnRPM(int32_t gridCol) const;
    // The image position of a grid cell, through the axis reversal.
    void GridToMap(int32_t gridRow, int32_t gridCol, int16_t& x, int16_t& y) const;
    int32_t MapRowToGridRow(int32_t row) const;
    int32_t MapColToGridCol(int32_t col) const;

    // FindXCoord / FindYCoord on any list of points (rising, falling or
    // flat); always within 0 .. the last index.
    static float FindCoord(const std::vector<int32_t>& points, int32_t value);

private:

    // rendering
    void RenderXAxis();
    void RenderYAxis();
    void RenderCells();
    int32_t XPointCount() const;
    int32_t XHeaderRows() const;
    bool XHeaderRightToLeft() const;
    void SetTemperatureHeader(int32_t col, int32_t celsius);
    QString RPMCodeText(int32_t code) const;

    // editing
    struct Selection {
        int32_t top, left, bottom, right;
        int32_t Count() const { return (bottom - top + 1) * (right - left + 1); }
    };
    std::optional<Selection> SelectedDataCells() const;
    bool OperatingPointValid() const;
    bool OperatingPointCell(int32_t& row, int32_t& col) const;
    void TypedEntry(const QString& prefill);
    std::optional<QString> InputCellValue(const QString& prefill, int32_t min, int32_t max, int32_t rpm) const;
    void StepCells(int16_t code);
    void ScaleCells(int16_t code);
    // Applies a change to one cell: the new shown value from the old one.
    using CellChange = std::function<int32_t(int32_t value)>;
    // On the selected cells, or on the cell at the operating point.
    void ApplyChange(bool atOperatingPoint, const CellChange& change);
    void ChangeSelection(const Selection& sel, const CellChange& change);
    void ChangeCell(int32_t row, int32_t col, const CellChange& change);
    void Copy();
    void Paste();
    // The cell's text := the value's text, then the raw value to the image.
    bool WriteShownValue(int32_t gridRow, int32_t gridCol, int32_t value);
    bool WriteCell(int32_t gridRow, int32_t gridCol, int32_t raw);
    int32_t IncrementValue(int32_t value, int32_t step) const;
    int32_t DecrementValue(int32_t value, int32_t step) const;
    // One user operation's writes: what it sent to the running PEM is read
    // back once at its end (RunningPEMCheck). EndOperation tells the user
    // once when the image refused a write or the PEM may still differ from
    // the image; EndWrites only reports it.
    void BeginOperation();
    void EndOperation();
    bool EndWrites();

    CellGrid* grid_ = nullptr;
    int32_t cellMaxValue_ = 0;
    int32_t cellMinValue_ = 0;
    int32_t cellValueOffset_ = 0;
    float cellFactor_ = 0.0F;
    int16_t mapId_ = 0;
    int16_t xAxisType_ = 0;
    int16_t yAxisType_ = 0;
    int16_t dataType_ = 0;
    bool xAxisReversed_ = false;
    bool yAxisReversed_ = false;
    std::vector<int32_t> xAxisPoints_;
    std::vector<int32_t> yAxisPoints_;
    OperatingPointIndicator* opIndicator1_ = nullptr;
    OperatingPointIndicator* opIndicator2_ = nullptr;
    float operatingPointX_ = 0.0F;
    float operatingPointY_ = 0.0F;
    int16_t incdec1StepSize_ = 1;
    int16_t incdec2StepSize_ = 0;
    int16_t requiredThrottlePos_ = 0;
    std::shared_ptr<EPROM> image_;
    bool writeFailed_ = false;
    // Open from the outermost BeginOperation to its end.
    std::unique_ptr<RunningPEMCheck> check_;
    int32_t operationDepth_ = 0;
    int32_t cellsWritten_ = 0;
};

// The note of a map whose header counts in the image are impossible.
inline constexpr const char* TABLEEDITOR_NOTE_IMPOSSIBLE_HEADER =
    "Read-only: the header of this map in the EPROM image gives more points than fit in the map's place, so the map "
    "cannot be edited. Only the cells that lie within its place are shown.";

// The message shown once after a key operation on one cell when the change
// did not reach the running ECU.
inline constexpr const char* TABLEEDITOR_MSG_ECU_WRITE_FAILED =
    "The change could not be sent to the running ECU. The EPROM image holds the new value, but the ECU may still "
    "use the old one. Check the connection to the Brightmoor device and enter the value again.";
// The same after an operation over several cells, for the ECU type of the
// image: some of them may be old in the ECU, and how to send them again.
QString TableEditor_CellsWriteFailedText(int16_t ecuType);
