#include "datalog/datalog_recorder.h"

#include "datalog/datalog_runs.h"
#include "datalog/datalog_settings.h"
#include "device/aux_inputs.h"
#include "device/box_protocol.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "device/live_stream.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "shared/ecu_enabled.h"
#include "shared/misc_rpm.h"
#include "shared/numbers.h"
#include "shared/services.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kStopped = QStringLiteral("Stopped");
const QString kRunning = QStringLiteral("Running");
const QString kWaiting = QStringLiteral("Waiting for trigger condition");
// While a running recording gets no records: the ignition is off (or has
// not been on long enough), or the box sends nothing and the log is being
// started again.
const QString kWaitingForIgnition = QStringLiteral("Waiting for ignition");
const QString kNoData = QStringLiteral("No data from box, retrying");
const QString kCommsError = QStringLiteral("Error communicating with Brightmoor device");
const QString kIgnitionOff = QStringLiteral("Please turn ignition on before starting data logging");
// Start asks the box whether the ignition is on; a box that does not answer
// (away, reconnecting, a reply lost) is no ignition-off.
const QString kIgnitionUnanswered = QStringLiteral(
    "Data logging could not start: the Brightmoor device did not answer whether the ignition is on. Check the "
    "connection to the Brightmoor device and try again.");

// The engine-speed trigger: 2000 rpm, a revolution time of 30 ms.
constexpr int32_t TRIGGER_RPM = 2000;
constexpr double TRIGGER_PERIOD_SECONDS = 60.0 / TRIGGER_RPM;
constexpr int32_t TRIGGER_LH23_PERIOD = 7500;  // 4-microsecond units
constexpr int32_t PERIOD_STOPPED = 0xFFFFFF;
// The full-throttle switch of the LH 2.2 and EZF: box input 4 below 2.5 V.
constexpr uint8_t WOT_INPUT_CHANNEL = 4;
constexpr int32_t WOT_INPUT_THRESHOLD = 32768;
// The rate byte holds the sampling period in milliseconds.
constexpr int32_t MAX_PERIOD_MS = 255;

// Every interval of a recording (the gaps in its time column, the quiet
// that means a stopped stream) is measured on the steady clock: setting the
// time of day (a time sync, summer time) or midnight moves none of them.
double steadyNow() { return Services().clock->SteadySeconds(); }

// When the request just made, asked for at `asked`, reached the box: the box
// acts on a request as it arrives, which may be a while after it was asked
// for (late answers awaited, the channel flushed first). One that never went
// out: `asked`.
double sentSince(double asked) { return std::max(asked, Comms_LastReportSentAt()); }

// The ignition as the box last answered: a question it did not answer (a
// reply lost or late, the box away) leaves the last answer standing, so only
// an answered "off" is an ignition-off. `answers` counts the questions the
// box answered (before the first, the ignition reads as off).
IgnitionQuery lastAnsweredIgnition(std::shared_ptr<int32_t> answers) {
    return [on = false, answers = std::move(answers)]() mutable {
        if (const std::optional<bool> answer = Comms_TryIsIgnitionOn()) {
            on = *answer;
            ++*answers;
        }
        return on;
    };
}

const EPROM& fuelImage() {
    static const EPROM none;
    return Module1_FuelEPROM ? *Module1_FuelEPROM : none;
}
const EPROM& ignitionImage() {
    static const EPROM none;
    return Module1_IgnitionEPROM ? *Module1_IgnitionEPROM : none;
}

bool anyTicked(const DataLogTicks& ticks, int16_t first, int16_t last) {
    for (int16_t i = first; i <= last; ++i)
        if (ticks[static_cast<size_t>(i)]) return true;
    return false;
}

// The chosen rate in samples per second and its sampling period in ms;
// nothing when no rate is chosen or it gives no period.
struct Rate {
    double perSecond = 0;
    int32_t periodMs = 0;
};
std::optional<Rate> chosenRate() {
    const QString text = DataLog_Settings().RateText();
    if (text.isEmpty()) return std::nullopt;
    const std::optional<double> parsed = Num_Parse(text);
    if (!parsed) return std::nullopt;
    const int32_t r = Num_ToInt32(*parsed);
    if (r <= 0) return std::nullopt;
    const int32_t period = Num_ToInt32(1000.0 / r);
    if (period <= 0) return std::nullopt;
    return Rate{static_cast<double>(r), period};
}

QString runsLimitMessage() {
    return QStringLiteral("Maximum number of simultaneously open data logging runs is ") +
           Num_Format(DATALOG_MAX_RUNS, QStringLiteral("0")) + QStringLiteral(". ") +
           QStringLiteral("You must close one or more old runs before you can record a new one.");
}

}  // namespace

DataLogRecorder::DataLogRecorder() : status_(kStopped) {}

DataLogRecorder::~DataLogRecorder() = default;

DataLogRecorder& DataLog_Recorder() {
    static DataLogRecorder recorder;
    return recorder;
}

int32_t DataLogRecorder::NextRow() const {
    const LogRunModel* run = DataLog_Runs().Model(slot_);
    return run ? run->Table().Rows() + 1 : 1;
}

void DataLogRecorder::Reset() {
    state_ = DATALOG_STOPPED;
    status_ = kStopped;
    trigger_ = DATALOG_TRIGGER_NONE;
    triggerSource_ = DATALOG_SOURCE_NONE;
    watcher_.reset();
    ignitionAnswers_.reset();
    ignition_ = IGNITION_OFF;
    stream_ = Stream::Down;
    pending_.clear();
    streamRan_ = false;
    inTick_ = false;
    inCollect_ = false;
    stoppedInCollect_ = false;
    stopping_ = false;
    rolledOver_ = false;
    unfinished_ = false;
    slot_ = -1;
    periodMs_ = 0;
    rate_ = 0;
    ticks_ = {};
    flags_ = {};
    list_ = {};
    columns_.clear();
    decoder_ = {};
    walk_ = {};
    check_ = {};
    streamStartedAt_ = 0;
    wayToLink_ = 0;
    rowsArrivedAt_ = 0;
    rowsWrittenAt_ = 0;
    keepAlives_ = {};
    streamEndedAt_ = 0;
    firstRecordCame_ = false;
    ignitionSeenOffAt_ = std::numeric_limits<double>::infinity();
    afterFault_ = false;
    streamInGoodStanding_ = false;
    goodStartAt_ = 0;
    hook_ = nullptr;
    dropped_ = 0;
    droppedAtLeast_ = false;
    knockShown_ = false;
    knockEnabled_ = false;
    emit changed();
}

void DataLogRecorder::setStatus(int32_t state, const QString& status) {
    state_ = state;
    status_ = status;
    emit changed();
}

void DataLogRecorder::setKnockEnabled(bool enabled) {
    if (knockEnabled_ == enabled) return;
    knockEnabled_ = enabled;
    emit knockChanged();
}

int32_t DataLogRecorder::ignition() { return ignition_ = watcher_->State(); }

int32_t DataLogRecorder::ignitionAskedNow() {
    ignition_ = watcher_->StateNow();
    if (ignition_ != IGNITION_ON_SETTLED) noteIgnitionOff();
    return ignition_;
}

std::optional<int32_t> DataLogRecorder::ignitionAnswered() {
    const int32_t answers = *ignitionAnswers_;
    const int32_t state = ignitionAskedNow();
    if (*ignitionAnswers_ == answers) return std::nullopt;
    return state;
}

DataLogRecorder::StreamStart DataLogRecorder::startStream() {
    // The box takes a start also while the ignition is off, and then streams
    // what it reads of ECUs that do not run: only an answer to a question
    // asked now, that the ignition is on and has been long enough, starts a
    // stream (an earlier one may be older than an ignition-off).
    const std::optional<int32_t> before = ignitionAnswered();
    if (!before) return StreamStart::IgnitionUnanswered;
    if (*before != IGNITION_ON_SETTLED) return StreamStart::IgnitionNotOn;
    // A start the tick may not send never reaches the box: unlike one whose
    // answer never came, it cannot have been carried out.
    if (tickRefuses()) return StreamStart::NotSent;
    // The start discards what the link still holds: a record whose
    // continuation never came is counted.
    countLostUnseen();
    if (unfinished_) countDropped(1);
    unfinished_ = false;
    const double asked = steadyNow();
    const std::optional<bool> taken = DataLog_TryStartStreaming();
    const double requested = sentSince(asked);
    if (taken == false) {
        // The box is told to stop whatever it did of it; nothing it sent is
        // part of the recording.
        endStream();
        DataLog_DiscardRecords();
        return StreamStart::Refused;
    }
    // Taken, or its answer never came: the box may stream from now on.
    streamStarted(requested, taken.has_value());
    stream_ = Stream::Unconfirmed;
    confirmStream(true);
    return stream_ == Stream::Down ? StreamStart::IgnitionNotOn : StreamStart::Started;
}

void DataLogRecorder::confirmStream(bool rightAfterStart) {
    if (stream_ != Stream::Unconfirmed || Comms_LateReplyAwaited() || tickRefuses()) return;
    const std::optional<int32_t> answer = ignitionAnswered();
    if (!answer) return;
    if (*answer == IGNITION_ON_SETTLED) {
        // What it sent becomes rows with the next collection.
        stream_ = Stream::Running;
        return;
    }
    if (!rightAfterStart) {
        ignitionFoundOff();
        return;
    }
    // The ignition went off while the start was on its way: a stream the
    // box took then is ended at once, before it sends anything the
    // recording would collect.
    stream_ = Stream::Down;
    endStream();
    DataLog_DiscardRecords();
}

void DataLogRecorder::dropUnconfirmed() {
    // The time column goes on past them all the same, so that the next
    // pause is measured from where they end.
    for (const DataLogStreamCheck::Row& row : pending_) walk_.time.seconds += row.step;
    countDropped(static_cast<int32_t>(pending_.size()) + check_.GiveUpHeld());
    pending_.clear();
}

void DataLogRecorder::streamStarted(double requested, bool sure) {
    // The box starts its stream as the request reaches it, however late its
    // answer comes. The pause runs from the newest row's sample time to that
    // instant, and the stream check carries the new stream's sample times on
    // from the same instant: nothing of the round trip is left over at a
    // restart, so nothing adds up however many restarts come (measured to
    // the request but carried on from the answer, every restart put the
    // rows after it a round trip early). No step of the column is longer
    // than the real gap.
    const double answered = sure ? steadyNow() : requested;
    dropUnconfirmed();
    if (streamRan_) walk_.time.seconds += std::max(0.0, requested - check_.NewestRowSampled());
    streamRan_ = true;
    streamStartedAt_ = answered;
    // The box took the start no earlier than it was asked: the stream runs
    // on from then as after a keep-alive. A start whose answer never came
    // tells nothing of the kind.
    constexpr double never = std::numeric_limits<double>::infinity();
    const double keptUntil = steadyNow() + BOX_STREAM_KEEPALIVE_SECONDS;
    keepAlives_ = sure ? KeepAlives{requested, requested, never, true, keptUntil}
                       : KeepAlives{requested, -never, never, false, keptUntil};
    streamEndedAt_ = never;
    firstRecordCame_ = false;
    ignitionSeenOffAt_ = std::numeric_limits<double>::infinity();
    // A start after a fault, or one whose answer never came, does not mean
    // that records are on their way.
    streamInGoodStanding_ = sure && !afterFault_;
    if (streamInGoodStanding_) goodStartAt_ = answered;
    // The stream's records take about as long to reach the link as the
    // answer to its start took (a start whose answer never came: as long as
    // the last one's).
    if (sure) wayToLink_ = answered - requested;
    countDropped(check_.Started(requested, wayToLink_));
    walk_.knock.SeedFromNextRecord();
}

std::optional<bool> DataLogRecorder::keepAlive() {
    // One the tick may not send goes nowhere: the box still counts from the
    // last that went out.
    if (tickRefuses()) return std::nullopt;
    const double asked = steadyNow();
    const std::optional<bool> confirmed = DataLog_TryKeepAlive();
    const double sent = sentSince(asked);
    KeepAlives& k = keepAlives_;
    // One that went out later than the box waits for may have found the
    // stream ended already.
    if (sent - k.lastSent > BOX_STREAM_KEEPALIVE_SECONDS) k.inTime = false;
    keptAlive(sent, confirmed == true);
    if (confirmed == true) {
        k.confirmed = sent;
        k.denied = std::numeric_limits<double>::infinity();
    } else {
        // One whose answer never came may have kept the stream or not.
        k.inTime = false;
        if (confirmed == false) k.denied = std::min(k.denied, sent);
    }
    return confirmed;
}

void DataLogRecorder::keepAliveUnanswered() {
    // Not for a stream the recording has no part in (none set up, or waiting
    // for the trigger).
    if (state_ != DATALOG_RUNNING || stream_ == Stream::Down || stream_ == Stream::SetUp) return;
    KeepAlives& k = keepAlives_;
    const double asked = steadyNow();
    if (asked - k.lastSent < DATALOG_KEEPALIVE_UNANSWERED_AFTER_SECONDS) return;
    if (!DataLog_SendKeepAliveUnanswered()) return;
    const double sent = sentSince(asked);
    // The box got it or not, and it tells nothing of the stream: as one
    // whose answer never came.
    keptAlive(sent, false);
    k.inTime = false;
}

void DataLogRecorder::keptAlive(double sent, bool confirmed) {
    KeepAlives& k = keepAlives_;
    k.lastSent = sent;
    // The box took it no later than its exchange ended.
    if (confirmed || sent <= k.keptUntil) k.keptUntil = std::max(k.keptUntil, steadyNow() + BOX_STREAM_KEEPALIVE_SECONDS);
}

bool DataLogRecorder::tickRefuses() const { return inTick_ && (Comms_TickStopped() || Comms_LateReplyAwaited()); }

bool DataLogRecorder::boxBusy() {
    if (!Comms_LateReplyAwaited() && !tickRefuses()) return false;
    // No request may go before the late answer came or can no longer come
    // (nor for the rest of a tick one of whose requests went unanswered): the
    // box still gets the keep-alive in time, and what arrived is collected
    // meanwhile, so that its rows are judged (and the newest row's sample
    // time known) on time.
    keepAliveUnanswered();
    if (state_ == DATALOG_RUNNING && stream_ != Stream::Down) collectAll();
    showProgress();
    return true;
}

double DataLogRecorder::streamedUntil() const {
    // The box streams on from a keep-alive it confirmed (or the start) for
    // as long as it waits for the next one, unless it said otherwise or was
    // told to stop, and no longer than the ignition stays on. The recording
    // knows the ignition-off only as it found it, maybe after a hold-up:
    // until then the box may have streamed, and a count of what it lost then
    // covers every record it sampled with the ignition on.
    const KeepAlives& k = keepAlives_;
    const double until =
        std::min({k.confirmed + BOX_STREAM_KEEPALIVE_SECONDS, k.denied, streamEndedAt_, ignitionSeenOffAt_});
    return std::min(until, steadyNow());
}

double DataLogRecorder::streamEndsBy() const {
    // Not the stop the recording sent (its request may have been lost), nor
    // a keep-alive the box denied (its status byte may be wrong): it streams
    // no longer than the keep-alives that went out in time allow, and not
    // past an ignition-off the box told.
    return std::min(keepAlives_.keptUntil, ignitionSeenOffAt_);
}

void DataLogRecorder::countLostUnseen() {
    // Records the system's input buffer lost after the last one judged, with
    // none after them to tell how many by its counter: as many as the time
    // shows at least.
    const int32_t lost = check_.LostAtLeast(streamedUntil(), unfinished_ ? 1 : 0);
    if (lost <= 0) return;
    droppedAtLeast_ = true;
    countDropped(lost);
}

void DataLogRecorder::endStream() {
    // A stop the tick may not send never reaches the box: the stream goes on.
    if (tickRefuses()) return;
    // The box ends the stream as the request reaches it, if it does.
    const double asked = steadyNow();
    DataLog_StopStreaming();
    streamEndedAt_ = std::min(streamEndedAt_, sentSince(asked));
}

void DataLogRecorder::countDropped(int32_t records) {
    if (records <= 0) return;
    dropped_ += records;
    emit changed();
}

double DataLogRecorder::stallSeconds() const { return 1.0 + 2.0 * walk_.time.samplePeriod; }

double DataLogRecorder::quietAllowed() const {
    // Until the stream's first record the box may wait its largest start
    // offset, as long as it keeps the stream: it confirms every keep-alive,
    // and they go out before it stops waiting for them. Not while the link
    // waits for a late answer: the keep-alives that go out meanwhile are
    // answered to nobody, and the box cannot be asked whether it keeps the
    // stream.
    if (!firstRecordCame_ && keepAlives_.inTime && !Comms_LateReplyAwaited())
        return BOX_STREAM_MAX_START_OFFSET * walk_.time.samplePeriod + stallSeconds();
    return stallSeconds();
}

bool DataLogRecorder::stalled() const {
    return steadyNow() - std::max(rowsArrivedAt_, streamStartedAt_) > quietAllowed();
}

bool DataLogRecorder::rowsComeAsTheyShould() const {
    // Since the last row, or the last start that was no answer to a fault:
    // restarts after faults do not make the recording look well.
    const double quiet = steadyNow() - std::max(rowsWrittenAt_, goodStartAt_);
    return DeviceLogActive() && quiet <= (streamInGoodStanding_ ? quietAllowed() : stallSeconds());
}

// ---------------------------------------------------------------- start and stop

void DataLog_StartStop() {
    DataLogRecorder& r = DataLog_Recorder();
    if (r.Recording()) r.stop();
    else r.start();
}

void DataLog_StopRecording() {
    DataLogRecorder& r = DataLog_Recorder();
    if (r.Recording()) r.stop();
}

void DataLogRecorder::start() {
    int32_t tab = -1, slot = -1;
    if (!DataLog_NewRun(tab, slot)) {
        Misc_MsgBox(runsLimitMessage());
        return;
    }
    slot_ = slot;
    QString message = DataLog_PrepareRun();
    const bool running = trigger_ == DATALOG_TRIGGER_NONE;
    if (message.isEmpty()) {
        walk_.time = DataLogTimeBase{};
        walk_.time.samplePeriod = 1.0 / rate_;
        walk_.values = {};
        walk_.knock = {};
        walk_.knock.SeedFromNextRecord();
        walk_.onRecord = &hook_;
        check_.Begin(walk_.time.samplePeriod, decoder_.RecordLength());
        pending_.clear();
        streamRan_ = false;
        dropped_ = 0;
        droppedAtLeast_ = false;
        rolledOver_ = false;
        unfinished_ = false;
        afterFault_ = false;
        // The first stream starts as every later one: a stream that does not
        // start is reported, never shown as running.
        if (running) {
            switch (startStream()) {
            case StreamStart::Started: break;
            case StreamStart::IgnitionNotOn: message = kIgnitionOff; break;
            case StreamStart::IgnitionUnanswered: message = kIgnitionUnanswered; break;
            case StreamStart::Refused:
            case StreamStart::NotSent: message = kCommsError; break;
            }
        }
    }
    if (!message.isEmpty()) {
        stream_ = Stream::Down;
        Misc_MsgBox(message);
        DataLog_CloseRun(tab);
        DataLog_ShowRun();
        return;
    }
    if (running) rowsArrivedAt_ = rowsWrittenAt_ = streamStartedAt_;
    knockShown_ = flags_[DATALOG_FLAG_EZK_KNOCK] && ignitionImage().GetECUType() == ECUTYPE_EZK;
    knockEnabled_ = running;
    emit knockChanged();
    setStatus(running ? DATALOG_RUNNING : DATALOG_WAITING, running ? kRunning : kWaiting);
}

void DataLogRecorder::stop() {
    if (state_ == DATALOG_RUNNING) {
        // A record whose reports are on their way is waited for, then the
        // stream ends, and what arrived meanwhile is kept too: also a record
        // that reached the link during the stop exchange, its continuations
        // after the box's answer. Every whole record the link holds becomes
        // a row, and what cannot (a record still held for judgment, one whose
        // continuation has not come) is counted. (Within a collection, the
        // roll-over finding no room, the rest of its rows are counted where
        // they are.)
        if (!inCollect_) {
            stopping_ = true;
            collectAll(true);
            endStream();
            collectAll(true);
            // A stream the box has not yet said the ignition is on for: asked
            // now; its records are rows only on that answer.
            if (stream_ == Stream::Unconfirmed) {
                if (ignitionAnswered() == IGNITION_ON_SETTLED) {
                    stream_ = Stream::Running;
                    collectAll(true);
                } else {
                    dropUnconfirmed();
                }
            }
            stopping_ = false;
        } else {
            // What the box sent before it took the stop is collected, and
            // counted, once the collection under way ends.
            endStream();
            stoppedInCollect_ = true;
        }
        countLostUnseen();
        countDropped(check_.GiveUpHeld() + (unfinished_ ? 1 : 0));
        // What is left of a record given up goes with it.
        if (std::exchange(unfinished_, false)) DataLog_DiscardRecords();
    }
    state_ = DATALOG_STOPPED;
    setKnockEnabled(false);
    setStatus(DATALOG_STOPPED, kStopped);
}

QString DataLog_PrepareRun() {
    DataLogRecorder& r = DataLog_Recorder();
    r.ticks_ = DataLog_CurrentTicks();
    if (!anyTicked(r.ticks_, 0, DATALOG_VARIABLE_COUNT - 1)) return QStringLiteral("You must select at least one variable to be logged.");

    const std::optional<Rate> rate = chosenRate();
    if (!rate) return QStringLiteral("No data logging rate selected");
    r.rate_ = rate->perSecond;
    r.periodMs_ = rate->periodMs;

    r.trigger_ = DataLog_Settings().Trigger();
    if (r.trigger_ != DATALOG_TRIGGER_NONE) {
        if (fuelImage().GetECUType() == ECUTYPE_NONE && ignitionImage().GetECUType() == ECUTYPE_NONE)
            return QStringLiteral("Trigger must be set to 'None (start immediately)' because no EPROM is loaded.");
        // The trigger watches the fuel ECU whenever a fuel variable is logged.
        r.triggerSource_ = DATALOG_SOURCE_NONE;
        if (anyTicked(r.ticks_, DATALOG_LH_FIRST, DATALOG_LH22_LAST))
            r.triggerSource_ = Misc_IsECUEnabled(ECUTYPE_LH23) != 0 ? DATALOG_SOURCE_LH23 : DATALOG_SOURCE_LH22;
        else if (anyTicked(r.ticks_, DATALOG_EZK_FIRST, DATALOG_EZF_LAST))
            r.triggerSource_ = Misc_IsECUEnabled(ECUTYPE_EZK) != 0 ? DATALOG_SOURCE_EZK : DATALOG_SOURCE_EZF;
        else
            return QStringLiteral("Error determining trigger condition");
    }

    // One question to the box: the watcher starts settled when the ignition is on.
    r.ignitionAnswers_ = std::make_shared<int32_t>(0);
    r.watcher_ = std::make_unique<IgnOnOffWatcher>(lastAnsweredIgnition(r.ignitionAnswers_));
    if (*r.ignitionAnswers_ == 0) return kIgnitionUnanswered;
    if (r.ignition() != IGNITION_ON_SETTLED) return kIgnitionOff;

    const EPROM& fuel = fuelImage();
    const EPROM& ignition = ignitionImage();
    r.flags_ = DataLog_AcquisitionFlags(r.ticks_, r.trigger_, r.triggerSource_, ignition.GetECUType());
    if (const QString refused = DataLog_CheckVariableTables(r.flags_, fuel, ignition); !refused.isEmpty()) return refused;
    r.list_ = DataLog_AcquisitionList(r.flags_, fuel, ignition);
    r.decoder_ = DataLogDecoder(r.flags_, r.ticks_, DataLogImageFacts::Of(fuel, ignition), r.list_.RecordSize());

    if (!DataLog_StartDeviceLog()) return kCommsError;
    r.stream_ = DataLogRecorder::Stream::SetUp;

    r.columns_ = DataLog_RunColumns(r.ticks_);
    if (LogRunModel* run = DataLog_Runs().Model(r.slot_))
        run->SetHeader(DataLog_ColumnCaptions(r.columns_), DataLog_ColumnWidths(r.columns_));
    return QString();
}

bool DataLog_StartDeviceLog() {
    DataLogRecorder& r = DataLog_Recorder();
    if (!DataLog_StopStreaming()) return false;
    if (!DataLog_Configure(r.list_)) return false;
    // The records are read with the filters the box holds: one it never
    // confirmed fails the start (told at a click, tried again at a tick).
    if (!AuxInputs_SendFiltersUntilConfirmed((fuelImage().GetECUType() == ECUTYPE_LH22 ? AUX_PRESETS_LH22 : 0) |
                                             (ignitionImage().GetECUType() == ECUTYPE_EZF ? AUX_PRESETS_EZF : 0)))
        return false;
    // The box takes its sampling period in milliseconds, one byte.
    if (r.periodMs_ <= 0 || r.periodMs_ > MAX_PERIOD_MS) return false;
    // The knock counter's base comes from the first record of the next
    // stream (DataLogRecorder::streamStarted).
    return DataLog_SetRate(static_cast<uint8_t>(r.periodMs_));
}

// ---------------------------------------------------------------- the timer

void DataLog_Timer() {
    DataLogRecorder& r = DataLog_Recorder();
    // A tick never runs inside another (a message box of a roll-over lets
    // timer events through), nor between the requests of a long box operation.
    if (!r.Recording() || r.inTick_ || Comms_LongOperationActive()) return;
    // The tick never waits for the link: while a late answer is awaited, and
    // once one of its requests went unanswered, the link refuses its
    // requests, and the tick leaves the rest to a later one.
    CommsTick tick;
    r.inTick_ = true;
    if (r.state_ == DATALOG_WAITING) r.waitingTick();
    else r.runningTick();
    r.inTick_ = false;
}

void DataLogRecorder::waitingTick() {
    // No request while the link waits for a late answer.
    if (!tickRefuses()) {
        if (ignition() != IGNITION_ON_SETTLED) {
            // Set up again when the trigger condition holds.
            stream_ = Stream::Down;
        } else if (!tickRefuses() && DataLog_ReadTriggerCondition(trigger_, triggerSource_)) {
            startOnTrigger();
        }
    }
    // Without a record no knock is counted; only a highlight ages.
    if (walk_.knock.counter.Update(-1) != KnockCounter::Change::None) emit knockChanged();
}

void DataLogRecorder::startOnTrigger() {
    if (!DeviceLogActive()) {
        if (!DataLog_StartDeviceLog()) return;
        stream_ = Stream::SetUp;
    }
    if (startStream() != StreamStart::Started) {
        stream_ = Stream::Down;
        return;
    }
    if (flags_[DATALOG_FLAG_EZK_KNOCK] && ignitionImage().GetECUType() == ECUTYPE_EZK) setKnockEnabled(true);
    rowsArrivedAt_ = rowsWrittenAt_ = steadyNow();
    setStatus(DATALOG_RUNNING, kRunning);
}

bool DataLog_ReadTriggerCondition(int16_t trigger, int32_t source) {
    const EPROM& fuel = fuelImage();
    const EPROM& ignition = ignitionImage();
    if (trigger == DATALOG_TRIGGER_WOT) {
        switch (source) {
        case DATALOG_SOURCE_LH23: return (Comms_ReadECUVariable8(PEM_TARGET_FUEL, fuel.GetVariableAddress(7)) & 2) == 2;
        case DATALOG_SOURCE_EZK: {
            uint8_t byte = 0, mask = 0;
            ignition.GetBitVariableAddress(2, byte, mask);
            return (Comms_ReadECUVariable8(PEM_TARGET_IGNITION, byte) & mask) != 0;
        }
        case DATALOG_SOURCE_LH22:
        case DATALOG_SOURCE_EZF: {
            // A reading that failed is no full-throttle switch.
            const std::optional<int32_t> v = Comms_TryReadAnalog(WOT_INPUT_CHANNEL);
            return v && *v < WOT_INPUT_THRESHOLD;
        }
        default: return false;
        }
    }
    if (trigger == DATALOG_TRIGGER_RPM) {
        switch (source) {
        case DATALOG_SOURCE_LH23: {
            int32_t p = Comms_ReadECUVariable24(PEM_TARGET_FUEL, fuel.GetVariableAddress(1), fuel.GetByteOrder());
            if (p == 0) p = PERIOD_STOPPED;
            return p < TRIGGER_LH23_PERIOD;
        }
        case DATALOG_SOURCE_EZK:
            return Misc_PeriodToRPM(Comms_ReadECUVariable16(PEM_TARGET_IGNITION, ignition.GetVariableAddress(1),
                                                            ignition.GetByteOrder())) >= TRIGGER_RPM;
        case DATALOG_SOURCE_LH22: return Misc_TicksToRPM(Comms_ReadPeriod()) >= TRIGGER_RPM;
        case DATALOG_SOURCE_EZF: return Misc_TicksToRPM8(Comms_ReadPeriod()) >= TRIGGER_RPM;
        default: return false;
        }
    }
    return false;
}

bool DataLogRecorder::triggerGone() const {
    const DataLogValues& v = walk_.values;
    if (trigger_ == DATALOG_TRIGGER_WOT) {
        switch (triggerSource_) {
        case DATALOG_SOURCE_LH23: return (v.throttleByte & 2) == 0;
        case DATALOG_SOURCE_EZK: return !v.ezkFullThrottle;
        case DATALOG_SOURCE_LH22: return !v.lh22FullThrottle;
        case DATALOG_SOURCE_EZF: return !v.ezfFullThrottle;
        default: return false;
        }
    }
    if (trigger_ == DATALOG_TRIGGER_RPM) {
        switch (triggerSource_) {
        case DATALOG_SOURCE_LH23: return v.lhPeriodSeconds > TRIGGER_PERIOD_SECONDS;
        case DATALOG_SOURCE_EZK: return v.ezkRpm < TRIGGER_RPM;
        case DATALOG_SOURCE_LH22: return v.lh22RevolutionSeconds > TRIGGER_PERIOD_SECONDS;
        case DATALOG_SOURCE_EZF: return v.ezfRpm < TRIGGER_RPM;
        default: return false;
        }
    }
    return false;
}

void DataLogRecorder::runningTick() {
    walk_.values = {};
    // The box went away: what the link still holds is written at once.
    if (!Comms_IsConnected()) collectAll();
    if (state_ != DATALOG_RUNNING || boxBusy()) return;
    // A stream not yet confirmed is asked for first: its rows wait for it.
    confirmStream();
    if (state_ != DATALOG_RUNNING || boxBusy()) return;
    // The keep-alive first, so that questions the box answers late (each
    // holds the next request) never keep it from the box; none for a stream
    // that has stopped sending (after a hold-up, once what arrived is
    // collected): it is started again now.
    bool rows = false;
    if (DeviceLogActive() && stalled()) {
        rows = collectAll();
        if (state_ != DATALOG_RUNNING) return;
    }
    const bool restartDue = DeviceLogActive() && stalled();
    const double keptAt = steadyNow();
    const std::optional<bool> kept = restartDue ? std::nullopt : keepAlive();
    if (boxBusy()) return;
    if (ignition() != IGNITION_ON_SETTLED) {
        ignitionFoundOff();
        if (state_ != DATALOG_RUNNING || boxBusy()) return;
        ignition();
    }
    if (boxBusy()) return;
    // Ignition back, an earlier restart failed, or the stream stopped: tried
    // on every tick.
    if (!DeviceLogActive() && ignition_ == IGNITION_ON_SETTLED) restartDeviceLog();
    if (state_ != DATALOG_RUNNING || boxBusy()) return;
    if (!DeviceLogActive() && kept == true && ignition_ != IGNITION_ON_SETTLED) {
        // The box streams while the ignition is off (it took a start just as
        // the ignition went off): the stream ends here, and what it sent since
        // the ignition went off is no part of the recording.
        endStream();
        DataLog_DiscardRecords();
        unfinished_ = false;
        check_.ForgetLoss();
    }
    if (stream_ != Stream::Down) {
        rows = collectAll() || rows;
        // A roll-over may have stopped the recording or made it wait again.
        if (state_ != DATALOG_RUNNING) return;
        if (rows && triggerGone()) {
            endStream();
            // What the stream sent after the condition went is no part of
            // the recording, nor are records the input buffer lost after the
            // last row. The log stays set up for the next start.
            unfinished_ = false;
            check_.ForgetLoss();
            stream_ = DeviceLogActive() ? Stream::SetUp : Stream::Down;
            setKnockEnabled(false);
            setStatus(DATALOG_WAITING, kWaiting);
            return;
        }
        // A box that denies the keep-alive, or sends no record, has ended its
        // stream: with the ignition (the watcher's last answer may be older
        // than that), so the box is asked first, or for a fault (a long box
        // operation or a window held the ticks up, it lost the keep-alives,
        // or it went away), and the log is started again as after an
        // ignition-off. A question it leaves unanswered is asked again later.
        // (A keep-alive denied before this tick started a stream asked about
        // the one before.)
        const bool denied = kept == false && streamStartedAt_ <= keptAt;
        if (DeviceLogActive() && (denied || restartDue || stalled()) && !boxBusy()) {
            const std::optional<int32_t> answer = ignitionAnswered();
            if (answer == IGNITION_ON_SETTLED) {
                // That answer also says the stream's records are the recording's.
                if (stream_ == Stream::Unconfirmed) stream_ = Stream::Running;
                afterFault_ = true;
                if (!boxBusy()) restartDeviceLog();
            } else if (answer) {
                ignitionFoundOff();
            }
        }
    }
    showProgress();
}

void DataLogRecorder::ignitionFoundOff() {
    noteIgnitionOff();
    if (stream_ == Stream::Unconfirmed) {
        // The box may have taken the start as the ignition went off (and then
        // streams on), or the ignition went off since (and the stream ended
        // with it): what it sent cannot tell which, and none of it is a row.
        collectAll();
        dropUnconfirmed();
        stream_ = Stream::Down;
        endStream();
        DataLog_DiscardRecords();
        unfinished_ = false;
        check_.ForgetLoss();
        return;
    }
    if (stream_ == Stream::Down) return;
    // What arrived before the ignition went off is written, not flushed away
    // by the next start of the stream.
    stream_ = Stream::Down;
    collectAll();
}

void DataLogRecorder::noteIgnitionOff() {
    // The stream ends with the ignition: from here on nothing waits for
    // records but the ignition, and a stream of before lasted no longer than
    // its last confirmed keep-alive shows.
    ignitionSeenOffAt_ = std::min(ignitionSeenOffAt_, steadyNow());
    afterFault_ = false;
}

void DataLogRecorder::restartDeviceLog() {
    stream_ = Stream::Ending;
    // A record whose reports are on their way is waited for; then the box
    // ends its stream, every whole record of it that the link holds is judged
    // and the start discards the rest.
    collectAll(true);
    if (state_ != DATALOG_RUNNING) return;
    // Setting the log up again ends the stream first.
    streamEndedAt_ = std::min(streamEndedAt_, steadyNow());
    if (DataLog_StartDeviceLog()) {
        collectAll(true);
        if (state_ != DATALOG_RUNNING) return;
        stream_ = Stream::SetUp;
        if (startStream() != StreamStart::Started) stream_ = Stream::Down;
    }
    // A box that does not take it is tried again on the next tick (and one
    // that says the ignition is off once it has been on long enough).
    if (!DeviceLogActive() && ignition_ == IGNITION_ON_SETTLED) afterFault_ = true;
}

void DataLogRecorder::showProgress() {
    if (state_ != DATALOG_RUNNING) return;
    // "Running" while rows come, or while the recording waits as it should
    // for a stream's first record; waiting for the ignition while the box
    // says it is off, or it has not been on long enough for the stream to
    // start again; otherwise, and whenever the box is away, that the box
    // sends nothing.
    const QString* text = &kNoData;
    if (Comms_IsConnected()) {
        if (ignition_ != IGNITION_ON_SETTLED) text = &kWaitingForIgnition;
        else if (rowsComeAsTheyShould()) text = &kRunning;
    }
    if (*text != status_) setStatus(DATALOG_RUNNING, *text);
}

// ---------------------------------------------------------------- the walk and the roll-over

bool DataLogRecorder::collectAll(bool waitForRecordOnItsWay) {
    if (inCollect_) return false;
    inCollect_ = true;
    bool rows = false;
    // As often as the link's ring can fill collections, so a ring filled
    // while the ticks were held up is emptied at once; a box that streams
    // without pause cannot hold the tick longer.
    for (int32_t round = 0; round < DataLog_CollectionsToEmptyLink(); ++round) {
        const bool rolledBefore = rolledOver_;
        bool full = false;
        // At the end of a stream (the roll-over's too) a record whose first
        // report has come is waited for, a period at most.
        if (collect(full, waitForRecordOnItsWay || rolledOver_)) rows = true;
        if (!Recording()) break;
        // A roll-over stopped the stream: what it sent before is collected too.
        if (!full && rolledOver_ == rolledBefore) break;
    }
    inCollect_ = false;
    if (std::exchange(stoppedInCollect_, false)) {
        // The recording stopped within the collection (the roll-over found
        // no room): the box answered the stop a round trip after it took it,
        // so a record it sampled just before has come by now. No run takes
        // it: it is counted.
        bool full = false;
        collect(full, true);
    }
    if (rolledOver_) {
        rolledOver_ = false;
        resumeAfterRollOver();
    }
    return rows;
}

bool DataLogRecorder::collect(bool& full, bool waitForRecordOnItsWay) {
    const DataLogDownload download = DataLog_DownloadRecords(waitForRecordOnItsWay ? walk_.time.samplePeriod : 0);
    full = download.full;
    if (!download.records.isEmpty()) firstRecordCame_ = true;
    unfinished_ = download.unfinished;
    countDropped(download.broken);
    // Records of another list (the box was told of another one) do not fit
    // this recording's columns.
    const int32_t length = DataLog_GetRecordSize() + DATALOG_TRAILER_SIZE;
    if (!download.records.isEmpty() && length != decoder_.RecordLength()) {
        countDropped(static_cast<int32_t>(download.records.size() / std::max(length, 1)));
        return false;
    }
    int32_t judgedOut = 0;
    std::vector<DataLogStreamCheck::Row> rows = check_.Judge(download, steadyNow(), judgedOut, streamEndsBy());
    countDropped(judgedOut);
    if (!rows.empty()) rowsArrivedAt_ = steadyNow();
    if (stream_ == Stream::Unconfirmed) {
        // No row before the box said, asked after the start, that the
        // ignition is on.
        pending_.insert(pending_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        return false;
    }
    if (!pending_.empty()) {
        rows.insert(rows.begin(), std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
        pending_.clear();
    }
    if (rows.empty()) return false;
    rowsWrittenAt_ = steadyNow();
    // Rows of the stream the recording started last: it runs as it should.
    if (DeviceLogActive()) afterFault_ = false;
    const KnockCounter before = walk_.knock.counter;
    writeRows(rows);
    const KnockCounter& after = walk_.knock.counter;
    if (after.Total() != before.Total() || after.Highlighted() != before.Highlighted()) emit knockChanged();
    return true;
}

void DataLogRecorder::writeRows(const std::vector<DataLogStreamCheck::Row>& rows) {
    size_t next = 0;
    const auto left = [&] { return static_cast<int32_t>(rows.size() - next); };
    while (next < rows.size()) {
        if (!Recording()) {
            // The recording ended in this collection: no run takes them.
            countDropped(left());
            return;
        }
        LogRunModel* run = DataLog_Runs().SlotInUse(slot_) ? DataLog_Runs().Model(slot_) : nullptr;
        if (!run) {
            // The run went (it cannot while the page is locked): nowhere to write.
            countDropped(left());
            stop();
            return;
        }
        for (; next < rows.size() && run->Table().Rows() < DATALOG_MAX_ROWS; ++next)
            decoder_.WriteRecord(rows[next].record, rows[next].step, *run, walk_);
        run->CommitRows();
        if (run->Table().Rows() < DATALOG_MAX_ROWS) break;
        // The run is full: the recording goes on in a new run. The stream
        // stops now and restarts once what it sent is written, so those rows
        // keep the old stream's counter.
        if (!rolledOver_) {
            // (Not while the link waits for a late answer: the stream then
            // goes on, its records rows of the new run, until it is started
            // again.)
            if (state_ == DATALOG_RUNNING && stream_ != Stream::Down && !Comms_LateReplyAwaited()) endStream();
            rolledOver_ = true;
        }
        if (!openNextRun()) {
            countDropped(left());
            return;
        }
    }
}

bool DataLogRecorder::openNextRun() {
    int32_t tab = -1, slot = -1;
    if (!DataLog_NewRun(tab, slot)) {
        stop();
        Misc_MsgBox(runsLimitMessage());
        return false;
    }
    slot_ = slot;
    if (LogRunModel* run = DataLog_Runs().Model(slot_))
        run->SetHeader(DataLog_ColumnCaptions(columns_), DataLog_ColumnWidths(columns_));
    return true;
}

void DataLogRecorder::resumeAfterRollOver() {
    if (state_ != DATALOG_RUNNING || stopping_) return;
    if (trigger_ != DATALOG_TRIGGER_NONE) {
        // As a new start with a trigger: the stream waits for the condition.
        unfinished_ = false;
        stream_ = DeviceLogActive() ? Stream::SetUp : Stream::Down;
        setKnockEnabled(false);
        setStatus(DATALOG_WAITING, kWaiting);
        return;
    }
    // With the ignition off, or in the middle of a restart, the restart
    // starts the stream; one that fails now is started again on a later
    // tick, and so is one that must wait for a late answer (what the old
    // stream still sends meanwhile is rows of the new run).
    if (!DeviceLogActive()) return;
    if (Comms_LateReplyAwaited() || tickRefuses()) {
        stream_ = Stream::Ending;
        afterFault_ = true;
    } else if (startStream() != StreamStart::Started) {
        stream_ = Stream::Down;
        if (ignition_ == IGNITION_ON_SETTLED) afterFault_ = true;
    }
}
