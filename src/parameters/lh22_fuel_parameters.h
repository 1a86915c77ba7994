#pragma once
// The scalar parameters of an LH 2.2 fuel image as its "Fuel parameters" page
// edits them: the fuel cut-off speed, the injector size with the cranking
// pulse width and the injector correction table that follow from it, the
// injector opening time, the halving of the injection rate (2:1 pulsing) and
// the oxygen-sensor loop.
//
// Spinner values are the raw image quantity (the injector size negated, so
// that the up arrow means a larger injector). Getters give the stored value
// in that form unclamped (the page clamps it for display with
// Param_ClampForDisplay); setters write it through the image and return False
// when the image refused a write or the running PEM did not confirm it.

#include "parameters/parameter_values.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

class EPROM;

// Address-table entries of the LH 2.2 fuel image that the page uses.
inline constexpr int16_t LH22PARAM_ENTRY_CUTOFF = 44;
inline constexpr int16_t LH22PARAM_ENTRY_INJECTOR_SIZE = 48;
inline constexpr int16_t LH22PARAM_ENTRY_CRANKING_HIGH = 49;
inline constexpr int16_t LH22PARAM_ENTRY_CRANKING_LOW = 50;
inline constexpr int16_t LH22PARAM_ENTRY_CRANKING_LOW_COPY = 51;
inline constexpr int16_t LH22PARAM_ENTRY_OPENING_HIGH = 52;
inline constexpr int16_t LH22PARAM_ENTRY_OPENING_LOW = 53;
inline constexpr int16_t LH22PARAM_ENTRY_O2_LOOP = 54;  // through EPROM::LH22_EnableO2Loop
inline constexpr int16_t LH22PARAM_ENTRY_PULSING = 55;
inline constexpr int16_t LH22PARAM_ENTRY_CORRECTION = 56;

// The injector size byte b of each preset option (19, 24, 30 and 36 lb/hr);
// option 4 is the custom size. 128 is the stock 24 lb/hr injector.
inline constexpr std::array<uint8_t, 4> LH22PARAM_INJECTOR_PRESETS = {162, 128, 102, 85};
inline constexpr int32_t LH22PARAM_INJECTOR_CUSTOM = static_cast<int32_t>(LH22PARAM_INJECTOR_PRESETS.size());
// The injector correction table of the stock injector; other sizes scale it.
inline constexpr std::array<int32_t, 9> LH22PARAM_CORRECTION_BASE = {7, 7, 7, 9, 12, 14, 26, 26, 26};
// The 2:1 pulsing switch byte.
inline constexpr uint8_t LH22PARAM_PULSING_ON = 167;
inline constexpr uint8_t LH22PARAM_PULSING_OFF = 151;

class LH22FuelParameters {
public:
    explicit LH22FuelParameters(EPROM& image) : image_(image) {}

    // ---- spinner ranges
    static constexpr SpinRange CUTOFF{129, 229};
    static constexpr SpinRange INJECTOR_SIZE{-244, -31};
    static constexpr SpinRange CRANKING{1, 200};       // 1/20 ms
    static constexpr SpinRange OPENING_TIME{0, 716};   // the word / 35.8

    EPROM& Image() const { return image_; }
    bool HasEntries(std::initializer_list<int16_t> entries) const;

    // ---- rev limiter (value: the cut-off code)
    int32_t CutOff() const;
    bool SetCutOff(int32_t value);
    // The speed of a code, to three significant digits: 129 shows 2060.
    static QString CutOffText(int32_t value);

    // ---- injectors (value: -size byte)
    uint8_t InjectorSizeByte() const;
    // The preset option of a size byte; LH22PARAM_INJECTOR_CUSTOM when none matches.
    static int32_t InjectorPresetOption(uint8_t sizeByte);
    bool SetInjectorSize(int32_t value);
    static QString InjectorSizeText(int32_t value);  // lb/hr, "0.0"
    // The cranking value (1/20 ms) that suits the injector, before clamping.
    static int32_t ProposedCranking(int32_t value);
    // The injector correction table for the size: the stock table scaled.
    static QByteArray CorrectionBlock(int32_t value);
    bool SetCorrection(int32_t value);

    // ---- cranking pulse width on a warm engine (1/20 ms)
    int32_t Cranking() const;
    bool SetCranking(int32_t value);
    // The stored word (ticks of 3.5765 us).
    static int32_t CrankingWord(int32_t value);
    static QString CrankingText(int32_t value);  // ms, "0.00"

    // ---- injector opening time at 13.1 V
    int32_t OpeningTime() const;
    bool SetOpeningTime(int32_t value);
    static int32_t OpeningTimeWord(int32_t value);
    static QString OpeningTimeText(int32_t value);  // ms, "0.00"

    // ---- 2:1 pulsing, O2 loop
    // On only while the switch byte holds its "on" value; any other byte reads off.
    bool Pulsing() const;
    bool SetPulsing(bool on);
    bool O2LoopEnabled() const;
    bool SetO2LoopEnabled(bool on);

private:
    // The word whose high and low bytes lie at two entries.
    int32_t SplitWord(int16_t highEntry, int16_t lowEntry) const;
    EPROM& image_;
};
