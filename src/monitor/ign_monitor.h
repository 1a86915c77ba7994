#pragma once
// The ignition-system monitor's logic: the live list it sends to the box for
// the ignition image, and the decoding of one record into every text, bar
// position, highlight and fault lamp of the page. The page
// (frm_tab_monitor_ign.h) applies an IgnMonitorView and keeps the knock count.
//
// EZK record, after its validity byte: engine period word (2), ignition code
// (1), load (1), coding plug (1), idle and full-load switch status bytes (1
// each), coolant (1), knock counter (1), wide-band input (2, the box's),
// gearbox type and gear selector status bytes (1 each), battery (1), the
// knock-retard block (9; 1 placeholder byte before image revision 2), the
// status bytes of the seven fault lamps (1 each) and the four aux inputs (2
// each, the box's). ECU words follow the byte order of the ignition image.

#include "monitor/monitor_common.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class EPROM;

inline constexpr int32_t IGN_MONITOR_RPM_MAX = 7000;
inline constexpr int16_t IGN_MONITOR_CYLINDERS = 8;
inline constexpr int16_t IGN_MONITOR_FAULT_LAMPS = 7;

// Indices of the coding plug labels ("98 OCTANE NON-CAT", "98 OCTANE CAT",
// "91 OCTANE"), the gearbox type labels ("AUTO", "MANUAL") and the gear
// selector labels ("P / N", "D / 2 / 3"). The throttle labels follow the
// ThrottleState.
inline constexpr int16_t GEARBOX_AUTO = 0;
inline constexpr int16_t GEARBOX_MANUAL = 1;
inline constexpr int16_t GEAR_PARK_NEUTRAL = 0;
inline constexpr int16_t GEAR_DRIVE = 1;

// The image revision from which the ECU keeps its knock retard per cylinder.
inline constexpr int16_t IGN_MONITOR_RETARD_REVISION = 2;

// A fault lamp: off without valid data, red while the ECU reports the fault.
enum class FaultLamp : uint8_t { Off, Green, Red };

// The captions of the fault lamps, in lamp order.
const std::array<QString, IGN_MONITOR_FAULT_LAMPS>& IgnMonitor_FaultCaptions();

// The page's list for the ignition image: 25 entries for an EZK image (its
// knock-retard block from revision 2 on, else a one-byte placeholder), 12
// box sources for an EZF image, none for an image of any other type (the
// page is not shown for those).
LiveVariableList IgnMonitor_List(const EPROM& image);
// The aux filters that go with sending the list: those of inputs 1 to 4, the
// EZF channel presets for an EZF image, then once more those of the enabled
// inputs (Monitor_SendFilters).
bool IgnMonitor_SendFilters(const EPROM& image);
// The warning shown above the knock retard: "" from revision 2 on and for
// every image that is not an EZK image.
QString IgnMonitor_RevisionWarning(const EPROM& image);

// Everything the page shows of one record. Without data every text is its
// "-" text, the bar stands at 0, nothing is highlighted, every lamp is off.
struct IgnMonitorView {
    QString rpm;
    int32_t rpmBar = 0;
    QString advance, load;
    int16_t coding = INDICATOR_NONE;
    int16_t throttle = INDICATOR_NONE;
    QString coolantC, coolantF;
    // The ECU's 8-bit knock counter for the knock count display; -1 when the
    // record gives none (the display then only counts its highlight down).
    int32_t knockCounter = -1;
    // For images whose ECU keeps no knock counter: the text of the knock
    // count, which the display then does not update.
    std::optional<QString> knockCountText;
    QString eqr, afr;
    int16_t gearbox = INDICATOR_NONE;
    int16_t gearSelector = INDICATOR_NONE;
    QString batt;
    std::array<QString, IGN_MONITOR_CYLINDERS> knockRetard;
    std::array<FaultLamp, IGN_MONITOR_FAULT_LAMPS> lamps{};
    MonitorAuxTexts aux;
    // The intake air temperature of the EZF layout.
    QString airTempC, airTempF;
};

// The view of a record of IgnMonitor_List(image); an empty record (nothing
// came) shows no data. Dispatches by the image's ECU type.
IgnMonitorView IgnMonitor_Decode(const EPROM& image, const QByteArray& record);
// The EZK decoding, for tests.
IgnMonitorView IgnMonitor_DecodeEZK(const EPROM& image, const QByteArray& record);
// The EZF decoding: every field is measured by the box on the ECU's wires
// (least significant byte first): the engine period (2, box timer ticks; 0
// counts as the longest) with the ignition delay (3), the vacuum sensor (2,
// shown in inHg in the load label with the calibration byte of the image),
// the two throttle switch signals, the coolant and intake air temperature
// signals (2 each, their high bytes 8-bit readings of 0 to 5 V), the
// wide-band input and the four aux inputs. What only an EZK gives (coding
// plug, gearbox, battery, knock retard, fault lamps) shows no data whatever
// the record, and the knock count reads "-".
IgnMonitorView IgnMonitor_DecodeEZF(const EPROM& image, const QByteArray& record);
