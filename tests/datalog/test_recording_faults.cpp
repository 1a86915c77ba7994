// A recording as a hostile or flaky box makes it: the stream stops (ticks
// held up, keep-alives lost, the box unplugged, the ignition off), the
// ignition question goes unanswered, a long box operation holds the ticks
// up (and opens the link again after the box dropped off), the system's
// input buffer runs over, the box leaves samples out, reports come cut
// short, late, twice or stray, the sample counter steps back or wraps, the
// time of day is set, Stop or the run filling up comes while a record's
// reports are on their way. Every case ends with Stop pressed just before
// the box samples a record, and is held to the same promises:
// - every record the box sent before it took the stop is a row, once, in
//   order, or is counted as dropped: a record that is not a row is one the
//   box broke, one that never reached the program (sent while the box was
//   away), one lost in the system's input buffer, or, with records of
//   several reports, the one after such a loss; none is lost to a restart
//   of the stream, to a reopen of the link or to the stop, and a sample the
//   box left out is no record it sent, nor is one it sampled while its
//   ignition was off;
// - no row comes from a broken or stray report, nor from the reports of two
//   records, nor from a record sampled while the ignition was off;
// - the time column never steps back, never runs ahead of the real time by
//   more than a period, never steps by more than the real gap plus a period
//   (nor falls far behind it);
// - the status never says "Running" while no row has come for 1.5 s (once
//   the ignition has been on long enough for the stream to start again, and
//   the stream's start offset has passed), and says "Waiting for ignition"
//   only while the box says the ignition is off or it has not been on that
//   long;
// - rows come again within 3 s of the fault's end;
// - the records dropped are counted, each once; where no record after a
//   loss in the input buffer tells how many, the count says it is a lower
//   bound, at least one and never more than were lost.
// Every record the box streams carries a number of its own in its first
// report (the MAF signal) and in its last (aux input 4, read as it is), so
// each row tells which record it came from. The box sends a record's
// reports one USB frame apart, and, for records of several reports, also 2,
// 4 and 8 ms apart. Each case runs at one to three of the rates, and with
// records of two and three reports where that matters.

#include "recording_fixture.h"

#include "datalog/datalog_file.h"
#include "device/comms_link.h"
#include "device/live_stream.h"
#include "image/eprom_code_change.h"
#include "image/running_pem_port.h"
#include "shared/misc_sleep.h"
#include "support/recording_shapes.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kStrayMarker = 50000;  // the MAF signal of every stray report
// The ignition watcher asks the box at most this often, and the stream
// starts again once the ignition has been on this long.
constexpr double kIgnitionQueryPace = 0.1;
constexpr double kIgnitionSettles = 0.5;
// Stop is pressed this long before the box samples a record: the stop
// exchange lasts longer.
constexpr double kStopBeforeARecord = 0.0015;

class StreamFaultRig;
using Action = std::function<void(StreamFaultRig&)>;

// Records of one, two or three reports: the MAF signal, aux input 4 and
// variables in between.
struct Shape {
    const char* rate;
    int reports;
};

struct StreamFault {
    const char* name;
    std::vector<Shape> shapes;
    // Before the recording starts.
    Action setup;
    // After 2 s of recording; then `seconds` of ticks, then `end`.
    Action begin;
    double seconds;
    Action end;
    // Records dropped and counted (-1: any number; kEveryMissing: every
    // record the box sampled before the stop that is not a row, each once;
    // kAtLeastOne: a count of at least 1 and no more than were lost, said to
    // be a lower bound; kEveryCut).
    int32_t dropped;
    // Starts of the stream from the fault's beginning on (-1: any number).
    int32_t restarts = -1;
    // `begin` ends by pressing Stop.
    bool stops = false;
};

constexpr int32_t kEveryMissing = -2;
constexpr int32_t kAtLeastOne = -3;
// Each record the box cut short as it dropped off (the program had its first
// report) counted, and nothing else.
constexpr int32_t kEveryCut = -4;

struct StreamFaultCase {
    const StreamFault* fault;
    Shape shape;
    double roundTrip;
};

void nothing(StreamFaultRig&) {}

void PrintTo(const StreamFaultCase& c, std::ostream* os) {
    *os << c.fault->name << " at " << c.shape.rate << " a second, " << c.shape.reports << " reports a record, round trip "
        << c.roundTrip * 1000 << " ms";
}

// A recording of marked records, and the promises every row keeps.
class StreamFaultRig : public RecordingRig {
public:
    StreamFaultRig() {
        LoadFuel();
        Recording_AuxMarkerReadsRaw();
        box.OnStreamSample([this](double at) {
            Recording_MarkRecord(box, Fuel(), ++streamed_);
            samples_[streamed_] = at;
            if (!box.SampledWithIgnitionOn(streamed_)) ignitionOff_.insert(streamed_);
            // Nobody listens, or the host's input buffer has no room for all
            // of its reports (it is cut or lost before the program reads it).
            // A sample the box leaves out sends nothing.
            const int32_t reports = (box.RecordSize() + DATALOG_TRAILER_SIZE + BOX_REPORT_PAYLOAD - 1) / BOX_REPORT_PAYLOAD;
            if (skipped_.count(streamed_)) return;
            if (!box.Listening()) unreachable_.insert(streamed_);
            else if (box.ReportsWaiting() + reports > box.InputBufferReports()) lostInBuffer_.insert(streamed_);
            if (repeatNext_ >= 0) {
                // Its last continuation once more, `repeatNext_` seconds on.
                const QByteArray record = box.SampleNow() + Bytes({0, NextCounter() & 0xFF, (NextCounter() >> 8) & 0xFF, NextCounter() >> 16});
                const qsizetype reports = (record.size() + BOX_REPORT_PAYLOAD - 1) / BOX_REPORT_PAYLOAD;
                box.PushReportLater(repeatNext_, BOX_DATALOG_NEXT, record.mid((reports - 1) * BOX_REPORT_PAYLOAD));
                repeatNext_ = -1;
            }
        });
        box.OnRequest("lq", [this] {
            if (strayAtStart_) PushStray(std::nullopt);
            strayAtStart_ = false;
        });
    }
    ~StreamFaultRig() override { box.OnStreamSample(nullptr); }

    // A report of type 0x20 that the box did not stream, now: the list's
    // values with a marker of its own, and the trailer when one is given
    // (the box's padding fills the report otherwise, as after a sample
    // reply); `length` cuts it short.
    void PushStray(std::optional<int32_t> counter, int32_t length = HID_REPORT_SIZE) {
        FuelRam(2, EcuRam_Value(Fuel(), kStrayMarker + ++strays_));
        QByteArray bytes = box.SampleNow();
        if (counter) bytes += Bytes({0, *counter & 0xFF, (*counter >> 8) & 0xFF, (*counter >> 16) & 0xFF});
        box.PushReportLater(0, BOX_DATALOG_FIRST, bytes, length);
    }
    // The next time the stream starts, a stray report like a late sample
    // reply comes right after the request.
    void StrayAtNextStart() { strayAtStart_ = true; }
    // The counter of the next record the box streams.
    int32_t NextCounter() const { return static_cast<int32_t>(box.SampleCounter()); }
    // The box leaves its next `count` samples out: their counter values go
    // by without a record.
    void SkipNextSamples(int32_t count) {
        box.InjectStreamFault(BoxFault::NoReply, count);
        for (int32_t k = 1; k <= count; ++k) skipped_.insert(streamed_ + k);
    }
    // The next record the box streams is cut short.
    void CutNextRecord() {
        box.InjectStreamFault(BoxFault::ShortReply);
        broken_.insert(streamed_ + 1);
    }
    // The continuations of the next record come `periods` sample periods late.
    void DelayNextContinuation(double periods) {
        box.InjectStreamFault(BoxFault::LateContinuation, 1, periods * period_);
        broken_.insert(streamed_ + 1);
    }
    // The last continuation of the next record comes once more, `periods`
    // sample periods after the record.
    void RepeatNextContinuation(double periods) { repeatNext_ = periods * period_; }
    // The box goes away; what it sent that the program had not read yet goes
    // with it.
    void Unplug() {
        for (const auto& [record, at] : samples_)
            if (at + roundTrip_ + spacing_ * (reports_ - 1) > lastPoll_) unreachable_.insert(record);
        box.Unplug();
    }
    // A long box operation (a code change of the running ECU): a request
    // every 20 ms for `writing` seconds, then a wait for the box with a
    // question every quarter second, for `waiting` seconds. Its progress
    // updates let the recording's ticks run, which do nothing meanwhile.
    void CodeChange(double writing, double waiting) {
        LongBoxOperationGuard busy;
        Requests(writing);
        for (double t = 0; t < waiting - 1e-9; t += 0.25) {
            Comms_Ping();
            Misc_Sleep(0.25f);
            DataLog_Timer();
        }
    }
    // A code change of the running ECU whose write, after `writing` seconds
    // of requests, finds the box dropping off (back `away` seconds later):
    // its undo waits for the box in its progress window (whose updates let
    // the recording's ticks run, which do nothing meanwhile), and opens the
    // link again once the box is back.
    void CodeChangeWaitingForTheBox(double writing, double away) {
        LongBoxOperationGuard busy;
        Requests(writing);
        const QByteArray write(1, static_cast<char>(BOX_CMD_WRITE_RUNNING_PEM));
        const int32_t opened = box.OpenAttempts();
        box.InjectFault(write, BoxFault::Unplug, 1, away);
        // The link read what came until it sent the write; a record whose
        // reports were on their way when the box dropped off is cut (the
        // program has its first report) or never came.
        box.OnRequest(write, [this, once = std::make_shared<bool>(true)] {
            if (!std::exchange(*once, false)) return;
            const double at = clock.Elapsed();
            for (const auto& [record, sampled] : samples_) {
                if (sampled + roundTrip_ > at) unreachable_.insert(record);
                else if (sampled + roundTrip_ + spacing_ * (reports_ - 1) > at) cut_.insert(record);
            }
        });
        services.progress.OnUpdate([] { DataLog_Timer(); });
        RunningPEMPort_InstallLink();
        EPROM_static_SetLiveUpdate(true);
        {
            EPROMCodeChange change(*Module1_FuelEPROM);
            constexpr int32_t address = 0x100;
            EXPECT_FALSE(change.Byte(address, static_cast<uint8_t>(Fuel().GetImage().at(address) ^ 0xFF)));
            EXPECT_FALSE(change.Finish());
            EXPECT_EQ(change.Undone(), CodeChangeUndo::PutBack);
        }
        EPROM_static_SetLiveUpdate(false);
        RunningPEMPort_Reset();
        services.progress.OnUpdate(nullptr);
        EXPECT_GT(box.OpenAttempts(), opened) << "the link was opened again";
        EXPECT_TRUE(Comms_IsConnected());
    }
    // The ticks held up (a window busy, say) for about `seconds`, until half
    // the spacing of its reports after the first report of a record came;
    // then the tick that waited runs.
    void HoldUntilARecordIsHalfSent(double seconds) {
        clock.Advance(NextSample(clock.Elapsed() + seconds) + roundTrip_ + spacing_ / 2 - clock.Elapsed());
        TimerTick();
    }
    // The run fills up while a record's reports are on their way: the run
    // padded so that the next tick's records fill it, the tick half the
    // spacing of its reports after the box sent report `sent` + 1 of the
    // record after them.
    void RollOverAsARecordIsHalfSent(int32_t sent = 0) {
        const double tick = NextSample(NextSample(clock.Elapsed()) + period_ / 2) + roundTrip_ + spacing_ * (sent + 0.5);
        int32_t coming = 0;
        for (double at = NextSample(clock.Elapsed()); at + roundTrip_ < tick - spacing_ * reports_; at += period_) ++coming;
        for (int32_t r = Cells().Rows(); r < DATALOG_MAX_ROWS - coming; ++r) Run().BeginRow();
        Run().CommitRows();
        clock.Advance(tick - clock.Elapsed());
        const int32_t slot = Recorder().Slot();
        TimerTick();
        ASSERT_NE(Recorder().Slot(), slot) << "the run was full";
    }
    // Stop pressed `before` seconds before the box samples its next record.
    void StopAsARecordIsSampled(double before = kStopBeforeARecord) {
        clock.Advance(NextSample(clock.Elapsed() + before) - before - clock.Elapsed());
        StopNow();
    }
    // One tick whose collection comes while no record is on its way (the
    // tick's keep-alive, and maybe an ignition question, take their round
    // trips before it): the box sent the last report of a record a
    // millisecond before the tick.
    void TickBetweenTwoRecords() {
        clock.Advance(NextSample(clock.Elapsed()) + spacing_ * (reports_ - 1) + 0.001 - clock.Elapsed());
        TimerTick();
    }
    // To half a period before the first report of the next record the box
    // samples `seconds` from now or later comes.
    void AdvanceToBetweenTwoRecords(double seconds) {
        clock.Advance(NextSample(clock.Elapsed() + seconds) - period_ / 2 + roundTrip_ - clock.Elapsed());
    }
    // Stop pressed about `seconds` from now, half the spacing of its reports
    // after report `sent` of a record came.
    void StopAsAReportIsHalfSent(double seconds, int32_t sent) {
        clock.Advance(NextSample(clock.Elapsed() + seconds) + roundTrip_ + spacing_ * (sent - 0.5) - clock.Elapsed());
        StopNow();
    }
    void StopNow() {
        DataLog_StartStop();
        ASSERT_EQ(Recorder().State(), DATALOG_STOPPED);
        for (const BoxRequest& r : box.Journal())
            if (r.complete && r.bytes.startsWith("l0")) stopTaken_ = r.time;
        EXPECT_FALSE(box.Streaming());
    }
    // Ticks at the recording's rate for `seconds`, the status watched.
    void TicksFor(double seconds) {
        const double until = clock.Elapsed() + seconds - 1e-9;
        while (clock.Elapsed() < until) {
            clock.Advance(period_);
            TimerTick();
        }
    }
    // One tick of the recording's timer, the status watched.
    void TimerTick() {
        if (!box.IgnitionOn()) ignitionOffSeen_ = clock.Elapsed();
        const int32_t before = Cells().Rows();
        const int32_t slot = Recorder().Slot();
        DataLog_Timer();
        lastPoll_ = clock.Elapsed();
        if (!box.IgnitionOn()) ignitionOffSeen_ = clock.Elapsed();
        if (Comms_LongOperationActive()) return;  // the tick did nothing
        ASSERT_EQ(Recorder().State(), DATALOG_RUNNING);
        // The roll-over goes on in a new run.
        if (Recorder().Slot() != slot) slots_.push_back(Recorder().Slot());
        if (Cells().Rows() > before || Recorder().Slot() != slot) {
            lastRows_ = clock.Elapsed();
            if (faultEnded_ && rowsAfterEnd_ < 0) rowsAfterEnd_ = clock.Elapsed();
        }
        // Once the ignition has been on long enough for the stream to start
        // again, rows are due, and the stream's first once its start offset
        // has passed.
        const double settled = ignitionOffSeen_ + kIgnitionSettles + kIgnitionQueryPace;
        if (clock.Elapsed() - std::max({lastRows_, settled, firstRowDue_}) > 1.5) {
            EXPECT_NE(Recorder().Status(), "Running") << "no row since " << lastRows_ << " s, now " << clock.Elapsed();
        }
        if (Recorder().Status() == "Waiting for ignition") {
            EXPECT_LE(clock.Elapsed() - settled, period_ + 1e-6)
                << "the ignition has been on since " << ignitionOffSeen_ << " s, now " << clock.Elapsed();
        }
    }
    SimulatedBox& Box() { return box; }
    // The box answers, and its streamed reports come, `seconds` after it
    // takes a request or sends them.
    void SetRoundTrip(double seconds) {
        roundTrip_ = seconds;
        box.SetRoundTrip(seconds);
    }
    // From the next request beginning with `from` on (that one included),
    // the next request beginning with `command` gets `fault`.
    void FaultFrom(const QByteArray& from, const QByteArray& command, BoxFault fault, double seconds) {
        box.OnRequest(from, [this, command, fault, seconds, armed = std::make_shared<bool>(false)] {
            if (!std::exchange(*armed, true)) box.InjectFault(command, fault, 1, seconds);
        });
    }
    // The run padded so that it is full after `rows` more rows.
    void FillRunBut(int32_t rows) {
        for (int32_t r = Cells().Rows(); r < DATALOG_MAX_ROWS - rows; ++r) Run().BeginRow();
        Run().CommitRows();
    }
    FakeClock& Clock() { return clock; }
    // The ignition is off until `at`, whether a tick sees it or not.
    void IgnitionOffUntil(double at) { ignitionOffSeen_ = std::max(ignitionOffSeen_, at); }
    double Period() const { return period_; }
    int32_t Reports() const { return reports_; }
    std::unique_ptr<LongBoxOperationGuard> longOperation;

protected:
    // A request every 20 ms for `seconds` (its round trip within them),
    // each filing what the box streams meanwhile; the recording's ticks run
    // between them.
    void Requests(double seconds) {
        const int32_t address = Misc_LHRamAddress(Fuel().GetVariableAddress(7)) & 0xFF;
        const double from = clock.Elapsed();
        for (double t = 0.02; t < seconds + 0.02 - 1e-9; t += 0.02) {
            Comms_ReadECUVariable8(PEM_TARGET_FUEL, address);
            clock.Advance(std::max(0.0, from + t - clock.Elapsed()));
            DataLog_Timer();
        }
    }
    // When the box samples its first record at `from` or later (the stream
    // going on as it is).
    double NextSample(double from) const {
        double next = samples_.empty() ? from : samples_.rbegin()->second;
        while (next < from - 1e-9) next += period_;
        return next;
    }

    // Starts recording records of the shape, their markers in known columns,
    // their reports `spacing` apart.
    void StartRecording(const Shape& shape, double spacing = 0.001, int16_t trigger = DATALOG_TRIGGER_NONE) {
        Trigger(trigger);
        box.SetStreamFrameGap(spacing);
        spacing_ = spacing;
        Tick({});
        for (const int16_t b : Recording_MarkedBoxes(shape.reports)) DataLog_Variables().SetTicked(b, true);
        Rate(shape.rate);
        period_ = 1.0 / QByteArray(shape.rate).toDouble();
        reports_ = shape.reports;
        started_ = clock.Elapsed();
        firstRecord_ = streamed_ + 1;
        stopTaken_ = -1;
        DataLog_StartStop();
        ASSERT_EQ(Recorder().State(), trigger == DATALOG_TRIGGER_NONE ? DATALOG_RUNNING : DATALOG_WAITING);
        // The time column starts with the stream, when the box took its start:
        // the requests of the start before it take their round trips.
        for (const BoxRequest& r : box.Journal())
            if (r.complete && r.bytes.startsWith("lq") && r.time >= started_) started_ = r.time;
        const int32_t length = Recorder().Decoder().RecordLength();
        ASSERT_EQ((length + BOX_REPORT_PAYLOAD - 1) / BOX_REPORT_PAYLOAD, shape.reports);
        // The aux marker in the record's last report.
        ASSERT_GE(length - DATALOG_TRAILER_SIZE - 2, (shape.reports - 1) * BOX_REPORT_PAYLOAD);
        firstMarkerColumn_ = static_cast<int32_t>(Cells().Header().indexOf(QStringLiteral("MAF signal")));
        lastMarkerColumn_ = static_cast<int32_t>(Cells().Header().size()) - 1;
        lastRows_ = lastPoll_ = clock.Elapsed();
        firstRowDue_ = started_ + startOffset_ * period_;
        slots_.assign(1, Recorder().Slot());
    }

    // A record that may be missing: one the box left out, broke, one that
    // never reached the program, one lost in the system's input buffer, or,
    // with records of several reports, the one after a record that never
    // reached the program or was lost in the buffer.
    bool MayBeMissing(int32_t k) const {
        const auto lost = [this](int32_t r) { return unreachable_.count(r) > 0 || lostInBuffer_.count(r) > 0; };
        return skipped_.count(k) > 0 || ignitionOff_.count(k) > 0 || broken_.count(k) > 0 || cut_.count(k) > 0 ||
               lost(k) || (reports_ > 1 && lost(k - 1)) || Paused(k);
    }
    // A record the box sampled while the recording waited for the trigger
    // condition: none of the recording's.
    bool Paused(int32_t k) const {
        const auto at = samples_.find(k);
        for (const auto& [from, to] : pauses_)
            if (at != samples_.end() && at->second >= from && at->second <= to) return true;
        return false;
    }

    // Ticks of a recording with a trigger for `seconds`: a record the box
    // samples while the recording waits for the condition (from the tick
    // that found it gone, a period before, to the tick that starts again)
    // is no row.
    void TriggerTicksFor(double seconds) {
        const double until = clock.Elapsed() + seconds - 1e-9;
        while (clock.Elapsed() < until) {
            clock.Advance(period_);
            const double tick = clock.Elapsed();
            const int32_t before = Cells().Rows();
            const int32_t slot = Recorder().Slot();
            DataLog_Timer();
            lastPoll_ = clock.Elapsed();
            if (Recorder().Slot() != slot) slots_.push_back(Recorder().Slot());
            if (Cells().Rows() > before) lastRows_ = clock.Elapsed();
            const bool waiting = Recorder().State() == DATALOG_WAITING;
            if (waiting && pauseFrom_ < 0) pauseFrom_ = tick - period_;
            if (!waiting && pauseFrom_ >= 0) {
                pauses_.push_back({pauseFrom_, clock.Elapsed()});
                pauseFrom_ = -1;
            }
        }
    }

    // Every row from a whole record the box streamed, once, in order, none
    // missing but those that may be (MayBeMissing), and at its real time;
    // after Stop, every record the box sampled before it took the stop a row
    // or counted as dropped: all of them but those that never reached the
    // program at least, every one of them `exactly`, or, for `atLeast`, at
    // least one and no more than were lost, the count said to be a lower
    // bound.
    void CheckRows(bool exactly = false, bool atLeast = false) {
        const std::vector<RecordedRow> recorded = RecordedRows();
        ASSERT_GT(recorded.size(), 10u);
        if (stopTaken_ >= 0) {
            std::set<int32_t> rows;
            for (const RecordedRow& r : recorded) rows.insert(r.first);
            int32_t missing = 0, reached = 0;
            for (const auto& [k, at] : samples_) {
                if (k < firstRecord_ || at > stopTaken_ + 1e-9 || rows.count(k) || skipped_.count(k) ||
                    ignitionOff_.count(k) || Paused(k))
                    continue;
                EXPECT_TRUE(MayBeMissing(k)) << "record " << k << ", sampled at " << at << " s, was lost";
                ++missing;
                if (!unreachable_.count(k)) ++reached;
            }
            // A count that is only a lower bound still covers every record
            // lost: it says "at least" because no counter told it exactly
            // (where the time shows that the box sampled nothing more than
            // what the link tells, it is exact).
            EXPECT_GE(Recorder().DroppedRecords(), std::max(reached, atLeast ? 1 : 0))
                << "records that reached the program, not counted";
            if (!atLeast) {
                EXPECT_FALSE(Recorder().DroppedAtLeast());
            } else {
                if (!Recorder().DroppedAtLeast()) {
                    EXPECT_EQ(Recorder().DroppedRecords(), missing) << "an exact count";
                }
                EXPECT_LE(Recorder().DroppedRecords(), missing + mayOverCount_) << "more counted than were lost";
            }
            if (exactly) {
                EXPECT_EQ(Recorder().DroppedRecords(), missing);
            }
        }
        for (size_t i = 0; i < recorded.size(); ++i) {
            const int32_t m = recorded[i].first;
            SCOPED_TRACE(testing::Message() << "row " << i << ", record " << m);
            // No row from a broken or stray report, nor from two records.
            ASSERT_TRUE(samples_.count(m)) << "a row from no record the box streamed";
            EXPECT_FALSE(broken_.count(m)) << "a row from a broken record";
            EXPECT_FALSE(skipped_.count(m)) << "a row from a sample the box left out";
            EXPECT_FALSE(ignitionOff_.count(m)) << "a row from a record sampled while the ignition was off";
            EXPECT_EQ(recorded[i].last, m) << "a row from the reports of two records";
            const double time = recorded[i].time;
            // Never ahead of the real time by more than a period.
            EXPECT_LE(time, samples_[m] - started_ + period_ + 0.01);
            if (i == 0) {
                EXPECT_NEAR(time, samples_[m] - started_, period_ + 0.01);
                continue;
            }
            const int32_t before = recorded[i - 1].first;
            // Once each, in order; a record missing between two rows was
            // broken or never reached the program.
            ASSERT_GT(m, before);
            for (int32_t k = before + 1; k < m; ++k) EXPECT_TRUE(MayBeMissing(k)) << "record " << k << " was lost";
            // The time column follows the real time between the samples.
            const double step = time - recorded[i - 1].time;
            const double real = samples_[m] - samples_[before];
            EXPECT_LE(step, real + period_ + 0.01);
            EXPECT_GE(step, real - 0.3);
            EXPECT_GT(step, 0);
        }
    }
    // The record of the newest row.
    int32_t NewestRowMarker() {
        const std::vector<RecordedRow> recorded = RecordedRows();
        return recorded.empty() ? 0 : recorded.back().first;
    }

    // Every row the recording wrote, in the runs it wrote them to: the
    // record it came from by its first and by its last report, and its time
    // (rows a test put in to fill a run have none).
    struct RecordedRow {
        int32_t first;
        int32_t last;
        double time;
    };
    std::vector<RecordedRow> RecordedRows() const {
        std::vector<RecordedRow> out;
        for (const int32_t slot : slots_) {
            const LogRunModel* run = DataLog_Runs().Model(slot);
            if (!run) continue;
            const RunTable& t = run->Table();
            for (int32_t r = 0; r < t.Rows(); ++r) {
                const std::optional<double> time = t.Number(r, 0);
                if (!time) continue;
                out.push_back({t.Text(r, firstMarkerColumn_, u'.').toInt(), t.Text(r, lastMarkerColumn_, u'.').toInt(), *time});
            }
        }
        return out;
    }

    // The time column of every run the recording wrote, as File > Save
    // writes it (rows a test put in to fill a run have none).
    std::vector<double> SavedTimes() {
        std::vector<double> out;
        QTemporaryDir dir;
        for (const int32_t slot : slots_) {
            const int32_t tab = DataLog_Runs().TabOfSlot(slot);
            if (tab < 0) continue;
            DataLog_SelectTab(tab);
            const QString path = dir.filePath(QStringLiteral("run%1.txt").arg(slot));
            prompter.QueueSaveFile(path);
            EXPECT_EQ(DataLog_SaveRun(), MsgAnswer::Yes);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (qsizetype i = 1; i < lines.size(); ++i) {
                bool ok = false;
                const double time = lines[i].split('\t').front().trimmed().toDouble(&ok);
                if (ok) out.push_back(time);
            }
        }
        return out;
    }

    double period_ = 0.1;
    double spacing_ = 0.001;
    // The box's round trip: its streamed reports reach the link that long
    // after it sends them.
    double roundTrip_ = SimulatedBox::kDefaultRoundTrip;
    int32_t startOffset_ = 1;  // the box's, in periods
    double firstRowDue_ = 0;
    int32_t reports_ = 1;
    double started_ = 0;
    int32_t firstRecord_ = 1;  // of the recording
    double stopTaken_ = -1;    // when the box took the stop
    double lastRows_ = 0;
    double lastPoll_ = 0;
    double ignitionOffSeen_ = -1e9;
    bool faultEnded_ = false;
    double endedAt_ = 0;
    double rowsAfterEnd_ = -1;
    int32_t firstMarkerColumn_ = 1;
    int32_t lastMarkerColumn_ = 1;
    int32_t streamed_ = 0;
    int32_t strays_ = 0;
    int32_t startsBefore_ = 0;
    double repeatNext_ = -1;
    bool strayAtStart_ = false;
    std::map<int32_t, double> samples_;  // record number -> when the box sampled it
    std::set<int32_t> skipped_;          // samples the box left out
    std::set<int32_t> ignitionOff_;      // records sampled while the ignition was off
    std::set<int32_t> broken_;           // records the box sent broken
    std::set<int32_t> unreachable_;      // records that never reached the program
    std::set<int32_t> cut_;              // records the box cut short as it dropped off
    std::set<int32_t> lostInBuffer_;     // records that lost a report in the host's full input buffer
    // Records a count may take for lost where the box may, as far as the
    // program can tell, have streamed them (it ended its stream with the
    // ignition during a hold-up, before it stopped waiting for a keep-alive).
    int32_t mayOverCount_ = 0;
    std::vector<int32_t> slots_;         // the runs the recording wrote to
    // Waits for the trigger condition: no records are rows meanwhile.
    std::vector<std::pair<double, double>> pauses_;
    double pauseFrom_ = -1;
};

// At each round trip of the fault tables.
class StreamFaultTest : public ::testing::TestWithParam<double>, public StreamFaultRig {
protected:
    StreamFaultTest() { SetRoundTrip(GetParam()); }
    using StreamFaultRig::Run;  // not GoogleTest's
};

// One recording of a row of the fault table, and its checks.
class StreamFaultRun : public StreamFaultRig {
public:
    void RecordAndCheck(const StreamFault& f, const Shape& shape, double spacing) {
        Record(f, shape, spacing);
        CheckRows(f.dropped == kEveryMissing, f.dropped == kAtLeastOne);
        EXPECT_EQ(Comms_RingCount(1), 0) << "reports left in the link after the stop";
        if (f.stops) return;
        if (f.dropped >= 0) {
            EXPECT_EQ(Recorder().DroppedRecords(), f.dropped);
        }
        if (f.dropped == kEveryCut) {
            EXPECT_EQ(Recorder().DroppedRecords(), static_cast<int32_t>(cut_.size()));
        }
        if (f.restarts >= 0) {
            EXPECT_EQ(box.CountRequests("lq") - startsBefore_, f.restarts);
        }
        // The recording runs again: rows within 3 s of the fault's end (and
        // the round trips of the requests of a restart and of its tick: the
        // stop, the list, the four aux filters, the rate, the start and an
        // ignition question before and after it, a keep-alive and another
        // ignition question), rows in its last second, and it says so.
        constexpr int32_t restartRequests = 12;
        EXPECT_GE(rowsAfterEnd_, endedAt_);
        EXPECT_LE(rowsAfterEnd_ - endedAt_, 3.0 + restartRequests * (roundTrip_ + 0.001));
        EXPECT_GT(samples_[newestBeforeStop_], stopTaken_ - 0.5);
        EXPECT_EQ(running_, "Running");
    }

private:
    void Record(const StreamFault& f, const Shape& shape, double spacing) {
        f.setup(*this);
        StartRecording(shape, spacing);
        TicksFor(2.0);
        startsBefore_ = box.CountRequests("lq");
        f.begin(*this);
        if (f.stops) return;
        TicksFor(f.seconds);
        f.end(*this);
        faultEnded_ = true;
        endedAt_ = clock.Elapsed();
        TicksFor(4.0);
        running_ = Recorder().Status();
        newestBeforeStop_ = NewestRowMarker();
        StopAsARecordIsSampled();
    }
    QString running_;
    int32_t newestBeforeStop_ = 0;
};

// The time between one report of a streamed record and the next: one USB
// frame, and slower, as a box may pace them.
constexpr double kSpacings[] = {0.001, 0.002, 0.004, 0.008};

class RecordingFaults : public ::testing::TestWithParam<StreamFaultCase> {};

// Every row at its shapes; records of several reports at every spacing.
TEST_P(RecordingFaults, EveryWholeRecordIsARowAtItsTimeAndTheRecordingResumes) {
    const StreamFaultCase& c = GetParam();
    for (const double spacing : kSpacings) {
        if (c.shape.reports == 1 && spacing != kSpacings[0]) continue;
        SCOPED_TRACE(testing::Message() << "reports " << spacing * 1000 << " ms apart");
        StreamFaultRun run;
        run.SetRoundTrip(c.roundTrip);
        run.RecordAndCheck(*c.fault, c.shape, spacing);
    }
}

// The time of day set by `seconds` in the middle of an ignition-off gap.
StreamFault WallClockStep(const char* name, double seconds) {
    return {name,
            {{"10", 1}, {"5", 1}},
            nothing,
            [seconds](StreamFaultRig& t) {
                t.Box().SetIgnition(false);
                t.TicksFor(1.5);
                t.Clock().StepWallClock(seconds);
            },
            2.0,
            [](StreamFaultRig& t) { t.Box().SetIgnition(true); },
            0};
}

// The ticks held up past what the system's input buffer of `bufferReports`
// reports holds (within the box's keep-alive time), until reading resumes
// between a record's first report, lost in the full buffer, and its
// continuations. With records of several reports the buffer ends with a
// record whose continuations it had no room for: those that come when
// reading resumes must not finish it.
StreamFault HeldPastTheInputBuffer(const char* name, Shape shape, int bufferReports) {
    return {name,
            {shape},
            [bufferReports](StreamFaultRig& t) { t.Box().SetInputBufferReports(bufferReports); },
            [bufferReports](StreamFaultRig& t) {
                const int records = std::min(bufferReports / t.Reports() + 6, static_cast<int>(1.8 / t.Period()));
                t.HoldUntilARecordIsHalfSent(records * t.Period());
            },
            0.0,
            nothing,
            kEveryMissing,
            0};
}

// The ticks held up for `seconds` past what the system's input buffer of
// `bufferReports` reports (a whole number of records) holds, then Stop is the
// first thing that runs: no record after the loss tells by its counter how
// many were lost, so the count can only be a lower bound.
StreamFault HeldPastTheInputBufferThenStopped(const char* name, Shape shape, int bufferReports, double seconds) {
    return {name,
            {shape},
            [bufferReports](StreamFaultRig& t) { t.Box().SetInputBufferReports(bufferReports); },
            [seconds](StreamFaultRig& t) {
                // From a tick between two records, so that the buffer fills
                // up with whole ones, to half a period before the next (which
                // would tell by its counter).
                t.TickBetweenTwoRecords();
                t.AdvanceToBetweenTwoRecords(seconds);
                t.StopNow();
            },
            0.0,
            nothing,
            kAtLeastOne,
            0,
            true};
}

// The ticks held up for `seconds` past what the system's input buffer of
// `bufferReports` reports holds, then Stop is the first thing that runs, half
// the spacing of its reports after the box sent report `sent` of a record:
// with the buffer full, that record cannot be whole. Right after its first
// report no record after the loss tells by its counter how many were lost:
// the count is a lower bound (kAtLeastOne). Later, Stop waits for the rest of
// the record the buffer ended with until the next record cuts it off, whose
// counter tells (kEveryMissing).
StreamFault HeldPastTheInputBufferThenStoppedAsARecordIsSent(const char* name, Shape shape, int bufferReports,
                                                             double seconds, int sent, int32_t dropped) {
    return {name,
            {shape},
            [bufferReports](StreamFaultRig& t) { t.Box().SetInputBufferReports(bufferReports); },
            [seconds, sent](StreamFaultRig& t) {
                t.TickBetweenTwoRecords();
                t.StopAsAReportIsHalfSent(seconds, sent);
            },
            0.0,
            nothing,
            dropped,
            0,
            true};
}

// Every rate with records of one, two and three reports.
const std::vector<Shape> kEveryShape = {{"5", 1}, {"5", 2}, {"5", 3}, {"10", 1}, {"10", 2},
                                        {"10", 3}, {"20", 1}, {"20", 2}, {"20", 3}};

// The ignition goes off `phase` of a period before the `ticks`-th tick from
// now (the watcher asks the box at most every 0.1 s: at 20 a second, on every
// other tick, so one tick or two on, it reuses its last answer at one of
// them) and comes back on `seconds` later; the box ends its stream with the
// ignition. No record sampled while the ignition was off is a row, every one
// sampled before is, and rows come again once it is back.
StreamFault IgnitionOffBeforeATick(const char* name, int ticks, double phase, double seconds) {
    return {name,
            kEveryShape,
            nothing,
            [ticks, phase, seconds](StreamFaultRig& t) {
                const double off = t.Clock().Elapsed() + (ticks - phase) * t.Period();
                t.Box().ScheduleIgnition(off, false);
                t.Box().ScheduleIgnition(off + seconds, true);
                t.TicksFor(off + seconds - t.Clock().Elapsed());
            },
            0.0,
            nothing,
            0};
}

// The ticks held up past what the input buffer holds and until the box has
// ended its stream for want of keep-alives: the program starts it again, and
// no record of the old stream tells how many the buffer lost.
StreamFault HeldUntilTheBoxEndsItsStream(const char* name, Shape shape, int bufferReports) {
    return {name,
            {shape},
            [bufferReports](StreamFaultRig& t) { t.Box().SetInputBufferReports(bufferReports); },
            [](StreamFaultRig& t) { t.Clock().Advance(2.5); },
            0.0,
            nothing,
            kAtLeastOne,
            1};
}

// How the recording spends an hour with the ignition off.
enum class OffHour {
    Ticking,             // it finds the ignition off and ticks on, a tick a second
    FoundOffThenHeldUp,  // it finds it off, then its ticks are held up
    HeldUpThroughout,    // its ticks are held up from just before it went off
};

// The ignition goes off for an hour, and meanwhile two stray reports come (a
// late sample reply, say), twenty minutes apart, their counters far from the
// stream's but as far from each other as twenty minutes hold. Neither is a
// row, also when the stream is started again with them still in the link
// (its ticks held up, the recording collects them as it restarts): the
// stream ended with the ignition, and with the keep-alives that stopped
// reaching it, so no counter of it steps on by the hour. Both are counted,
// and the time column keeps the hour's pause.
StreamFault StraysWhileTheIgnitionIsOffAnHour(const char* name, OffHour hour) {
    return {name,
            {{"20", 1}, {"5", 1}},
            nothing,
            [hour](StreamFaultRig& t) {
                t.Box().SetIgnition(false);
                if (hour != OffHour::HeldUpThroughout) {
                    t.TicksFor(0.5);
                    EXPECT_EQ(DataLog_Recorder().Status(), "Waiting for ignition");
                }
                const auto twentyMinutes = [&] {
                    if (hour != OffHour::Ticking) {
                        t.Clock().Advance(1200.0);
                        return;
                    }
                    for (int32_t k = 0; k < 1200; ++k) {
                        t.Clock().Advance(1.0);
                        t.TimerTick();
                    }
                };
                twentyMinutes();
                const int32_t stray = t.NextCounter() + 0x400000;
                t.PushStray(stray);
                twentyMinutes();
                t.PushStray(stray + static_cast<int32_t>(1200.0 / t.Period()));
                twentyMinutes();
                t.IgnitionOffUntil(t.Clock().Elapsed());
            },
            0.0,
            [](StreamFaultRig& t) { t.Box().SetIgnition(true); },
            2,
            1};
}

// A code change holds the ticks up for 4 s while the ignition, found off,
// comes back: the recording finds it on at its first tick after the code
// change (none of the ticks meanwhile asks the box), starts the stream again
// once it has been on long enough from then, and is "Running" while it waits
// for the stream's first record, though no row came for seconds.
StreamFault CodeChangeWhileTheIgnitionComesBack(const char* name) {
    return {name,
            {{"20", 1}, {"10", 2}, {"5", 3}},
            nothing,
            [](StreamFaultRig& t) {
                t.Box().SetIgnition(false);
                t.TicksFor(0.5);
                t.Box().ScheduleIgnition(t.Clock().Elapsed() + 0.1, true);
                t.CodeChange(4.0, 0.0);
                t.IgnitionOffUntil(t.Clock().Elapsed());
            },
            0.0,
            nothing,
            0,
            1};
}

const StreamFault kStreamFaults[] = {
    // The box leaves samples out (its counter steps on without a record):
    // every record it sent is a row, the gap a longer step, nothing counted.
    {"BoxLeavesOutASample", {{"20", 1}, {"10", 2}, {"5", 3}}, nothing, [](StreamFaultRig& t) { t.SkipNextSamples(1); },
     1.0, nothing, 0, 0},
    {"BoxLeavesOutEightSamples", {{"20", 3}, {"10", 1}}, nothing, [](StreamFaultRig& t) { t.SkipNextSamples(8); }, 2.0,
     nothing, 0, 0},
    {"BoxLeavesOutFourSamples", {{"5", 2}}, nothing, [](StreamFaultRig& t) { t.SkipNextSamples(4); }, 2.0, nothing, 0, 0},
    // Stop, or the run filling up, while the reports of a record are on their
    // way: that record is a row too.
    {"StopWhileARecordIsOnItsWay", {{"20", 3}, {"10", 3}, {"5", 2}}, nothing,
     [](StreamFaultRig& t) { t.StopAsAReportIsHalfSent(0, 1); }, 0.0, nothing, kEveryMissing, 0, true},
    {"RollOverWhileARecordIsOnItsWay", {{"20", 3}, {"10", 3}, {"5", 2}}, nothing,
     [](StreamFaultRig& t) { t.RollOverAsARecordIsHalfSent(); }, 0.0, nothing, kEveryMissing, 1},
    HeldPastTheInputBufferThenStopped("HeldPastTheInputBufferThenStopped64", {"20", 2}, 64, 1.85),
    HeldPastTheInputBufferThenStopped("HeldPastTheInputBufferThenStopped39", {"10", 3}, 39, 1.7),
    HeldPastTheInputBufferThenStopped("HeldPastTheInputBufferThenStopped4", {"5", 1}, 4, 1.8),
    HeldPastTheInputBufferThenStoppedAsARecordIsSent("HeldPastTheInputBufferThenStoppedAfterReport1Of3", {"20", 3}, 64,
                                                     1.9, 1, kAtLeastOne),
    HeldPastTheInputBufferThenStoppedAsARecordIsSent("HeldPastTheInputBufferThenStoppedAfterReport2Of3", {"20", 3}, 64,
                                                     1.9, 2, kEveryMissing),
    HeldPastTheInputBufferThenStoppedAsARecordIsSent("HeldPastTheInputBufferThenStoppedAfterReport1Of2", {"20", 2}, 63,
                                                     1.9, 1, kAtLeastOne),
    HeldPastTheInputBufferThenStoppedAsARecordIsSent("HeldPastTheInputBufferThenStoppedAfterReport1Of3At10", {"10", 3},
                                                     39, 1.7, 1, kAtLeastOne),
    HeldPastTheInputBufferThenStoppedAsARecordIsSent("HeldPastTheInputBufferThenStoppedAfterReport2Of3At10", {"10", 3},
                                                     40, 1.7, 2, kEveryMissing),
    HeldPastTheInputBufferThenStoppedAsARecordIsSent("HeldPastTheInputBufferThenStoppedAfterReport1Of2At5", {"5", 2},
                                                     8, 1.5, 1, kAtLeastOne),
    HeldUntilTheBoxEndsItsStream("HeldUntilTheBoxEndsItsStream64", {"20", 2}, 64),
    HeldUntilTheBoxEndsItsStream("HeldUntilTheBoxEndsItsStream12", {"10", 1}, 12),
    HeldUntilTheBoxEndsItsStream("HeldUntilTheBoxEndsItsStream24", {"5", 3}, 24),

    {"LongBoxOperation", {{"10", 1}}, nothing,
     [](StreamFaultRig& t) { t.longOperation = std::make_unique<LongBoxOperationGuard>(); }, 3.0,
     [](StreamFaultRig& t) { t.longOperation.reset(); }, 0},
    // Ten keep-alives in a row never reach the box: the tick's, then those
    // sent a second apart while its answer is awaited (each holding the next
    // request for as long as its answer could still come, 3 s). The box ends
    // its stream, which is started again once, every row at its time.
    {"TenUnansweredKeepAlives", {{"5", 1}}, nothing,
     [](StreamFaultRig& t) { t.Box().InjectFault("lk", BoxFault::LostRequest, 10); }, 36.0, nothing, 0, 1},
    {"Unplugged", {{"20", 1}}, nothing, [](StreamFaultRig& t) { t.Unplug(); }, 3.0,
     [](StreamFaultRig& t) { t.Box().Replug(); }, 0},
    // Cut short, though it holds every byte of a record with the next counter.
    {"ShortFirstReport", {{"10", 1}}, nothing, [](StreamFaultRig& t) { t.PushStray(t.NextCounter(), 2 + 7); }, 1.0,
     nothing, 1},
    {"RecordCutShortByTheBox", {{"10", 1}}, nothing, [](StreamFaultRig& t) { t.CutNextRecord(); }, 1.0, nothing, 1},
    {"StrayFullLengthReport", {{"10", 1}}, nothing, [](StreamFaultRig& t) { t.PushStray(std::nullopt); }, 1.0, nothing, 1},
    {"CounterBackBy5ThenOn", {{"10", 1}}, nothing,
     [](StreamFaultRig& t) { t.Box().SetSampleCounter(t.NextCounter() - 5); }, 2.0, nothing, 0},
    {"CounterBackTo0ThenOn", {{"20", 1}}, nothing, [](StreamFaultRig& t) { t.Box().SetSampleCounter(0); }, 2.0, nothing, 0},
    {"StrayCounterOutOfLineTheOldOneGoingOn", {{"10", 1}}, nothing,
     [](StreamFaultRig& t) { t.PushStray(t.NextCounter() + 5000); }, 1.0, nothing, 1},
    {"GenuineWrapOf24Bits", {{"10", 1}}, [](StreamFaultRig& t) { t.Box().SetSampleCounter(0xFFFFE8); }, nothing, 1.0,
     [](StreamFaultRig& t) { EXPECT_LT(t.NextCounter(), 0x100) << "the counter has wrapped"; }, 0},
    {"IgnitionOffInTheMiddleOfABatch", {{"5", 1}}, nothing,
     [](StreamFaultRig& t) { t.Box().ScheduleIgnition(t.Clock().Elapsed() + 0.13, false); }, 3.0,
     [](StreamFaultRig& t) { t.Box().SetIgnition(true); }, 0},

    IgnitionOffBeforeATick("IgnitionOffJustBeforeTick1ForLessThanASecond", 1, 0.02, 0.6),
    IgnitionOffBeforeATick("IgnitionOffJustBeforeTick1For3Seconds", 1, 0.02, 3.0),
    IgnitionOffBeforeATick("IgnitionOffHalfAPeriodBeforeTick1ForLessThanASecond", 1, 0.5, 0.6),
    IgnitionOffBeforeATick("IgnitionOffHalfAPeriodBeforeTick1For3Seconds", 1, 0.5, 3.0),
    IgnitionOffBeforeATick("IgnitionOffJustAfterTheTickBeforeTick1ForLessThanASecond", 1, 0.98, 0.6),
    IgnitionOffBeforeATick("IgnitionOffJustAfterTheTickBeforeTick1For3Seconds", 1, 0.98, 3.0),
    IgnitionOffBeforeATick("IgnitionOffJustBeforeTick2ForLessThanASecond", 2, 0.02, 0.6),
    IgnitionOffBeforeATick("IgnitionOffJustBeforeTick2For3Seconds", 2, 0.02, 3.0),
    IgnitionOffBeforeATick("IgnitionOffHalfAPeriodBeforeTick2ForLessThanASecond", 2, 0.5, 0.6),
    IgnitionOffBeforeATick("IgnitionOffHalfAPeriodBeforeTick2For3Seconds", 2, 0.5, 3.0),
    IgnitionOffBeforeATick("IgnitionOffJustAfterTheTickBeforeTick2ForLessThanASecond", 2, 0.98, 0.6),
    IgnitionOffBeforeATick("IgnitionOffJustAfterTheTickBeforeTick2For3Seconds", 2, 0.98, 3.0),
    // The ignition goes off just as the box takes a start of the stream (one
    // for a lost keep-alive), which it takes all the same: that stream ends
    // once the ignition is found off, and what it sent is no part of the
    // recording. (Its first record comes three periods after the start, after
    // the watcher has asked again. The restart comes once the lost
    // keep-alive's answer can no longer come, 3.2 s on.)
    {"IgnitionOffAsTheBoxTakesAStart", {{"5", 1}, {"10", 2}, {"20", 3}}, nothing,
     [](StreamFaultRig& t) {
         t.Box().SetStartOffset(3);
         t.Box().OnRequest("lq", [&t, once = true]() mutable {
             if (std::exchange(once, false)) t.Box().SetIgnition(false);
         });
         t.Box().InjectFault("lk", BoxFault::LostRequest);
     },
     4.0, [](StreamFaultRig& t) { t.Box().SetIgnition(true); }, 0},
    // The same, the ignition back on 30 ms later, before the watcher asks
    // again, and the stream's first record sampled at once, while it is off:
    // the stream is ended as soon as the box has taken it.
    {"IgnitionOffAndOnAgainAsTheBoxTakesAStart", {{"5", 1}, {"10", 2}, {"20", 3}}, nothing,
     [](StreamFaultRig& t) {
         t.Box().SetStartOffset(0);
         t.Box().OnRequest("lq", [&t, once = true]() mutable {
             if (!std::exchange(once, false)) return;
             t.Box().SetIgnition(false);
             t.Box().ScheduleIgnition(t.Clock().Elapsed() + 0.03, true);
             t.IgnitionOffUntil(t.Clock().Elapsed() + 0.03);
         });
         t.Box().InjectFault("lk", BoxFault::LostRequest);
     },
     2.0, nothing, 0},
    // The answer to the restart's start never comes, and the ignition goes
    // off a second later, before the box can be asked again, for a second:
    // the box may have taken the start as the ignition went off or before, and
    // what it sent is no row (counted), nor anything sampled while it was off.
    {"StartUnansweredThenIgnitionOffBeforeTheBoxIsAskedAgain", {{"5", 1}, {"10", 2}, {"20", 3}}, nothing,
     [](StreamFaultRig& t) {
         t.Box().SetIgnition(false);
         t.TicksFor(1.0);
         t.FaultFrom("l0", "lq", BoxFault::NoReply, 0);
         t.Box().OnRequest("lq", [&t, once = std::make_shared<bool>(true)] {
             if (!std::exchange(*once, false)) return;
             const double at = t.Clock().Elapsed();
             t.Box().ScheduleIgnition(at + 1.0, false);
             t.Box().ScheduleIgnition(at + 2.0, true);
             t.IgnitionOffUntil(at + 2.0);
         });
         t.Box().SetIgnition(true);
     },
     6.0, nothing, -1},
    // The ignition goes off as the box takes a restart's start (after it
    // denied a keep-alive), whose answer never comes: the box streams what it
    // reads of ECUs that do not run, and none of it is a row; the box is
    // asked once that answer can no longer come, finds the ignition off, and
    // the stream is ended. (What it sent is counted: it cannot tell whether
    // the ignition went off before or after the box took the start.)
    {"IgnitionOffAsTheBoxTakesAStartWhoseAnswerNeverComes", {{"5", 1}, {"10", 2}, {"20", 3}}, nothing,
     [](StreamFaultRig& t) {
         t.Box().SetStartOffset(0);
         t.Box().OnRequest("lq", [&t, once = std::make_shared<bool>(true)] {
             if (!std::exchange(*once, false)) return;
             t.Box().SetIgnition(false);
             t.Box().InjectFault("lq", BoxFault::NoReply);
         });
         t.Box().InjectFault("lk", BoxFault::WrongStatus);
     },
     5.0, [](StreamFaultRig& t) { t.Box().SetIgnition(true); }, -1},
    // Every answer to a start lost for 4 s after the box denied a keep-alive:
    // each start it may have taken keeps the time column true. (The last
    // lost answer is awaited for 3.2 s from its request: the fault ends 0.2 s
    // after the box answers again.)
    {"EveryStartAnswerLostFor4Seconds", {{"5", 2}, {"10", 1}, {"20", 3}}, nothing,
     [](StreamFaultRig& t) {
         t.Box().InjectFault("lq", BoxFault::NoReply, -1);
         t.Box().InjectFault("lk", BoxFault::WrongStatus);
     },
     4.0,
     [](StreamFaultRig& t) {
         t.Box().ClearFaults();
         t.TicksFor(0.2);
     },
     0},
    // A question the box does not answer is no ignition-off. It holds the
    // next request for as long as its answer could still come (3 s), but not
    // the keep-alive, which goes out meanwhile (its answer taken by nobody):
    // the stream goes on, never started again, every row at its time.
    {"OneIgnitionQueryUnanswered", {{"10", 1}, {"5", 1}, {"20", 1}}, nothing,
     [](StreamFaultRig& t) { t.Box().InjectFault(Bytes({BOX_CMD_IGNITION}), BoxFault::NoReply); }, 2.0, nothing, 0, 0},
    {"EveryIgnitionAnswerLate", {{"10", 1}, {"20", 2}}, nothing,
     [](StreamFaultRig& t) { t.Box().InjectFault(Bytes({BOX_CMD_IGNITION}), BoxFault::LateReply, -1, 0.6); }, 3.0,
     [](StreamFaultRig& t) { t.Box().ClearFaults(); }, 0, 0},
    // (A record whose reports the unplugging cut is counted.)
    {"UnpluggedForASecond", {{"5", 1}, {"20", 3}}, nothing, [](StreamFaultRig& t) { t.Unplug(); }, 1.0,
     [](StreamFaultRig& t) { t.Box().Replug(); }, -1},
    // The ticks held up while the box goes away: the gap runs from the
    // newest row, not from when the program noticed.
    {"UnpluggedWhileTheTicksWereHeldUp", {{"10", 1}, {"20", 2}}, nothing,
     [](StreamFaultRig& t) {
         t.Clock().Advance(1.0);
         t.Unplug();
         t.Clock().Advance(1.6);
     },
     2.0, [](StreamFaultRig& t) { t.Box().Replug(); }, -1},
    // The ticks held up longer than the host's input buffer (32 reports)
    // lasts: the records lost there show as a gap in the counter, which the
    // time column keeps, and are counted from it.
    {"TicksHeldUpPastTheHostsInputBuffer", {{"20", 2}, {"10", 3}},
     [](StreamFaultRig& t) { t.Box().SetInputBufferReports(32); }, [](StreamFaultRig& t) { t.Clock().Advance(1.8); },
     0.0, nothing, kEveryMissing, 0},
    HeldPastTheInputBuffer("HeldPastTheInputBufferToAHalfSentRecord64", {"20", 3}, 64),
    HeldPastTheInputBuffer("HeldPastTheInputBufferToAHalfSentRecord34", {"10", 3}, 34),
    HeldPastTheInputBuffer("HeldPastTheInputBufferToAHalfSentRecord33", {"20", 2}, 33),
    HeldPastTheInputBuffer("HeldPastTheInputBufferToAHalfSentRecord5", {"5", 2}, 5),
    HeldPastTheInputBuffer("HeldPastTheInputBufferToAHalfSentRecord8", {"5", 3}, 8),
    HeldPastTheInputBuffer("HeldPastTheInputBufferToAHalfSentRecord4", {"5", 1}, 4),
    // The ring of the link holds what streams during the operation.
    {"CodeChangeWhileRecording", {{"20", 2}, {"20", 3}, {"10", 3}}, nothing,
     [](StreamFaultRig& t) { t.CodeChange(2.0, 1.0); }, 0.0, nothing, 0},
    {"CodeChangeShorterThanTheKeepAliveTimeout", {{"20", 3}, {"20", 2}}, nothing,
     [](StreamFaultRig& t) { t.CodeChange(1.7, 0.0); }, 0.0, nothing, 0, 0},
    // The box drops off during the operation, which opens the link again
    // once it is back: what the link held stays for the recording. (A record
    // whose reports were on their way as it dropped off is cut, and counted.)
    {"CodeChangeWaitingForTheBoxToComeBack", {{"10", 1}, {"20", 3}, {"5", 2}}, nothing,
     [](StreamFaultRig& t) { t.CodeChangeWaitingForTheBox(1.6, 0.5); }, 0.0, nothing, kEveryCut},
    WallClockStep("WallClockBack5sDuringAnIgnitionGap", -5.0),
    WallClockStep("WallClockBackAnHourDuringAnIgnitionGap", -3600.0),
    WallClockStep("WallClockOnAnHourDuringAnIgnitionGap", 3600.0),
    // A broken record is counted once, however its reports come.
    {"LateContinuation", {{"10", 2}, {"20", 3}}, nothing, [](StreamFaultRig& t) { t.DelayNextContinuation(1.5); }, 1.0,
     nothing, 1},
    {"LateContinuationTwice", {{"10", 2}, {"20", 3}}, nothing,
     [](StreamFaultRig& t) {
         t.DelayNextContinuation(1.5);
         t.RepeatNextContinuation(1.6);
     },
     1.0, nothing, 1},
    {"ContinuationTwice", {{"10", 2}, {"5", 3}}, nothing, [](StreamFaultRig& t) { t.RepeatNextContinuation(0.1); }, 1.0,
     nothing, 0},
    // A first record whose start offset the time since the start cannot hold.
    {"StraySampleReplyRightAfterARestart", {{"10", 1}, {"5", 1}, {"5", 2}}, nothing,
     [](StreamFaultRig& t) {
         t.StrayAtNextStart();
         t.Box().SetIgnition(false);
     },
     1.5, [](StreamFaultRig& t) { t.Box().SetIgnition(true); }, 1},
    StraysWhileTheIgnitionIsOffAnHour("StraysWhileTheIgnitionIsOffAnHourTicking", OffHour::Ticking),
    StraysWhileTheIgnitionIsOffAnHour("StraysWhileTheIgnitionIsOffAnHourFoundOffThenHeldUp", OffHour::FoundOffThenHeldUp),
    StraysWhileTheIgnitionIsOffAnHour("StraysWhileTheIgnitionIsOffAnHourHeldUpThroughout", OffHour::HeldUpThroughout),
    CodeChangeWhileTheIgnitionComesBack("CodeChangeWhileTheIgnitionComesBack"),
};

// A stream command whose answer never comes (lost, or late by 0.25, 0.6 or
// 1.5 s) or whose request is lost, at each moment one is sent: the first
// start, a restart after the ignition came on, a restart after a fault (the
// box denies a keep-alive), the roll-over to a new run. The box may have
// carried out a command whose answer never came: every record it streamed
// is a row at its true time (the pause of a start it may have taken
// counted), none from a record sampled with the ignition off, and rows come
// again.
struct CommandFault {
    const char* name;
    BoxFault fault;
    double seconds;
};
const CommandFault kCommandFaults[] = {{"ReplyLost", BoxFault::NoReply, 0},
                                       {"ReplyLate250ms", BoxFault::LateReply, 0.25},
                                       {"ReplyLate600ms", BoxFault::LateReply, 0.6},
                                       {"ReplyLate1500ms", BoxFault::LateReply, 1.5},
                                       {"RequestLost", BoxFault::LostRequest, 0}};

struct Moment {
    const char* name;
    std::vector<const char*> commands;
    // Gives the command its fault at the moment, and brings the moment about.
    std::function<void(StreamFaultRig&, const QByteArray& command, const CommandFault&)> fault;
    bool beforeTheStart;  // the fault is given before the recording starts
    int32_t starts;       // starts of the stream the moment itself makes
};

const std::vector<Moment>& Moments() {
    static const std::vector<Moment> moments = {
        {"AtTheFirstStart", {"lq", "lk"},
         [](StreamFaultRig& t, const QByteArray& command, const CommandFault& f) {
             t.Box().InjectFault(command, f.fault, 1, f.seconds);
         },
         true, 0},
        {"AfterAnIgnitionOn", {"l0", "lc", "lr", "lq", "lk"},
         [](StreamFaultRig& t, const QByteArray& command, const CommandFault& f) {
             t.Box().SetIgnition(false);
             t.TicksFor(1.0);
             t.FaultFrom("l0", command, f.fault, f.seconds);
             t.Box().SetIgnition(true);
         },
         false, 1},
        {"AfterAFault", {"l0", "lc", "lr", "lq", "lk"},
         [](StreamFaultRig& t, const QByteArray& command, const CommandFault& f) {
             t.Box().InjectFault("lk", BoxFault::WrongStatus);
             t.FaultFrom("l0", command, f.fault, f.seconds);
         },
         false, 1},
        {"AtARollOver", {"l0", "lq", "lk"},
         [](StreamFaultRig& t, const QByteArray& command, const CommandFault& f) {
             t.FaultFrom("l0", command, f.fault, f.seconds);
             t.FillRunBut(2);
         },
         false, 1},
    };
    return moments;
}

std::vector<StreamFault> CommandFaultRows() {
    std::vector<StreamFault> rows;
    size_t shape = 0;
    for (const Moment& m : Moments()) {
        for (const char* command : m.commands) {
            for (const CommandFault& f : kCommandFaults) {
                static std::deque<std::string> names;  // never moved: the rows keep pointers to them
                names.push_back(std::string(m.name) + "_" + command + "_" + f.name);
                const auto fault = [&m, c = QByteArray(command), f](StreamFaultRig& t) { m.fault(t, c, f); };
                // Every rate and every record length, two of them a row.
                std::vector<Shape> shapes;
                for (int k = 0; k < 2; ++k) shapes.push_back(kEveryShape[shape++ % kEveryShape.size()]);
                // A keep-alive the box took, whose answer comes late, keeps the
                // stream: the next one goes before the box stops waiting.
                const bool kept = QByteArray(command) == "lk" && f.fault == BoxFault::LateReply;
                rows.push_back({names.back().c_str(), shapes, m.beforeTheStart ? Action(fault) : Action(nothing),
                                m.beforeTheStart ? Action(nothing) : Action(fault), 5.0, nothing, 0,
                                kept ? m.starts : -1});
            }
        }
    }
    return rows;
}

std::vector<StreamFaultCase> AllCases() {
    static const std::vector<StreamFault> commandFaults = CommandFaultRows();
    std::vector<StreamFaultCase> out;
    for (const double roundTrip : kRecordingRoundTrips) {
        for (const StreamFault& f : kStreamFaults)
            for (const Shape& s : f.shapes) out.push_back({&f, s, roundTrip});
        for (const StreamFault& f : commandFaults)
            for (const Shape& s : f.shapes) out.push_back({&f, s, roundTrip});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Recording, RecordingFaults, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<StreamFaultCase>& info) {
                             const StreamFaultCase& c = info.param;
                             return std::string(c.fault->name) + "_At" + c.shape.rate + "_" +
                                    std::to_string(c.shape.reports) + "Reports_" + RoundTripName(c.roundTrip);
                         });

// ---------------------------------------------------------------- pauses at every round trip

// The stream pauses and is started again, at every round trip of the box up
// to 20 ms and at every phase of the ticks against its samples:
// - the ticks held up longer than the box waits for a keep-alive (a window
//   busy for 2.5, 4 or 10 s, a laptop that slept): the box ends its stream,
//   and the program collects what it sent and starts it again. The records
//   the system's input buffer had no room for meanwhile are counted; no
//   record of the ended stream comes after them to tell how many by its
//   counter, so the count says it is a lower bound;
// - the ignition off for 1.5 s: the box ends its stream with it;
// - the run filling up while a record's reports are on their way: the
//   stream is stopped and started again for the next run;
// - the trigger condition (more than 2000 rpm) gone for 1.5 s: the stream is
//   stopped, and started again once it is back.
// Each row's time, in the grid and in the saved file, is when the box
// sampled its record, counted from the stream's first start: the pause
// kept. A recording pauses once, or many times (the ignition off, the
// roll-over and the hold-up in turn for the mixed one): what a restart
// leaves of the round trip never adds up.
enum class PauseKind { HeldUp, IgnitionOff, RollOver, Trigger, Mixed };

struct Pause {
    PauseKind kind;
    const char* rate;
    double seconds;
    double roundTrip;
    int times = 1;
    // The box's answers come as a real box's do: up to a frame later than
    // the round trip, one in ten after 10 to 20 ms (its streamed records
    // keep the plain round trip).
    bool jitter = false;
    // A hold-up ends with the ignition off: it went off this long before the
    // end (negative: it stays on), and comes back 1.5 s later.
    double ignitionOffBeforeEnd = -1;
};

std::string PauseName(const Pause& p) {
    const std::string length = std::to_string(static_cast<int>(p.seconds * 10)) + "ds";
    const std::string times = p.times > 1 ? std::to_string(p.times) + "Times" : "";
    switch (p.kind) {
    case PauseKind::HeldUp:
        return "HeldUp" + length +
               (p.ignitionOffBeforeEnd < 0
                    ? std::string()
                    : "IgnitionOff" + std::to_string(static_cast<int>(p.ignitionOffBeforeEnd * 10)) + "dsBeforeTheEnd") +
               times;
    case PauseKind::IgnitionOff: return "IgnitionOff" + length + times;
    case PauseKind::RollOver: return "RollOver" + times;
    case PauseKind::Trigger: return "TriggerGone" + length + times;
    case PauseKind::Mixed: return std::string(p.jitter ? "Jittered" : "") + "Mixed" + times;
    }
    return "";
}

void PrintTo(const Pause& p, std::ostream* os) {
    *os << PauseName(p) << " at " << p.rate << " a second, round trip " << p.roundTrip * 1000 << " ms";
}

class PauseRun : public StreamFaultRig {
public:
    void RecordAndCheck(const Pause& p, int reports, int bufferReports, double phase) {
        SetRoundTrip(p.roundTrip);
        if (p.jitter) box.SetRoundTripJitter(SimulatedBox::RoundTripJitter{7, 0.001, 10, 0.010, 0.020});
        box.SetInputBufferReports(bufferReports);
        const bool trigger = p.kind == PauseKind::Trigger;
        FuelRpm(3000);
        StartRecording({p.rate, reports}, 0.001, trigger ? DATALOG_TRIGGER_RPM : DATALOG_TRIGGER_NONE);
        // The ticks at another phase against the box's samples.
        clock.Advance(phase * period_);
        if (trigger) {
            // The time column starts with the stream, which the first tick
            // starts.
            TriggerTicksFor(period_);
            ASSERT_EQ(Recorder().State(), DATALOG_RUNNING);
            for (const BoxRequest& r : box.Journal())
                if (r.complete && r.bytes.startsWith("lq")) started_ = r.time;
        }
        TicksFor(2.0);
        const PauseKind kinds[] = {PauseKind::IgnitionOff, PauseKind::RollOver, PauseKind::HeldUp};
        for (int i = 0; i < p.times; ++i) {
            const PauseKind kind = p.kind == PauseKind::Mixed ? kinds[i % 3] : p.kind;
            const double seconds = p.kind == PauseKind::Mixed ? (kind == PauseKind::HeldUp ? 2.5 : 1.5) : p.seconds;
            SCOPED_TRACE(testing::Message() << "pause " << i + 1);
            const int32_t starts = box.CountRequests("lq");
            Pausing(kind, seconds, p.ignitionOffBeforeEnd);
            TicksFor(3.0);
            ASSERT_EQ(box.CountRequests("lq") - starts, 1) << "the stream is started again, once";
            EXPECT_EQ(Recorder().Status(), "Running");
        }
        StopAsARecordIsSampled();
        const bool lost = !lostInBuffer_.empty();
        CheckRows(!lost, lost);
        // Every stream is placed by the request that started it, which the
        // box takes as it arrives, however late its answer comes: the column
        // is off by no more than the clocks' rounding, however many restarts
        // came before.
        constexpr double lag = 0.001;
        // The grid shows the times to the hundredth, and the file holds them
        // as the grid shows them.
        constexpr double shown = 0.005 + 1e-6;
        const std::vector<RecordedRow> recorded = RecordedRows();
        const std::vector<double> saved = SavedTimes();
        ASSERT_EQ(saved.size(), recorded.size());
        for (size_t i = 0; i < recorded.size(); ++i) {
            const double real = samples_[recorded[i].first] - started_;
            SCOPED_TRACE(testing::Message() << "row " << i << ", record " << recorded[i].first << ", sampled at " << real
                                            << " s, shown at " << recorded[i].time << " s, saved as " << saved[i]);
            for (const double time : {recorded[i].time, saved[i]}) {
                ASSERT_LE(time, real + lag + shown);
                ASSERT_GE(time, real - lag - shown);
            }
        }
    }

private:
    void Pausing(PauseKind kind, double seconds, double ignitionOffBeforeEnd) {
        switch (kind) {
        case PauseKind::HeldUp:
            if (ignitionOffBeforeEnd >= 0) {
                const double end = clock.Elapsed() + seconds;
                const double off = end - ignitionOffBeforeEnd;
                box.ScheduleIgnition(off, false);
                box.ScheduleIgnition(off + 1.5, true);
                // The box ends its stream with the ignition, or two seconds
                // after the last keep-alive it got, whichever comes first;
                // the program sees only that the ignition is off at the end.
                double keptAlive = 0;
                for (const BoxRequest& r : box.Journal())
                    if (r.complete && r.bytes.startsWith("lk")) keptAlive = r.time;
                const double wouldEnd = std::min(keptAlive + BOX_STREAM_KEEPALIVE_SECONDS, end);
                if (wouldEnd >= off) mayOverCount_ += static_cast<int32_t>(std::floor((wouldEnd - off) / period_)) + 1;
                clock.Advance(seconds);
                TicksFor(off + 1.5 - clock.Elapsed());
            } else {
                clock.Advance(seconds);
            }
            break;
        case PauseKind::IgnitionOff: {
            // Off a while after the tick, whatever the phase.
            const double off = clock.Elapsed() + 0.37 * period_;
            box.ScheduleIgnition(off, false);
            box.ScheduleIgnition(off + seconds, true);
            TicksFor(off + seconds - clock.Elapsed());
            break;
        }
        case PauseKind::RollOver: RollOverAsARecordIsHalfSent(); break;
        case PauseKind::Trigger:
            FuelRpm(1000);
            TriggerTicksFor(seconds);
            EXPECT_EQ(Recorder().State(), DATALOG_WAITING);
            FuelRpm(3000);
            TriggerTicksFor(period_);
            break;
        case PauseKind::Mixed: break;
        }
    }
};

class RecordingPauses : public ::testing::TestWithParam<Pause> {};

TEST_P(RecordingPauses, EveryRowKeepsItsSampleTimeAndEveryLostRecordIsCounted) {
    const Pause& p = GetParam();
    // Records of one and more reports, in input buffers of 64 reports (as
    // the program asks for) and, for the hold-ups, smaller ones, where 63 ends
    // with a record whose continuation had no room. (The roll-over comes as
    // a record's reports are on their way: records of three.) Many pauses
    // run at fewer phases.
    struct Input {
        int reports;
        int bufferReports;
    };
    std::vector<Input> inputs = {{1, 64}, {3, 64}};
    if (p.kind == PauseKind::HeldUp) inputs = {{1, 64}, {1, 16}, {2, 32}, {2, 63}, {3, 26}};
    if (p.kind == PauseKind::RollOver || p.kind == PauseKind::Mixed) inputs = {{3, 64}};
    if (p.times > 1) inputs.resize(1);
    const std::vector<double> phases = p.times > 1 ? std::vector<double>{0.0, 0.5} : std::vector<double>{0.0, 0.25, 0.5, 0.75};
    for (const Input in : inputs) {
        for (const double phase : phases) {
            SCOPED_TRACE(testing::Message() << in.reports << " reports a record, input buffer of " << in.bufferReports
                                            << " reports, ticks " << phase << " of a period later");
            PauseRun run;
            run.RecordAndCheck(p, in.reports, in.bufferReports, phase);
        }
    }
}

std::vector<Pause> Pauses() {
    std::vector<Pause> out;
    for (const double roundTrip : {0.0, 0.001, 0.003, 0.004, 0.005, 0.010, 0.015, 0.020}) {
        for (const char* rate : {"5", "10", "20"}) {
            for (const double seconds : {2.5, 4.0, 10.0}) out.push_back({PauseKind::HeldUp, rate, seconds, roundTrip});
            out.push_back({PauseKind::IgnitionOff, rate, 1.5, roundTrip});
            out.push_back({PauseKind::RollOver, rate, 0, roundTrip});
            out.push_back({PauseKind::Trigger, rate, 1.5, roundTrip});
        }
    }
    // The ignition off at the end of a hold-up, just before it and half way
    // through it.
    for (const double roundTrip : {0.0, 0.003, 0.015, 0.020})
        for (const char* rate : {"5", "10", "20"})
            for (const double offBeforeEnd : {0.0, 0.2, 1.25})
                out.push_back({PauseKind::HeldUp, rate, 2.5, roundTrip, 1, false, offBeforeEnd});
    // Many pauses in one recording, at 20 samples a second (the shortest
    // period: the least room for an error that adds up); the roll-overs,
    // which fill a run each, at the ends of the range.
    for (const double roundTrip : {0.0, 0.002, 0.003, 0.015, 0.020}) {
        out.push_back({PauseKind::IgnitionOff, "20", 1.5, roundTrip, 12});
        out.push_back({PauseKind::Trigger, "20", 1.5, roundTrip, 12});
        if (roundTrip == 0.002 || roundTrip == 0.020) out.push_back({PauseKind::RollOver, "20", 0, roundTrip, 8});
        out.push_back({PauseKind::HeldUp, "20", 2.5, roundTrip, 10});
        out.push_back({PauseKind::Mixed, "20", 0, roundTrip, 12});
    }
    out.push_back({PauseKind::Mixed, "20", 0, SimulatedBox::kDefaultRoundTrip, 12, true});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Recording, RecordingPauses, ::testing::ValuesIn(Pauses()),
                         [](const ::testing::TestParamInfo<Pause>& info) {
                             const Pause& p = info.param;
                             return PauseName(p) + "_At" + p.rate + "_" + RoundTripName(p.roundTrip);
                         });

// Stop keeps what arrived: the records the link holds when Stop is pressed
// become rows, and one held for judgment is judged by them.
TEST_P(StreamFaultTest, StopKeepsTheRecordsTheLinkHolds) {
    StartRecording({"10", 1});
    TicksFor(2.0);
    // The box starts its counter afresh; the first record after it is held
    // back, the last of its collection.
    box.SetSampleCounter(0);
    const int32_t rows = Cells().Rows();
    TicksFor(period_);
    EXPECT_EQ(Cells().Rows(), rows);
    // Three more records reach the link while it waits for a reply.
    clock.Advance(0.35);
    ASSERT_TRUE(Comms_Ping());
    const int32_t pressed = streamed_;
    StopNow();
    EXPECT_EQ(Recorder().Status(), "Stopped");
    // Every record the box sampled before it took the stop is a row (the
    // stop's own exchanges take their round trips: one more may come).
    int32_t sent = 0;
    for (const auto& [k, at] : samples_)
        if (at <= stopTaken_ + 1e-9) sent = k;
    EXPECT_GE(sent, pressed);
    EXPECT_EQ(NewestRowMarker(), sent);
    EXPECT_EQ(Recorder().DroppedRecords(), 0);
    CheckRows();
}

// Stop pressed just before the box samples a record (the stop exchange takes
// long enough for the box to sample it and send it, so it reaches the link
// during the exchange, its continuations maybe after the box's answer), or
// while the reports of a record are on their way, however far apart the box
// sends them. Every record the box sampled before it took the stop is a row;
// nothing is left in the link.
TEST_P(StreamFaultTest, StopKeepsARecordThatIsOnItsWay) {
    for (const Shape shape : {Shape{"20", 1}, Shape{"20", 3}, Shape{"10", 3}, Shape{"5", 2}}) {
        for (const double spacing : kSpacings) {
            if (shape.reports == 1 && spacing > 0.001) continue;
            // Before the record's first report; then after each of its reports.
            std::vector<double> points = {0.0015, 0.0005};
            for (int32_t r = 0; r < shape.reports; ++r) points.push_back(-(r * spacing + std::min(spacing / 2, 0.0005)));
            for (const double before : points) {
                SCOPED_TRACE(testing::Message() << shape.rate << " a second, " << shape.reports << " reports "
                                                << spacing * 1000 << " ms apart, Stop " << before * 1000
                                                << " ms before a record");
                DataLog_Runs().Reset();
                StartRecording(shape, spacing);
                TicksFor(2.6);
                StopAsARecordIsSampled(before);
                CheckRows(true);
                EXPECT_EQ(Recorder().DroppedRecords(), 0);
                EXPECT_EQ(Comms_RingCount(1), 0);
            }
        }
    }
}

// The run fills up while the reports of a record are on their way, however
// far apart: the record is a row of the next run.
TEST_P(StreamFaultTest, TheRollOverKeepsARecordThatIsOnItsWay) {
    for (const Shape shape : {Shape{"20", 3}, Shape{"10", 3}, Shape{"5", 2}}) {
        for (const double spacing : kSpacings) {
            for (int32_t r = 0; r + 1 < shape.reports; ++r) {
                SCOPED_TRACE(testing::Message() << shape.rate << " a second, " << shape.reports << " reports "
                                                << spacing * 1000 << " ms apart, the run full after report " << r + 1);
                DataLog_Runs().Reset();
                StartRecording(shape, spacing);
                TicksFor(1.0);
                RollOverAsARecordIsHalfSent(r);
                TicksFor(1.0);
                StopAsARecordIsSampled();
                CheckRows(true);
                EXPECT_EQ(Recorder().DroppedRecords(), 0);
            }
        }
    }
}

// A box may send a stream's first record as many as 255 periods after the
// start (its start offset tells how many): as long as it confirms the
// keep-alives, the recording waits for it, "Running", and starts the stream
// no second time. A box that stops confirming them meanwhile is restarted
// at once.
TEST_P(StreamFaultTest, AStreamsFirstRecordIsWaitedForUpToItsLargestStartOffset) {
    struct Case {
        Shape shape;
        int32_t offset;
    };
    for (const Case c : {Case{{"20", 1}, 10}, Case{{"20", 1}, 25}, Case{{"20", 3}, 60}, Case{{"20", 2}, 255},
                         Case{{"10", 1}, 40}, Case{{"5", 2}, 20}}) {
        SCOPED_TRACE(testing::Message() << c.shape.rate << " a second, " << c.shape.reports << " reports, offset "
                                        << c.offset);
        DataLog_Runs().Reset();
        box.SetStartOffset(static_cast<uint8_t>(c.offset));
        startOffset_ = c.offset;
        StartRecording(c.shape);
        const int32_t starts = box.CountRequests("lq");
        while (Cells().Rows() == 0 && clock.Elapsed() < started_ + (c.offset + 2) * period_) {
            EXPECT_EQ(Recorder().Status(), "Running");
            TicksFor(period_);
        }
        TicksFor(2.5);
        EXPECT_EQ(box.CountRequests("lq"), starts) << "the stream was started again";
        StopAsARecordIsSampled();
        CheckRows(true);
        EXPECT_EQ(Recorder().DroppedRecords(), 0);
    }

    // The box denies the keep-alive while the recording waits.
    DataLog_Runs().Reset();
    box.SetStartOffset(60);
    startOffset_ = 60;
    StartRecording({"20", 1});
    TicksFor(1.0);
    int32_t starts = box.CountRequests("lq");
    box.InjectFault("lk", BoxFault::WrongStatus);
    TicksFor(period_);
    EXPECT_EQ(box.CountRequests("lq"), starts + 1);
    // A stream started again for a fault is not waited for as all is well:
    // nothing has come since the start.
    TicksFor(2 * period_);
    EXPECT_EQ(Recorder().Status(), "No data from box, retrying");

    // The ticks held up longer than the box waits for a keep-alive: the
    // stream may have ended, though this box confirms the next one.
    box.SetKeepAliveTimeout(0);
    TicksFor(0.5);
    starts = box.CountRequests("lq");
    clock.Advance(2.2);
    TicksFor(period_);
    EXPECT_EQ(box.CountRequests("lq"), starts + 1);
    EXPECT_EQ(Recorder().Status(), "No data from box, retrying");
    StopNow();

    // A keep-alive whose answer never comes may have kept the stream or not:
    // the first record is no longer waited for as all is well, and the
    // stream is started again once that answer can no longer come (nothing
    // is asked before). (The keep-alives sent a second apart while its answer
    // is awaited are lost too until the box has ended its stream: the wait
    // runs from the last of them.)
    DataLog_Runs().Reset();
    box.SetKeepAliveTimeout(BOX_STREAM_KEEPALIVE_SECONDS);
    StartRecording({"20", 1});
    TicksFor(0.5);
    starts = box.CountRequests("lq");
    box.InjectFault("lk", BoxFault::LostRequest, 3);
    TicksFor(2.0 + COMMS_LATE_REPLY_SECONDS);
    EXPECT_EQ(box.CountRequests("lq"), starts);
    EXPECT_EQ(Recorder().Status(), "No data from box, retrying");
    TicksFor(0.5);
    EXPECT_EQ(box.CountRequests("lq"), starts + 1);
}

// A question whose answer never comes holds every request for as long as
// it could still come, the keep-alive too: the box cannot be asked whether
// it keeps the stream (and may end it), so the stream's first record is no
// longer waited for as all is well.
TEST_P(StreamFaultTest, AFirstRecordIsNotAwaitedAsAllIsWellWhileTheBoxCannotBeAsked) {
    box.SetStartOffset(60);
    startOffset_ = 60;
    StartRecording({"20", 1});
    TicksFor(0.2);
    box.InjectFault(Bytes({BOX_CMD_IGNITION}), BoxFault::NoReply);
    TicksFor(0.15);
    EXPECT_TRUE(Comms_LateReplyAwaited());
    EXPECT_EQ(Recorder().Status(), "Running");
    TicksFor(1.2);
    EXPECT_TRUE(Comms_LateReplyAwaited());
    EXPECT_EQ(Recorder().Status(), "No data from box, retrying");
    StopNow();
}

// The ignition comes on: while the recording waits for it to settle and then
// for the new stream's first record, the status says so or "Running", never
// that the box sends nothing.
TEST_P(StreamFaultTest, AfterTheIgnitionComesOnTheStatusNeverSaysTheBoxSendsNothing) {
    for (const Shape shape : {Shape{"5", 1}, Shape{"10", 2}, Shape{"20", 3}}) {
        SCOPED_TRACE(testing::Message() << shape.rate << " a second, " << shape.reports << " reports");
        DataLog_Runs().Reset();
        StartRecording(shape);
        TicksFor(1.0);
        box.SetIgnition(false);
        TicksFor(1.0);
        EXPECT_EQ(Recorder().Status(), "Waiting for ignition");
        box.SetIgnition(true);
        const int32_t rows = Cells().Rows();
        const double on = clock.Elapsed();
        QStringList seen;
        while (Cells().Rows() == rows && clock.Elapsed() < on + 2.0) {
            TicksFor(period_);
            if (seen.isEmpty() || seen.back() != Recorder().Status()) seen << Recorder().Status();
        }
        EXPECT_GT(Cells().Rows(), rows);
        EXPECT_EQ(seen, (QStringList{"Waiting for ignition", "Running"}));
        TicksFor(1.0);
        StopAsARecordIsSampled();
        CheckRows(true);
    }
}

// The trigger condition goes and comes back while the answer to the stop as
// it goes, to the start as it comes back, or to the keep-alive after that,
// never comes (lost, or late) or its request is lost: every record the box
// streamed while the condition held is a row at its true time (the pause
// counted), and rows come again.
TEST_P(StreamFaultTest, AtATriggerEveryRowKeepsItsTime) {
    const Shape shapes[] = {{"5", 1}, {"10", 3}, {"20", 1}, {"10", 1}, {"20", 3}};
    size_t next = 0;
    for (const char* command : {"l0", "lq", "lk"}) {
        for (const CommandFault& f : kCommandFaults) {
            const Shape shape = shapes[next++ % std::size(shapes)];
            SCOPED_TRACE(testing::Message() << command << " " << f.name << " at " << shape.rate << " a second, "
                                            << shape.reports << " reports");
            DataLog_Runs().Reset();
            pauses_.clear();
            FuelRpm(3000);
            StartRecording(shape, 0.001, DATALOG_TRIGGER_RPM);
            TriggerTicksFor(period_);
            ASSERT_EQ(Recorder().State(), DATALOG_RUNNING);
            // The time column starts with the stream.
            for (const BoxRequest& r : box.Journal())
                if (r.bytes.startsWith("lq")) started_ = r.time;
            TriggerTicksFor(2.0);
            // The stop as the condition goes, the start as it comes back, the
            // keep-alive after that start.
            FaultFrom(QByteArray(command) == "l0" ? "l0" : "lq", command, f.fault, f.seconds);
            FuelRpm(1000);
            TriggerTicksFor(1.5);
            EXPECT_EQ(Recorder().State(), DATALOG_WAITING);
            FuelRpm(3000);
            TriggerTicksFor(6.0);
            EXPECT_EQ(Recorder().Status(), "Running");
            EXPECT_GT(lastRows_, clock.Elapsed() - 0.5);
            StopAsARecordIsSampled();
            CheckRows();
            EXPECT_EQ(Recorder().DroppedRecords(), 0);
        }
    }
}

// A stray far ahead of the stream's counter comes last before Stop: a whole
// record held for judgment, or with records of two reports one whose
// continuation never comes. Either is counted. Stop waits a period for that
// continuation, and the box's next record comes instead; its first report
// cut the stray off, so the continuation after it could be the stray's, come
// late, with a counter one step on: it cannot be told from whole, and is
// counted too.
TEST_P(StreamFaultTest, StopCountsARecordItCannotJudge) {
    for (const Shape shape : {Shape{"20", 1}, Shape{"20", 2}}) {
        SCOPED_TRACE(shape.reports);
        StartRecording(shape);
        TicksFor(2.0);
        clock.Advance(0.5 * period_);
        PushStray(NextCounter() + 5000);
        const int32_t sent = streamed_;
        DataLog_StartStop();
        EXPECT_EQ(NewestRowMarker(), sent);
        EXPECT_EQ(Recorder().DroppedRecords(), shape.reports == 1 ? 1 : 2);
        CheckRows();
    }
}

INSTANTIATE_TEST_SUITE_P(Recording, StreamFaultTest, ::testing::ValuesIn(kRecordingRoundTrips),
                         [](const ::testing::TestParamInfo<double>& info) { return RoundTripName(info.param); });

}  // namespace
