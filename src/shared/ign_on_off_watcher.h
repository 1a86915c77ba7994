#pragma once
// Turns the box's answer to "is the ignition on?" into the three-state
// IgnitionState that tab pages use to allow editing: off, on for less than
// half a second, on for at least half a second. The box is asked at most every
// 0.1 s; in between the last answer stands. Both times are kept on the steady
// clock, whatever the time of day does.
//
// The question itself is passed in (the device link's ignition question in
// the program, a scripted answer in tests), so this class needs no link. A
// question that got no answer (nothing) tells nothing: the state stays as
// the last answer left it, and the next poll asks again.

#include <cstdint>
#include <functional>
#include <optional>

inline constexpr int32_t IGNITION_OFF = 0;
inline constexpr int32_t IGNITION_ON = 1;          // on for less than 0.5 s
inline constexpr int32_t IGNITION_ON_SETTLED = 2;  // on for at least 0.5 s

using IgnitionQuery = std::function<std::optional<bool>()>;

class IgnOnOffWatcher {
public:
    // Asks once at once: a watcher made while the ignition is on starts settled.
    // An empty query counts as "off", and so does no answer to the first question.
    explicit IgnOnOffWatcher(IgnitionQuery isIgnitionOn);

    // Polls like State and drops the result.
    void Check() { State(); }
    int32_t State();
    // The same, with the box asked now whenever the last question was.
    int32_t StateNow();

    // Optional notifications of the state changes, in the order they can occur.
    std::function<void()> IgnitionOff;
    std::function<void()> IgnitionOn;
    std::function<void()> IgnitionOnDelayed;

private:
    std::optional<bool> ask();
    int32_t poll(bool askNow);
    IgnitionQuery query_;
    int32_t state_ = IGNITION_OFF;
    bool lastAnswer_ = false;
    double onTime_ = 0;    // steady seconds when state 1 began
    double lastPoll_ = 0;  // steady seconds of the last question
};
