#pragma once
// The table of the fifteen tab pages and which of them the tab strip shows.
// A page's index is its slot in the host; its key is both the strip's tab key
// and the "Tag" of the page's "picTab", so every tab finds exactly one page.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

inline constexpr int16_t TAB_COUNT = 15;

// Page slots.
inline constexpr int16_t TAB_EPROM = 1;
inline constexpr int16_t TAB_DATALOG = 2;
inline constexpr int16_t TAB_PARAMETERS_LH23 = 3;
inline constexpr int16_t TAB_IDLE_LH23 = 4;
inline constexpr int16_t TAB_CUSTOM_IDLE_LH23 = 5;
inline constexpr int16_t TAB_FUEL_MAP = 6;
inline constexpr int16_t TAB_MONITOR_FUEL = 7;
inline constexpr int16_t TAB_PARAMETERS_EZK = 8;
inline constexpr int16_t TAB_IGN_MAP = 9;
inline constexpr int16_t TAB_MONITOR_IGN = 10;
inline constexpr int16_t TAB_PARAMETERS_LH22 = 11;
inline constexpr int16_t TAB_PARAMETERS_EZF = 12;
inline constexpr int16_t TAB_TEST = 13;
inline constexpr int16_t TAB_TEST_ISV = 14;
inline constexpr int16_t TAB_TEST_FUEL = 15;

struct TabPageInfo {
    const char* form;     // the page form's class name
    const char* key;      // tab key and picTab Tag
    const char* caption;  // the tab's caption
};

// The page of slot 1..15; an empty entry outside that range.
const TabPageInfo& TabSet_Page(int16_t index);

// The order in which enabled pages appear in the strip.
extern const std::array<int16_t, TAB_COUNT> TAB_STRIP_ORDER;

// Which pages are in the strip. Modes switch the tab set of one image type on
// ("LH", "EZK", "LH22", "EZF") or off (the same with "!" in front); "Init"
// leaves only the EPROM and data-logging pages.
class TabSet {
public:
    // Applies the mode (exact, case-sensitive). False, and nothing changed,
    // for any text that is not a mode. The LH mode takes the fuel image's
    // enhanced idle controller and the experimental-features switch.
    bool ApplyMode(const QString& mode, bool hasCustomIdleController, bool experimentalFeatures);
    bool Enabled(int16_t index) const;
    // The enabled pages in strip order.
    std::vector<int16_t> StripIndices() const;

private:
    void set(std::initializer_list<int16_t> indices, bool on);
    std::array<bool, TAB_COUNT> enabled_{};
};
