#pragma once
// The ignition maps the "Ignition maps" tab offers: for every entry of its
// map list the image map it shows, how its cells are shown and limited, its
// axes and captions, the throttle state in which the live operating point is
// shown and the engine variant (the coding plug's octane and catalyst choice)
// for which the ECU uses it.
//
// The entry texts are compared exactly: "Idle map (91 octame)" is spelled so,
// and the EZF warm-up entries end in a blank that tells them from the EZK ones.

#include <QString>
#include <QStringList>
#include <cstdint>

// OctaneCatVariant: the coding plug's choice, as the EZK reports it live.
inline constexpr int16_t OCTANE_98_NONCAT = 0;
inline constexpr int16_t OCTANE_98_CAT = 4;
inline constexpr int16_t OCTANE_91 = 8;
inline constexpr int16_t OCTANE_ANY = -1;

struct IgnMapCatalogueRow {
    const char* text;
    int16_t mapId;
    int16_t dataType;
    int16_t xAxis;
    int16_t yAxis;
    int32_t min;
    int32_t max;
    int16_t throttle;
    int16_t variant;
    const char* xCaption;
    const char* yCaption;
    bool editRPM;
};

// The steps of an ignition image's maps and the tooltips that tell them.
struct IgnMapSteps {
    int16_t step1;
    int16_t step2;
    const char* inc1Tip;
    const char* dec1Tip;
    const char* inc2Tip;
    const char* dec2Tip;
};

// The row of an entry text; nullptr for a text that is no row.
const IgnMapCatalogueRow* IgnMapCatalogue_Find(const QString& text);
// The entries the tab lists for an ignition image, in list order: the EZK
// maps, with "Individual cylinder trim" only when the image carries the trim
// patch (its byte at 0x780 is 0); the EZF maps; nothing for any other image.
QStringList IgnMapCatalogue_ListTexts(int16_t ecuType, uint8_t cylinderTrimByte);
// The steps of an ECU type; nullptr for a type without ignition maps.
const IgnMapSteps* IgnMapCatalogue_Steps(int16_t ecuType);

// The image address whose byte tells whether the cylinder-trim patch is in.
inline constexpr int32_t IGNMAP_CYLTRIM_MARK = 0x780;
// Every ignition map shows its cells at this factor.
inline constexpr float IGNMAP_CELL_FACTOR = 1.0F / 512;
