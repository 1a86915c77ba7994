#pragma once
// The scalar parameters of an EZK ignition image as the "Ignition parameters"
// page edits them: knock control, transient retard, the retard while an
// automatic transmission shifts, the use of the cruise map at wide-open
// throttle and the coding-plug override (the load-signal scaling that the
// page also shows is image/load_signal_scaling.h).
//
// Spinner values are the raw image bytes (the advance rate as 256 - byte).
// Getters give the stored value unclamped; setters write through the image,
// so that with live update on the change reaches the running ECU, and return
// False when the image refused a write or the running PEM did not confirm it.
// A setter that writes one value in several places (the three recovery
// tables, the shift retard and its limit, the upshift duration and its copy,
// the three coding-plug bytes) is one change of the running ECU, all or
// nothing (Param_OneChange).
//
// Angles are in steps of 6/16 = 0.375 degree. Knock control and transient
// retard live at address-table entries; the transmission, full-throttle and
// coding-plug settings at fixed places in the program, which only an image in
// the stock code layout has.

#include "parameters/parameter_values.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

class EPROM;

// Address-table entries of the ignition image that the page uses.
inline constexpr int16_t EZKPARAM_ENTRY_KNOCK_STEP = 36;
inline constexpr std::array<int16_t, 3> EZKPARAM_ENTRY_KNOCK_RECOVERY = {37, 38, 39};
inline constexpr std::array<int16_t, 2> EZKPARAM_ENTRY_THROTTLE_RETARD = {40, 41};  // at idle, after deceleration
inline constexpr int16_t EZKPARAM_ENTRY_LOAD_RETARD = 42;
inline constexpr int16_t EZKPARAM_ENTRY_ADVANCE_RATE = 43;

// Fixed places in the stock program.
inline constexpr int32_t EZKPARAM_SHIFT_RETARD = 0x0B0A;
inline constexpr int32_t EZKPARAM_SHIFT_RETARD_LIMIT = 0x0B9D;  // the retard, never below 43
inline constexpr int32_t EZKPARAM_SHIFT_RETARD_LIMIT_MIN = 43;
inline constexpr int32_t EZKPARAM_UPSHIFT_DURATION = 0x0B43;
inline constexpr int32_t EZKPARAM_UPSHIFT_DURATION_COPY = 0x0B58;
inline constexpr int32_t EZKPARAM_DOWNSHIFT_DURATION = 0x0B53;
// The map variant (OctaneCatVariant) the EZK uses for each coding-plug position.
inline constexpr std::array<int32_t, 3> EZKPARAM_CODING_PLUG = {0x064C, 0x0650, 0x0654};

// The knock recovery table at recovery value 255; each copy is this table
// scaled by value / 255, no byte below the floor.
inline constexpr std::array<int32_t, 16> EZKPARAM_KNOCK_RECOVERY_BASE = {255, 246, 235, 223, 210, 198, 185, 172,
                                                                         160, 148, 135, 123, 104, 75,  54,  38};
inline constexpr int32_t EZKPARAM_KNOCK_RECOVERY_FLOOR = 4;

// The coding-plug options: obey the plug, force 98 octane non-cat, force 98
// octane cat, force 91 octane; the three bytes each one stores.
inline constexpr int32_t EZKPARAM_CODING_PLUG_OPTIONS = 4;
inline constexpr std::array<std::array<uint8_t, 3>, EZKPARAM_CODING_PLUG_OPTIONS> EZKPARAM_CODING_PLUG_BYTES = {
    {{0, 4, 8}, {0, 0, 0}, {4, 4, 4}, {8, 8, 8}}};

class EZKIgnitionParameters {
public:
    explicit EZKIgnitionParameters(EPROM& image) : image_(image) {}

    // ---- spinner ranges
    static constexpr SpinRange KNOCK_STEP{0, 24};
    static constexpr SpinRange KNOCK_RECOVERY{5, 255, 5};
    static constexpr SpinRange RETARD{0, 43};
    static constexpr SpinRange ADVANCE_RATE{1, 48};
    static constexpr SpinRange SHIFT_RETARD{1, 80};
    static constexpr SpinRange SHIFT_DURATION{1, 200};
    static constexpr SpinRange LOAD_SCALING{1, 22};

    EPROM& Image() const { return image_; }
    bool HasEntries(std::initializer_list<int16_t> entries) const;
    // An EZK image in the stock code layout: the settings at fixed places can be changed.
    bool HasStockCode() const;

    // ---- knock control
    int32_t KnockStep() const;
    bool SetKnockStep(int32_t value);
    // The first byte of the first recovery table (each table starts with the value).
    int32_t KnockRecovery() const;
    // Rewrites the three recovery tables.
    bool SetKnockRecovery(int32_t value);
    static QByteArray KnockRecoveryTable(int32_t value);
    // Seconds to recover from a knock: value x 60 / 6150 / 2 x step, "0.0";
    // step is the step byte as the image holds it.
    static QString KnockRecoveryText(int32_t value, int32_t step);

    // ---- transient retard (raw steps)
    int32_t ThrottleOpenedRetard(int32_t index) const;  // 0 at idle, 1 after deceleration
    bool SetThrottleOpenedRetard(int32_t index, int32_t value);
    int32_t LoadIncreasedRetard() const;
    bool SetLoadIncreasedRetard(int32_t value);
    int32_t AdvanceIncreaseRate() const;  // 256 - byte
    bool SetAdvanceIncreaseRate(int32_t value);

    // ---- automatic transmission
    int32_t ShiftRetard() const;
    // The retard, and its limit: the retard itself from 44 on, else 43.
    bool SetShiftRetard(int32_t value);
    int32_t UpshiftDuration() const;  // 10 ms steps
    bool SetUpshiftDuration(int32_t value);
    int32_t DownshiftDuration() const;
    bool SetDownshiftDuration(int32_t value);

    // ---- cruise map at wide-open throttle
    bool WOTIgnored() const;
    // The option byte holds one of its two known values, in the stock program.
    bool WOTSwitchable() const;
    bool SetWOTIgnored(bool on);

    // ---- coding-plug override
    // The option the first two bytes choose: the same 0, 4 or 8 forces that
    // variant (options 1, 2, 3); anything else obeys the plug (option 0).
    int32_t CodingPlugOption() const;
    bool SetCodingPlugOption(int32_t option);
    static int32_t CodingPlugOptionOf(uint8_t first, uint8_t second);

    // ---- texts
    static QString AngleText(int32_t value);     // value x 0.375, "0.0"
    static QString DurationText(int32_t value);  // value x 10, whole milliseconds

private:
    EPROM& image_;
};
