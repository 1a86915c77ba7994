/*
 * Turns the fields of a live record into the texts and states a monitor shows, and builds the list
 * of variables that the record answers. Entries are read back in the order they were added, so
 * Monitor_ReadAux belongs after the page's own reads, because WithAuxInputs puts the aux inputs
 * last. Nothing is kept between calls except the list inside a MonitorListBuilder.
 */
#include "monitor/monitor_common.h"

#include "device/aux_inputs.h"
#include "shared/numbers.h"
#include "shared/throttle_state.h"

#include <cmath>

namespace {
const QChar kDegree(0x00BA);
}  // namespace

// Uses the same lookup as MonitorListBuilder::Bit, which keeps the address and drops the mask, so
// the two agree for one id.
uint8_t Monitor_BitMask(const EPROM& image, int16_t id) {
    uint8_t address = 0, mask = 0;
    image.GetBitVariableAddress(id, address, mask);
    return mask;
}

int16_t Monitor_ThrottleFromSwitches(int32_t highByte1, int32_t highByte2) {
    const int16_t state = ThrottleState_FromSignals(highByte1 >= 0x80, highByte2 >= 0x80);
    // THROTTLE_ANY stands for no single label, so the group is left with none highlighted.
    return state == THROTTLE_ANY ? INDICATOR_NONE : state;
}

void MonitorListBuilder::Bit(int16_t id) {
    uint8_t address = 0, mask = 0;
    image_.GetBitVariableAddress(id, address, mask);
    Add(address, 1);
}

void MonitorListBuilder::Sources(std::initializer_list<std::pair<int32_t, int32_t>> sourcesAndSizes) {
    for (const auto& [source, size] : sourcesAndSizes) Add(source, size);
}

LiveVariableList MonitorListBuilder::WithAuxInputs() const {
    // Works on a copy, so List() still gives the page without aux inputs afterwards.
    LiveVariableList list = list_;
    for (int16_t input = 1; input <= MONITOR_AUX_INPUTS; ++input) list.Add(map_(AuxInputs_GetLogSource(input)), 2);
    return list;
}

MonitorAuxTexts Monitor_ReadAux(LiveRecordReader& reader) {
    MonitorAuxTexts texts;
    for (int16_t input = 1; input <= MONITOR_AUX_INPUTS; ++input) {
        // Read before the enabled test, since a disabled input has its two bytes in the record
        // too. Skipping them would give input 3 the value of a disabled input 2.
        const std::optional<LiveField> field = reader.Next(2);
        if (!AuxInputs_IsEnabled(input)) continue;
        texts[static_cast<size_t>(input - 1)] =
            field ? AuxInputs_FormatValueWithUnit(input, field->BoxValue()) : QStringLiteral("-");
    }
    return texts;
}

bool Monitor_SendFilters(int presets) {
    if (!AuxInputs_SendFiltersUntilConfirmed(presets)) return false;
    for (int16_t input = 1; input <= MONITOR_AUX_INPUTS; ++input) {
        if (AuxInputs_IsEnabled(input) && !AuxInputs_SetFilterUntilConfirmed(input, AuxInputs_GetFilter(input)))
            return false;
    }
    return true;
}

// A plain cast would cut towards zero: -21 gives -5.8, which floor makes -6 and a cast would make
// -5.
int32_t Monitor_Fahrenheit(int32_t celsius) { return static_cast<int32_t>(std::floor(celsius * 9.0 / 5.0 + 32.0)); }

QString Monitor_CelsiusText(int32_t celsius) {
    return Num_Format(celsius, QStringLiteral("0")) + QLatin1Char(' ') + kDegree + QLatin1Char('C');
}

QString Monitor_FahrenheitText(int32_t celsius) {
    return Num_Format(Monitor_Fahrenheit(celsius), QStringLiteral("0")) + QLatin1Char(' ') + kDegree + QLatin1Char('F');
}

QString Monitor_NoCelsiusText() { return QStringLiteral("- ") + kDegree + QLatin1Char('C'); }

QString Monitor_NoFahrenheitText() { return QStringLiteral("- ") + kDegree + QLatin1Char('F'); }

void Monitor_Temperature(const std::optional<LiveField>& field, int32_t byteIndex, int16_t (*curve)(int16_t),
                         QString& celsius, QString& fahrenheit) {
    if (!field) {
        celsius = Monitor_NoCelsiusText();
        fahrenheit = Monitor_NoFahrenheitText();
        return;
    }
    const int32_t c = curve(static_cast<int16_t>(field->Byte(byteIndex)));
    celsius = Monitor_CelsiusText(c);
    fahrenheit = Monitor_FahrenheitText(c);
}

QString Monitor_Text(double value, const QString& mask, const QString& unit) { return Num_Format(value, mask) + unit; }
