#pragma once
// The wait for a box that dropped off the link (its USB lost a moment, or
// the box restarting) to come back, which an operation spends before it
// gives up on what the box must still be told or asked: one budget for the
// whole operation, so that a box gone for good holds it once, in a progress
// window with Cancel.

#include <functional>

// A box that dropped off is back on the bus within a couple of seconds, and
// the link looks for it at most once a second (Comms_Reopen): this covers
// its return and the reopen after it, with room to spare.
inline constexpr double BOX_RETURN_WAIT_SECONDS = 5.0;
inline constexpr const char* BOX_RETURN_CAPTION = "Waiting for the Brightmoor device to come back";

struct BoxReturnWait {
    // Seconds the operation may still wait; none once the user clicked
    // Cancel in a wait.
    double left = BOX_RETURN_WAIT_SECONDS;

    // Waits for the box to come back, looking for it with `lookForBox`
    // (which reconnects; Comms_Reopen when none) every quarter of a second,
    // for what is left of the budget, in the progress window (borrowed from
    // an operation whose window is up) with Cancel. Every tab tick leaves
    // the box alone meanwhile. True once the box is back, at once when
    // `lookForBox` finds it.
    bool Await(const std::function<bool()>& lookForBox = {});
};
