#pragma once
// "A long box operation is running": PEM uploads and downloads, the PEM scan
// at ignition-on, box and PEM firmware updates, the idle-controller exchange,
// the load-signal scaling change.
// Such an operation lets pending events run at every progress update and
// while its questions are up, so tab timers keep ticking inside it. A tick
// that found the box busy with such an operation would put its own requests
// between the operation's (a live read between two PEM blocks, a ping during
// a firmware restart), so every periodic tab tick asks this flag first and
// does no box I/O while it is set; the ticks after the operation work again.
//
// Every long operation holds a LongBoxOperationGuard for its whole run.
// Guards nest (an upload that updates the PEM firmware holds two); the flag
// is clear once the last one has gone, whichever way the operation ended.

#include "device/comms.h"

#include <cstdint>

// True while at least one LongBoxOperationGuard exists.
bool Comms_LongOperationActive();
// Whether a periodic tick leaves the box alone now: while a long box
// operation runs, and while the link waits for an answer it gave up on,
// which holds every request back meanwhile (a tick would only wait with
// it, holding the user-interface thread).
bool Comms_TickLeavesBoxAlone();
// Clears the flag whatever guards are outstanding (test fixtures).
void Comms_ResetLongOperation();

// One periodic tick of a page, for its whole run (Comms_BeginTick):
//   CommsTick tick;
//   if (tick.LeavesBoxAlone()) return;        // nothing to the box this time
//   ... requests; after each that the rest depends on:
//   if (tick.Stopped()) return;               // leave the screen as it is
class CommsTick {
public:
    CommsTick() { Comms_BeginTick(); }
    ~CommsTick() { Comms_EndTick(); }
    CommsTick(const CommsTick&) = delete;
    CommsTick& operator=(const CommsTick&) = delete;
    bool LeavesBoxAlone() const { return Comms_TickLeavesBoxAlone(); }
    bool Stopped() const { return Comms_TickStopped(); }
};

// A page's ticks in a row that stopped at an unanswered request. One request
// left unanswered happens now and then on a working link: the page keeps what
// it shows (no "-" for a value it could not ask, no failure taken for an
// answer) and asks again at a later tick. A box that leaves the request of
// that later tick unanswered as well does not answer: the page then shows
// what it shows for a box that is away.
class UnansweredTicks {
public:
    // The tick stopped: True when the tick before that asked the box stopped
    // too (the box does not answer), False for a first.
    bool Stopped() { return ++inARow_ > 1; }
    // The tick got every answer it asked for.
    void Answered() { inARow_ = 0; }

private:
    int inARow_ = 0;
};

class LongBoxOperationGuard {
public:
    LongBoxOperationGuard();
    ~LongBoxOperationGuard();
    LongBoxOperationGuard(const LongBoxOperationGuard&) = delete;
    LongBoxOperationGuard& operator=(const LongBoxOperationGuard&) = delete;
};
