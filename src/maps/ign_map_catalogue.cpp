/*
 * Keeps the fixed table of ignition maps for the EZK and EZF types and picks from it by position
 * or by text. The list for an image is copied from a run of table rows, so a listed text is sure
 * to be found again by the lookup. Row order therefore carries meaning: it decides which ECU type
 * gets a map and where the map stands in the list.
 */
#include "maps/ign_map_catalogue.h"

#include "image/eprom.h"
#include "maps/table_editor.h"

#include <array>

namespace {

using TE = TableEditor;

constexpr const char* kCoolant = "Coolant temperature";

// clang-format off
const std::array<IgnMapCatalogueRow, 24> kRows{{
    // text, map, data type, x axis, y axis, min, max, throttle, variant, x caption, y caption, edit RPM
    {"Cruise map (98 octane cat)", 17, TE::DATAIGNABS, TE::IGNRPMAXIS1, TE::IGNLOADAXIS, 16, 176, 1, OCTANE_98_CAT, "RPM", "Load", true},
    {"Cruise map (98 octane non-cat)", 16, TE::DATAIGNABS, TE::IGNRPMAXIS1, TE::IGNLOADAXIS, 16, 176, 1, OCTANE_98_NONCAT, "RPM", "Load", true},
    {"Cruise map (91 octane)", 18, TE::DATAIGNABS, TE::IGNRPMAXIS1, TE::IGNLOADAXIS, 16, 176, 1, OCTANE_91, "RPM", "Load", true},
    {"Idle map (98 octane cat)", 20, TE::DATAIGNABS, TE::IGNRPMAXIS3, 0, 16, 176, 0, OCTANE_98_CAT, "RPM", "", false},
    {"Idle map (98 octane non-cat)", 19, TE::DATAIGNABS, TE::IGNRPMAXIS3, 0, 16, 176, 0, OCTANE_98_NONCAT, "RPM", "", false},
    {"Idle map (91 octame)", 21, TE::DATAIGNABS, TE::IGNRPMAXIS3, 0, 16, 176, 0, OCTANE_91, "RPM", "", false},
    {"WOT map (98 octane cat)", 23, TE::DATAIGNABS, TE::IGNRPMAXIS1, 0, 16, 176, 2, OCTANE_98_CAT, "RPM", "", true},
    {"WOT map (98 octane non-cat)", 22, TE::DATAIGNABS, TE::IGNRPMAXIS1, 0, 16, 176, 2, OCTANE_98_NONCAT, "RPM", "", true},
    {"WOT map (91 octane)", 24, TE::DATAIGNABS, TE::IGNRPMAXIS1, 0, 16, 176, 2, OCTANE_91, "RPM", "", true},
    {"Warmup compensation map (idle)", 14, TE::DATAIGNREL, TE::IGNCOOLANTAXIS, 0, 0, 176, 0, OCTANE_ANY, kCoolant, "", false},
    {"Warmup compensation map (cruise)", 13, TE::DATAIGNREL, TE::IGNCOOLANTAXIS, 0, 0, 176, 1, OCTANE_ANY, kCoolant, "", false},
    {"Warmup compensation map (WOT)", 15, TE::DATAIGNREL, TE::IGNCOOLANTAXIS, 0, 0, 176, 2, OCTANE_ANY, kCoolant, "", false},
    {"Max knock retard (98 octane non-cat)", 25, TE::DATAIGNDEGS, TE::IGNRPMAXIS2, 0, 0, 54, -1, OCTANE_98_NONCAT, "RPM", "", false},
    {"Max knock retard (98 octane cat)", 26, TE::DATAIGNDEGS, TE::IGNRPMAXIS2, 0, 0, 54, -1, OCTANE_98_CAT, "RPM", "", false},
    {"Max knock retard (91 octane)", 27, TE::DATAIGNDEGS, TE::IGNRPMAXIS2, 0, 0, 54, -1, OCTANE_91, "RPM", "", false},
    {"Individual cylinder trim", 44, TE::DATAIGNDEGS, TE::IGNCYLAXIS, 0, 0, 32, -1, OCTANE_ANY, "Fixed amount of retard to apply", "", false},
    {"Cruise map", 33, TE::DATAIGNABSEZF, TE::EZFRPMAXIS, TE::EZFLOADAXIS, 1, 144, 1, OCTANE_ANY, "RPM", "Vac [inHg]", false},
    {"Idle map", 34, TE::DATAIGNABSEZF, TE::EZFRPMAXIS, 0, 1, 144, 0, OCTANE_ANY, "RPM", "", false},
    {"WOT map", 35, TE::DATAIGNABSEZF, TE::EZFRPMAXIS, 0, 1, 144, 2, OCTANE_ANY, "RPM", "", false},
    {"Air temperature compensation map (high load cruise)", 36, TE::DATAIGNRELEZF, TE::EZFAIRTEMPAXISCRUISE, 0, 0, 20, 1, OCTANE_ANY, "Air temperature", "", false},
    {"Air temperature compensation map (WOT)", 37, TE::DATAIGNRELEZF, TE::EZFAIRTEMPAXISWOT, 0, 0, 20, 2, OCTANE_ANY, "Air temperature", "", false},
    {"Warmup compensation map (idle) ", 38, TE::DATAIGNRELEZF, TE::EZFCOOLANTAXISIDLE, 0, -20, -1, 0, OCTANE_ANY, kCoolant, "", false},
    {"Warmup compensation map (cruise) ", 39, TE::DATAIGNRELEZF, TE::EZFCOOLANTAXISCRUISE, 0, -20, -1, 1, OCTANE_ANY, kCoolant, "", false},
    {"Warmup compensation map (WOT) ", 40, TE::DATAIGNRELEZF, TE::EZFCOOLANTAXISWOT, 0, -20, -1, 2, OCTANE_ANY, kCoolant, "", false},
}};
// clang-format on

constexpr size_t EZK_ROWS = 15;  // without the cylinder trim
// The index constants split the table by position: rows 0 to 14 for the EZK, row 15 for the trim,
// rows 16 to 23 for the EZF. Adding or moving a row inside the EZK part shifts the later ones, so
// the constants must follow.
constexpr size_t CYLTRIM_ROW = 15;
constexpr size_t EZF_FIRST = 16;

// Steps in cell units with their button texts: 8 units are given as 3 degrees, so one unit is
// 0.375, shown as 0.4.
const IgnMapSteps kEZKSteps{1, 8, "Increase value(s) by 0.4 degrees", "Decrease value(s) by 0.4 degrees",
                            "Increase value(s) by 3 degrees", "Decrease value(s) by 3 degrees"};
// Here 4 units are 1.8 degrees and 8 are 3.6, so one unit is 0.45. The texts are fixed words and
// have to change with the numbers.
const IgnMapSteps kEZFSteps{4, 8, "Increase value(s) by 1.8 degrees", "Decrease value(s) by 1.8 degrees",
                            "Increase value(s) by 3.6 degrees", "Decrease value(s) by 3.6 degrees"};

}  // namespace

// The match is exact because some texts differ only by a trailing blank: "Warmup compensation map
// (idle)" gives map 14 of the EZK, the same text with a blank map 38 of the EZF.
const IgnMapCatalogueRow* IgnMapCatalogue_Find(const QString& text) {
    for (const IgnMapCatalogueRow& row : kRows) {
        if (text == QLatin1String(row.text)) return &row;
    }
    return nullptr;
}

QStringList IgnMapCatalogue_ListTexts(int16_t ecuType, uint8_t cylinderTrimByte) {
    QStringList list;
    if (ecuType == ECUTYPE_EZK) {
        for (size_t i = 0; i < EZK_ROWS; ++i) list << QString::fromLatin1(kRows[i].text);
        // Only a zero byte adds the trim map, making 16 entries instead of 15.
        if (cylinderTrimByte == 0) list << QString::fromLatin1(kRows[CYLTRIM_ROW].text);
    } else if (ecuType == ECUTYPE_EZF) {
        // Runs to the end of the table, so a row appended there joins the EZF list without a
        // change here. The trim byte is not looked at.
        for (size_t i = EZF_FIRST; i < kRows.size(); ++i) list << QString::fromLatin1(kRows[i].text);
    }
    return list;
}

// Gives a pointer to a static constant, or null for a type other than these two, which a caller
// must test before reading a step.
const IgnMapSteps* IgnMapCatalogue_Steps(int16_t ecuType) {
    if (ecuType == ECUTYPE_EZK) return &kEZKSteps;
    if (ecuType == ECUTYPE_EZF) return &kEZFSteps;
    return nullptr;
}
