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

// The state the two throttle switch signals give that the box measures on the
// wires of an LH 2.2 or EZF ECU, each high at or above half of its 5 V range:
// switch 1 low and 2 high idle, both high part load, 1 high and 2 low full
// throttle; both low is no state (THROTTLE_ANY).
inline int16_t ThrottleState_FromSignals(bool signal1High, bool signal2High) {
    if (signal2High) return signal1High ? THROTTLE_CRUISE : THROTTLE_IDLE;
    return signal1High ? THROTTLE_WOT : THROTTLE_ANY;
}
