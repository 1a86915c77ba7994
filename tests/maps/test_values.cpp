// Shown values and cell texts per data type, both ways, with the map's limits.

#include "maps_fixture.h"

#include <QLocale>

namespace {

// The value is the one the editor works with, before any text is made of it, and the text is what
// the cell shows in the default locale.
struct ToText {
    int16_t type;
    int32_t value;
    const char* text;
};

// The limits apply to the value, not to the text. canonical is the text of the value after
// limiting, which can differ from what was typed: 30 degrees limited to 54 reads 20.3.
struct FromText {
    int16_t type;
    int32_t min, max;
    const char* text;
    int32_t value;
    const char* canonical;
};

}  // namespace

TEST_F(MapsTest, ValueToTextPerDataType) {
    // The types scale differently: DATAIGNREL is (128 - value) * 0.375, so 120 gives 3.0;
    // DATAIGNDEGS is value * 0.375; DATAIGNRELEZF takes the byte as signed times -0.45, so 250 is
    // -6 and gives 2.7. A type without a rule of its own, such as 7, gives an empty text.
    const ToText cases[] = {
        {0, 0, "0"},
        {0, -128, "-128"},
        {TableEditor::DATAIGNREL, 128, "0.0"},
        {TableEditor::DATAIGNREL, 120, "3.0"},
        {TableEditor::DATAIGNREL, 0, "48.0"},
        {TableEditor::DATAIGNREL, 176, "-18.0"},
        {TableEditor::DATAIGNDEGS, 8, "3.0"},
        {TableEditor::DATAIGNDEGS, 1, "0.4"},  // 0.375: halves away from zero in the text
        {TableEditor::DATAIGNDEGS, 54, "20.3"},
        {TableEditor::DATAIGNRELEZF, 5, "-2.3"},
        {TableEditor::DATAIGNRELEZF, 250, "2.7"},
        {TableEditor::DATAIGNRELEZF, 128, "57.6"},
        {7, 5, ""},
    };
    TableEditor ed;
    for (const ToText& c : cases) {
        ed.SetDataType(c.type);
        EXPECT_EQ(ed.ValueToText(c.value, 0), c.text) << c.type << " " << c.value;
    }
}

TEST_F(MapsTest, TextToValueLimitsAndGivesTheCanonicalText) {
    // For DATAIGNREL a larger code means fewer degrees, so 0 to 176 spans 48.0 down to -18.0 and a
    // typed 50 ends at code 0. For DATAIGNRELEZF with -20 to -1, a typed 10 is -22 after rounding,
    // is limited to -20 and comes back as 236.
    const FromText cases[] = {
        {0, -128, 127, "12,5", 12, "12"},  // the point is the decimal separator of plain values
        {0, -128, 127, "12.5", 12, "12"},  // halves to even
        {0, -128, 127, "13.5", 14, "14"},
        {0, -128, 127, " -7", -7, "-7"},
        {0, -128, 127, "abc", 0, "0"},
        {0, -128, 127, "200", 127, "127"},
        {0, -128, 127, "-200", -128, "-128"},
        {0, 10, 20, "", 10, "10"},
        {TableEditor::DATAIGNREL, 0, 176, "3.0", 120, "3.0"},
        {TableEditor::DATAIGNREL, 0, 176, "3", 120, "3.0"},
        {TableEditor::DATAIGNREL, 0, 176, "-18", 176, "-18.0"},
        {TableEditor::DATAIGNREL, 0, 176, "50", 0, "48.0"},
        {TableEditor::DATAIGNREL, 0, 176, "x", 128, "0.0"},  // unreadable degrees count as 0
        {TableEditor::DATAIGNDEGS, 0, 54, "0.4", 1, "0.4"},
        {TableEditor::DATAIGNDEGS, 0, 54, "30", 54, "20.3"},
        {TableEditor::DATAIGNDEGS, 0, 54, "-1", 0, "0.0"},
        // A signed byte kept as 0..255, limited as a signed value.
        {TableEditor::DATAIGNRELEZF, -20, -1, "2.7", 250, "2.7"},
        {TableEditor::DATAIGNRELEZF, -20, -1, "9", 236, "9.0"},
        {TableEditor::DATAIGNRELEZF, -20, -1, "10", 236, "9.0"},
        {TableEditor::DATAIGNRELEZF, -20, -1, "0", 255, "0.5"},
        {TableEditor::DATAIGNRELEZF, 0, 20, "-2.25", 5, "-2.3"},
        {TableEditor::DATAIGNRELEZF, 0, 20, "0.1", 0, "0.0"},
    };
    TableEditor ed;
    for (const FromText& c : cases) {
        ed.SetDataType(c.type);
        // The limits belong to the editor and are set anew for each case, since one editor serves
        // the whole table.
        ed.SetCellMinValue(c.min);
        ed.SetCellMaxValue(c.max);
        QString canonical;
        EXPECT_EQ(ed.TextToValue(c.text, 0, &canonical), c.value) << c.type << " '" << c.text << "'";
        EXPECT_EQ(canonical, c.canonical) << c.type << " '" << c.text << "'";
    }
}

TEST_F(MapsTest, AbsoluteAdvanceTextsReadBackToTheSameCode) {
    // The EZK image's RPM compensation shifts the codes differently per speed.
    auto image = BaseImage("EZK_D-S4");
    TableEditor ed;
    ed.SetEPROM(image);
    ed.SetDataType(TableEditor::DATAIGNABS);
    ed.SetCellMinValue(16);
    ed.SetCellMaxValue(176);
    // Records whether some speed had a compensation other than 0; without one, the loop would pass
    // even if the RPM were ignored.
    bool compensated = false;
    for (int32_t rpm : {0, 800, 2500, 4000, 6500}) {
        compensated = compensated || image->EZK_GetRPMCompensation(static_cast<int16_t>(rpm)) != 0;
        for (int32_t v = 16; v <= 176; ++v) {
            const int32_t b = v + image->EZK_GetRPMCompensation(static_cast<int16_t>(rpm));
            // Codes that the compensation pushes out of a byte are passed over, as they are not
            // required to read back: with a shift of -20, code 16 would become -4.
            if (b < 0 || b > 255) continue;
            // Both directions get the same RPM, because the text of a code is only valid for the
            // speed it was made for.
            ASSERT_EQ(ed.TextToValue(ed.ValueToText(v, rpm), rpm), v) << rpm << " " << v;
        }
    }
    EXPECT_TRUE(compensated);

    ed.SetDataType(TableEditor::DATAIGNABSEZF);
    ed.SetCellMinValue(1);
    ed.SetCellMaxValue(144);
    for (int32_t v = 1; v <= 144; ++v) ASSERT_EQ(ed.TextToValue(ed.ValueToText(v, 0), 0), v) << v;
}

TEST_F(MapsTest, DegreeTextsFollowTheUsersDecimalSeparator) {
    // The default locale is shared by the whole process, so the results are kept in variables and
    // the default is set back before the first check.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TableEditor ed;
    ed.SetDataType(TableEditor::DATAIGNREL);
    ed.SetCellMinValue(0);
    ed.SetCellMaxValue(176);
    const QString shown = ed.ValueToText(120, 0);
    const int32_t read = ed.TextToValue(QStringLiteral("3,0"), 0);
    ed.SetDataType(0);
    ed.SetCellMinValue(-128);
    ed.SetCellMaxValue(127);
    // Pasted plain values arrive with the user's separator.
    const int32_t plain = ed.TextToValue(QStringLiteral("12,7"), 0);
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(shown, "3,0");
    EXPECT_EQ(read, 120);
    EXPECT_EQ(plain, 13);
}
