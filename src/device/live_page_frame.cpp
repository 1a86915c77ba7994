#include "device/live_page_frame.h"

#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "device/live_stream.h"
#include "shared/misc_interpolate.h"
#include "shared/services.h"

namespace {

constexpr float TICK_PERIOD = 0.1F;

float Now() { return static_cast<float>(Services().clock->SecondsSinceMidnight()); }

}  // namespace

void LivePageFrame::SetControls(const QList<QWidget*>& controls) {
    if (hasControls_) return;
    mGrayOut.Controls(controls);
    hasControls_ = true;
}

void LivePageFrame::Open() {
    // A new watcher starts settled when the ignition is on already.
    mIgnWatcher = std::make_unique<IgnOnOffWatcher>([] { return Comms_IsIgnitionOn(); });
    settled_ = mIgnWatcher->State() == IGNITION_ON_SETTLED;
    if (!settled_) mGrayOut.GrayOut();
    mMonitoringConfigured = false;
    momentDue_ = false;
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

LivePageFrame::Tick LivePageFrame::Begin(const std::function<bool()>& configure, QByteArray& record,
                                         ReadCheck check) {
    record.clear();
    if (Comms_TickLeavesBoxAlone()) return Tick::Skip;
    t0_ = Now();
    if (!TrackIgnition()) {
        mMonitoringConfigured = false;
        mGrayOut.GrayOut();
        return Tick::NoData;
    }
    if (gating_ == Gating::Ignition) mGrayOut.UngrayOut();
    if (!mMonitoringConfigured && configure) mMonitoringConfigured = configure();
    if (!mMonitoringConfigured || (check == ReadCheck::AskBox && !Comms_IsIgnitionOn())) {
        if (gating_ == Gating::IgnitionAndList) mGrayOut.GrayOut();
        return Tick::NoData;
    }
    mGrayOut.UngrayOut();
    record = DataLog_ReadSample();
    if (record.isEmpty() || record.at(0) == 0) {
        EcuGaveNoData();
        return record.isEmpty() ? Tick::NoData : Tick::Record;
    }
    if (momentDue_) RunIgnitionOnMoment();
    return Tick::Record;
}

bool LivePageFrame::GateTick() {
    if (Comms_TickLeavesBoxAlone()) return false;
    const bool wasSettled = settled_;
    if (!TrackIgnition()) {
        mGrayOut.GrayOut();
        return true;
    }
    mGrayOut.UngrayOut();
    // No record tells when the ECU runs: an unanswered moment is run again
    // at every tick after the one that ran it.
    if (wasSettled && momentDue_) RunIgnitionOnMoment();
    return true;
}

int16_t LivePageFrame::NextIntervalMs() const { return Misc_NextTimerIntervalMs(Now() - t0_, TICK_PERIOD); }
