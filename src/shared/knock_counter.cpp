/*
 * Turns successive readings of a wrapping 8-bit counter into a capped total, and runs the
 * countdown that keeps the latest knock highlighted.
 */
#include "shared/knock_counter.h"

#include "shared/knock_sound.h"

#include <algorithm>

void KnockCounter::Reset() {
    highlightTicks_ = 0;
    total_ = 0;
}

namespace {
bool isCounterValue(int32_t raw) { return raw >= 0 && raw <= 255; }
}  // namespace

void KnockCounter::Sync(int32_t raw) {
    if (!isCounterValue(raw)) return;
    lastRaw_ = raw;
    syncPending_ = false;
}

KnockCounter::Change KnockCounter::Update(int32_t raw) {
    int32_t delta = 0;
    if (syncPending_ && isCounterValue(raw)) {
        Sync(raw);
    } else if (isCounterValue(raw)) {
        // A base above the reading is taken as a wrap: from 250 to 3 the base becomes -6 and the
        // delta 9.
        const int32_t last = lastRaw_ > raw ? lastRaw_ - 256 : lastRaw_;
        delta = raw - last;
        // Going from 10 to 9 gives 255; the base stays 10, so a return to 10 adds nothing.
        if (delta == 255) delta = 0;
    }
    if (delta != 0) {
        lastRaw_ = raw;
        total_ = std::min(total_ + delta, KNOCK_TOTAL_MAX);
        highlightTicks_ = KNOCK_HIGHLIGHT_UPDATES;
        Misc_PlayKnockSound();
        return Change::Knocked;
    }
    if (highlightTicks_ > 0 && --highlightTicks_ == 0) return Change::HighlightEnded;
    return Change::None;
}
