#pragma once
// What the fuel and ignition monitors decode alike: the four aux inputs at
// the end of their lists, temperatures in degrees Celsius and Fahrenheit, and
// the states of their indicator groups and fault lamps.

#include "device/live_record.h"
#include "device/live_stream.h"
#include "image/eprom.h"

#include <QString>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

// The label of an indicator group that is highlighted; none without valid data.
inline constexpr int16_t INDICATOR_NONE = -1;

inline constexpr int16_t MONITOR_AUX_INPUTS = 4;

// The texts of the aux labels of one record: a text for every enabled input
// (its value, or "-" when the record gives none), nothing for a disabled input,
// whose label keeps its text.
using MonitorAuxTexts = std::array<std::optional<QString>, MONITOR_AUX_INPUTS>;

// Builds a monitor's LiveVariableList: box sources, and RAM and bit
// variables of the image, each address as the box takes it from that ECU's
// side (Misc_LHRamAddress or Misc_EZKRamAddress).
class MonitorListBuilder {
public:
    using AddressMap = int32_t (*)(int32_t address);
    MonitorListBuilder(const EPROM& image, AddressMap map) : image_(image), map_(map) {}
    void Add(int32_t address, int32_t size) { list_.Add(map_(address), size); }
    void Ram(int16_t id, int32_t size) { Add(image_.GetVariableAddress(id), size); }
    // The status byte that holds bit variable `id`.
    void Bit(int16_t id);
    void Sources(std::initializer_list<std::pair<int32_t, int32_t>> sourcesAndSizes);
    // The list as built so far (a page without aux inputs).
    const LiveVariableList& List() const { return list_; }
    // The list, with the entries of aux inputs 1 to 4 (two bytes each,
    // enabled or not) at its end.
    LiveVariableList WithAuxInputs() const;

private:
    const EPROM& image_;
    AddressMap map_;
    LiveVariableList list_;
};
// Reads the four aux fields, moving the reader past them.
MonitorAuxTexts Monitor_ReadAux(LiveRecordReader& reader);
// The aux filters that go with sending a monitor's list: the stored filters
// of inputs 1 to 4, then the channel presets of the ECU type (`presets`,
// AUX_PRESETS_...), then once more the filter of every enabled input; each
// until the box confirms it. True once it confirmed all.
bool Monitor_SendFilters(int presets);

// The throttle indicator of the two throttle switch signals the box measures
// (LH 2.2, EZF), from their high bytes (8-bit readings of 0 to 5 V): a signal
// from 0x80 on is high. INDICATOR_NONE when both are low.
int16_t Monitor_ThrottleFromSwitches(int32_t highByte1, int32_t highByte2);

// The mask of bit variable `id` in its status byte.
uint8_t Monitor_BitMask(const EPROM& image, int16_t id);
// The text of a value the record does not give.
inline QString Monitor_Dash() { return QStringLiteral("-"); }

// A whole-degree Celsius temperature as shown: "23 ºC", and in Fahrenheit,
// rounded down: -21 ºC shows "-6 ºF".
int32_t Monitor_Fahrenheit(int32_t celsius);
QString Monitor_CelsiusText(int32_t celsius);
QString Monitor_FahrenheitText(int32_t celsius);
QString Monitor_NoCelsiusText();     // "- ºC"
QString Monitor_NoFahrenheitText();  // "- ºF"

// A temperature field as shown: byte `byteIndex` of the field (an 8-bit
// converter reading) through `curve`, in Celsius and in Fahrenheit; "- ºC"
// and "- ºF" when the record does not give the field.
void Monitor_Temperature(const std::optional<LiveField>& field, int32_t byteIndex, int16_t (*curve)(int16_t),
                         QString& celsius, QString& fahrenheit);

// A number with a format mask followed by a unit text (" V", " %", ...).
QString Monitor_Text(double value, const QString& mask, const QString& unit);
