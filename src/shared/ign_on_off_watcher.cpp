#include "shared/ign_on_off_watcher.h"

#include "shared/services.h"

namespace {
// The pace of the questions and the settling time are intervals: measured on
// the steady clock, so that setting the time of day (a time sync, summer
// time) or midnight neither hurries nor holds them up.
double now() { return Services().clock->SteadySeconds(); }
constexpr double kQueryPace = 0.1;
constexpr double kSettleTime = 0.5;
// Ticks of exactly the pace are not missed for the rounding of the clock's
// readings.
constexpr double kRounding = 1e-6;
}  // namespace

IgnOnOffWatcher::IgnOnOffWatcher(IgnitionQuery isIgnitionOn) : query_(std::move(isIgnitionOn)) {
    lastAnswer_ = ask().value_or(false);
    state_ = lastAnswer_ ? IGNITION_ON_SETTLED : IGNITION_OFF;
    lastPoll_ = now();
}

std::optional<bool> IgnOnOffWatcher::ask() { return query_ ? query_() : std::optional<bool>(false); }

int32_t IgnOnOffWatcher::State() { return poll(false); }

int32_t IgnOnOffWatcher::StateNow() { return poll(true); }

int32_t IgnOnOffWatcher::poll(bool askNow) {
    const double t = now();
    if (askNow || t - lastPoll_ >= kQueryPace - kRounding) {
        if (const std::optional<bool> answer = ask()) {
            lastAnswer_ = *answer;
            lastPoll_ = t;
        }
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
    } else if (state_ == IGNITION_ON && t - onTime_ >= kSettleTime - kRounding) {
        state_ = IGNITION_ON_SETTLED;
        if (IgnitionOnDelayed) IgnitionOnDelayed();
    }
    return state_;
}
