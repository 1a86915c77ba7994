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
// - the page's LiveVariableList, sent whenever the box may have lost it: at
//   the first tick after every opening and after every time the ignition was
//   off or not yet settled (the box holds one list, the last page's);
// - one LiveRecord read per tick, and the tick's pace;
// - the ignition-on moment: the first tick that finds the ignition on for
//   half a second after it was not, when the ECUs answer again and a page
//   asks them what it could not ask while they were off.
//
// How a page uses it:
//   OpenTab:  frame.SetControls({...}) (taken once); frame.Open(); one tick; timer on
//   CloseTab: timer off; frame.Close()
//   A live tick (map traces, monitors, test pages):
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
//   A gate-only tick (the parameter pages' 1000 ms check): frame.GateTick().
//   A page that asks an ECU something at its opening, and must ask again once
//   the ECU runs again, sets IgnitionOnMoment.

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
    // runs, whose requests a live read would come between, so the tick does
    // nothing at all. NoData: the ignition is not on for long enough (or,
    // with AskBox, the box reports it off now), the box does not take the
    // list (`configure` sends it and says whether the box took it) or gives
    // no record. Record: `record` holds one LiveRecord.
    Tick Begin(const std::function<bool()>& configure, QByteArray& record, ReadCheck check = ReadCheck::Watcher);
    // The tick of a page without live data: grays the controls out unless the
    // ignition has been on for half a second, and back in once it has. False
    // when it was skipped for a long box operation.
    bool GateTick();
    // The next interval of a 100 ms page, from the time its tick took so far.
    int16_t NextIntervalMs() const;

    // Runs at the ignition-on moment of an open page (not at the opening,
    // whose state the page takes itself), before the tick sends the list or
    // reads a record.
    std::function<void()> IgnitionOnMoment;

    // The ignition state now (the watcher asks the box at most every 0.1 s).
    int32_t IgnitionState() { return mIgnWatcher ? mIgnWatcher->State() : IGNITION_OFF; }
    bool MonitoringConfigured() const { return mMonitoringConfigured; }

private:
    // The ignition state of a tick: whether it is on for half a second, and
    // the ignition-on moment when it has just become so.
    bool TrackIgnition();
    Gating gating_;
    ControlsGrayOutHelper mGrayOut;
    bool hasControls_ = false;
    std::unique_ptr<IgnOnOffWatcher> mIgnWatcher;
    bool mMonitoringConfigured = false;
    // Whether the ignition was on for half a second at the last tick (or the opening).
    bool settled_ = false;
    float t0_ = 0;
};
