#include "device/live_page_frame.h"

#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "device/live_stream.h"
#include "shared/misc_interpolate.h"
#include "shared/services.h"

namespace {

constexpr float TICK_PERIOD = 0.1F;

float Now() { return static_cast<float>(Services().clock->SecondsSinceMidnight()); }

// The watcher's question. Within a tick that stopped at it (its answer did
// not come, or another's late answer is awaited) it got no answer, and the
// watcher keeps what it knew; otherwise a box that gives none (one that is
// away) counts as off.
std::optional<bool> AskIgnition() {
    const std::optional<bool> on = Comms_TryIsIgnitionOn();
    if (!on && Comms_TickStopped()) return std::nullopt;
    return on.value_or(false);
}

}  // namespace

void LivePageFrame::SetControls(const QList<QWidget*>& controls) {
    if (hasControls_) return;
    mGrayOut.Controls(controls);
    hasControls_ = true;
}

void LivePageFrame::Open() {
    // A new watcher starts settled when the ignition is on already.
    mIgnWatcher = std::make_unique<IgnOnOffWatcher>(AskIgnition);
    settled_ = mIgnWatcher->State() == IGNITION_ON_SETTLED;
    // Controls that act on live data wait for the list to be in the box,
    // which the first tick sends (a tick that leaves the box alone, as while
    // a late answer may come, sends it later).
    if (!settled_ || gating_ == Gating::IgnitionAndList) mGrayOut.GrayOut();
    mMonitoringConfigured = false;
    momentDue_ = false;
    unanswered_ = UnansweredTicks{};
}

bool LivePageFrame::TrackIgnition() {
    if (IgnitionState() != IGNITION_ON_SETTLED) {
        settled_ = false;
        return false;
    }
    if (!settled_) {
        settled_ = true;
        RunIgnitionOnMoment();
    }
    return true;
}

void LivePageFrame::RunIgnitionOnMoment() { momentDue_ = IgnitionOnMoment && !IgnitionOnMoment(); }

void LivePageFrame::EcuGaveNoData() {
    // As after an ignition-off: whatever the ECU held (its knock counter)
    // starts afresh, and the box may have lost the list.
    mMonitoringConfigured = false;
    if (IgnitionOnMoment) momentDue_ = true;
}

LivePageFrame::Tick LivePageFrame::Unanswered(bool grayOut) {
    // One unanswered request: the screen stays as it is, and a later tick
    // asks again (the ignition-on moment, the list, the record).
    if (!unanswered_.Stopped()) return Tick::Skip;
    // The box leaves its questions unanswered: no data, as when a read
    // fails, and the ECU may have started afresh meanwhile.
    EcuGaveNoData();
    if (grayOut) mGrayOut.GrayOut();
    return Tick::NoData;
}

LivePageFrame::Tick LivePageFrame::Answered(Tick tick) {
    unanswered_.Answered();
    return tick;
}

LivePageFrame::Tick LivePageFrame::Begin(const std::function<bool()>& configure, QByteArray& record,
                                         ReadCheck check) {
    record.clear();
    if (Comms_TickLeavesBoxAlone()) return Tick::Skip;
    t0_ = Now();
    const bool settled = TrackIgnition();
    // An ignition the box does not tell of is not one known to be on.
    if (Comms_TickStopped()) return Unanswered(true);
    if (!settled) {
        mMonitoringConfigured = false;
        mGrayOut.GrayOut();
        return Answered(Tick::NoData);
    }
    if (gating_ == Gating::Ignition) mGrayOut.UngrayOut();
    if (!mMonitoringConfigured && configure) {
        mMonitoringConfigured = configure();
        // The rest of the list's commands go to the box at a later tick.
        if (Comms_TickStopped()) {
            mMonitoringConfigured = false;
            return Unanswered(gating_ == Gating::IgnitionAndList);
        }
    }
    const bool boxSaysOff = mMonitoringConfigured && check == ReadCheck::AskBox && !Comms_IsIgnitionOn();
    if (Comms_TickStopped()) return Unanswered(gating_ == Gating::IgnitionAndList);
    if (!mMonitoringConfigured || boxSaysOff) {
        if (gating_ == Gating::IgnitionAndList) mGrayOut.GrayOut();
        return Answered(Tick::NoData);
    }
    mGrayOut.UngrayOut();
    record = DataLog_ReadSample();
    if (record.isEmpty() || record.at(0) == 0) {
        // A read that got no answer may be an ECU restart as well: the list
        // goes again and the moment comes again, whatever the screen shows.
        EcuGaveNoData();
        if (Comms_TickStopped()) return Unanswered(false);
        return Answered(record.isEmpty() ? Tick::NoData : Tick::Record);
    }
    if (momentDue_) {
        RunIgnitionOnMoment();
        if (Comms_TickStopped()) return Unanswered(false);
    }
    return Answered(Tick::Record);
}

bool LivePageFrame::GateTick() {
    if (Comms_TickLeavesBoxAlone()) return false;
    const bool wasSettled = settled_;
    const bool settled = TrackIgnition();
    if (Comms_TickStopped()) return Unanswered(true) != Tick::Skip;
    if (!settled) {
        mGrayOut.GrayOut();
        unanswered_.Answered();
        return true;
    }
    mGrayOut.UngrayOut();
    // No record tells when the ECU runs: an unanswered moment is run again
    // at every tick after the one that ran it.
    if (wasSettled && momentDue_) {
        RunIgnitionOnMoment();
        if (Comms_TickStopped()) return Unanswered(false) != Tick::Skip;
    }
    unanswered_.Answered();
    return true;
}

int16_t LivePageFrame::NextIntervalMs() const { return Misc_NextTimerIntervalMs(Now() - t0_, TICK_PERIOD); }
