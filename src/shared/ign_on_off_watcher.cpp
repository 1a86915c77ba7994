#include "shared/ign_on_off_watcher.h"

#include "shared/services.h"

#include <cmath>

namespace {
float now() { return static_cast<float>(Services().clock->SecondsSinceMidnight()); }
}  // namespace

IgnOnOffWatcher::IgnOnOffWatcher(IgnitionQuery isIgnitionOn) : query_(std::move(isIgnitionOn)) {
    lastAnswer_ = ask();
    state_ = lastAnswer_ ? IGNITION_ON_SETTLED : IGNITION_OFF;
    lastPoll_ = now();
}

bool IgnOnOffWatcher::ask() { return query_ ? query_() : false; }

int32_t IgnOnOffWatcher::State() {
    // Absolute differences: across midnight the jump counts as time elapsed.
    const float t = now();
    if (std::fabs(t - lastPoll_) >= 0.1f) {
        lastAnswer_ = ask();
        lastPoll_ = t;
    }
    if (!lastAnswer_) {
        if (state_ != IGNITION_OFF) {
            state_ = IGNITION_OFF;
            if (IgnitionOff) IgnitionOff();
        }
    } else if (state_ == IGNITION_OFF) {
        state_ = IGNITION_ON;
        onTime_ = t;
        if (IgnitionOn) IgnitionOn();
    } else if (state_ == IGNITION_ON && std::fabs(t - onTime_) >= 0.5f) {
        state_ = IGNITION_ON_SETTLED;
        if (IgnitionOnDelayed) IgnitionOnDelayed();
    }
    return state_;
}
