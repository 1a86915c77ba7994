// A data-log recording on the simulated box while the box misbehaves:
// records of one, two or three reports; reports of the data-log channel of
// any length and payload, late, twice or out of order; the stream's counter
// set anywhere, records lost or cut short by the box, every stream command
// (the log's set-up, the rate, the start, the keep-alive, the stop) and the
// ignition questions lost, unanswered or answered late, the program's ticks
// held up, long box operations that keep the link busy, the box unplugged,
// the ignition switched, the time of day set. After every tick the
// recording must keep its promises:
// - every row comes from a record the box streamed, in order, each once,
//   and from the reports of that one record (a stray report is only ever
//   taken as the first record of a stream, which has nothing to be judged
//   by);
// - no row comes from a record the box sampled while its ignition was off
//   (a box takes a start of the stream also then). The link never takes an
//   answer it gave up on for a later request's while that answer may still
//   come within its bound on lateness (COMMS_LATE_REPLY_SECONDS after it
//   gave up); only an answer later than that (which the box never gives)
//   can be taken for the next question's, a status byte telling no question
//   it answers: a stream started while such an answer could come, on an
//   answer older than an ignition-off, may carry such records;
// - the time column never steps back, never runs ahead of the real
//   (steady) time by more than a period since the first row of the box's
//   own records, and never steps by more than the real time between the two
//   records plus one sample period, beyond making up what the box's counter
//   hid: the program knows only the records it received, so where the box
//   set its counter between two of them while the records around that
//   point never came, their counters tell less time than passed, the column
//   falls behind, and a later step (the pause before a restart, measured
//   on the steady clock) may bring it back by as much;
// - the status never says "Running" while no row came for 1.5 s (once the
//   ignition has been on long enough for a stream to start again, as the
//   program's ticks find it, which a long box operation or a hold-up of the
//   ticks puts off, and to send its first record, and, where the box keeps
//   the stream, its largest start offset has passed);
// and at the end, with the box well again, rows come again; then the ticks
// held up until the box has ended its stream for want of keep-alives: the
// program starts it again, and the time column keeps the pause, falling
// behind the real time between two rows by no more than a period and the
// box's round trips allow.
//
// Every record the box streams carries its own number (below 30000) in the
// fuel ECU's MAF signal, in its first report, and in aux input 4, in its
// last; every stray report a number of 32896 or more and a counter far from
// the stream's. The box's counter jumps back, or far ahead; a jump ahead by a
// few periods is what samples the box leaves out look like (it does leave
// some out: records it skips), and, where the system's input buffer may have
// run over, what records lost there look like. The box sends a
// record's reports one USB frame (1 ms) apart, queued together on its
// endpoint: a stray report due meanwhile goes out after the record's last,
// also when the record's continuations come late.
//
// The input: byte 0 the rate (5, 10 or 20 a second), the box's start offset
// and the records' reports; byte 1 where the counter starts (near its wrap
// or not); byte 2 the box's round trip (0 to 20 ms); then steps of two
// bytes, an action and its argument, and the bytes some actions take.

#include "datalog/datalog_catalogue.h"
#include "datalog/datalog_recorder.h"
#include "datalog/datalog_runs.h"
#include "datalog/datalog_settings.h"
#include "datalog/datalog_state.h"
#include "datalog/log_run_model.h"
#include "device/aux_inputs.h"
#include "device/box_protocol.h"
#include "device/comms.h"
#include "device/comms_long_operation.h"
#include "image/eprom.h"
#include "image/eprom_static.h"
#include "shared/misc_byteorder.h"
#include "shared/misc_resources.h"
#include "support/recording_shapes.h"
#include "support/simulated_box.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr int32_t kStrayMarker = 0x8080;
constexpr int32_t kSteps = 32;
constexpr uint8_t kIgnitionQuery = 0x81;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

const std::shared_ptr<EPROM>& FuelImage() {
    static const std::shared_ptr<EPROM> image = [] {
        auto e = std::make_shared<EPROM>();
        e->LoadFromArray(Misc_LoadBaseImage(QStringLiteral("QVL_D")));
        return e;
    }();
    return image;
}

// The box byte of the fuel ECU's RAM variable `id`.
uint8_t RamAddress(int16_t id) { return static_cast<uint8_t>(Misc_LHRamAddress(FuelImage()->GetVariableAddress(id)) & 0xFF); }

QByteArray Word(int32_t value) {
    QByteArray out;
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
    if (!FuelImage()->GetByteOrder()) std::swap(out[0], out[1]);
    return out;
}

class Recording {
public:
    Recording(SimulatedBox& box, FakeClock& clock) : box_(box), clock_(clock) {
        box_.OnStreamSample([this](double at) {
            ++streamed_;
            box_.SetRam(1, RamAddress(2), Word(streamed_));
            box_.SetAnalog(RECORDING_MARKER_AUX_CHANNEL, static_cast<uint16_t>(streamed_));
            sampled_[streamed_] = Sample{at, counterSets_, box_.SampleCounter(), box_.SampledWithIgnitionOn(streamed_)};
            counters_.push_back({streamed_, at, box_.SampleCounter()});
        });
        box_.OnRequest("lq", [this] {
            ++generation_;
            streamStarted_ = clock_.Elapsed();
            for (const auto& [from, until] : lateAnswers_)
                if (streamStarted_ >= from && streamStarted_ <= until + kAnswerToStart) startedOnALateAnswer_.insert(generation_);
        });
        for (const QByteArray& prefix : FaultPrefixes())
            box_.OnRequest(prefix, [this, prefix] { faultTaken(prefix); });
        DataLog_Recorder().SetRecordHook([this](const DataLogValues& values, double time) { row(values.mafSignal, time); });
    }
    ~Recording() {
        DataLog_Recorder().SetRecordHook(nullptr);
        box_.OnStreamSample(nullptr);
    }

    void Tick(double period) {
        clock_.Advance(period);
        const double tick = clock_.Elapsed();
        if (Comms_LongOperationActive()) {
            DataLog_Timer();
            return;
        }
        // The program sees the ignition only at its ticks, those of a long
        // box operation none of them: it finds it on at the first tick after
        // it came on, and starts the stream again at the first tick once it
        // has been on long enough since then. (A long operation or ticks
        // held up put both off.)
        if (tick >= ignitionOn_) {
            if (!ignitionSeenOn_) ignitionSeenOn_ = tick;
            if (!streamStartable_ && tick >= *ignitionSeenOn_ + kIgnitionSettles) streamStartable_ = tick;
        }
        DataLog_Timer();
        Check(DataLog_Recorder().State() == DATALOG_RUNNING);
        // From then on, once the stream had time to send its first record,
        // rows are due; but a stream that the box keeps may put its first
        // record off by up to its largest start offset (skipped samples look
        // just so).
        const double due =
            streamStartable_ ? std::max(lastRow_, *streamStartable_ + (startOffset_ + 2) * period_) : clock_.Elapsed();
        const bool firstRecordMayBeDue = box_.Streaming() && box_.Listening() && rowGeneration_ != generation_ &&
                                         clock_.Elapsed() - streamStarted_ <= (BOX_STREAM_MAX_START_OFFSET + 2) * period_ + 1.5;
        if (clock_.Elapsed() - due > 1.5 && !firstRecordMayBeDue)
            Check(DataLog_Recorder().Status() != QStringLiteral("Running"));
    }
    // The ignition comes on at `at` (the box's elapsed time).
    void IgnitionOnAt(double at) {
        if (at <= ignitionOn_) return;
        ignitionOn_ = at;
        ignitionSeenOn_.reset();
        streamStartable_.reset();
    }
    // The box is back: the program may find it only a second later (it
    // opens the link at most once a second), and only then learn that the
    // ignition came on meanwhile.
    void Replugged() { IgnitionOnAt(clock_.Elapsed() + 1.0); }
    // A report the stream did not send: the bytes from the input, with the
    // markers it carries set to stray ones and, where it carries the
    // record's trailer, a counter far off the stream's; `length` bytes of it.
    // A first report is taken as a record's first, a continuation as its last.
    void Stray(uint8_t type, Input& in, int32_t length) {
        QByteArray payload;
        for (int i = 0; i < BOX_REPORT_PAYLOAD; ++i) payload.append(static_cast<char>(in.Byte()));
        const int32_t reports = (recordLength_ + BOX_REPORT_PAYLOAD - 1) / BOX_REPORT_PAYLOAD;
        const int32_t from = type == BOX_DATALOG_FIRST ? 0 : (reports - 1) * BOX_REPORT_PAYLOAD;
        const auto set = [&](int32_t offset, uint8_t value, uint8_t keep) {
            const int32_t i = offset - from;
            if (i >= 0 && i < BOX_REPORT_PAYLOAD) payload[i] = static_cast<char>((payload[i] & keep) | value);
        };
        for (const int32_t marker : {1, recordLength_ - 6}) {  // the MAF signal, aux input 4
            set(marker, 0x80, 0xFF);
            set(marker + 1, 0x80, 0xFF);
        }
        const int32_t counter = (static_cast<int32_t>(box_.SampleCounter()) + 0x400000 + 0x10000 * ++strays_) & 0xFFFFFF;
        for (int32_t b = 0; b < 3; ++b) set(recordLength_ - 3 + b, static_cast<uint8_t>(counter >> (8 * b)), 0);
        const double delay = in.Byte() * 0.005;
        counters_.push_back({0, clock_.Elapsed() + delay, static_cast<uint32_t>(counter)});
        box_.PushReportLater(delay, type, payload, length);
    }
    void SetRecordLength(int32_t length) { recordLength_ = length; }
    // The requests that get faults. Each fault is given to the box and told
    // here: the box takes the rules of a prefix in the order given, one
    // request at a time, so the fault of every request is known when the
    // box takes it.
    static const std::vector<QByteArray>& FaultPrefixes() {
        static const std::vector<QByteArray> prefixes = {QByteArray(1, static_cast<char>(kIgnitionQuery)), "l0", "lc",
                                                         "lr", "lq", "lk"};
        return prefixes;
    }
    void InjectFault(const QByteArray& prefix, BoxFault fault, int times, double seconds) {
        box_.InjectFault(prefix, fault, times, seconds);
        faults_[prefix].push_back({fault, times, seconds});
    }
    void ClearFaults() {
        box_.ClearFaults();
        faults_.clear();
    }
    double LastRow() const { return lastRow_; }
    // From now on no step of the time column falls behind the real time
    // between its two rows by more than `seconds`.
    void AllowBehind(double seconds) { behindAllowed_ = seconds; }
    // The box may set its counter to `to`: the next record the program gets
    // does not read as samples left out. The program judges it by the
    // counter of its newest row, or of a record or stray report since (held
    // back); when these did not reach it, by an older one of them: of every
    // record sampled since the newest row, whether it became a row yet or
    // not. So `to` must not be a little ahead of any.
    bool MaySetCounter(uint32_t to) const {
        for (const Sent& sent : counters_) {
            const uint32_t ahead = (to - sent.counter) & 0xFFFFFF;
            if (ahead > 0 && ahead <= 0x100000) return false;
        }
        return true;
    }
    // The box's counter set to `to` (the records it samples from now on).
    void SetCounter(uint32_t to) {
        box_.SetSampleCounter(to);
        ++counterSets_;
    }
    // The recording starts now, the ignition on and settled (the program
    // asked the box).
    void Started() {
        lastRow_ = clock_.Elapsed();
        ignitionSeenOn_ = lastRow_;
        streamStartable_ = lastRow_;
    }
    // A long box operation (a code change of the running ECU): a request to
    // the box every 50 ms, the recording's ticks let through meanwhile.
    void CodeChange(double seconds) {
        LongBoxOperationGuard busy;
        for (double t = 0; t < seconds; t += 0.05) {
            Comms_ReadECUVariable8(PEM_TARGET_FUEL, RamAddress(7));
            clock_.Advance(0.05);
            DataLog_Timer();
        }
    }

private:
    // The box takes a request that may get a fault: an answer later than
    // the link waits for it may be taken for a later request's, the
    // ignition question's among them, until it comes.
    void faultTaken(const QByteArray& prefix) {
        std::vector<Fault>& rules = faults_[prefix];
        const auto rule = std::find_if(rules.begin(), rules.end(), [](const Fault& f) { return f.times != 0; });
        if (rule == rules.end()) return;
        if (rule->times > 0) --rule->times;
        // Within the bound the link waits it out: no allowance.
        const double takenFrom = clock_.Elapsed() + kReplyGivenUp + COMMS_LATE_REPLY_SECONDS;
        if (rule->fault == BoxFault::LateReply && clock_.Elapsed() + rule->seconds > takenFrom)
            lateAnswers_.push_back({takenFrom, clock_.Elapsed() + rule->seconds});
    }

    void row(int32_t marker, double time) {
        // The record's last report tells its number in the row's last column.
        const LogRunModel* run = DataLog_Runs().Model(DataLog_Recorder().Slot());
        Check(run && run->Table().Rows() > 0);
        const RunTable& table = run->Table();
        const int32_t lastMarker = table.Text(table.Rows() - 1, table.Cols() - 1, u'.').toInt();
        const auto sample = sampled_.find(marker);
        const bool stray = marker >= kStrayMarker || lastMarker >= kStrayMarker || sample == sampled_.end();
        const bool firstOfStream = generation_ != rowGeneration_;
        rowGeneration_ = generation_;
        lastRow_ = clock_.Elapsed();
        // Never back (the first record of a stream started without an
        // offset may share the time of the row before).
        if (previous_) Check(time >= previous_->time);
        if (stray) {
            // Its start offset fitted the time since the start, which the
            // rows after it go on from.
            Check(firstOfStream);
            previous_ = Previous{-1, 0, time, 0};
            reference_.reset();
            hidden_ = 0;
            return;
        }
        // Its last report is its own, and the ignition was on when the box
        // sampled it.
        Check(lastMarker == marker);
        if (std::getenv("FUZZ_TRACE") && !sample->second.ignitionOn)
            std::fprintf(stderr, "row %d sampled %.4f with the ignition off, gen %d\n", marker, sample->second.at, generation_);
        Check(sample->second.ignitionOn || startedOnALateAnswer_.count(generation_) > 0);
        // The counters the program may judge the next record by: this row's,
        // and those of every record sampled, and stray report sent, since.
        const double sampled = sample->second.at;
        counters_.erase(std::remove_if(counters_.begin(), counters_.end(),
                                       [&](const Sent& sent) {
                                           return sent.marker > 0 ? sent.marker < marker : sent.at < sampled;
                                       }),
                        counters_.end());
        if (std::getenv("FUZZ_TRACE"))
            std::fprintf(stderr, "row %d sampled %.3f time %.3f at %.3f gen %d counter sets %d hidden %.3f\n", marker, sampled,
                         time, clock_.Elapsed(), generation_, sample->second.counterSets, hidden_);
        if (previous_ && previous_->marker >= 0) {
            Check(marker > previous_->marker);
            const double real = sampled - previous_->sampled;
            const double step = time - previous_->time;
            Check(step <= real + period_ + kSlack + hidden_);
            if (behindAllowed_) Check(step >= real - *behindAllowed_);
            hidden_ = std::max(0.0, hidden_ - std::max(0.0, step - real - period_ - kSlack));
            // The box set its counter between the two records: the counters
            // the program received may have told it less time than passed.
            if (sample->second.counterSets != previous_->counterSets) hidden_ += std::max(0.0, real - step);
        }
        // Never ahead of the real time by more than a period.
        if (!reference_) reference_ = Previous{marker, sampled, time, 0};
        Check(time - reference_->time <= sampled - reference_->sampled + period_ + kSlack);
        previous_ = Previous{marker, sampled, time, sample->second.counterSets};
    }

    // The clocks' own rounding in the time checks.
    static constexpr double kSlack = 0.01;
    struct Sample {
        double at;
        int32_t counterSets;  // how often the box's counter had been set
        uint32_t counter;
        bool ignitionOn;
    };
    struct Previous {
        int32_t marker;
        double sampled;
        double time;
        int32_t counterSets;
    };
    SimulatedBox& box_;
    FakeClock& clock_;
    int32_t streamed_ = 0;
    // The counters of the newest row of the box's own records, and of every
    // record the box sampled and stray report it sent since (marker 0, the
    // time it goes out).
    struct Sent {
        int32_t marker;
        double at;
        uint32_t counter;
    };
    std::vector<Sent> counters_;
    int32_t strays_ = 0;
    int32_t recordLength_ = 0;
    int32_t counterSets_ = 0;
    std::map<int32_t, Sample> sampled_;
    int32_t generation_ = 0;
    int32_t rowGeneration_ = -1;
    double streamStarted_ = 0;
    std::optional<Previous> previous_;
    // The first row of the box's own records since the last stray row.
    std::optional<Previous> reference_;
    // The time the box's counter hid from the program (the real gaps between
    // rows across a setting of it, less the steps the column took), which a
    // later step may still make up: from the last stray row on.
    double hidden_ = 0;
    double lastRow_ = 0;
    double ignitionOn_ = 0;
    // The first tick that could find the ignition on since it came on, and
    // the first that could start the stream again.
    std::optional<double> ignitionSeenOn_;
    std::optional<double> streamStartable_;
    std::optional<double> behindAllowed_;
    // The faults the box still has for each prefix, in its order.
    struct Fault {
        BoxFault fault;
        int times;
        double seconds;
    };
    std::map<QByteArray, std::vector<Fault>> faults_;
    // How long the link waits for a status answer before it gives up on it.
    static constexpr double kReplyGivenUp = 0.2;
    // When answers later than the link's bound may be taken for another
    // request's (from the end of the bound to their coming), and the streams
    // started meanwhile. A stream starts right after the answer it starts on.
    static constexpr double kAnswerToStart = 0.05;
    std::vector<std::pair<double, double>> lateAnswers_;
    std::set<int32_t> startedOnALateAnswer_;
    // The ignition watcher's settling time and pace.
    static constexpr double kIgnitionSettles = 0.6;

public:
    double period_ = 0.1;
    int32_t startOffset_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    SimulatedBoxServices services;
    SimulatedBox& box = services.box;
    FakeClock& clock = services.clock;
    DataLog_ResetState();
    AuxInputs_ResetState();
    Comms_ResetLongOperation();
    EPROM_static_Reset();
    EPROM_static_Init();
    Misc_SetByteOrder(true);
    Module1_FuelEPROM = FuelImage();
    box.SetStreamFrameGap(0.001);
    box.SetIgnition(true);
    clock.Advance(1.0);
    if (!Comms_Init()) __builtin_trap();
    DataLog_Init();
    DataLog_RebuildRateList();
    DataLog_InitVariableList(QStringLiteral("LH"));
    Recording_AuxMarkerReadsRaw();

    const uint8_t setup = in.Byte();
    for (const int16_t b : Recording_MarkedBoxes(1 + ((setup >> 4) & 3) % 3)) DataLog_Variables().SetTicked(b, true);
    static const char* const kRates[] = {"5", "10", "20"};
    const char* rate = kRates[(setup & 3) % 3];
    DataLogSettings& settings = DataLog_Settings();
    settings.ChooseRate(static_cast<int32_t>(settings.RateItems().indexOf(QString::fromLatin1(rate))));
    uint8_t startOffset = static_cast<uint8_t>((setup >> 2) & 3);
    box.SetStartOffset(startOffset);
    const uint8_t counter = in.Byte();
    box.SetSampleCounter(counter & 1 ? 0xFFFFFF - counter : counter * 1000u);
    const double roundTrip = (in.Byte() % 21) * 0.001;
    box.SetRoundTrip(roundTrip);

    Recording recording(box, clock);
    recording.period_ = 1.0 / QByteArray(rate).toDouble();
    recording.startOffset_ = startOffset;
    recording.Started();
    DataLog_StartStop();
    Check(DataLog_Recorder().State() == DATALOG_RUNNING);
    recording.SetRecordLength(DataLog_Recorder().Decoder().RecordLength());

    std::unique_ptr<LongBoxOperationGuard> longOperation;
    for (int step = 0; step < kSteps && !in.Empty(); ++step) {
        const uint8_t action = in.Byte();
        const uint8_t argument = in.Byte();
        if (std::getenv("FUZZ_TRACE")) std::fprintf(stderr, "action %d arg %d at %.4f\n", action % 15, argument, clock.Elapsed());
        switch (action % 15) {
        case 0:
        case 1:
        case 2:
            for (int t = 0; t <= argument % 8; ++t) recording.Tick(recording.period_);
            break;
        case 3: recording.Stray(BOX_DATALOG_FIRST, in, 1 + argument % HID_REPORT_SIZE); break;
        case 4: recording.Stray(argument & 1 ? BOX_DATALOG_NEXT : BOX_DATALOG_FIRST, in, HID_REPORT_SIZE); break;
        case 5: {
            // The box's counter jumps: back a little, back to 0, or far ahead.
            // (A jump ahead by a few periods, of any counter the program may
            // still judge the next record by, reads as samples the box left
            // out, and is not made here.)
            const uint32_t now = box.SampleCounter();
            uint32_t to = now - 1 - argument % 8;
            if (argument >= 96) to = 0;
            if (argument >= 192) to = now + 0x200000 + argument * 4099u;
            const bool made = recording.MaySetCounter(to & 0xFFFFFF);
            if (std::getenv("FUZZ_TRACE")) std::fprintf(stderr, "counter to %u %s\n", to & 0xFFFFFF, made ? "set" : "not set");
            if (made) recording.SetCounter(to);
            break;
        }
        case 6: {
            // Records the box skips, cuts short, or whose continuations come
            // late: within the period, before the next record's first report,
            // also when the program restarts the stream meanwhile (the first
            // record of a stream then comes a period after its start at the
            // soonest). (A box that sent its records' reports interleaved,
            // each continuation after the next record's first report, would
            // make records that no one could tell from whole ones.)
            static const BoxFault kFaults[] = {BoxFault::NoReply, BoxFault::ShortReply, BoxFault::LateContinuation};
            const BoxFault fault = kFaults[argument % 3];
            if (fault == BoxFault::LateContinuation && startOffset == 0) {
                box.SetStartOffset(startOffset = 1);
                recording.startOffset_ = startOffset;
            }
            box.InjectStreamFault(fault, 1 + (argument >> 2) % 4, recording.period_ * 0.06 * (argument >> 4));
            break;
        }
        case 7: {
            if (action >= 142) {
                // A stream command's answer lost, or late (past the link's
                // bound on lateness too), or its request lost.
                static const char* const kCommands[] = {"l0", "lc", "lr", "lq", "lk"};
                static const BoxFault kFaults[] = {BoxFault::NoReply, BoxFault::LostRequest, BoxFault::LateReply};
                static const double kDelays[] = {0.25, 0.6, 1.5, 3.5};
                recording.InjectFault(kCommands[argument % 5], kFaults[(argument / 5) % 3], 1 + (argument / 15) % 3,
                                      kDelays[(argument / 45) % 4]);
                break;
            }
            static const BoxFault kFaults[] = {BoxFault::LostRequest, BoxFault::NoReply, BoxFault::WrongStatus};
            recording.InjectFault("lk", kFaults[argument % 3], 1 + (argument >> 2) % 12, 0.5);
            break;
        }
        case 8:
            // The ticks held up (a window, a long box operation).
            clock.Advance(0.1 * (argument % 40));
            break;
        case 9:
            if (longOperation) longOperation.reset();
            else longOperation = std::make_unique<LongBoxOperationGuard>();
            break;
        case 10:
            if (box.Plugged()) {
                box.Unplug();
            } else {
                box.Replug();
                recording.Replugged();
            }
            break;
        case 12: {
            // Ignition questions unanswered, or answered late (the latest past
            // the link's bound on lateness).
            static const BoxFault kFaults[] = {BoxFault::NoReply, BoxFault::LostRequest, BoxFault::LateReply};
            const double late = (argument >> 4) == 15 ? 3.5 : 0.1 * (argument >> 4);
            recording.InjectFault(QByteArray(1, static_cast<char>(kIgnitionQuery)), kFaults[argument % 3],
                                  1 + (argument >> 2) % 12, late);
            break;
        }
        case 13: recording.CodeChange(0.05 * (argument % 60)); break;
        case 14: {
            // The time of day set on or back: by seconds, an hour, across midnight.
            const double step = argument & 1 ? 3600.0 : (argument >> 1) * 7.0;
            clock.StepWallClock(argument & 2 ? -step : step);
            break;
        }
        default: {
            const bool on = !box.IgnitionOn();
            const double at = argument & 1 ? clock.Elapsed() : clock.Elapsed() + argument * 0.002;
            if (on) recording.IgnitionOnAt(at);
            if (argument & 1) box.SetIgnition(on);
            else box.ScheduleIgnition(at, on);
            break;
        }
        }
    }

    // The box well again: the recording resumes by itself.
    longOperation.reset();
    recording.ClearFaults();
    clock.Advance(0.6);  // past every ignition change still scheduled
    if (!box.Plugged()) {
        box.Replug();
        recording.Replugged();
    }
    if (!box.IgnitionOn()) recording.IgnitionOnAt(clock.Elapsed());
    box.SetIgnition(true);
    const double well = clock.Elapsed();
    for (int t = 0; t < 4.0 / recording.period_; ++t) recording.Tick(recording.period_);
    Check(recording.LastRow() > well);
    Check(DataLog_Recorder().Status() == QStringLiteral("Running"));

    // The ticks held up 3 s: the box ends its stream after 2 s without a
    // keep-alive, and the program starts it again. The newest row's sample
    // time is known to within about a period (its record came a period after
    // one the collection before brought), the records that came in it and a
    // tick's exchanges before its collection within a few round trips, and
    // the restart's start is measured from the box's answer: the pause the
    // column keeps is short of the real one by no more than that.
    recording.AllowBehind(recording.period_ + 4 * roundTrip + 0.05);
    clock.Advance(3.0);
    const double heldUp = clock.Elapsed();
    for (int t = 0; t < 2.0 / recording.period_; ++t) recording.Tick(recording.period_);
    Check(recording.LastRow() > heldUp);
    Check(DataLog_Recorder().Status() == QStringLiteral("Running"));

    DataLog_StopRecording();
    DataLog_ResetState();
    EPROM_static_Reset();
    Module1_FuelEPROM.reset();
    return 0;
}
