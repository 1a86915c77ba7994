/*
 * Reads and writes single idle controller bytes of the image and turns a raw value into its
 * display text. Reading and writing both check the image layout and the group index before
 * computing an address.
 */
#include "parameters/stock_idle_parameters.h"

#include "image/eprom.h"
#include "shared/numbers.h"

namespace {

constexpr int32_t RPM_PER_COUNT = 25;

bool InGroup(const StockIdleGroup& group, int32_t index) { return index >= 0 && index < group.count; }

}  // namespace

bool StockIdleParameters::Editable() const { return image_.HasStockLH23Code(); }

int32_t StockIdleParameters::Value(const StockIdleGroup& group, int32_t index) const {
    if (!Editable() || !InGroup(group, index)) return 0;
    return image_.ReadByte(group.address + index);
}

bool StockIdleParameters::SetValue(const StockIdleGroup& group, int32_t index, int32_t value) {
    // The range test precedes the cast, which would otherwise wrap 256 to 0.
    if (!Editable() || !InGroup(group, index) || value < RANGE.min || value > RANGE.max) return false;
    return image_.WriteByte(group.address + index, static_cast<uint8_t>(value));
}

QString StockIdleParameters::Text(StockIdleUnit unit, int32_t value) {
    switch (unit) {
    case StockIdleUnit::Rpm: return Param_PlainText(value * RPM_PER_COUNT);
    // Dividing by 32.0 keeps the fraction: 40 gives 1.25.
    case StockIdleUnit::Factor: return Num_Format(value / 32.0, QStringLiteral("0.00"));
    case StockIdleUnit::Plain: break;
    }
    return Param_PlainText(value);
}
