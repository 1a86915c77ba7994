#pragma once
// The frame every live tab page stands on: the map traces, the parameter
// pages, the monitors, the test pages and the idle monitor. It holds what
// these pages share and nothing of what they show:
//
// - the ignition gate: the page's editing controls are usable only while the
//   ignition has been on for half a second; a new watcher at every opening,
//   the controls grayed out at once when the ignition is off then, and given
//   back as they were at closing;
// - the skip during a long box operation (PEM transfer, firmware update, idle
//   controller exchange): such an operation lets timer ticks run inside its
//   progress updates, and a tick then does no box I/O at all;
// - a tick never waits for the box: the page's tick runs as a CommsTick, so
//   that while an answer given up on may still come it sends nothing, and at
//   its first unanswered request the rest is refused. Such a tick leaves the
//   screen as it is and the rest (the list, the record, the ignition-on
//   moment) to a later tick; a question without an answer is never taken
//   for one (the watcher keeps what it knew). A box that leaves a later
//   tick's request unanswered too does not answer: no data then
//   (UnansweredTicks);
// - the page's LiveVariableList, sent whenever the box may have lost it: at
//   the first tick after every opening and after every time the ignition was
//   off or not yet settled (the box holds one list, the last page's);
// - one LiveRecord read per tick, and the tick's pace;
// - the ignition-on moment: the first tick that finds the ignition on for
//   half a second after it was not, when the ECUs answer again and a page
//   asks them what it could not ask while they were off. A question that
//   got no answer is asked again at every tick whose record shows the ECU
//   running, until the ECU answers;
// - an ECU restart the watcher did not see. The watcher asks the box at most
//   every 0.1 s, so an ignition-off can fall between two of its questions
//   (a bouncing key, the supply dipping while the engine cranks): the ECUs
//   start afresh and boot, and the watcher still says "on". The live data
//   tell it: while the ECU boots its record says it does not run (a first
//   byte of 0), or the read fails. Such a tick is taken as an ignition-off:
//   the list is sent again at the next tick (with whatever the page takes
//   along with it, as the knock counter's base), and the ignition-on moment
//   comes again once a record shows the ECU running.
//
// How a page uses it:
//   OpenTab:  frame.SetControls({...}) (taken once); frame.Open(); one tick; timer on
//   CloseTab: timer off; frame.Close()
//   A live tick (map traces, monitors, test pages):
//       CommsTick commsTick;                                  // the whole tick, the page's own requests too
//       QByteArray record;
//       const LivePageFrame::Tick tick = frame.Begin([this] { return SendMyList(); }, record);
//       if (tick == LivePageFrame::Tick::Skip) return;       // leave the screen as it is
//       if (tick == LivePageFrame::Tick::NoData) ... "-" texts ...
//       else ... decode record ...
//       timer->setInterval(frame.NextIntervalMs());          // the 100 ms pages only
//   The pages that tick at a fixed 50 ms (fuel test, ISV test, idle monitor)
//   never call NextIntervalMs: their timers keep their interval. A page that
//   sends its list once at opening and never again (ISV test) passes a
//   `configure` that sends nothing and returns true.
//       ... the page's own requests; if (commsTick.Stopped()) leave the rest as it is
//   A gate-only tick (the parameter pages' 1000 ms check): frame.GateTick(),
//   within a CommsTick as well.
//   A page that asks an ECU something at its opening, and must ask again once
//   the ECU runs again, sets IgnitionOnMoment; when its own question (at a
//   map selection, say) gets no answer, it calls RepeatIgnitionOnMoment.

#include "device/comms_long_operation.h"
#include "shared/controls_gray_out_helper.h"
#include "shared/ign_on_off_watcher.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

class LivePageFrame {
public:
    // When the gated controls are usable.
    enum class Gating {
        // While the ignition has been on for half a second, whatever the box
        // says of the list (map pages, parameter pages, idle monitor).
        Ignition,
        // Besides, only once the box has taken the page's list: a control that
        // acts on live data stays grayed out while none can come (monitors,
        // fuel test tab).
        IgnitionAndList,
    };
    explicit LivePageFrame(Gating gating = Gating::Ignition) : gating_(gating) {}

    // The editing controls the ignition gates; taken once, at the first opening.
    void SetControls(const QList<QWidget*>& controls);
    bool HasControls() const { return hasControls_; }
    ControlsGrayOutHelper& GrayOut() { return mGrayOut; }

    // At every opening: a new watcher, the controls grayed out when the
    // ignition is off, the list to be sent again.
    void Open();
    // Gives back what the gray-out took.
    void Close() { mGrayOut.UngrayOut(); }

    enum class Tick { Skip, NoData, Record };
    // What a tick makes sure of before it reads a record: the watcher's
    // settled state (every page), or besides that the box's own answer at
    // this very tick (pages whose records hold only what the box measures on
    // the ECU's wires, which means nothing once the ignition is off).
    enum class ReadCheck { Watcher, AskBox };
    // The start of a live tick, up to its record. Skip: a long box operation
    // runs, whose requests a live read would come between, or a late answer
    // is awaited, or a request of the tick went unanswered (the first time in
    // a row), so the tick does nothing more. NoData: the ignition is not on for long enough (or,
    // with AskBox, the box reports it off now), the box does not take the
    // list (`configure` sends it and says whether the box took it) or gives
    // no record, or leaves a second tick in a row unanswered. Record:
    // `record` holds one LiveRecord.
    Tick Begin(const std::function<bool()>& configure, QByteArray& record, ReadCheck check = ReadCheck::Watcher);
    // The tick of a page without live data: grays the controls out unless the
    // ignition has been on for half a second, and back in once it has. False
    // when it was skipped (a long box operation, a late answer awaited, a
    // first unanswered request).
    bool GateTick();
    // The next interval of a 100 ms page, from the time its tick took so far.
    int16_t NextIntervalMs() const;

    // Runs at the ignition-on moment of an open page (not at the opening,
    // whose state the page takes itself), before the tick sends the list or
    // reads a record. Returns whether the page got its answer: when it did
    // not, it runs again after the next record that shows the ECU running
    // (on a page without live data: at the next tick), until it does. It
    // runs again the same way after a record that shows the ECU not running
    // or a read that failed (an ECU restart the watcher may have missed).
    std::function<bool()> IgnitionOnMoment;
    // For a page whose own question got no answer: the ignition-on moment
    // runs again as for one that got none.
    void RepeatIgnitionOnMoment() { momentDue_ = true; }

    // The ignition state now (the watcher asks the box at most every 0.1 s).
    int32_t IgnitionState() { return mIgnWatcher ? mIgnWatcher->State() : IGNITION_OFF; }
    bool MonitoringConfigured() const { return mMonitoringConfigured; }

private:
    // The ignition state of a tick: whether it is on for half a second, and
    // the ignition-on moment when it has just become so.
    bool TrackIgnition();
    void RunIgnitionOnMoment();
    // A tick without data: the ECU does not run (it may be booting after a
    // restart) or the read failed.
    void EcuGaveNoData();
    // A tick that stopped at an unanswered request: Skip for a first one,
    // NoData once the box leaves a later tick unanswered as well, the
    // controls grayed out then when `grayOut`.
    Tick Unanswered(bool grayOut);
    // A tick that got its answers, ending as `tick`.
    Tick Answered(Tick tick);
    Gating gating_;
    ControlsGrayOutHelper mGrayOut;
    bool hasControls_ = false;
    std::unique_ptr<IgnOnOffWatcher> mIgnWatcher;
    bool mMonitoringConfigured = false;
    // Whether the ignition was on for half a second at the last tick (or the opening).
    bool settled_ = false;
    // The ignition-on moment waits for an ECU that runs.
    bool momentDue_ = false;
    UnansweredTicks unanswered_;
    float t0_ = 0;
};
