/*
 * Keeps the fixed table of fuel maps and answers questions about it by entry text, ECU type, MAF
 * type or catalyst mode. A list of texts is built for an image; a text from it leads back to its
 * row, whose fields feed the help text and the in-use check. The listed texts are written out
 * apart from the table, so both spellings must agree to the last blank or the lookup finds
 * nothing.
 */
#include "maps/fuel_map_catalogue.h"

#include "image/eprom.h"
#include "maps/table_editor.h"

#include <array>

namespace {

using TE = TableEditor;

// The range sentences are plain text, not built from a row's min and max, so a changed limit needs
// a matching sentence too.
constexpr const char* kBaseHelp1 = "Valid range of values for map: -128 to 127. ";
constexpr const char* kBaseHelp2 = "Changing a cell value by 1 changes fueling by about 0.2%.";
constexpr const char* kRange255 = "Valid range of values for map: 0 to 255. ";
constexpr const char* kRange255Short = "Valid range of values for map: 0 to 255.";
constexpr const char* kRange127 = "Valid range of values for map: -127 to 127. ";
// The percentage is rounded from the row's factor: 0.8 / 128 is 0.00625, shown as 0.6%. The 0.6,
// 0.7 and 0.8 texts belong to F_08, F_09 and F_128, so factor and text change together.
constexpr const char* kFuel06 = "Changing a cell value by 1 changes fueling by about 0.6%.";
constexpr const char* kFuel07 = "Changing a cell value by 1 changes fueling by about 0.7%.";
constexpr const char* kFuel08 = "Changing a cell value by 1 changes fueling by about 0.8%.";
constexpr const char* kCranking =
    "Changing a cell value by 1 changes fueling by about 4%. A value of 0 means the pulse width will be as defined "
    "on the Parameters tab.";
constexpr const char* kEnrichment = "0 means no enrichment, 255 is full enrichment.";
constexpr const char* kCoolant = "Coolant temperature";

// One cell step as a fraction of fueling: about 0.00195, the 0.2% of the base help. The F suffix
// matters, since 1 / 512 between integers would give 0.
constexpr float F_512 = 1.0F / 512;  // 0.001953125
constexpr float F_08 = 0.8F / 128;   // 0.00625
constexpr float F_128 = 1.0F / 128;  // 0.0078125
constexpr float F_09 = 0.9F / 128;   // 0.00703125

// clang-format off
const std::array<FuelMapCatalogueRow, 30> kRows{{
    // text, map, x axis, y axis, min, max, offset, factor, step 1, step 2, throttle, use, edit buttons,
    // x caption, y caption, help lines
    {"Base fuel map (cat)", 1, TE::MAPRPMAXIS, TE::MAPMAFAXIS, -128, 127, -128, F_512, 1, 10, -1, FUELMAPUSE_CAT, true,
     "RPM", nullptr, kBaseHelp1, kBaseHelp2},
    {"Base fuel map (non-cat)", 2, TE::MAPRPMAXIS, TE::MAPMAFAXIS, -128, 127, -128, F_512, 1, 10, -1, FUELMAPUSE_NONCAT,
     true, "RPM", nullptr, kBaseHelp1, kBaseHelp2},
    {"Base fuel map ", 1, TE::MAPRPMAXIS, TE::MAPMAFAXIS, -128, 127, -128, F_512, 1, 10, -1, FUELMAPUSE_ALWAYS, true,
     "RPM", nullptr, kBaseHelp1, kBaseHelp2},
    {FUELMAP_O2_THRESHOLD, 1, TE::MAPRPMAXIS, TE::MAPMAFAXIS, -128, 127, -128, 0, 1, 10, -1, FUELMAPUSE_ALWAYS, true,
     "RPM", nullptr,
     "Drag the boundary lines to control where the O2 control loop is active (and tries to maintain a 14.7:1 AFR). "
     "The map shown is the cat fuel map.",
     "Red marks the areas where the O2 control loop is inactive."},
    {"Primary load map", 3, TE::MAPRPMAXIS, TE::MAPMAFAXIS, 0, 65535, 0, 0, 100, 1000, -1, FUELMAPUSE_ALWAYS, true,
     "RPM", nullptr, "", nullptr},
    {"WOT enrichment map (cat)", 4, TE::RPMAXIS, 0, 0, 255, 0, F_08, 1, 10, 2, FUELMAPUSE_CAT, false,
     "RPM", "", kRange255, kFuel06},
    {"WOT enrichment map (non-cat)", 5, TE::RPMAXIS, 0, 0, 255, 0, F_08, 1, 10, 2, FUELMAPUSE_NONCAT, false,
     "RPM", "", kRange255, kFuel06},
    {"WOT enrichment map ", 4, TE::RPMAXIS, 0, 0, 127, -128, F_128, 1, 10, 2, FUELMAPUSE_ALWAYS, false,
     "RPM", "", kRange255, kFuel08},
    {"Warmup enrichment map (cat)", 6, TE::COOLANTAXIS, 0, 0, 255, 0, F_08, 1, 10, -1, FUELMAPUSE_CAT, false,
     kCoolant, "", kRange255, kFuel06},
    {"Warmup enrichment map (non-cat)", 7, TE::COOLANTAXIS, 0, 0, 255, 0, F_08, 1, 10, -1, FUELMAPUSE_NONCAT, false,
     kCoolant, "", kRange255, kFuel06},
    {"Warmup enrichment map ", 6, TE::COOLANTAXIS, 0, 0, 255, 0, F_128, 1, 10, -1, FUELMAPUSE_ALWAYS, false,
     kCoolant, "", kRange255, kFuel08},
    {"Cranking fuel map", 12, TE::COOLANTAXIS, 0, 0, 255, 0, 287.0F / 256, 1, 10, -2, FUELMAPUSE_ALWAYS, false,
     kCoolant, "", kRange255, kCranking},
    {"Load based enrichment???", 8, 0, 0, 0, 255, 0, 0, 1, 10, -1, FUELMAPUSE_NONCAT, false,
     "Load", "", "", nullptr},
    {"RPM based enrichment???", 9, TE::RPMAXIS, 0, 0, 255, 0, 0, 1, 10, -1, FUELMAPUSE_NONCAT, false,
     "RPM", "", "", nullptr},
    {"Acceleration enrichment trigger threshold", 45, TE::MAFDIVBY16AXIS, 0, 1, 49, 0, 0, 1, 10, -2, FUELMAPUSE_ALWAYS,
     false, "MAF voltage", "", "Valid range of values for map: 1 to 49.",
     "Increasing the value by 1 increases the threshold by about 0.01 V."},
    {"Acceleration enrichment async pulse width", 46, TE::COOLANTAXIS, 0, 0, 255, 0, 0, 1, 10, -2, FUELMAPUSE_ALWAYS,
     false, kCoolant, "", kRange255Short, "Pulse width will be 0.34 ms * cell value."},
    {"Acceleration enrichment async pulse MAF compensation", 47, TE::MAFDIVBY32AXISMINUS50, 0, 0, 255, 0, 0, 1, 10, -2,
     FUELMAPUSE_ALWAYS, false, "MAF voltage", "", kRange255Short, kEnrichment},
    {"Acceleration enrichment async pulse MAF rate-of-change compensation", 48, TE::MAFDELTAAXIS, 0, 0, 255, 0, 0, 1,
     10, -2, FUELMAPUSE_ALWAYS, false, "Rate of change of MAF voltage", "", kRange255Short, kEnrichment},
    {"Acceleration enrichment MAF compensation", 49, TE::MAFDIVBY32AXIS, 0, 0, 255, 0, 0, 1, 10, -2, FUELMAPUSE_ALWAYS,
     false, "MAF voltage", "", kRange255Short, kEnrichment},
    {"Acceleration enrichment MAF rate-of-change compensation", 50, TE::MAFDELTAAXIS, 0, 0, 255, 0, 0, 1, 10, -2,
     FUELMAPUSE_ALWAYS, false, "Rate of change of MAF voltage", "", kRange255Short, kEnrichment},
    {"Acceleration enrichment (cat)", 10, TE::COOLANTAXIS, 0, 0, 255, 0, 0, 1, 10, -1, FUELMAPUSE_CAT, false,
     kCoolant, "", kRange255Short, nullptr},
    {"Acceleration enrichment (non-cat)", 11, TE::COOLANTAXIS, 0, 0, 255, 0, 0, 1, 10, -1, FUELMAPUSE_NONCAT, false,
     kCoolant, "", kRange255Short, nullptr},
    {"Air temperature compensation map", 41, TE::MUXAIRTEMPAXIS, 0, -127, 127, -128, F_128, 1, 10, -1,
     FUELMAPUSE_ALWAYS, false, "Intake air temperature", "", kRange127, kFuel08},
    {"Barometric compensation map", 42, TE::MUXBAROAXIS, 0, -127, 127, -128, F_128, 1, 10, -1, FUELMAPUSE_ALWAYS,
     false, "Barometric pressure [kPa]", "", kRange127, kFuel08},
    {"Acceleration enrichment RPM compensation", 43, TE::RPMAXIS, 0, 0, 255, 0, 1.0F / 255, 1, 10, -1,
     FUELMAPUSE_ALWAYS, false, "RPM", "", kRange255, kEnrichment},
    {"Base fuel map", 28, TE::MAPRPMAXIS, TE::MAPMAFAXIS_LH22, -512, 511, -512, F_512, 1, 10, -1, FUELMAPUSE_ALWAYS,
     false, "RPM", "MAF", "Valid range of values for map: -512 to 511.", nullptr},
    {"WOT enrichment map", 29, TE::RPMAXIS, 0, 0, 255, 0, F_09, 1, 10, -1, FUELMAPUSE_ALWAYS, false,
     "RPM", "", kRange255Short, kFuel07},
    {"Warmup enrichment map", 30, TE::COOLANTAXIS, 0, 0, 255, 0, F_09, 1, 10, -1, FUELMAPUSE_ALWAYS, false,
     kCoolant, "", kRange255Short, kFuel07},
    {"Acceleration enrichment", 31, TE::COOLANTAXIS, 0, 0, 255, 0, 0, 1, 10, -1, FUELMAPUSE_ALWAYS, false,
     kCoolant, "", kRange255Short, nullptr},
    {"Cranking fuel map ", 32, TE::COOLANTAXIS, 0, 0, 255, 0, 0.04F, 1, 10, -1, FUELMAPUSE_ALWAYS, false,
     kCoolant, "", kRange255, kCranking},
}};
// clang-format on

}  // namespace

// Walks the table from the top and returns the first exact match, so a duplicate text further down
// could never be reached. "Base fuel map " gives the row of map 1, "Base fuel map" that of map 28.
// The pointer refers to the static table: it stays valid while the program runs and must not be
// deleted.
const FuelMapCatalogueRow* FuelMapCatalogue_Find(const QString& text) {
    for (const FuelMapCatalogueRow& row : kRows) {
        // The declared size of kRows must follow its entries: a spare row would have a null text,
        // which matches the empty text of a list without selection.
        if (text == QLatin1String(row.text)) return &row;
    }
    return nullptr;
}

// The list has its own order, not the table's: the O2 threshold is the fourth row there but the
// seventh entry here. A stock LH 2.3 image gets 17 fixed entries, up to two for its MAF type and
// one at the end: 20 for "TPS", 19 for "MAP", 18 otherwise.
QStringList FuelMapCatalogue_ListTexts(int16_t ecuType, int16_t creator, const QString& mafType) {
    if (ecuType == ECUTYPE_LH23 && creator == IMAGECREATOR_STOCK) {
        QStringList list{QStringLiteral("Base fuel map (cat)"),
                         QStringLiteral("Base fuel map (non-cat)"),
                         QStringLiteral("WOT enrichment map (cat)"),
                         QStringLiteral("WOT enrichment map (non-cat)"),
                         QStringLiteral("Warmup enrichment map (cat)"),
                         QStringLiteral("Warmup enrichment map (non-cat)"),
                         QString::fromLatin1(FUELMAP_O2_THRESHOLD),
                         QStringLiteral("Acceleration enrichment (cat)"),
                         QStringLiteral("Acceleration enrichment (non-cat)"),
                         QStringLiteral("Acceleration enrichment trigger threshold"),
                         QStringLiteral("Acceleration enrichment RPM compensation"),
                         QStringLiteral("Acceleration enrichment MAF compensation"),
                         QStringLiteral("Acceleration enrichment MAF rate-of-change compensation"),
                         QStringLiteral("Acceleration enrichment async pulse width"),
                         QStringLiteral("Acceleration enrichment async pulse MAF compensation"),
                         QStringLiteral("Acceleration enrichment async pulse MAF rate-of-change compensation"),
                         QStringLiteral("Cranking fuel map")};
        // Only the speed-density and throttle-based images compensate for air
        // temperature (and, throttle-based, for barometric pressure) in a map.
        if (mafType == QLatin1String("TPS") || mafType == QLatin1String("MAP")) {
            list << QStringLiteral("Air temperature compensation map");
        }
        if (mafType == QLatin1String("TPS")) list << QStringLiteral("Barometric compensation map");
        // Appended after the conditional entries, so that it closes the list whichever MAF type
        // the image has.
        list << QStringLiteral("Primary load map");
        return list;
    }
    // The trailing blanks select the rows of maps 1, 4 and 6 that are marked as used always.
    // Without them the lookup would give the LH 2.2 rows of maps 28, 29 and 30, which convert
    // their cells differently.
    if (ecuType == ECUTYPE_LH23 && creator == IMAGECREATOR_QVLC) {
        return {QStringLiteral("Base fuel map "), QStringLiteral("WOT enrichment map "),
                QStringLiteral("Warmup enrichment map ")};
    }
    // Creator and MAF type play no part here. The last text ends in a blank and leads to map 32;
    // without it the lookup would return map 12, the cranking map of the stock LH 2.3 list.
    if (ecuType == ECUTYPE_LH22) {
        return {QStringLiteral("Base fuel map"), QStringLiteral("WOT enrichment map"),
                QStringLiteral("Warmup enrichment map"), QStringLiteral("Acceleration enrichment"),
                QStringLiteral("Cranking fuel map ")};
    }
    // An LH 2.3 image of any other creator ends up here too, not only other ECU types.
    return {};
}

// An empty or unknown type falls through to "MAF" instead of failing. A row asks for this caption
// with a null y caption; an empty one is different and stands for a map without a second axis.
QString FuelMapCatalogue_LoadCaption(const QString& mafType) {
    if (mafType == QLatin1String("TPS")) return QStringLiteral("TPS");
    if (mafType == QLatin1String("MAP")) return QStringLiteral("MAP kPa");
    return QStringLiteral("MAF");
}

// Adds the line break only when there is a second line, so a one-line help does not end in an
// empty line. The primary load map, with an empty first line and no second, gives an empty text.
QString FuelMapCatalogue_HelpText(const FuelMapCatalogueRow& row) {
    QString text = QString::fromLatin1(row.help1);
    if (row.help2) text += QStringLiteral("\r\n") + QString::fromLatin1(row.help2);
    return text;
}

// The uses are compared one by one because they cannot be read as a truth value: 0 means non-cat,
// not unused. With catalyst mode on, a cat map gives true and a non-cat map false; with it off the
// results swap.
bool FuelMapCatalogue_IsUsed(int16_t use, bool catModeActive) {
    if (use == FUELMAPUSE_ALWAYS) return true;
    if (use == FUELMAPUSE_CAT) return catModeActive;
    if (use == FUELMAPUSE_NONCAT) return !catModeActive;
    // Any other value counts as not used, so a new use constant needs its own test above.
    return false;
}
