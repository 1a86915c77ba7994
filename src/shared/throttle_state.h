#pragma once
// ThrottleState: how the engine runs, as the throttle switches tell it. The
// map traces, the monitors and the data logger decode it from live records;
// a map also names the state it asks for before a trace shows the operating
// point on it.

#include <cstdint>

inline constexpr int16_t THROTTLE_IDLE = 0;
inline constexpr int16_t THROTTLE_CRUISE = 1;
inline constexpr int16_t THROTTLE_WOT = 2;
inline constexpr int16_t THROTTLE_ANY = -1;    // a map shown in every state; as a state: both switches closed
inline constexpr int16_t THROTTLE_NEVER = -2;  // a map never shown
