#pragma once
// The scalar parameters of an LH 2.3 fuel image as the "Fuel parameters" page
// edits them: where each lives in the image, the raw form its spinner holds,
// the text shown beside it, and what a change writes.
//
// Spinner values are the raw image quantity, often negated so that the up
// arrow raises an engine speed (an LH 2.3 RPM code is larger for a lower
// speed) or offset. Getters give the stored value in that form unclamped (the
// page clamps it for display with Param_ClampForDisplay); setters write it
// through the image, so that with live update on it reaches the running ECU,
// and return False when the image refused the write or the running PEM did
// not confirm it. A setter that writes one value in several places (the
// cranking width and its copy, the nine opening-time words, the sustain and
// its longer twin, the two flappy bytes) is one change of the running ECU,
// all or nothing (Param_OneChange), as are the code switches of the image
// model (O2 mode, fixed idle valve, deceleration enrichment). The injector
// size, its proposed cranking width and its scaling block are one edit of
// the page: their setters also take the change they are part of.
//
// Single-precision values stay single where the ECU's tables were computed
// that way: an injector opening time of 0.50 ms is the word 187, not 188.

#include "parameters/parameter_values.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class EPROM;
class EPROMCodeChange;

// Address-table entries of the fuel image that the page uses.
inline constexpr int16_t LH23PARAM_ENTRY_CUTOFF = 1;
inline constexpr int16_t LH23PARAM_ENTRY_RESTORE = 2;
inline constexpr int16_t LH23PARAM_ENTRY_INJECTOR_SIZE = 3;
inline constexpr int16_t LH23PARAM_ENTRY_DECEL_FLAGS = 4;  // through EPROM::LH23_EnableFuelCutOffUnderDecel
inline constexpr int16_t LH23PARAM_ENTRY_FLAPPY_OPEN = 5;
inline constexpr int16_t LH23PARAM_ENTRY_FLAPPY_CLOSE = 6;
inline constexpr int16_t LH23PARAM_ENTRY_OPTIONS = 9;
inline constexpr int16_t LH23PARAM_ENTRY_FLAPPY_THRESHOLD = 10;
inline constexpr int16_t LH23PARAM_ENTRY_CRANKING = 11;
inline constexpr int16_t LH23PARAM_ENTRY_CRANKING_COPY = 12;
inline constexpr int16_t LH23PARAM_ENTRY_OPENING_TIME = 13;
inline constexpr int16_t LH23PARAM_ENTRY_PULSING = 17;
inline constexpr int16_t LH23PARAM_ENTRY_IDLE_SPEED = 19;
inline constexpr int16_t LH23PARAM_ENTRY_ACC_WIDTHS = 20;
inline constexpr int16_t LH23PARAM_ENTRY_ACC_BASE = 21;
inline constexpr int16_t LH23PARAM_ENTRY_ACC_SUSTAIN = 22;
inline constexpr int16_t LH23PARAM_ENTRY_ACC_SUSTAIN_LONG = 23;
inline constexpr int16_t LH23PARAM_ENTRY_INJECTOR_SCALING = 24;
inline constexpr int16_t LH23PARAM_ENTRY_O2_ADAPTATION = 28;

// Preset injector sizes: the size byte of options 0 to 4 (19, 24, 30, 36 and
// 42 lb/hr); option 5 is the custom size.
inline constexpr std::array<uint8_t, 5> LH23PARAM_INJECTOR_PRESETS = {128, 101, 81, 68, 58};
inline constexpr int32_t LH23PARAM_INJECTOR_CUSTOM = static_cast<int32_t>(LH23PARAM_INJECTOR_PRESETS.size());
// Opening-time words are this base table scaled by the time; word 6 is the time itself.
inline constexpr std::array<int32_t, 9> LH23PARAM_OPENING_TIME_BASE = {2589, 1704, 1284, 879, 538, 414, 354, 290, 242};
inline constexpr int32_t LH23PARAM_OPENING_TIME_WORD = 6;
inline constexpr int32_t LH23PARAM_ACC_WIDTHS = 4;
inline constexpr int32_t LH23PARAM_IDE_ROWS = 10;
// The close spinner of the flappy valve stays this far above the open spinner.
inline constexpr int32_t LH23PARAM_FLAPPY_GAP = 3;

// Texts of the page's own messages and of its input box.
inline constexpr const char* LH23PARAM_MSG_INVALID_VALUE = "Invalid value";
inline constexpr const char* LH23PARAM_MSG_IDLE_TAB_HINT =
    "The idle controller parameters can be edited on the 'Idle control' tab.";
inline constexpr const char* LH23PARAM_FIXED_ISV_PROMPT = "Enter new value in %";
inline constexpr const char* LH23PARAM_FIXED_ISV_TITLE = "Fixed idle air valve position";

class LH23FuelParameters {
public:
    explicit LH23FuelParameters(EPROM& image) : image_(image) {}

    // ---- spinner ranges
    static constexpr SpinRange CUTOFF{-90, -18};
    static constexpr SpinRange RESTORE{-90, -18};  // Max follows the cut-off spinner
    static constexpr SpinRange PULSING{-89, -19};
    static constexpr SpinRange INJECTOR_SIZE{-128, -19};
    static constexpr SpinRange CRANKING{1, 200};
    static constexpr SpinRange OPENING_TIME{1, 999};
    static constexpr SpinRange FLAPPY_RPM{-200, -20};  // close Min follows the open spinner
    static constexpr SpinRange FLAPPY_THRESHOLD{1, 255};
    static constexpr SpinRange FIXED_ISV{96, 864};  // 10 % .. 90 % in steps of 4 counts
    static constexpr SpinRange ISV_TPS_ZERO{96, 864};
    static constexpr SpinRange ISV_TPS_RATE{0, 255};
    static constexpr SpinRange ACC_BASE{-64, 64};
    static constexpr SpinRange ACC_WIDTH{0, 255};
    static constexpr SpinRange ACC_SUSTAIN{1, 10};
    static constexpr SpinRange IDE_DURATION{0, 15};
    static constexpr SpinRange IDE_AMOUNT{-128, 0};

    EPROM& Image() const { return image_; }
    // The image's table has an address for every one of the entries.
    bool HasEntries(std::initializer_list<int16_t> entries) const;
    // The image's code is the stock layout: the code switches and the
    // settings at fixed addresses can be changed.
    bool HasStockCode() const;

    // ---- rev limiter, 2:1 pulsing, deceleration cut-off (values: -code)
    int32_t CutOff() const;
    bool SetCutOff(int32_t value);
    int32_t Restore() const;
    bool SetRestore(int32_t value);
    int32_t Pulsing() const;
    bool SetPulsing(int32_t value);
    bool DecelCutOff() const;
    bool SetDecelCutOff(bool on);
    // Cut-off and flappy speeds show the low edge of the code's speed bin,
    // the restore speed its high edge, the 2:1 pulsing speed the low edge of
    // the code one below the stored one.
    static QString CutOffText(int32_t value);
    static QString RestoreText(int32_t value);
    static QString PulsingText(int32_t value);

    // ---- injectors and cranking
    uint8_t InjectorSizeByte() const;
    // The preset option of a size byte; LH23PARAM_INJECTOR_CUSTOM when none matches.
    static int32_t InjectorPresetOption(uint8_t sizeByte);
    // value: -size byte.
    bool SetInjectorSize(int32_t value);
    bool SetInjectorSize(int32_t value, EPROMCodeChange& change);
    static QString InjectorSizeText(int32_t value);  // lb/hr, "0.0"
    // The cranking value (1/20 ms) the size proposes, before any clamping.
    static int32_t ProposedCranking(int32_t value);
    static QByteArray InjectorScalingBlock(int32_t value);
    bool SetInjectorScaling(int32_t value);
    bool SetInjectorScaling(int32_t value, EPROMCodeChange& change);
    // Cranking pulse width in 1/20 ms; the word in 8/3 us ticks at both entries.
    int32_t Cranking() const;
    bool SetCranking(int32_t value);
    bool SetCranking(int32_t value, EPROMCodeChange& change);
    static int32_t CrankingWord(int32_t value);
    static QString CrankingText(int32_t value);  // ms, "0.00"
    // Injector opening time in 1/100 ms; nine scaled words.
    int32_t OpeningTime() const;
    bool SetOpeningTime(int32_t value);
    static std::array<int32_t, 9> OpeningTimeWords(int32_t value);
    static QString OpeningTimeText(int32_t value);  // ms, "0.00"

    // ---- flappy valve (values: -code)
    int32_t FlappyOpen() const;
    // Computed from the stored open byte, also where the open spinner shows it clamped.
    int32_t FlappyClose() const;
    // Writes the open byte and the close-minus-open byte, from both values;
    // refused (nothing written) when either byte would leave 0..255.
    bool SetFlappy(int32_t open, int32_t close);
    static QString FlappyRpmText(int32_t value);
    int32_t FlappyThreshold() const;
    bool SetFlappyThreshold(int32_t value);

    // ---- coding plug, CO pot, O2 sensor mode, O2 adaptation (option indexes)
    // 0 obey the coding plug (stored 0 or 3), 1 force non-cat, 2 force cat.
    int32_t CodingPlugOption() const;
    bool SetCodingPlugOption(int32_t option);
    bool COPotEnabled() const;
    bool SetCOPotEnabled(bool on);
    // The image's revision leaves the CO pot choice to the code (255): shown "Enabled", not editable.
    bool COPotFixed() const;
    bool O2AdaptationEnabled() const;
    bool SetO2AdaptationEnabled(bool on);
    // Images before revision 4 always adapt: shown "Enabled", not editable.
    bool O2AdaptationFixed() const;
    // 0 by the coding plug, 1 forced on, 2 forced off; -1 for no known mode.
    int32_t O2Option() const;
    bool SetO2Option(int32_t option);

    // ---- idle speed, fixed idle air valve, idle controller, ISV share of the TPS signal
    // 0 for the 675 rpm table, 1 for 775 rpm, -1 when the table is neither.
    int32_t IdleSpeedPreset() const;
    bool SetIdleSpeedPreset(int32_t option);
    bool FixedISVEnabled() const;
    bool SetFixedISVEnabled(bool on);
    // Pulse width / 4.
    int32_t FixedISV() const;
    bool SetFixedISV(int32_t value);
    static QString FixedISVText(int32_t value);  // "50.0%"
    // The spinner value of a typed percentage: an optional trailing "%"
    // (on a text of two characters or more) is dropped, the number is taken
    // in the user's locale and limited to 10..90 % before it is rounded.
    // Nothing for a text that is no number, infinite or not a number, blank,
    // or 0.
    static std::optional<int32_t> FixedISVFromTyped(const QString& typed);
    bool HasEnhancedIdleController() const;
    static QString IdleControllerCaption(bool enhanced);
    static QString IdleControllerButtonCaption(bool enhanced);
    // The ISV share of the TPS signal exists on images of MAF type "TPS".
    bool HasISVTPS() const;
    int32_t ISVTPSZero() const;  // zero calibration / 4
    bool SetISVTPSZero(int32_t value);
    static QString ISVTPSZeroText(int32_t value);  // "40.0 %"
    int32_t ISVTPSRate() const;
    bool SetISVTPSRate(int32_t value);
    static QString ISVTPSRateText(int32_t value);  // "9.45"

    // ---- acceleration enrichment, inverse deceleration enrichment
    int32_t AccBase() const;  // 64 - stored byte
    bool SetAccBase(int32_t value);
    static QString AccBaseText(int32_t value);  // "+5", "-5", "0"
    // Width i (0..3) of the first pulses, 16 = 100 %; index 0 lies highest in the image.
    int32_t AccWidth(int32_t i) const;
    bool SetAccWidth(int32_t i, int32_t value);
    static QString AccWidthText(int32_t value);  // "150%"
    int32_t AccSustain() const;
    // The sustain and, one entry on, 1.5 x the sustain rounded halves to even.
    bool SetAccSustain(int32_t value);
    static QString PlainText(int32_t value);
    bool IDEPresent() const;
    int32_t IDEDuration() const;
    bool SetIDEDuration(int32_t value);
    int32_t IDEAmount(int32_t i) const;  // -amount byte
    bool SetIDEAmount(int32_t i, int32_t value);
    static QString IDEAmountText(int32_t value);  // "75.0"

private:
    EPROM& image_;
};
