// Rendering: grid geometry per axis type, header texts in engineering units,
// and where each map cell lands (axis reversal).

#include "maps_fixture.h"
#include "shared/misc_interpolate.h"
#include "shared/misc_rpm.h"
#include "shared/misc_sensors.h"
#include "shared/numbers.h"

#include <cmath>

namespace {

// The value goes through Num_Format with a pattern of no decimals, and the helpers below build
// their expected header texts on this one.
QString Int(int64_t v) { return Num_Format(static_cast<double>(v), "0"); }
QString RoundedRPM(int32_t rpm) { return Int(Num_ToInt32(Misc_RoundSignificant(rpm, 2))); }
QString Celsius(int32_t c) { return Int(c) + QStringLiteral(" °C"); }
// The 9.0 keeps the arithmetic in floating point, and floor rounds towards minus infinity where a
// plain cast would cut towards zero: -19 °C gives -2.2 and so -3, not -2.
QString Fahrenheit(int32_t c) { return Int(static_cast<int64_t>(std::floor(c * 9.0 / 5.0 + 32.0))) + QStringLiteral(" °F"); }

// One line of the geometry table. cols and rows count the headers too, so a temperature axis with
// its Celsius and Fahrenheit rows over one data row has rows 3 and fixedRows 2.
struct GeometryCase {
    const char* image;
    MapSetup setup;
    int32_t cols;  // 0: the map's own width plus the header column
    int32_t rows, fixedRows;
    // True means that cell 0 of that direction sits at the far end: in the last column for X, in
    // the last row for Y.
    bool cellsReversedX, cellsReversedY;
};

// EZF images are never identified; the built-in one is read as such here.
std::shared_ptr<EPROM> EZFImage() {
    auto e = std::make_shared<EPROM>();
    e->LoadFromArray(Misc_LoadBaseImage(QStringLiteral("EZF_EURO")));
    EPROMTestAccess::SetVariant(*e, IMAGEVARIANT_EZF);
    return e;
}

// The last three numbers are the lowest and highest shown value and the offset from stored to
// shown value. Map 33 has two axes; the two maps below pass 0 as their Y axis and so have a single
// data row.
const MapSetup kEZFCruiseMap{33, TableEditor::EZFRPMAXIS, TableEditor::EZFLOADAXIS, TableEditor::DATAIGNABSEZF, 1, 144, 0};
const MapSetup kEZFAirTempMap{36, TableEditor::EZFAIRTEMPAXISCRUISE, 0, TableEditor::DATAIGNRELEZF, 0, 20, 0};
// The limits are negative while the offset is 0, so the geometry test writes negative numbers
// here. It compares with what ReadMapCell gives back and therefore does not depend on how a
// negative cell is stored.
const MapSetup kEZFWarmupMap{38, TableEditor::EZFCOOLANTAXISIDLE, 0, TableEditor::DATAIGNRELEZF, -20, -1, 0};

}  // namespace

class RenderTest : public MapsTest {
protected:
    // Gives every cell of the map a distinct raw value, so that a cell shown
    // in the wrong place cannot go unnoticed.
    static void Distinct(EPROM& e, int16_t map, int32_t cols, int32_t rows, int32_t low, int32_t high) {
        // Values rise by 1 along a row and by 16 from row to row, and the modulo keeps them within
        // low to high. With 0 to 255 a 16 by 16 map uses each value once; with 1 to 144 the cell
        // at x 0, y 9 starts again at 1. A failing ASSERT_TRUE leaves only this helper, not the
        // test that called it.
        for (int16_t y = 0; y < rows; ++y)
            for (int16_t x = 0; x < cols; ++x)
                ASSERT_TRUE(e.WriteMapCell(map, x, y, low + (x + 16 * y) % (high - low + 1)));
    }
};

TEST_F(RenderTest, GeometryAndCellPlacementPerAxisType) {
    // Columns follow the order of GeometryCase. A width of 0 is used for maps whose number of
    // points is asked of the image. The LH22 load axis is the one case with its rows reversed as
    // well.
    const GeometryCase cases[] = {
        {"QVL_D", kBaseFuelMap, 17, 17, 1, true, false},
        {"QVL_D", {1, TableEditor::MAPRPMAXIS, TableEditor::MAPMAFAXIS_LH22, 0, -128, 127, -128}, 17, 17, 1, true, true},
        {"QVL_D", kPrimaryLoadMap, 17, 17, 1, true, false},
        {"QVL_D", {45, TableEditor::MAFDIVBY16AXIS, 0, 0, 1, 49, 0}, 17, 2, 1, false, false},
        {"QVL_D", {47, TableEditor::MAFDIVBY32AXISMINUS50, 0, 0, 0, 255, 0}, 8, 2, 1, false, false},
        {"QVL_D", {48, TableEditor::MAFDELTAAXIS, 0, 0, 0, 255, 0}, 9, 2, 1, false, false},
        {"QVL_D", {49, TableEditor::MAFDIVBY32AXIS, 0, 0, 0, 255, 0}, 9, 2, 1, false, false},
        {"EZK_D-S4", kEZKCruiseMap, 17, 17, 1, true, false},
        {"EZK_D-S4", kEZKWarmupMap, 16, 3, 2, true, false},
        {"EZK_D-S4", kEZKKnockMap, 17, 2, 1, true, false},
        {"EZK_D-S4", kEZKCylinderTrim, 9, 2, 1, false, false},
        {"QVL_D", {4, TableEditor::RPMAXIS, 0, 0, 0, 255, 0}, 0, 2, 1, true, false},
        {"QVL_D", {6, TableEditor::COOLANTAXIS, 0, 0, 0, 255, 0}, 0, 3, 2, true, false},
        {"QVL_D-TPS-GT", {41, TableEditor::MUXAIRTEMPAXIS, 0, 0, -127, 127, -128}, 0, 3, 2, true, false},
        {"QVL_D-TPS-GT", {42, TableEditor::MUXBAROAXIS, 0, 0, -127, 127, -128}, 0, 2, 1, true, false},
        {"EZF", kEZFCruiseMap, 17, 17, 1, true, false},
        {"EZF", kEZFAirTempMap, 6, 3, 2, true, false},
        {"EZF", kEZFWarmupMap, 6, 3, 2, true, false},
    };
    // The case is taken by value because a width of 0 is replaced in the copy while the table
    // stays const.
    for (GeometryCase c : cases) {
        SCOPED_TRACE(testing::Message() << c.image << " map " << c.setup.map);
        // QLatin1String compares the characters; comparing the two const char pointers would
        // compare addresses.
        auto image = QLatin1String(c.image) == QLatin1String("EZF") ? EZFImage() : BaseImage(c.image);
        if (c.cols == 0) c.cols = image->GetMapXAxisWidth(c.setup.map) + 1;
        // At least two data columns are needed, since with a single one the reversed and the
        // forward formula both give column 1 and the reversal would go untested.
        ASSERT_GT(c.cols, 2);
        const int32_t dataCols = c.cols - 1, dataRows = c.rows - c.fixedRows;
        // The cells are written before Bind so that the grid is filled from them. The limits are
        // shown values, so the offset is taken off to get stored ones: -128 to 127 with offset
        // -128 becomes 0 to 255.
        Distinct(*image, c.setup.map, dataCols, dataRows, c.setup.min - c.setup.offset, c.setup.max - c.setup.offset);
        TableEditor& ed = Bind(image, c.setup);
        // The size is asserted rather than expected because the loops below index the grid by
        // these counts.
        ASSERT_EQ(grid.Cols(), c.cols);
        ASSERT_EQ(grid.Rows(), c.rows);
        EXPECT_EQ(grid.FixedCols(), 1);
        EXPECT_EQ(grid.FixedRows(), c.fixedRows);
        EXPECT_EQ(ed.GetXAxisSize(), dataCols);
        EXPECT_EQ(ed.GetYAxisSize(), dataRows);
        for (int32_t col = 0; col < c.cols; ++col) EXPECT_EQ(grid.ColWidth(col), 600);
        for (int16_t y = 0; y < dataRows; ++y) {
            for (int16_t x = 0; x < dataCols; ++x) {
                // With 17 columns a reversed axis puts x 0 in column 16 and x 15 in column 1; a
                // forward axis puts x 0 in column 1, next to the header column.
                const int32_t col = c.cellsReversedX ? c.cols - 1 - x : 1 + x;
                const int32_t row = c.cellsReversedY ? c.rows - 1 - y : c.fixedRows + y;
                const int32_t shown = image->ReadMapCell(c.setup.map, x, y) + c.setup.offset;
                // The expected text comes from the editor's own ValueToText, so this checks where
                // a cell lands, not how it is written. The column's RPM is passed along because
                // absolute advance texts depend on the engine speed.
                ASSERT_EQ(grid.TextMatrix(row, col), ed.ValueToText(shown, ed.ColumnRPM(col))) << x << "," << y;
            }
        }
    }
}

TEST_F(RenderTest, RPMAxisRunsRightToLeftAndMAFAxisDownwards) {
    auto image = BaseImage("QVL_D");
    TableEditor& ed = Bind(image, kBaseFuelMap);
    // The first axis point heads the last column.
    for (int16_t i = 0; i < 16; ++i) {
        // XAxisPoints is in the order of the grid's columns, without the header column. Point 0 is
        // therefore at index 15 and heads column 16, while load point 0 is at index 0 and heads
        // row 1.
        const uint8_t point = image->LH_GetRPMAxisPoint(i);
        EXPECT_EQ(ed.XAxisPoints()[static_cast<size_t>(15 - i)], point);
        EXPECT_EQ(grid.TextMatrix(0, 16 - i), RoundedRPM(Misc_LH23RPMCodeToRPM(point)));
        EXPECT_EQ(ed.YAxisPoints()[static_cast<size_t>(i)], image->LH_GetMAFAxisPoint(i));
        EXPECT_EQ(grid.TextMatrix(1 + i, 0), Int(image->LH_GetMAFAxisPoint(i)));
    }
    EXPECT_TRUE(grid.TextMatrix(0, 0).isEmpty());
    // The RPM texts are rounded to two significant digits: 2450 rpm shows as 2400, 2550 as 2600.
    for (int32_t col = 1; col < 17; ++col) {
        const int32_t rpm = grid.TextMatrix(0, col).toInt();
        // Two significant digits leave a multiple of 100 from 1000 rpm up and a multiple of 10
        // below: 2400 and 850 pass, 2450 would fail.
        EXPECT_EQ(rpm % (rpm >= 1000 ? 100 : 10), 0) << rpm;
    }
}

TEST_F(RenderTest, LH22MAFAxisRunsUpwardsFromTheLastRow) {
    auto image = BaseImage("QVL_D");
    TableEditor& ed = Bind(image, {1, TableEditor::MAPRPMAXIS, TableEditor::MAPMAFAXIS_LH22, 0, -128, 127, -128});
    EXPECT_TRUE(ed.YAxisReversed());
    // The LH22 type is reported as the ordinary load axis type; what sets it apart afterwards is
    // the reversal flag, which puts point 0 in row 16 and point 15 in row 1.
    EXPECT_EQ(ed.GetYAxisType(), TableEditor::MAPMAFAXIS);
    EXPECT_EQ(grid.TextMatrix(16, 0), Int(image->LH_GetMAFAxisPoint(0)));
    EXPECT_EQ(ed.YAxisPoints()[15], image->LH_GetMAFAxisPoint(0));
    EXPECT_EQ(grid.TextMatrix(1, 0), Int(image->LH_GetMAFAxisPoint(15)));
}

TEST_F(RenderTest, LoadAxisInKilopascalsOnlyWhenTheFuelImageReadsManifoldPressure) {
    auto mapImage = BaseImage("QVL_D-MAP");
    ASSERT_EQ(mapImage->LH23EZK_GetMAFType(), "MAP");
    // The global fuel image has to be set before Bind, because the unit of the load header is
    // chosen from it when the grid is filled.
    Module1_FuelEPROM = mapImage;
    Bind(mapImage, kBaseFuelMap);
    EXPECT_EQ(grid.TextMatrix(1, 0), Int(Num_ToInt32(Misc_MAPFromSignal(mapImage->LH_GetMAFAxisPoint(0), -1))));
    // Guards the check above: if the pressure and the raw point gave the same text, it could not
    // tell which of them is shown.
    EXPECT_NE(grid.TextMatrix(1, 0), Int(mapImage->LH_GetMAFAxisPoint(0)));

    auto mafImage = BaseImage("QVL_D");
    Module1_FuelEPROM = mafImage;
    // The same image is bound a second time with only the global changed, so the header's return
    // to the raw point can come from nothing else.
    Bind(mapImage, kBaseFuelMap);  // the axis follows the global fuel image's MAF type
    EXPECT_EQ(grid.TextMatrix(1, 0), Int(mapImage->LH_GetMAFAxisPoint(0)));
}

TEST_F(RenderTest, VoltageAndRateHeaders) {
    auto image = BaseImage("QVL_D");
    Bind(image, {45, TableEditor::MAFDIVBY16AXIS, 0, 0, 1, 49, 0});
    // A literal pins the conversion itself; the next check goes through Misc_ADCToVoltsOffset and
    // pins the code, 240, that heads the sixteenth data column.
    EXPECT_EQ(grid.TextMatrix(0, 1), "2.63 V");
    EXPECT_EQ(grid.TextMatrix(0, 16), Num_Format(Misc_ADCToVoltsOffset(240), "0.00") + " V");
    Bind(image, {47, TableEditor::MAFDIVBY32AXISMINUS50, 0, 0, 0, 255, 0});
    EXPECT_EQ(grid.TextMatrix(0, 1), Num_Format(Misc_ADCToVoltsOffset(50), "0.00") + " V");
    Bind(image, {48, TableEditor::MAFDELTAAXIS, 0, 0, 0, 255, 0});
    EXPECT_EQ(grid.TextMatrix(0, 1), "0.0 V");
    // The texts are rounded from the exact voltage of their own point: twice the rounded 1.9 would
    // be 3.8, yet the next header reads 3.9.
    EXPECT_EQ(grid.TextMatrix(0, 2), "1.9 V");
    EXPECT_EQ(grid.TextMatrix(0, 3), "3.9 V");
    // No live quantity on these axes: the points stay 0.
    for (int32_t p : editor->XAxisPoints()) EXPECT_EQ(p, 0);
}

TEST_F(RenderTest, TemperatureHeadersShowCelsiusAndFahrenheit) {
    // The EZK warm-up axis is not read from the image: codes 239 down to 15, left to right.
    auto image = BaseImage("EZK_D-S4");
    TableEditor& ed = Bind(image, kEZKWarmupMap);
    // The points are listed as the columns stand, from 239 at the left, but the cells still run
    // the other way: cell 0 lies in column 15, under code 15.
    EXPECT_TRUE(ed.XAxisReversed());
    for (int32_t i = 0; i < 15; ++i) {
        const int32_t code = 239 - 16 * i;
        EXPECT_EQ(ed.XAxisPoints()[static_cast<size_t>(i)], code);
        const int16_t c = Misc_ADCToTempCurveB(static_cast<int16_t>(code));
        EXPECT_EQ(grid.TextMatrix(0, 1 + i), Celsius(c));
        EXPECT_EQ(grid.TextMatrix(1, 1 + i), Fahrenheit(c));
    }
    // Below zero the Fahrenheit value is rounded down: -7 °C is 19.4 °F.
    EXPECT_EQ(Fahrenheit(-7), QStringLiteral("19 °F"));

    // The LH warm-up axis comes from the map's own header through curve A.
    auto lh = BaseImage("QVL_D");
    TableEditor& warm = Bind(lh, {6, TableEditor::COOLANTAXIS, 0, 0, 0, 255, 0});
    // The width is also the index of the last data column, since column 0 holds the row headers.
    // Point 0 is expected there, and n - 1 is its place in XAxisPoints.
    const int16_t n = lh->GetMapXAxisWidth(6);
    ASSERT_GT(n, 1);
    const int16_t first = Misc_ADCToTempCurveA(lh->GetMapXAxisPoint(6, 0));
    EXPECT_EQ(grid.TextMatrix(0, n), Celsius(first));
    EXPECT_EQ(grid.TextMatrix(1, n), Fahrenheit(first));
    EXPECT_EQ(warm.XAxisPoints()[static_cast<size_t>(n - 1)], lh->GetMapXAxisPoint(6, 0));
}

TEST_F(RenderTest, MinusSevenDegreesHeadsItsColumnAsNineteenFahrenheit) {
    // -1 stands for not found, and the loop stops at the first code that curve A turns into -7.
    int16_t code = -1;
    for (int16_t a = 0; a < 256 && code < 0; ++a)
        if (Misc_ADCToTempCurveA(a) == -7) code = a;
    // The curve gives whole degrees and may step over -7, in which case there is nothing to show
    // and the test is skipped instead of failed.
    if (code < 0) GTEST_SKIP() << "curve A has no converter code for -7 degrees C";
    // An LH 2.3 warm-up map whose only axis point is that code (stock header: 256 - delta).
    ImageBuilder b;
    b.LH23();
    // The header stores the distance from 256, so a code of 200 would be written as 56 and read
    // back as 200.
    b.StockHeader(0x3720, {256 - code});
    auto image = Built(b);
    Bind(image, {6, TableEditor::COOLANTAXIS, 0, 0, 0, 255, 0});
    // With one point the only data column is first and last at once, so the checks below hold
    // whichever way the axis runs.
    ASSERT_EQ(grid.Cols(), 2);
    EXPECT_EQ(grid.TextMatrix(0, 1), QStringLiteral("-7 °C"));
    EXPECT_EQ(grid.TextMatrix(1, 1), QStringLiteral("19 °F"));
}

TEST_F(RenderTest, HeadersOfTheCompensationAndEZFAxes) {
    auto tps = BaseImage("QVL_D-TPS-GT");
    TableEditor& air = Bind(tps, {41, TableEditor::MUXAIRTEMPAXIS, 0, 0, -127, 127, -128});
    // The number of points doubles as the index of the last data column, where the reversed axis
    // puts point 0.
    const int32_t n = air.GetXAxisSize();
    const int16_t c = Misc_ADCToTempCurveF(tps->GetMapXAxisPoint(41, 0));
    EXPECT_EQ(grid.TextMatrix(0, n), Celsius(c));  // the first point in the last column
    EXPECT_EQ(grid.TextMatrix(1, n), Fahrenheit(c));
    TableEditor& baro = Bind(tps, {42, TableEditor::MUXBAROAXIS, 0, 0, -127, 127, -128});
    EXPECT_EQ(grid.TextMatrix(0, baro.GetXAxisSize()), Int(Misc_ADCToPressure(tps->GetMapXAxisPoint(42, 0))));
    // The image is handed straight to Bind and has no name here, so the expected value reads it
    // back through the editor's Image().
    TableEditor& wot = Bind(BaseImage("QVL_D"), {4, TableEditor::RPMAXIS, 0, 0, 0, 255, 0});
    EXPECT_EQ(grid.TextMatrix(0, wot.GetXAxisSize()),
              RoundedRPM(Misc_LH23RPMCodeToRPM(wot.Image()->GetMapXAxisPoint(4, 0))));

    auto ezf = EZFImage();
    TableEditor& cruise = Bind(ezf, kEZFCruiseMap);
    // The EZF speed points hold periods, not speeds, and are converted before rounding.
    // XAxisPoints keeps the unconverted period.
    EXPECT_EQ(grid.TextMatrix(0, 16), RoundedRPM(Misc_PeriodToRPMSlow(ezf->EZF_GetRPMAxisPoint(0))));
    EXPECT_EQ(cruise.XAxisPoints()[15], ezf->EZF_GetRPMAxisPoint(0));
    // The load point is multiplied by 256 before it is converted and is shown with one decimal,
    // while YAxisPoints keeps the point as it stands in the image.
    EXPECT_EQ(grid.TextMatrix(1, 0), Num_Format(Misc_EZFBaroRawToValue(ezf->EZF_GetLoadAxisPoint(0) * 256), "0.0"));
    EXPECT_EQ(cruise.YAxisPoints()[0], ezf->EZF_GetLoadAxisPoint(0));
    Bind(ezf, kEZFAirTempMap);
    // These two maps have five data columns, so point 0 of their reversed axes heads column 5. One
    // check reads the Celsius row, the other the Fahrenheit row.
    EXPECT_EQ(grid.TextMatrix(0, 5), Celsius(Misc_ADCToTempCurveE(ezf->EZF_GetAirTempAxisPoint(1, 0))));
    Bind(ezf, kEZFWarmupMap);
    EXPECT_EQ(grid.TextMatrix(1, 5), Fahrenheit(Misc_ADCToTempCurveD(ezf->EZF_GetCoolantTempAxisPoint(0, 0))));
}

TEST_F(RenderTest, IgnitionHeaders) {
    auto image = BaseImage("EZK_D-S4");
    TableEditor& ed = Bind(image, kEZKCruiseMap);
    for (int16_t i = 0; i < 16; ++i) {
        const int32_t period = image->EZK_GetRPMAxisPoint(1, i);
        EXPECT_EQ(ed.XAxisPoints()[static_cast<size_t>(15 - i)], period);
        EXPECT_EQ(grid.TextMatrix(0, 16 - i), RoundedRPM(Misc_PeriodToRPM(period)));
    }
    // The sixteen load points divide 0 to 100 % into fifteen steps, rounded to whole percent:
    // point 1 is 6.67 and shows as 7 %, point 2 is 13.33 and shows as 13 %.
    const char* loads[] = {"0 %", "7 %", "13 %", "20 %", "27 %", "33 %", "40 %", "47 %",
                           "53 %", "60 %", "67 %", "73 %", "80 %", "87 %", "93 %", "100 %"};
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(grid.TextMatrix(1 + i, 0), loads[i]);
        // The axis point behind the text goes up in fours, so 100 % in the last row stands for 60.
        EXPECT_EQ(ed.YAxisPoints()[static_cast<size_t>(i)], 4 * i);
    }

    Bind(image, kEZKCylinderTrim);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(grid.TextMatrix(0, 1 + i), QStringLiteral("Cyl %1").arg(i + 1));
    for (int32_t p : editor->XAxisPoints()) EXPECT_EQ(p, 0);
    // A one-row map keeps its header column, empty in every row.
    for (int32_t r = 0; r < grid.Rows(); ++r) EXPECT_TRUE(grid.TextMatrix(r, 0).isEmpty());
}

TEST_F(RenderTest, NoMapGivesAnEmptyGrid) {
    auto image = BaseImage("QVL_D");
    // A real map is bound first so that the grid has rows and columns to lose; the checks then
    // show that map 0 clears it.
    Bind(image, kBaseFuelMap);
    TableEditor& ed = Bind(image, {0, TableEditor::MAPRPMAXIS, TableEditor::MAPMAFAXIS});
    EXPECT_EQ(grid.Rows(), 0);
    EXPECT_EQ(grid.Cols(), 0);
    EXPECT_EQ(grid.FixedRows(), 0);
    EXPECT_EQ(grid.FixedCols(), 0);
    EXPECT_EQ(ed.GetXAxisSize(), 0);
    EXPECT_EQ(ed.GetYAxisSize(), 0);
    // Keys on an empty grid do nothing.
    ed.KeyPress('5');
    ed.KeyPress(TableEditor::KEYASCII_PASTE);
    EXPECT_TRUE(input.asked.empty());
}

TEST_F(RenderTest, AxisTypesSetTheReversalFlags) {
    // A bare editor with neither image nor grid is enough here, since the reversal flags follow
    // from the axis type alone.
    TableEditor ed;
    for (int16_t t = 0; t <= 22; ++t) {
        ed.SetXAxisType(t);
        // Of the types 0 to 22 this leaves 0, 8, 10 and 18 to 22 running from left to right.
        const bool reversed = (t >= 1 && t <= 7) || t == 9 || (t >= 11 && t <= 17);
        EXPECT_EQ(ed.XAxisReversed(), reversed) << t;
    }
    ed.SetIncdec1StepSize(0);
    ed.SetYAxisType(TableEditor::IGNLOADAXIS);
    EXPECT_FALSE(ed.YAxisReversed());
    // Unlike the LH22 load axis, this type is reported back just as it was set.
    EXPECT_EQ(ed.GetYAxisType(), TableEditor::IGNLOADAXIS);
}

TEST_F(RenderTest, MapsMissingFromTheImageAreShownReadOnly) {
    // An image without address tables has no address for any map.
    ImageBuilder b;
    b.LHTypeA();
    auto image = Built(b);
    ASSERT_EQ(image->GetMapAddr(1), 0);
    const QByteArray before = image->GetImage();
    TableEditor& ed = Bind(image, kBaseFuelMap);
    EXPECT_TRUE(grid.ReadOnly());
    EXPECT_FALSE(ed.IsWritable());
    Select(1, 1);
    // An answer is queued so that an editor that did ask would go on to change the cell, and both
    // the prompt and the image would show it.
    input.answers.push_back(QStringLiteral("5"));
    ed.KeyPress('5');
    ed.KeyPress(TableEditor::BOGUSKEY_INC1SEL);
    EXPECT_TRUE(input.asked.empty());
    EXPECT_EQ(image->GetImage(), before);

    Bind(BaseImage("QVL_D"), kBaseFuelMap);
    // The same grid was read-only a moment ago, so binding a map that has an address must also
    // lift that state.
    EXPECT_FALSE(grid.ReadOnly());
}

// A header map whose counts run past its place: the grid shows the columns
// whose cells lie within the place, is read-only with its note, and no key,
// paste or cell write reaches the image; with its counts put right it edits
// again.
TEST_F(RenderTest, AMapWithImpossibleHeaderCountsShowsWhatFitsAndTakesNoEdit) {
    const MapSetup cranking{12, TableEditor::COOLANTAXIS, 0, 0, 0, 255, 0, 287.0F / 256, 1, 10};
    auto image = BaseImage("QVL_D");
    image->WriteByte(0x380F, 200);  // the cranking map's point count
    // Taken after the point count has been spoilt, so the later comparison sees only what the
    // keys, the paste and the cell write might change.
    const QByteArray before = image->GetImage();
    TableEditor& ed = Bind(image, cranking);
    // The header is two bytes and 200 points, so the cells would start at 0x380E + 202 = 0x38D8.
    // The 92 columns shown end just before 0x3934.
    EXPECT_EQ(grid.Cols() - grid.FixedCols(), 92) << "the columns whose cells lie before the next map";
    EXPECT_TRUE(grid.ReadOnly());
    EXPECT_FALSE(ed.IsWritable());
    EXPECT_EQ(ed.ReadOnlyNote(), QString::fromLatin1(TABLEEDITOR_NOTE_IMPOSSIBLE_HEADER));
    EXPECT_EQ(grid.ReadOnlyReason(), ed.ReadOnlyNote());
    // The cells shown are the image's bytes after the header, the first at
    // the right end of the reversed coolant axis.
    EXPECT_EQ(ed.GetCellValue(0, 91), image->ReadByte(0x380E + 202));

    // Row 2 is the only data row, below the Celsius and Fahrenheit headers. A wide selection gives
    // the step and percent keys many cells they could wrongly change.
    Select(2, 1, 2, 91);
    input.answers.push_back(QStringLiteral("5"));
    ed.KeyPress('5');
    ed.KeyPress(TableEditor::BOGUSKEY_INC2SEL);
    ed.KeyPress(TableEditor::BOGUSKEY_INCPSEL);
    services.clipboard.SetText(QStringLiteral("1\t2\t3"));
    ed.KeyPress(TableEditor::KEYASCII_PASTE);
    EXPECT_FALSE(ed.SetCellValue(0, 0, 7));
    EXPECT_TRUE(input.asked.empty());
    EXPECT_EQ(image->GetImage(), before) << "not a byte behind the map, nor in it";
    ed.KeyPress(TableEditor::KEYASCII_COPY);
    // Copying replaces the clipboard's text, so if the text pasted above were still there, the
    // copy would not have happened.
    EXPECT_FALSE(services.clipboard.Text().startsWith(QStringLiteral("1\t2"))) << "copying still works";

    image->WriteByte(0x380F, 12);
    // The map has to be bound again after the count is put right, as the columns and the read-only
    // state are settled on binding.
    Bind(image, cranking);
    EXPECT_EQ(grid.Cols() - grid.FixedCols(), 12);
    EXPECT_FALSE(grid.ReadOnly());
    EXPECT_EQ(editor->ReadOnlyNote(), QString());
    EXPECT_TRUE(editor->SetCellValue(0, 0, 7));
}
