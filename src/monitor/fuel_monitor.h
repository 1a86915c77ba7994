#pragma once
// The fuel-system monitor's logic: the live list it sends to the box for the
// fuel image, and the decoding of one record into every text, bar position,
// colour and highlight of the page. The page (frm_tab_monitor_fuel.h) only
// applies a FuelMonitorView.
//
// LH 2.3 record, after its validity byte: engine period (3), air-flow word
// (2) and converter byte (1), coolant (1), for "MAP" and "TPS" images the
// barometric, air temperature and reference-voltage bytes (1 each), four
// status bytes, pulse width (2), battery (1), wide-band input (2, the box's),
// throttle switches (1), flappy valve status (1), CO pot (1), O2 correction
// (2), O2 sensor (1), idle stabilizer (2), the two O2 adaptation values (3
// each) and the four aux inputs (2 each, the box's). ECU words follow the
// byte order of the fuel image.

#include "monitor/monitor_common.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class EPROM;

// The RPM bar and the A/F bar (A/F ratio x 100) of the page.
inline constexpr int32_t FUEL_MONITOR_RPM_MAX = 7000;
inline constexpr int32_t FUEL_MONITOR_AFR_MIN = 900;
inline constexpr int32_t FUEL_MONITOR_AFR_MAX = 1700;
inline constexpr int32_t FUEL_MONITOR_AFR_NEUTRAL = 1470;

// Indices of the throttle labels "IDLE", "CRUISE", "WOT" (the ThrottleState),
// and of the flappy valve labels.
inline constexpr int16_t FLAPPY_CLOSED = 0;
inline constexpr int16_t FLAPPY_OPEN = 1;

// The page's list for the fuel image: 24 entries for an LH 2.3 image (27 when
// its MAF type is "MAP" or "TPS"), 13 box sources for an LH 2.2 image, none
// for an image of any other type (the page is not shown for those).
LiveVariableList FuelMonitor_List(const EPROM& image);
// The aux filters that go with sending the list: those of inputs 1 to 4, the
// LH 2.2 channel presets for an LH 2.2 image, then once more those of the
// enabled inputs (Monitor_SendFilters).
bool FuelMonitor_SendFilters(const EPROM& image);
// The O2 adaptation values are shown unless the image switches them off (bit
// 7 of its parameter 28).
bool FuelMonitor_O2AdaptationEnabled(const EPROM& image);

// The frames the MAF type asks for: the caption of the signal frame ("MAF
// signal", "MAP signal" or "TPS signal") and whether the barometric and the
// intake air temperature frames show.
struct FuelMonitorFrames {
    QString signalCaption;
    bool baro = false;
    bool airTemp = false;
};
FuelMonitorFrames FuelMonitor_Frames(const QString& mafType);

// Everything the page shows of one record. Without data every text is its
// "-" text, the bars stand at 0 and 1470, nothing is highlighted.
struct FuelMonitorView {
    QString rpm;
    int32_t rpmBar = 0;
    QString maf, mafPercent, mafVoltage;
    bool mafFullLoad = false;  // the signal and its percentage in red
    QString coolantC, coolantF;
    // Only "MAP" and "TPS" images read these; nothing leaves the label as it is.
    std::optional<QString> baro, airTempC, airTempF, vref;
    QString injInterval, injPW, injDC;
    QString batt;
    QString afr, eqr;
    int32_t afrBar = FUEL_MONITOR_AFR_NEUTRAL;
    int16_t throttle = INDICATOR_NONE;
    int16_t flappy = INDICATOR_NONE;
    QString coPot, coPotPercent;
    QString o2Trim;
    std::optional<QString> o2Sensor;
    QString idleStabilizer;
    std::array<QString, 2> o2Adapt;
    MonitorAuxTexts aux;
    // The O2 adaptation reset is offered only with live data on the screen.
    bool resetEnabled = false;
};

// The view of a record of FuelMonitor_List(image); an empty record (nothing
// came) shows no data. Dispatches by the image's ECU type.
FuelMonitorView FuelMonitor_Decode(const EPROM& image, const QByteArray& record);

// The LH 2.3 decoding and its parts, for tests.
FuelMonitorView FuelMonitor_DecodeLH23(const EPROM& image, const QByteArray& record);
// The LH 2.2 decoding: every field is measured by the box on the ECU's wires
// (least significant byte first, whatever the image's byte order): engine
// period (3, box timer ticks), injection time (3), duty-cycle mode (1),
// air-flow signal (2), coolant signal (2, its high byte an 8-bit reading),
// wide-band input (2), the two throttle switch signals (2 each, high byte at
// or above 0x80 meaning the switch is closed) and the four aux inputs. What
// only an LH 2.3 ECU gives (battery, flappy valve, CO pot, O2 correction,
// idle stabilizer, O2 adaptation) shows "-" whatever the record, the reset
// is never offered, and the optional texts stay unset.
FuelMonitorView FuelMonitor_DecodeLH22(const EPROM& image, const QByteArray& record);
// The time of two revolutions of an LH 2.3 engine period (2 us ticks), held
// in single precision; a period of 0 counts as the longest, 0xFFFFFF.
float FuelMonitor_PeriodSeconds(int32_t period);
// Engine speed of an LH 2.3 engine period: 0 for a period of 0 or from 0x7FFFF on.
int32_t FuelMonitor_PeriodToRPM(int32_t period);
// The CO pot's offset from its centre `centre` as a fraction of its travel
// to that side (-1..1); 0 at the centre.
double FuelMonitor_COPotFraction(int32_t value, int32_t centre);
