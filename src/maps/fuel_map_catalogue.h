#pragma once
// The fuel maps the "Fuel maps" tab offers: for every entry of its map list
// the image map it shows, how its cells are converted, limited and stepped,
// its axes and captions, the throttle state in which the live operating point
// is shown and the ECU mode in which the map is used.
//
// The entry texts are keys shared by the tab, its live trace and auto-tune;
// they are compared exactly, trailing blanks included: "Base fuel map " (the
// maker's own code layout) is another map than "Base fuel map" (LH 2.2).

#include <QString>
#include <QStringList>
#include <cstdint>

// In which ECU mode a map is used.
inline constexpr int16_t FUELMAPUSE_NONCAT = 0;
inline constexpr int16_t FUELMAPUSE_CAT = 1;
inline constexpr int16_t FUELMAPUSE_ALWAYS = -1;

// The entry whose grid shows the O2-loop boundaries over the cat base map.
inline constexpr const char* FUELMAP_O2_THRESHOLD = "O2 sensor activation threshold";

struct FuelMapCatalogueRow {
    const char* text;
    int16_t mapId;
    int16_t xAxis;
    int16_t yAxis;
    int32_t min;
    int32_t max;
    int32_t offset;
    float factor;
    int16_t step1;
    int16_t step2;
    int16_t throttle;
    int16_t use;
    bool editButtons;
    const char* xCaption;
    // nullptr: the load caption of the image's MAF type.
    const char* yCaption;
    const char* help1;
    // nullptr: a help text of one line.
    const char* help2;
};

// The row of an entry text; nullptr for a text that is no row (a list with
// no selection gives the empty text).
const FuelMapCatalogueRow* FuelMapCatalogue_Find(const QString& text);

// The entries the tab lists for a fuel image, in list order: by ECU type,
// creator and MAF type. Nothing for an image the tab does not serve.
QStringList FuelMapCatalogue_ListTexts(int16_t ecuType, int16_t creator, const QString& mafType);

// The caption of the load axis of the LH 2.3 two-axis maps: "TPS", "MAP kPa"
// or "MAF".
QString FuelMapCatalogue_LoadCaption(const QString& mafType);

// The help label's text of a row: its lines joined by CR LF.
QString FuelMapCatalogue_HelpText(const FuelMapCatalogueRow& row);

// Whether the running ECU uses a map of this use: always, or when the
// catalyst mode matches.
bool FuelMapCatalogue_IsUsed(int16_t use, bool catModeActive);
