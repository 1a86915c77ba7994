#pragma once
// The fuel test page's logic: its live list and the texts of a record, the
// units of the fixed injection pulse width, the texts of the MAF filter
// parameters, what the page says of the MAF filter patch, and its messages.

#include "device/live_stream.h"
#include "image/eprom_maf_filter.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class EPROM;

inline constexpr int32_t TESTFUEL_ROWS = 4;
// ECU injection time units (8/3 us) per step of 0.05 ms, and the largest
// step value (10 ms).
inline constexpr double TESTFUEL_PW_UNITS_PER_STEP = 18.75;
inline constexpr int32_t TESTFUEL_PW_MAX = 200;
// Pulse intervals in half engine revolutions.
inline constexpr int32_t TESTFUEL_INTERVAL_MAX = 8;
inline constexpr int32_t TESTFUEL_TICK_MS = 50;

inline constexpr const char* TESTFUEL_MSG_ALREADY_APPLIED = "MAF signal filtering has already been applied";
inline constexpr const char* TESTFUEL_MSG_IRREVERSIBLE =
    "This will make an IRREVERSIBLE change to the loaded LH EPROM image. Make sure you have saved a copy before "
    "proceeding. Continue?";
// A failed patch: this, then what the change left (image and PEM as they
// were, or the PEM that may hold part of it), then, only when nothing is left
// of it, the advice to try again.
inline constexpr const char* TESTFUEL_MSG_PATCH_FAILED =
    "Failed to add MAF signal filtering: the Brightmoor device did not confirm a write to the EPROM Module.";
inline constexpr const char* TESTFUEL_MSG_TRY_AGAIN = "Make sure the ignition is on and try again.";
inline constexpr const char* TESTFUEL_MSG_AREA_IN_USE =
    "MAF signal filtering cannot be added to this EPROM image: the area the filtering code needs holds other code "
    "or data.";
inline constexpr const char* TESTFUEL_MSG_CODE_MISSING =
    "The MAF signal filtering code is missing from this version of Brightmoor.";
inline constexpr const char* TESTFUEL_MSG_NOT_STOCK =
    "MAF signal filtering can be added only to an LH EPROM image of the stock code layout.";
inline constexpr const char* TESTFUEL_MSG_WRITE_FAILED =
    "The change could not be sent to the running ECU: the Brightmoor device did not confirm it. The page now shows "
    "what the EPROM image holds; the ECU may still use the old setting. Make sure the ignition is on and make the "
    "change again.";

inline constexpr const char* TESTFUEL_MSG_FIXED_PW_ON =
    "The fixed injection pulse width is switched on in the LH EPROM image. Switch off the fixed pulse width on the "
    "Fuel testing tab first.";

// Whether the image has the code the fixed pulse width changes (the stock
// LH 2.3 program); and whether that image runs with it switched on (null:
// no image).
bool TestFuel_FixedPWAvailable(const EPROM& image);
bool TestFuel_FixedPWOn(const EPROM* image);

// The page's live list: validity byte, engine speed (25 rpm units), the
// box's wide-band input.
LiveVariableList TestFuel_List(const EPROM& image);
// The two live texts of a record of that list ("-" without data).
struct TestFuelView {
    QString rpm;
    QString afr;
};
TestFuelView TestFuel_Decode(const QByteArray& record);

// pw(V): the image value of a pulse-width step value, halves to even (2 gives 38).
int32_t TestFuel_PulseWidthRaw(int32_t steps);
// The step value of an image pulse width, rounded (unlimited).
int32_t TestFuel_PulseWidthSteps(int32_t raw);
// "1.00" (ms) for 20 steps.
QString TestFuel_PulseWidthText(int32_t steps);
// Half revolutions as revolutions: "0.5", "1", "1.5".
QString TestFuel_IntervalText(int32_t halfRevolutions);
// The engine speed of a speed code, to three significant digits.
QString TestFuel_RpmCodeText(int32_t code);

// What the page says of the patch in each state ("" where nothing needs saying).
QString TestFuel_MafFilterStatus(MafFilterState state);
// Whether the parameter controls are usable in a state: while the patch is
// in use, and on an image without it (only their texts change then).
bool TestFuel_MafControlsUsable(MafFilterState state);
