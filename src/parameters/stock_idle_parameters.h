#pragma once
// The parameters of the idle controller that the stock LH 2.3 code carries,
// as its "Idle control" page edits them: target idle speeds, the integrator
// targets of the controller and its adjustment rates. Each is one byte at a
// fixed address of the fuel image, held raw by its spinner (0..255) and shown
// converted beside it.
//
// The fixed addresses hold these parameters only in an LH 2.3 image in the
// stock code layout; on any other image nothing is read as a parameter and
// nothing is written.

#include "parameters/parameter_values.h"

#include <QString>
#include <array>
#include <cstdint>

class EPROM;

// How a byte is shown: engine speed (x 25 rpm), as it is, or as a factor (/ 32, "0.00").
enum class StockIdleUnit : uint8_t { Rpm, Plain, Factor };

// One group of the page: the spinners <ud>_0.. and text boxes <txt>_0.. of
// `count` bytes from `address` on (a single control is named without index).
struct StockIdleGroup {
    const char* ud;
    const char* txt;
    int32_t address;
    int32_t count;
    StockIdleUnit unit;
};

inline constexpr int32_t STOCKIDLE_GROUPS = 10;
// The groups in the page's order.
inline constexpr std::array<StockIdleGroup, STOCKIDLE_GROUPS> STOCKIDLE_GROUP = {{
    {"udTargetIdleSpeed", "txtTargetIdleSpeed", 0x3A00, 8, StockIdleUnit::Rpm},
    {"udAirConComp", "txtAirConComp", 0x302C, 1, StockIdleUnit::Rpm},
    {"udTarget1415h", "txtTarget1415h", 0x3A08, 8, StockIdleUnit::Rpm},
    {"udTarget3D3Eh", "txtTarget3D3Eh", 0x3A10, 8, StockIdleUnit::Plain},
    {"udTarget13h", "txtTarget13h", 0x3A18, 4, StockIdleUnit::Plain},
    {"udInitialTargetSpeedFactor", "txtInitialTargetSpeedFactor", 0x3022, 1, StockIdleUnit::Factor},
    {"udMinTargetSpeed", "txtMinTargetSpeed", 0x302A, 2, StockIdleUnit::Rpm},
    {"ud1011hAdjRate", "txt1011hAdjRate", 0x301C, 1, StockIdleUnit::Plain},
    {"ud1213hAdjRate", "txt1213hAdjRate", 0x301A, 2, StockIdleUnit::Plain},
    {"ud3F40hAdjRate", "txt3F40hAdjRate", 0x320B, 1, StockIdleUnit::Plain},
}};
// Indexes into STOCKIDLE_GROUP.
inline constexpr int32_t STOCKIDLE_TARGET_IDLE_SPEED = 0;
inline constexpr int32_t STOCKIDLE_AIRCON = 1;
inline constexpr int32_t STOCKIDLE_TARGET_1415H = 2;
inline constexpr int32_t STOCKIDLE_TARGET_3D3EH = 3;
inline constexpr int32_t STOCKIDLE_TARGET_13H = 4;
inline constexpr int32_t STOCKIDLE_INITIAL_FACTOR = 5;
inline constexpr int32_t STOCKIDLE_MIN_TARGET_SPEED = 6;
inline constexpr int32_t STOCKIDLE_RATE_1011H = 7;
inline constexpr int32_t STOCKIDLE_RATE_1213H = 8;
inline constexpr int32_t STOCKIDLE_RATE_3F40H = 9;

class StockIdleParameters {
public:
    explicit StockIdleParameters(EPROM& image) : image_(image) {}

    static constexpr SpinRange RANGE{0, 255};

    // The image holds these parameters (an LH 2.3 image in the stock code layout).
    bool Editable() const;
    // Byte `index` of the group; 0 on an image that does not hold the parameters.
    int32_t Value(const StockIdleGroup& group, int32_t index) const;
    // Refused (False, nothing written) on an image that does not hold the
    // parameters, for an index outside the group or a value outside 0..255.
    bool SetValue(const StockIdleGroup& group, int32_t index, int32_t value);
    static QString Text(StockIdleUnit unit, int32_t value);

private:
    EPROM& image_;
};
