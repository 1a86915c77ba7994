#pragma once
// Accumulates the ECU's 8-bit running knock counter into a total of at most
// 9999 knocks. A new knock starts a highlight that lasts for ten updates
// without knocks, and plays the knock sound.

#include <cstdint>

inline constexpr int32_t KNOCK_TOTAL_MAX = 9999;
inline constexpr int32_t KNOCK_HIGHLIGHT_UPDATES = 10;

class KnockCounter {
public:
    // What an update changed on the display.
    enum class Change { None, Knocked, HighlightEnded };

    // Total and highlight back to 0; the last counter value stays.
    void Reset();
    // Takes a counter value as the base without counting it; a missing value
    // (outside 0..255) is ignored.
    void Sync(int32_t raw);
    // Takes the next value that is not missing as the base, without counting
    // it: for a counter whose present value could not be read.
    void SyncOnNextValue() { syncPending_ = true; }
    bool SyncPending() const { return syncPending_; }
    // Counts the knocks since the last counted value. A missing value (raw
    // outside 0..255) counts none; a counter one step back (a difference of
    // 255) counts none.
    Change Update(int32_t raw);

    int32_t Total() const { return total_; }
    int32_t HighlightTicks() const { return highlightTicks_; }
    int32_t LastRaw() const { return lastRaw_; }
    bool Highlighted() const { return highlightTicks_ > 0; }

private:
    int32_t lastRaw_ = 0;
    int32_t highlightTicks_ = 0;
    int32_t total_ = 0;
    bool syncPending_ = false;
};
