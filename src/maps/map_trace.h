#pragma once
// What the live traces of the two map tabs ask the box for and how they read
// its answer: the live-variable lists, the decoding of one record into the
// operating point and the shown values, whether the point is shown on the
// selected map and where its line stands on a chart of one row.
//
// Words from an ECU are assembled in the byte order of that ECU's own image,
// so loading the other ECU's image never garbles a trace.

#include "device/live_stream.h"
#include "shared/throttle_state.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

class EPROM;

// Whether a map that asks for `required` shows a point taken in `state`.
bool MapTrace_ShowsPoint(int16_t required, int16_t state);

// ---------------------------------------------------------------- fuel-map trace

// One decoded record of the fuel-map trace.
struct FuelTraceSample {
    // The operating point, in the units of the map axes.
    int32_t rpmCode = 0;
    int32_t load = 0;
    uint8_t coolant = 0;
    uint8_t airTemp = 0;
    uint8_t baro = 0;
    // The wide-band air/fuel input as the box measured it.
    int32_t afrRaw = 0;
    int16_t throttle = THROTTLE_IDLE;
    // Auto-tune waits until the engine has settled again.
    bool unstable = false;
    // LH 2.3 only: the O2 correction word, the injector pulse width (already
    // 0 while the ECU does not inject) and the duty-cycle mode.
    bool lh23 = false;
    int32_t o2Raw = 0;
    int32_t pulseWidthRaw = 0;
    bool enhancedDutyCycle = false;
};

// The fuel-map trace's list for the fuel image: 12 entries for an LH 2.3 image
// (14 when its MAF type is "MAP" or "TPS"), 8 box sources for LH 2.2, none
// for any other image.
LiveVariableList FuelMapTrace_List(const EPROM& image);

// A record of that list; nothing when it holds no data (missing, shorter than
// the list, or its first byte 0) or the image is of another type.
std::optional<FuelTraceSample> FuelMapTrace_Decode(const EPROM& image, const QByteArray& record);

// Where the operating-point line of a one-row map stands on its chart, in the
// units of its axis captions; 0 for a map whose axis no trace value feeds.
double FuelMapTrace_ChartX(const QString& entry, const FuelTraceSample& sample);

// ---------------------------------------------------------------- ignition-map trace

// One decoded record of the ignition-map trace.
struct IgnTraceSample {
    // The operating point as the ignition maps' axes take it: the RPM period
    // word (EZK) or the advance-delay position (EZF), load, coolant and air
    // temperature sensor bytes.
    int32_t rpmPosition = 0;
    int32_t load = 0;
    uint8_t coolant = 0;
    uint8_t airTemp = 0;
    // Engine speed of the sample.
    int32_t rpm = 0;
    double advance = 0;
    // The ECU's 8-bit knock counter; -1 for an EZF image, which has none.
    int32_t knockCounter = -1;
    int16_t throttle = THROTTLE_IDLE;
};

// The ignition-map trace's list: 8 entries for an EZK image, 7 box sources
// for any other.
LiveVariableList IgnMapTrace_List(const EPROM& image);

// A record of that list; nothing when it holds no data. For an EZF image the
// selected entry decides whether the high-load cruise map asks for the point.
std::optional<IgnTraceSample> IgnMapTrace_Decode(const EPROM& image, const QByteArray& record, const QString& entry);

// Whether the point is shown on the selected map: its state is the one the map
// asks for; with the ECU using the cruise maps also at full throttle ("WOT
// ignored") a cruise map shows full-throttle points and a WOT map none.
bool IgnMapTrace_ShowsPoint(int16_t required, int16_t state, const QString& entry, bool wotIgnored);

// Where the operating-point line of a one-row ignition map stands.
double IgnMapTrace_ChartX(const QString& entry, const IgnTraceSample& sample);
