#pragma once
// The parameters of the enhanced idle controller of an LH 2.3 fuel image as
// the "Idle control" page edits them: one byte each at a fixed image address,
// most in the controller's parameter block (0x1750..0x177F), two in the stock
// idle data the controller also reads (the target speeds at 0x3A00 and the
// A/C speed increase at 0x302C).
//
// The controller code carries a version byte (0xFF reads as 1); what the page
// shows depends on it: version 1 keeps its hysteresis inside its code at
// 0x1247 and has no increase in gear, the proportional rates came with
// version 4 and the proportional limit with version 5.
//
// Units: idle-valve (ISV) pulse widths are counts of which 3840 make 100 %; a
// feed-forward value V stands for the width 1536 + 4 x V (40 % to 66.56 %);
// limits and increases step by 4 counts; speeds step by 25 rpm.

#include "parameters/parameter_values.h"

#include <QString>
#include <array>
#include <cstdint>

class EPROM;

// Fixed image addresses of the parameters.
inline constexpr int32_t CUSTOMIDLE_TARGET_SPEED = 0x3A00;  // 8 bytes: neutral warm .. drive cold
inline constexpr int32_t CUSTOMIDLE_AIRCON_RPM = 0x302C;
inline constexpr int32_t CUSTOMIDLE_INITIAL_RPM_INCREASE = 0x1761;
inline constexpr int32_t CUSTOMIDLE_TARGET_RPM_CHANGE_RATE = 0x1760;
inline constexpr int32_t CUSTOMIDLE_HYSTERESIS = 0x175A;
inline constexpr int32_t CUSTOMIDLE_HYSTERESIS_V1 = 0x1247;
inline constexpr int32_t CUSTOMIDLE_PROPORTIONAL_RATE_UP = 0x1758;
inline constexpr int32_t CUSTOMIDLE_PROPORTIONAL_RATE_DOWN = 0x1759;
inline constexpr int32_t CUSTOMIDLE_PROPORTIONAL_LIMIT = 0x1757;
inline constexpr int32_t CUSTOMIDLE_INTEGRATOR_RATE_POS = 0x1767;
inline constexpr int32_t CUSTOMIDLE_INTEGRATOR_RATE_NEG = 0x175E;
inline constexpr int32_t CUSTOMIDLE_INTEGRATOR_MIN = 0x1762;
inline constexpr int32_t CUSTOMIDLE_INTEGRATOR_MAX = 0x1763;
inline constexpr int32_t CUSTOMIDLE_INTEGRATOR_BAND = 0x175F;
inline constexpr int32_t CUSTOMIDLE_DERIVATIVE_THRESHOLD = 0x1764;
inline constexpr int32_t CUSTOMIDLE_DERIVATIVE_RATE = 0x1765;
inline constexpr int32_t CUSTOMIDLE_DERIVATIVE_DECAY = 0x175D;
inline constexpr int32_t CUSTOMIDLE_FF_RPM_STEPS = 0x176A;  // 7 bytes, breakpoint 6 from the top
inline constexpr int32_t CUSTOMIDLE_FF_VALUES = 0x1771;     // 7 bytes
inline constexpr int32_t CUSTOMIDLE_FF_AIRCON = 0x1766;
inline constexpr int32_t CUSTOMIDLE_FF_GEAR = 0x175C;

inline constexpr int32_t CUSTOMIDLE_TARGET_SPEEDS = 8;
inline constexpr int32_t CUSTOMIDLE_FF_POINTS = 7;
// The version the upgrade installs (that of the built-in "QVL_D-ISV").
inline constexpr int32_t CUSTOMIDLE_LATEST_VERSION = 7;
// Versions from which a setting exists.
inline constexpr int32_t CUSTOMIDLE_VERSION_GEAR = 2;
inline constexpr int32_t CUSTOMIDLE_VERSION_PROPORTIONAL = 4;
inline constexpr int32_t CUSTOMIDLE_VERSION_PROPORTIONAL_LIMIT = 5;
inline constexpr int32_t CUSTOMIDLE_VERSION_SIGNED_DERIVATIVE = 5;
inline constexpr int32_t CUSTOMIDLE_VERSION_AIR_TEMP = 6;

// ISV pulse widths in counts.
inline constexpr int32_t CUSTOMIDLE_ISV_FULL = 3840;
inline constexpr int32_t CUSTOMIDLE_FF_BASE_PW = 1536;
inline constexpr int32_t CUSTOMIDLE_PW_STEP = 4;
inline constexpr int32_t CUSTOMIDLE_RPM_STEP = 25;

inline constexpr const char* CUSTOMIDLE_FIXED_ISV_WARNING =
    "NOTE! All values on this screen will be ignored because the fixed idle air valve setting on the 'Fuel "
    "parameters' screen has been selected.";

class CustomIdleParameters {
public:
    explicit CustomIdleParameters(EPROM& image) : image_(image) {}

    // Every spinner holds the raw byte; all step by 1.
    static constexpr SpinRange BYTE{0, 255};
    static constexpr SpinRange PROPORTIONAL_LIMIT{0, 127};

    EPROM& Image() const { return image_; }
    // The controller's version (0xFF reads as 1).
    int32_t Version() const;
    // Where the hysteresis lives: 0x1247 in version 1, 0x175A otherwise.
    int32_t HysteresisAddress() const;
    static bool HasGearIncrease(int32_t version) { return version != 1; }
    static bool HasProportional(int32_t version) { return version >= CUSTOMIDLE_VERSION_PROPORTIONAL; }
    static bool HasProportionalLimit(int32_t version) { return version >= CUSTOMIDLE_VERSION_PROPORTIONAL_LIMIT; }
    static bool CanUpgrade(int32_t version) { return version < CUSTOMIDLE_LATEST_VERSION; }
    static QString VersionText(int32_t version);  // "v7"
    static QString UpgradeCaption();              // "Upgrade to v7"

    // The image is an LH 2.3 image in the stock layout, whose fixed addresses
    // hold these parameters: anything else takes no edit.
    bool Editable() const;
    // The fixed idle air valve of the fuel parameters overrides the controller.
    bool FixedISVEnabled() const;

    uint8_t Byte(int32_t address) const;
    // Writes one parameter byte (to the running PEM with live update on).
    // False when the image takes no edits, or the running PEM did not confirm.
    bool SetByte(int32_t address, int32_t value);

    // Engine speed of feed-forward breakpoint i (0..6): the seven step bytes
    // give the breakpoints from the top down, breakpoint 6 lying 25 x (256 -
    // step 6) rpm up and each lower one 25 x its step below the one above.
    // Plain 32-bit arithmetic: steps adding up beyond 256 give negative
    // speeds. 0 for i outside 0..6.
    int32_t GetFeedForwardRPM(int32_t i) const;
    std::array<int32_t, CUSTOMIDLE_FF_POINTS> FeedForwardRPMs() const;

    // ---- texts beside the spinners
    static QString PlainText(int32_t value);
    static QString RpmText(int32_t value);                // V x 25
    static QString DerivativeThresholdText(int32_t value);  // (V + 1) x 25
    static QString ProportionalLimitText(int32_t value);  // "13.2 %" ("#.0")
    static QString IntegratorLimitText(int32_t value);    // "-13.3 %" ("0.0")
    static QString FeedForwardText(int32_t value);        // "40.00" ("#.00")
    static QString IncreaseText(int32_t value);           // "26.56" ("#.00")

private:
    EPROM& image_;
};
