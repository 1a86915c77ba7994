#pragma once
// One fault of a box that keeps its protocol, as the tables of what waiting
// for the box costs the user give it to one request: its reply lost, the
// request lost, or the reply late by 1 or 2.5 s (later than the link waits
// for it, earlier than it stops waiting for it to come at all).

#include "support/simulated_box.h"

struct OneFault {
    const char* name;
    BoxFault fault;
    double delay;  // of a late reply
};

inline constexpr OneFault kOneFaults[] = {
    {"reply lost", BoxFault::NoReply, 0},
    {"request lost", BoxFault::LostRequest, 0},
    {"reply late by 1 s", BoxFault::LateReply, 1.0},
    {"reply late by 2.5 s", BoxFault::LateReply, 2.5},
};
