// Binding, conversions, rendering, the operating point, cell colours and
// axis coordinates of the map editor. Editing is in table_editor_keys.cpp.

#include "maps/table_editor.h"

#include "image/eprom.h"
#include "image/eprom_static.h"
#include "maps/map_text.h"
#include "shared/misc_ignition.h"
#include "shared/misc_interpolate.h"
#include "shared/misc_rpm.h"
#include "shared/misc_sensors.h"
#include "shared/numbers.h"

#include <cmath>

namespace {

// Every column of a rendered map is this wide, in twips.
constexpr int32_t MAP_COLUMN_WIDTH = 600;
// The image's address-table entry of the EZF load table that the live load indexes.
constexpr int16_t EZF_LOAD_TABLE_ID = 35;

QString IntText(int64_t v) { return Num_Format(static_cast<double>(v), QStringLiteral("0")); }
QString DegreeText(double degrees) { return Num_Format(degrees, QStringLiteral("0.0")); }
// The voltage of a MAF converter code as a header text.
double Volts(int32_t code) { return Misc_ADCToVoltsOffset(code); }
QString VoltText(int32_t code) { return Num_Format(Volts(code), QStringLiteral("0.00")) + QStringLiteral(" V"); }

}  // namespace

// ---------------------------------------------------------------- configuration

void TableEditor::SetOperatingPointControls(OperatingPointIndicator* indicator1, OperatingPointIndicator* indicator2) {
    // Both or none: an editor with one marker would show half a point.
    if (indicator1 && indicator2) {
        opIndicator1_ = indicator1;
        opIndicator2_ = indicator2;
    } else {
        opIndicator1_ = opIndicator2_ = nullptr;
    }
    // A coordinate of -1 means no point, so OperatingPointValid stays false until a new point has
    // been placed.
    operatingPointX_ = -1.0F;
    operatingPointY_ = -1.0F;
}

void TableEditor::SetXAxisType(int16_t t) {
    xAxisType_ = t;
    // These are range tests on the axis constants, so renumbering them or inserting one can change
    // which axes are mirrored. The flag mirrors the cells, and the header too except for
    // IGNCOOLANTAXIS.
    xAxisReversed_ = (t >= MAPRPMAXIS && t <= IGNRPMAXIS3) || t == EZFRPMAXIS ||
                     (t >= EZFCOOLANTAXISIDLE && t <= MUXBAROAXIS);
}

void TableEditor::SetYAxisType(int16_t t) {
    if (t == MAPMAFAXIS_LH22) {
        // The LH 2.2 axis differs only in its direction, so it is stored as MAPMAFAXIS plus the
        // flag. Code that reads yAxisType_ never sees MAPMAFAXIS_LH22.
        yAxisType_ = MAPMAFAXIS;
        yAxisReversed_ = true;
    } else {
        yAxisType_ = t;
        yAxisReversed_ = false;
    }
}

bool TableEditor::IsWritable() const {
    // The tests run from left to right, so the image is asked only when there is one and a map is
    // selected. A map address of 0 counts as no map.
    return image_ && mapId_ != 0 && image_->GetMapAddr(mapId_) != 0 && image_->CheckMapHeaders(mapId_).possible;
}

QString TableEditor::ReadOnlyNote() const {
    // The note is given only when the headers are the sole obstacle. Without an image, a map or an
    // address the table is read-only too, but the text stays empty.
    if (!image_ || mapId_ == 0 || image_->GetMapAddr(mapId_) == 0 || image_->CheckMapHeaders(mapId_).possible)
        return QString();
    return QString::fromLatin1(TABLEEDITOR_NOTE_IMPOSSIBLE_HEADER);
}

// ---------------------------------------------------------------- positions

int32_t TableEditor::ColumnRPM(int32_t gridCol) const {
    if (!grid_) return 0;
    // xAxisPoints_ is kept in screen order, so the grid column indexes it directly, even on a
    // mirrored axis. The point is converted as a period whatever the axis type, and of the value
    // formats only DATAIGNABS makes use of the result.
    const int32_t k = gridCol - grid_->FixedCols();
    if (k < 0 || k >= static_cast<int32_t>(xAxisPoints_.size())) return 0;
    return Misc_PeriodToRPM(xAxisPoints_[static_cast<size_t>(k)]);
}

void TableEditor::GridToMap(int32_t gridRow, int32_t gridCol, int16_t& x, int16_t& y) const {
    if (!grid_) {
        x = y = 0;
        return;
    }
    // Undoes the mirroring of RenderCells: with 1 fixed and 16 data columns, grid column 1 is map
    // column 15 on a reversed axis. Header cells are not rejected; grid column 0 gives -1, or 16
    // when reversed.
    int32_t mx = gridCol - grid_->FixedCols();
    int32_t my = gridRow - grid_->FixedRows();
    if (xAxisReversed_) mx = grid_->Cols() - grid_->FixedCols() - 1 - mx;
    if (yAxisReversed_) my = grid_->Rows() - grid_->FixedRows() - 1 - my;
    x = Num_ClampInt16(mx);
    y = Num_ClampInt16(my);
}

// Only adds the header rows and does not mirror, so it is not the inverse of GridToMap on a
// reversed axis. The row counts from the top data row on screen.
int32_t TableEditor::MapRowToGridRow(int32_t row) const { return row + (grid_ ? grid_->FixedRows() : 0); }
int32_t TableEditor::MapColToGridCol(int32_t col) const { return col + (grid_ ? grid_->FixedCols() : 0); }

// ---------------------------------------------------------------- values and texts

QString TableEditor::ValueToText(int32_t value, int32_t rpm) const {
    switch (dataType_) {
    case 0: return IntText(value);
    case DATAIGNABS: {
        // An absolute EZK cell is stored without the RPM-dependent compensation, so the angle
        // shown depends on the column's speed as well as on the cell. The sum is held to 0..255
        // before it is narrowed to a byte, which would otherwise wrap.
        const int32_t compensation = image_ ? image_->EZK_GetRPMCompensation(Num_ClampInt16(rpm)) : 0;
        const int64_t b = std::clamp<int64_t>(int64_t{value} + compensation, 0, 255);
        return DegreeText(Misc_IgnCodeToDegreesRPM(static_cast<uint8_t>(b), rpm));
    }
    // 128 is the neutral value and each step is 0.375 degrees, with larger values giving less
    // advance: 120 shows 3.0 and 136 shows -3.0.
    case DATAIGNREL: return DegreeText((128.0 - value) * 6.0 / 16.0);
    case DATAIGNDEGS: return DegreeText(value * 6.0 / 16.0);
    case DATAIGNABSEZF: return DegreeText(Misc_IgnCodeToDegrees(std::clamp(value, 0, 255)));
    // The cell is a signed byte with its sign turned round, at 0.45 degrees a step: 20 shows -9.0,
    // and 236, which is 20 below 256, shows 9.0.
    case DATAIGNRELEZF: return DegreeText(value < 128 ? -value * 0.45 : (256.0 - value) * 0.45);
    default: return {};
    }
}

// Reverses ValueToText for typed text. The limits apply to the stored number, not to the degrees,
// and `canonical` receives the text of the value that results, so rounding and limiting become
// visible to the caller.
int32_t TableEditor::TextToValue(const QString& text, int32_t rpm, QString* canonical) const {
    // Lowered to the maximum, then raised to the minimum.
    const auto limit = [this](int64_t v) {
        if (v > cellMaxValue_) v = cellMaxValue_;
        if (v < cellMinValue_) v = cellMinValue_;
        return static_cast<int32_t>(v);
    };
    int64_t v = 0;
    const double d = MapText_DegreeNumber(text);
    switch (dataType_) {
    case DATAIGNABS: {
        const int32_t compensation = image_ ? image_->EZK_GetRPMCompensation(Num_ClampInt16(rpm)) : 0;
        // Takes off the compensation that ValueToText adds: a code of 200 with a compensation of
        // 10 is stored as 190. Both directions must use the same rpm, or the text would not return
        // to the same cell.
        v = (Misc_DegreesToIgnCodeRPM(static_cast<float>(d), rpm) % 256) - compensation;
        break;
    }
    // Typing 3.0 makes 8 steps of 0.375 and stores 120. The subtraction runs in 64 bits, so an
    // extreme entry reaches the limits below instead of overflowing.
    case DATAIGNREL: v = 128 - int64_t{Num_ToInt32(d / 0.375)}; break;
    case DATAIGNDEGS: v = Num_ToInt32(d / 0.375); break;
    case DATAIGNABSEZF: v = Misc_DegreesToIgnCode(static_cast<float>(d)) % 256; break;
    case DATAIGNRELEZF: {
        // A signed byte kept as 0..255; its limits are signed values.
        int64_t s = d <= 0 ? -int64_t{Num_ToInt32(d / 0.45)} : 256 - int64_t{Num_ToInt32(d / 0.45)};
        // A tiny positive entry such as 0.1 makes zero steps and would give 256, which is no byte;
        // it is stored as 255, the smallest positive step.
        if (s == 256) s = 255;
        if (s >= 128) s -= 256;
        s = limit(s);
        if (s < 0) s += 256;
        const auto value = static_cast<int32_t>(s);
        if (canonical) *canonical = ValueToText(value, rpm);
        return value;
    }
    default: v = Num_ToInt32(MapText_PlainNumber(text)); break;
    }
    const int32_t value = limit(v);
    if (canonical) *canonical = ValueToText(value, rpm);
    return value;
}

// ---------------------------------------------------------------- rendering

int32_t TableEditor::XPointCount() const {
    // A width from impossible header counts shows only the columns whose
    // cells lie within the map's place.
    const int32_t mapWidth = image_ ? std::max<int32_t>(0, image_->CheckMapHeaders(mapId_).columnsInPlace) : 0;
    // The result sizes xAxisPoints_ and the grid's data columns. Axes with a fixed number of
    // points ignore the width in the map's header, while the rest follow it.
    switch (xAxisType_) {
    case MAPRPMAXIS: case IGNRPMAXIS1: case IGNRPMAXIS2: case IGNRPMAXIS3: case EZFRPMAXIS: case MAFDIVBY16AXIS:
        return 16;
    case IGNCOOLANTAXIS: return 15;
    case EZFCOOLANTAXISIDLE: case EZFCOOLANTAXISCRUISE: case EZFCOOLANTAXISWOT: case EZFAIRTEMPAXISCRUISE:
    case EZFAIRTEMPAXISWOT:
        return 5;
    case IGNCYLAXIS: case MAFDIVBY32AXIS: case MAFDELTAAXIS: return 8;
    case MAFDIVBY32AXISMINUS50: return 7;
    default: return mapWidth;  // RPMAXIS, COOLANTAXIS, MUXAIRTEMPAXIS, MUXBAROAXIS and the plain kinds
    }
}

// Temperature axes need a second row for Fahrenheit. The cases must match those that set
// `temperature` in RenderXAxis, or the Fahrenheit text would be written into the first data row.
int32_t TableEditor::XHeaderRows() const {
    switch (xAxisType_) {
    case COOLANTAXIS: case IGNCOOLANTAXIS: case EZFCOOLANTAXISIDLE: case EZFCOOLANTAXISCRUISE: case EZFCOOLANTAXISWOT:
    case EZFAIRTEMPAXISCRUISE: case EZFAIRTEMPAXISWOT: case MUXAIRTEMPAXIS:
        return 2;
    default: return 1;
    }
}

bool TableEditor::XHeaderRightToLeft() const {
    // The cell order of IGNCOOLANTAXIS is reversed, its header is not.
    return xAxisType_ != IGNCOOLANTAXIS && xAxisReversed_;
}

// Sizes the grid for the selected map and fills it. With map id 0 all counts are 0 and nothing is
// drawn, but the read-only state is still updated.
void TableEditor::RenderTable() {
    int32_t xPoints = 0, headerRows = 0, yPoints = 0, fixedCols = 0;
    if (mapId_ != 0) {
        xPoints = XPointCount();
        headerRows = XHeaderRows();
        yPoints = (yAxisType_ == MAPMAFAXIS || yAxisType_ == IGNLOADAXIS || yAxisType_ == EZFLOADAXIS) ? 16 : 1;
        fixedCols = 1;
    }
    // Done before the grid test so that the point lists have the right length, filled with zeros,
    // even in an editor without a grid.
    xAxisPoints_.assign(static_cast<size_t>(xPoints), 0);
    yAxisPoints_.assign(static_cast<size_t>(yPoints), 0);
    if (!grid_) return;

    // One refresh of the widget for the whole map.
    const bool redraw = grid_->Redraw();
    grid_->SetRedraw(false);
    grid_->SetCols(xPoints + fixedCols);
    grid_->SetRows(yPoints + headerRows);
    grid_->SetFixedCols(fixedCols);
    grid_->SetFixedRows(headerRows);
    for (int32_t c = 0; c < grid_->Cols(); ++c) grid_->SetColWidth(c, MAP_COLUMN_WIDTH);
    // The X axis has to come before the cells, because RenderCells turns the fresh axis points
    // into the speed that absolute ignition values need. With old points the angles would belong
    // to another map.
    if (mapId_ != 0) {
        RenderXAxis();
        RenderYAxis();
        RenderCells();
    }
    grid_->SetReadOnly(!IsWritable(), ReadOnlyNote());
    // Puts back the earlier setting instead of switching redraw on, so a caller that had turned it
    // off keeps control.
    grid_->SetRedraw(redraw);
}

QString TableEditor::RPMCodeText(int32_t code) const {
    int32_t rpm = code;
    const int16_t ecu = image_ ? image_->GetECUType() : ECUTYPE_NONE;
    if (ecu == ECUTYPE_LH23)
        rpm = Misc_LH23RPMCodeToRPM(code);
    else if (ecu == ECUTYPE_LH22)
        rpm = Misc_LH22RPMCodeToRPM(static_cast<uint8_t>(code & 0xFF));
    // Rounding affects only the caption: 2475 reads 2500, while the exact code stays in
    // xAxisPoints_ for locating the operating point.
    return IntText(Num_ToInt32(Misc_RoundSignificant(rpm, 2)));
}

void TableEditor::SetTemperatureHeader(int32_t col, int32_t celsius) {
    grid_->SetTextMatrix(0, col, IntText(celsius) + QStringLiteral(" °C"));
    // Rounds down also below zero: -18 °C is -0.4 °F and shows as -1, and 21 °C is 69.8 and shows
    // as 69.
    const auto fahrenheit = static_cast<int64_t>(std::floor(celsius * 9.0 / 5.0 + 32.0));
    grid_->SetTextMatrix(1, col, IntText(fahrenheit) + QStringLiteral(" °F"));
}

void TableEditor::RenderXAxis() {
    const EPROM* e = image_.get();
    const auto n = static_cast<int32_t>(xAxisPoints_.size());
    const bool rightToLeft = XHeaderRightToLeft();
    const int16_t ecu = e ? e->GetECUType() : ECUTYPE_NONE;
    const auto mapPoint = [&](int32_t i) -> int32_t {
        // Without an image the points are 0, so the header can still be drawn.
        return e ? e->GetMapXAxisPoint(mapId_, static_cast<uint8_t>(i & 0xFF)) : 0;
    };
    const auto periodText = [](int32_t rpm) { return IntText(Num_ToInt32(Misc_RoundSignificant(rpm, 2))); };

    for (int32_t i = 0; i < n; ++i) {
        // Column 0 holds the row captions, so data columns run from 1 to n. With 16 points, point
        // 0 lands in column 16 when the header runs right to left and in column 1 otherwise.
        const int32_t col = rightToLeft ? n - i : 1 + i;
        int32_t point = 0;
        QString text;
        bool temperature = false;
        int32_t celsius = 0;
        switch (xAxisType_) {
        case MAPRPMAXIS:
            point = e ? e->LH_GetRPMAxisPoint(static_cast<int16_t>(i)) : 0;
            text = RPMCodeText(point);
            break;
        case RPMAXIS:
            point = mapPoint(i);
            text = RPMCodeText(point);
            break;
        case COOLANTAXIS:
            point = mapPoint(i);
            temperature = true;
            // Each ECU type has its own sensor curve. For any other image the raw sensor byte is
            // shown as if it were degrees.
            celsius = ecu == ECUTYPE_LH23   ? Misc_ADCToTempCurveA(static_cast<int16_t>(point))
                      : ecu == ECUTYPE_LH22 ? Misc_ADCToTempCurveC(static_cast<int16_t>(point))
                                            : point;
            break;
        case IGNCOOLANTAXIS:
            // These points are computed, not read from the image: they fall from 239 in the first
            // column to 15 in the fifteenth.
            point = 255 - 16 * (i + 1);
            temperature = true;
            celsius = Misc_ADCToTempCurveB(static_cast<int16_t>(point));
            break;
        case IGNRPMAXIS1: case IGNRPMAXIS2: case IGNRPMAXIS3:
            // The image counts its RPM axes from 1, so IGNRPMAXIS1 asks for axis 1; the three
            // constants must stay consecutive.
            point = e ? e->EZK_GetRPMAxisPoint(static_cast<int16_t>(xAxisType_ - IGNRPMAXIS1 + 1), static_cast<int16_t>(i))
                      : 0;
            text = periodText(Misc_PeriodToRPM(point));
            break;
        case EZFRPMAXIS:
            point = e ? e->EZF_GetRPMAxisPoint(static_cast<int16_t>(i)) : 0;
            text = periodText(Misc_PeriodToRPMSlow(point));
            break;
        case EZFCOOLANTAXISIDLE: case EZFCOOLANTAXISCRUISE: case EZFCOOLANTAXISWOT:
            // Coolant axes are numbered from 0, starting with idle, whereas the air temperature
            // axes below start at 1 with cruise.
            point = e ? e->EZF_GetCoolantTempAxisPoint(static_cast<int16_t>(xAxisType_ - EZFCOOLANTAXISIDLE),
                                                       static_cast<int16_t>(i))
                      : 0;
            temperature = true;
            celsius = Misc_ADCToTempCurveD(static_cast<int16_t>(point));
            break;
        case EZFAIRTEMPAXISCRUISE: case EZFAIRTEMPAXISWOT:
            point = e ? e->EZF_GetAirTempAxisPoint(static_cast<int16_t>(xAxisType_ - EZFAIRTEMPAXISCRUISE + 1),
                                                   static_cast<int16_t>(i))
                      : 0;
            temperature = true;
            celsius = Misc_ADCToTempCurveE(static_cast<int16_t>(point));
            break;
        case MUXAIRTEMPAXIS:
            point = mapPoint(i);
            temperature = true;
            celsius = Misc_ADCToTempCurveF(static_cast<int16_t>(point));
            break;
        case MUXBAROAXIS:
            point = mapPoint(i);
            text = IntText(Misc_ADCToPressure(static_cast<int16_t>(point)));
            break;
        // Cylinder and voltage axes only have captions. Their point stays 0, and
        // ShowOperatingPoint places nothing along them.
        case IGNCYLAXIS: text = QStringLiteral("Cyl ") + IntText(i + 1); break;
        case MAFDIVBY16AXIS: text = VoltText(16 * i); break;
        case MAFDIVBY32AXISMINUS50: text = VoltText(32 * i + 50); break;
        case MAFDIVBY32AXIS: text = VoltText(32 * i); break;
        case MAFDELTAAXIS: {
            // The voltage step per code is averaged over four codes; each column stands for two
            // codes, and the result is scaled by 100.
            const auto rate = static_cast<float>((Volts(4) - Volts(0)) * i * 2.0 / 4.0 * 100.0);
            text = Num_FormatSingle(rate, QStringLiteral("0.0")) + QStringLiteral(" V");
            break;
        }
        default:
            point = mapPoint(i);
            text = IntText(point);
            break;
        }
        // Stored by screen column, not by point number, so that ColumnRPM and the operating point
        // need no mirroring. A right-to-left header therefore reverses the order of the points.
        xAxisPoints_[static_cast<size_t>(col - 1)] = point;
        if (temperature)
            SetTemperatureHeader(col, celsius);
        else
            grid_->SetTextMatrix(0, col, text);
    }
}

void TableEditor::RenderYAxis() {
    const EPROM* e = image_.get();
    const int32_t fixedRows = grid_->FixedRows();
    const auto n = static_cast<int32_t>(yAxisPoints_.size());
    switch (yAxisType_) {
    case MAPMAFAXIS:
    case EZFLOADAXIS: {
        // The MAF type is taken from the global fuel image, not from the image bound to this
        // editor, and only that type turns the load captions into pressures.
        const bool kPa = yAxisType_ == MAPMAFAXIS && Module1_FuelEPROM &&
                         Module1_FuelEPROM->LH23EZK_GetMAFType() == QLatin1String("MAP");
        for (int32_t i = 0; i < n; ++i) {
            // A reversed axis puts point 0 in the bottom row, and the point list below follows the
            // rows on screen, as it does for the columns.
            const int32_t row = yAxisReversed_ ? grid_->Rows() - 1 - i : fixedRows + i;
            int32_t point = 0;
            QString text;
            if (yAxisType_ == MAPMAFAXIS) {
                point = e ? e->LH_GetMAFAxisPoint(static_cast<int16_t>(i)) : 0;
                text = kPa ? IntText(Num_ToInt32(Misc_MAPFromSignal(point, -1))) : IntText(point);
            } else {
                point = e ? e->EZF_GetLoadAxisPoint(static_cast<int16_t>(i)) : 0;
                // DegreeText serves here only as a format with one decimal. The point is a single
                // byte, and multiplying by 256 makes it the high byte of the word the conversion
                // takes.
                text = DegreeText(Misc_EZFBaroRawToValue(point * 256));
            }
            yAxisPoints_[static_cast<size_t>(row - fixedRows)] = point;
            grid_->SetTextMatrix(row, 0, text);
        }
        break;
    }
    case IGNLOADAXIS:
        for (int32_t i = 0; i < n; ++i) {
            // The points run from 0 to 60 in steps of 4 while the captions run from 0 to 100 %:
            // row 3 has point 12 and reads 20 %.
            yAxisPoints_[static_cast<size_t>(i)] = 4 * i;
            grid_->SetTextMatrix(fixedRows + i, 0, IntText(Num_ToInt16(i / 15.0 * 100.0)) + QStringLiteral(" %"));
        }
        break;
    default:
        // A one-row map has no load axis, so the caption column is cleared in every row, header
        // included, to remove texts of the map shown before.
        for (int32_t r = 0; r < grid_->Rows(); ++r) grid_->SetTextMatrix(r, 0, QString());
        break;
    }
}

void TableEditor::RenderCells() {
    if (mapId_ == 0 || !image_) return;
    const int32_t rows = grid_->Rows() - grid_->FixedRows();
    const int32_t cols = grid_->Cols() - grid_->FixedCols();
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < cols; ++x) {
            // x and y are map coordinates and the grid position is worked out from them
            // afterwards, so mirroring changes where a value stands but not which cell is read.
            // The offset is added before the conversion to text.
            const int32_t shown =
                image_->ReadMapCell(mapId_, static_cast<int16_t>(x), static_cast<int16_t>(y)) + cellValueOffset_;
            const int32_t row = yAxisReversed_ ? grid_->Rows() - 1 - y : grid_->FixedRows() + y;
            const int32_t col = xAxisReversed_ ? grid_->Cols() - 1 - x : grid_->FixedCols() + x;
            // The speed is looked up by screen column, the order in which RenderXAxis stored its
            // points.
            grid_->SetTextMatrix(row, col, ValueToText(shown, ColumnRPM(col)));
        }
    }
}

// ---------------------------------------------------------------- axis coordinates

float TableEditor::FindCoord(const std::vector<int32_t>& a, int32_t v) {
    // Returns the position of a value among the axis points as a fractional index: for 10, 20, 40
    // a value of 25 gives 1 + 5 / 20 = 1.25. Values beyond either end stay on the first or last
    // point, and a single point always gives 0.
    if (a.empty()) return 0.0F;
    const size_t n = a.size() - 1;
    size_t i = 1;
    // The end points decide the direction. For 40, 20, 10 the search stops at the first point
    // below the value, so 25 gives 0 + (-15) / (-20) = 0.75.
    if (a[0] > a[n]) {  // points falling across the grid
        if (v >= a[0]) return 0.0F;
        if (v <= a[n]) return static_cast<float>(n);
        while (i <= n && !(a[i] < v)) ++i;
    } else {
        if (v <= a[0]) return 0.0F;
        if (v >= a[n]) return static_cast<float>(n);
        while (i <= n && !(a[i] > v)) ++i;
    }
    if (i > n) return 0.0F;  // points that are not monotonic
    // Cannot be 0: the search stopped at the first point past the value, and the point before it
    // is not past it.
    const double step = static_cast<float>(a[i] - a[i - 1]);
    return static_cast<float>(static_cast<double>(i - 1) + (static_cast<double>(v) - a[i - 1]) / step);
}

// ---------------------------------------------------------------- operating point

void TableEditor::ShowOperatingPoint(int32_t rpm, int32_t load, uint8_t coolant, uint8_t airTemp, uint8_t baro) {
    if (!opIndicator1_ || !opIndicator2_) return;

    bool hasX = true;
    int32_t quantity = 0;
    switch (xAxisType_) {
    case MAPRPMAXIS: case RPMAXIS: case IGNRPMAXIS1: case IGNRPMAXIS2: case IGNRPMAXIS3: case EZFRPMAXIS:
        // The value is compared with the raw axis points, so it must be an RPM code or a period,
        // as the axis stores it, and not revolutions per minute.
        quantity = rpm;
        break;
    case COOLANTAXIS: case IGNCOOLANTAXIS: case EZFCOOLANTAXISIDLE: case EZFCOOLANTAXISCRUISE: case EZFCOOLANTAXISWOT:
        quantity = coolant;
        break;
    case EZFAIRTEMPAXISCRUISE: case EZFAIRTEMPAXISWOT: case MUXAIRTEMPAXIS: quantity = airTemp; break;
    case MUXBAROAXIS: quantity = baro; break;
    // operatingPointX_ keeps its earlier value on such an axis, and the markers are drawn at the
    // first data column.
    default: hasX = false; break;
    }
    double xOffset = 0;
    if (hasX) {
        operatingPointX_ = FindXCoord(quantity);
        xOffset = operatingPointX_;
    }

    double yOffset = 0;
    if (yAxisType_ == MAPMAFAXIS || yAxisType_ == IGNLOADAXIS) {
        operatingPointY_ = FindYCoord(load);
        yOffset = operatingPointY_;
    } else if (yAxisType_ == EZFLOADAXIS) {
        // The live EZF load indexes a byte table of the image.
        const int32_t b = image_ ? image_->ReadByte(image_->GetEPROMAddress(EZF_LOAD_TABLE_ID) + Num_ToInt32(load / 4.0))
                                 : 0;
        operatingPointY_ = FindYCoord(b);
        yOffset = operatingPointY_;
    } else {
        // A map with a single row always has a valid row coordinate, so only the X axis decides
        // whether the point counts as valid.
        operatingPointY_ = 0.0F;
    }

    // The unit is one grid cell, headers included, and 0.5 moves from the cell's edge to its
    // middle: one fixed column and a coordinate of 3.25 give 4.75.
    const double column = (grid_ ? grid_->FixedCols() : 0) + 0.5 + xOffset;
    const double row = (grid_ ? grid_->FixedRows() : 0) + 0.5 + yOffset;
    opIndicator1_->MoveTo(column, row);
    opIndicator2_->MoveTo(column, row);
    opIndicator1_->SetShown(true);
    opIndicator2_->SetShown(true);
}

void TableEditor::HideOperatingPoint() {
    // Testing one pointer is enough, because SetOperatingPointControls sets both or neither.
    if (opIndicator1_) {
        opIndicator1_->SetShown(false);
        opIndicator2_->SetShown(false);
    }
    operatingPointX_ = -1.0F;
    operatingPointY_ = -1.0F;
}

bool TableEditor::OperatingPointValid() const { return operatingPointX_ >= 0 && operatingPointY_ >= 0; }

bool TableEditor::OperatingPointCell(int32_t& row, int32_t& col) const {
    // When there is no valid point, row and col are left untouched, so the caller must check the
    // result before using them.
    if (!grid_ || !OperatingPointValid()) return false;
    row = grid_->FixedRows() + Num_ToInt32(operatingPointY_);
    col = grid_->FixedCols() + Num_ToInt32(operatingPointX_);
    // The final test also covers a grid whose size no longer fits the stored coordinates.
    return grid_->IsDataCell(row, col);
}

// ---------------------------------------------------------------- colours

int32_t TableEditor::GetCellColor(int16_t row, int16_t col) const {
    if (!grid_) return GRID_DEFAULT_BACKCOLOR;
    // Row and column count data cells as they stand on screen; the helpers add the headers but do
    // not mirror.
    return grid_->CellBackColor(MapRowToGridRow(row), MapColToGridCol(col));
}

void TableEditor::SetCellColor(int16_t row, int16_t col, int32_t color) {
    if (!grid_) return;
    grid_->SetCellBackColor(MapRowToGridRow(row), MapColToGridCol(col), color);
}

void TableEditor::SetSelectedCellsColor(int32_t color) {
    if (!grid_) return;
    // Holds back repainting during the loop and restores the previous setting at the end, so a
    // large selection is not repainted cell by cell. Header cells inside the selection keep their
    // colour.
    const bool redraw = grid_->Redraw();
    grid_->SetRedraw(false);
    for (int32_t r = grid_->SelTop(); r <= grid_->SelBottom(); ++r)
        for (int32_t c = grid_->SelLeft(); c <= grid_->SelRight(); ++c)
            if (grid_->IsDataCell(r, c)) grid_->SetCellBackColor(r, c, color);
    grid_->SetRedraw(redraw);
}
