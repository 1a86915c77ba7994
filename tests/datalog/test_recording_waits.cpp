// What waiting for the box costs the user of a recording. Every click and
// tick of a recording that sends more than one request (Start and Stop
// pressed on the page, the tick that starts the stream again after an
// ignition-off or after the box ended it, the running tick with its
// keep-alive) meets one fault on each of its requests in turn: its reply
// lost, its request lost, or its reply late by 1 or 2.5 s. The requests are
// those of the box's journal in a run without a fault; the fault is given
// to the k-th of them. Whatever the fault:
// - no click holds the user-interface thread for a second without the
//   progress display saying that it waits for the box (measured on the fake
//   clock), and no tick waits for the link or shows a wait at all;
// - every row comes from a record the box streamed, sampled with the
//   ignition on, once, in order, at the box's own sample time from the
//   recording's start; every record the box sampled with the ignition on
//   before it took the stop is a row (or, where the box was never heard to
//   say that the ignition was on for its stream, counted as dropped);
// - the running recording's stream is not ended for one lost or late answer
//   (the keep-alive reaches the box in time while the late answer is
//   awaited): no sample goes untaken, no restart, "Running" throughout.

#include "recording_fixture.h"
#include "shown_page.h"

#include "datalog/frm_tab_datalog.h"
#include "support/one_fault.h"
#include "support/recording_shapes.h"
#include "support/ui_hold_meter.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Fault = OneFault;
// A box that answers at once, and one 3 ms after each request.
const double kRoundTrips[] = {0.0, 0.003};

// Each case of the tables: one fault at one round trip.
struct WaitCase {
    double roundTrip;
    Fault fault;
};
class RecordingWaits : public ::testing::TestWithParam<WaitCase> {};

// Records of one report, 10 a second unless a test says otherwise.
constexpr const char* kRate = "10";
// A row's time against its record's sample time: the column holds
// hundredths of a second, and a stream started again is timed from its
// start's answer (a flush or two and a round trip after the box took it).
constexpr double kTimeSlack = 0.015;
// Longer than any wait of these tests: the page's own timer never fires in
// real time, its ticks are the test's.
constexpr int kNoRealTicksMs = 3600 * 1000;

// A recording on the page, its records numbered, every click and tick
// measured.
class WaitRig : public RecordingRig {
public:
    WaitRig(double roundTrip, const char* rate) : period_(1.0 / QByteArray(rate).toDouble()) {
        box.SetRoundTrip(roundTrip);
        Rate(rate);
        LoadFuel();
        Recording_AuxMarkerReadsRaw();
        box.OnStreamSample([this](double at) {
            Recording_MarkRecord(box, Fuel(), ++streamed_);
            samples_[streamed_] = at;
        });
        // The fault goes to the request of the journal's index `faultAt_`.
        box.OnRequest("", [this] {
            if (fault_ && static_cast<int>(box.Journal().size()) == faultAt_ + 1)
                box.InjectFault(box.Journal().back().bytes, fault_->fault, 1, fault_->delay);
        });
        page_ = DataLog_ShownPage();
        Module1_TabOpening = true;
        page_->OpenTab();
        Module1_TabOpening = false;
        page_->tmrDataLog->setInterval(kNoRealTicksMs);
        Tick({});
        for (const int16_t b : Recording_MarkedBoxes(1)) DataLog_Variables().SetTicked(b, true);
    }
    ~WaitRig() override {
        box.OnStreamSample(nullptr);
        page_.reset();
    }

    // The k-th request from the start of the journal gets `fault`.
    void FaultAt(int index, const Fault& fault) {
        faultAt_ = index;
        fault_ = fault;
    }
    int Requests() const { return static_cast<int>(box.Journal().size()); }
    // The request given the fault has been sent.
    bool FaultGiven() const { return fault_ && Requests() > faultAt_; }

    // Start or Stop pressed on the page; how long it held the thread with
    // nothing shown.
    double ClickStartStop() {
        const double unshown = meter_.Measure([&] { QTest::mouseClick(page_->cmdDataLogStartStop, Qt::LeftButton); });
        clicks_.push_back(unshown);
        return unshown;
    }
    // The page's timer ticks for `seconds`, a sample period apart (as it
    // does), each tick measured.
    void TicksFor(double seconds) {
        const double until = clock.Elapsed() + seconds - 1e-9;
        while (clock.Elapsed() < until) TimerTick();
    }
    void TimerTick() {
        clock.Advance(period_);
        meter_.Measure([&] { page_->tmrDataLog_Timer(); });
        longestTick_ = std::max(longestTick_, meter_.Held());
        tickShown_ = tickShown_ || meter_.Shown();
        if (Recorder().Status() != "Running") notRunning_ = true;
    }
    // The recording's first start, for the times of its rows.
    double FirstStart() const {
        for (const BoxRequest& r : box.Journal())
            if (r.complete && r.bytes.startsWith("lq")) return r.time;
        return -1;
    }
    // When the box took the last stop.
    double StopTaken() const {
        double at = -1;
        for (const BoxRequest& r : box.Journal())
            if (r.complete && r.bytes.startsWith("l0")) at = r.time;
        return at;
    }

    struct Row {
        int32_t first;  // the record's number by its first report
        int32_t last;   // and by its last
        double time;
    };
    std::vector<Row> Rows() const {
        std::vector<Row> out;
        const LogRunModel* run = DataLog_Runs().Model(Recorder().Slot());
        if (!run) return out;
        const RunTable& t = run->Table();
        const int32_t firstMarker = static_cast<int32_t>(t.Header().indexOf(QStringLiteral("MAF signal")));
        const int32_t lastMarker = static_cast<int32_t>(t.Header().size()) - 1;
        for (int32_t r = 0; r < t.Rows(); ++r) {
            const std::optional<double> time = t.Number(r, 0);
            if (!time) continue;
            out.push_back({t.Text(r, firstMarker, u'.').toInt(), t.Text(r, lastMarker, u'.').toInt(), *time});
        }
        return out;
    }

    // Every row from a record the box streamed with the ignition on, once,
    // in order, at the record's sample time from the recording's first
    // start; every record the box sampled with the ignition on before it
    // took the stop a row or counted as dropped (at least `fewest` rows).
    // The records that are no row.
    int32_t CheckRows(size_t fewest = 10) const {
        const std::vector<Row> rows = Rows();
        EXPECT_GE(rows.size(), fewest);
        const double start = FirstStart();
        std::set<int32_t> seen;
        int32_t before = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            SCOPED_TRACE(testing::Message() << "row " << i << ", record " << row.first);
            const auto sample = samples_.find(row.first);
            if (sample == samples_.end()) {
                ADD_FAILURE() << "a row from no record the box streamed";
                continue;
            }
            EXPECT_EQ(row.last, row.first) << "a row from the reports of two records";
            EXPECT_TRUE(box.SampledWithIgnitionOn(row.first)) << "a row from a record sampled with the ignition off";
            EXPECT_GT(row.first, before) << "not once and in order";
            before = row.first;
            seen.insert(row.first);
            EXPECT_NEAR(row.time, sample->second - start, kTimeSlack) << "sampled at " << sample->second;
        }
        const double stop = StopTaken();
        int32_t missing = 0;
        for (const auto& [k, at] : samples_)
            if (at <= stop && box.SampledWithIgnitionOn(k) && !seen.count(k)) ++missing;
        EXPECT_LE(missing, Recorder().DroppedRecords()) << "records lost and not counted";
        return missing;
    }

    // Of the measured clicks, the longest stretch with nothing shown; of
    // the ticks, the longest and whether one showed a wait.
    double LongestClick() const { return clicks_.empty() ? 0 : *std::max_element(clicks_.begin(), clicks_.end()); }
    double LongestTick() const { return longestTick_; }
    bool TickShown() const { return tickShown_; }
    // The status said other than "Running" after a tick.
    bool NotRunning() const { return notRunning_; }
    void WatchRunning() { notRunning_ = false; }
    const ScriptedPrompter& Prompter() const { return prompter; }
    SimulatedBox& Box() { return box; }
    FakeClock& Clock() { return clock; }
    double Period() const { return period_; }
    using RecordingRig::Recorder;

private:
    const double period_;
    std::unique_ptr<frmTabDataLog> page_;
    UiHoldMeter meter_{services};
    std::map<int32_t, double> samples_;  // record number -> when the box sampled it
    int32_t streamed_ = 0;
    int faultAt_ = -1;
    std::optional<Fault> fault_;
    std::vector<double> clicks_;
    double longestTick_ = 0;
    bool tickShown_ = false;
    bool notRunning_ = false;
};

// One scenario: what it does up to its action, the action (whose requests
// are those the box journals meanwhile), and what follows.
using Scenario = std::function<void(WaitRig&, int& actionFrom, int& actionTo)>;

// The requests of the scenario's action in a run without a fault, each
// then given the case's fault in a run of its own, at the case's round
// trip; `check` judges each run.
void EveryRequest(const WaitCase& c, const Scenario& scenario, const std::function<void(WaitRig&, const Fault*)>& check,
                  int fewestRequests = 2, const char* rate = kRate) {
    int from = 0, to = 0;
    {
        SCOPED_TRACE("no fault");
        WaitRig rig(c.roundTrip, rate);
        scenario(rig, from, to);
        check(rig, nullptr);
    }
    ASSERT_GE(to - from, fewestRequests);
    for (int k = from; k < to; ++k) {
        WaitRig rig(c.roundTrip, rate);
        rig.FaultAt(k, c.fault);
        int a = 0, b = 0;
        scenario(rig, a, b);
        const QByteArray request = rig.Box().Journal().size() > static_cast<size_t>(k)
                                       ? rig.Box().Journal()[static_cast<size_t>(k)].bytes.left(2).toHex()
                                       : QByteArray("?");
        SCOPED_TRACE(testing::Message() << "at request " << k - from + 1 << " of " << to - from << " ("
                                        << request.constData() << ")");
        EXPECT_EQ(a, from) << "the run without a fault took another way";
        check(rig, &c.fault);
    }
}

// Every click shows a wait within a second, no tick waits or shows one.
void CheckHolds(const WaitRig& rig) {
    EXPECT_LT(rig.LongestClick(), 1.0);
    EXPECT_LT(rig.LongestTick(), 1.0);
    EXPECT_FALSE(rig.TickShown()) << "a tick showed a wait";
}

// Stop pressed half a period after a tick, the recording checked: no
// record the box sampled with the ignition on before it took the stop is
// missing.
void StopAndCheck(WaitRig& rig) {
    rig.Clock().Advance(rig.Period() / 2);
    rig.ClickStartStop();
    EXPECT_EQ(rig.Recorder().State(), DATALOG_STOPPED);
    EXPECT_FALSE(rig.Box().Streaming());
    EXPECT_EQ(rig.CheckRows(), 0);
}

// Start pressed on the page: a recording starts with a true time column, or
// the page says why not and nothing streams.
TEST_P(RecordingWaits, StartPressed) {
    EveryRequest(GetParam(),
        [](WaitRig& rig, int& from, int& to) {
            from = rig.Requests();
            rig.ClickStartStop();
            to = rig.Requests();
            if (!rig.Recorder().Recording()) return;
            rig.TicksFor(6.0);
            EXPECT_EQ(rig.Recorder().Status(), "Running");
            StopAndCheck(rig);
        },
        [](WaitRig& rig, const Fault* fault) {
            CheckHolds(rig);
            if (!fault) {
                EXPECT_TRUE(rig.Prompter().Messages().empty());
            }
            if (!rig.Prompter().Messages().empty()) {
                // A set-up answer lost: the start says so and starts nothing.
                EXPECT_EQ(rig.Recorder().State(), DATALOG_STOPPED);
                EXPECT_FALSE(rig.Box().Streaming());
                EXPECT_TRUE(rig.Rows().empty());
                EXPECT_NE(fault, nullptr);
            }
        });
}

// Stop pressed on the page, one of its own requests given the fault: every
// row is kept.
TEST_P(RecordingWaits, StopPressed) {
    EveryRequest(GetParam(),
        [](WaitRig& rig, int& from, int& to) {
            rig.ClickStartStop();
            ASSERT_TRUE(rig.Recorder().Recording());
            rig.TicksFor(2.0);
            rig.Clock().Advance(rig.Period() / 2);
            from = rig.Requests();
            rig.ClickStartStop();
            to = rig.Requests();
            EXPECT_EQ(rig.Recorder().State(), DATALOG_STOPPED);
            EXPECT_EQ(rig.CheckRows(), 0);
        },
        [](WaitRig& rig, const Fault*) { CheckHolds(rig); }, 1);
}

// Stop pressed while the answer to the start is awaited (it never came): the
// stop waits for it and shows that it does, then asks whether the ignition
// is on, and the records of the stream are rows on that answer, else
// counted.
TEST_P(RecordingWaits, StopPressedWhileTheStartsAnswerIsAwaited) {
    EveryRequest(GetParam(),
        [](WaitRig& rig, int& from, int& to) {
            rig.Box().InjectFault("lq", BoxFault::NoReply);
            rig.ClickStartStop();
            ASSERT_TRUE(rig.Recorder().Recording());
            rig.TicksFor(1.5);
            ASSERT_TRUE(Comms_LateReplyAwaited());
            rig.Clock().Advance(rig.Period() / 2);
            from = rig.Requests();
            rig.ClickStartStop();
            to = rig.Requests();
            EXPECT_EQ(rig.Recorder().State(), DATALOG_STOPPED);
            rig.CheckRows(0);
        },
        [](WaitRig& rig, const Fault*) { CheckHolds(rig); });
}

// Stop pressed 0.3 or 1 s after a tick one of whose requests (the
// keep-alive, the ignition question) met the fault: the stop waits for the
// late answer and shows it, and every row is kept.
TEST_P(RecordingWaits, StopPressedAfterATicksRequestWentUnanswered) {
    for (const double after : {0.3, 1.0}) {
        SCOPED_TRACE(testing::Message() << "Stop " << after << " s after the tick");
        EveryRequest(GetParam(),
            [after](WaitRig& rig, int& from, int& to) {
                rig.ClickStartStop();
                ASSERT_TRUE(rig.Recorder().Recording());
                rig.TicksFor(2.0);
                from = rig.Requests();
                rig.TimerTick();
                to = rig.Requests();
                rig.TicksFor(after - rig.Period() / 2);
                StopAndCheck(rig);
            },
            [](WaitRig& rig, const Fault*) { CheckHolds(rig); });
    }
}

// The running tick, its keep-alive and the ignition question, one of them
// given the fault: the box gets a keep-alive in time, so its stream never
// ends, no record goes untaken and the recording says "Running" throughout.
TEST_P(RecordingWaits, TheRunningTickKeepsTheStream) {
    for (const char* rate : {"5", "10", "20"}) {
        SCOPED_TRACE(testing::Message() << rate << " a second");
        EveryRequest(GetParam(),
            [](WaitRig& rig, int& from, int& to) {
                rig.ClickStartStop();
                ASSERT_TRUE(rig.Recorder().Recording());
                rig.TicksFor(2.0);
                const int starts = rig.Box().CountRequests("lq");
                rig.WatchRunning();
                from = rig.Requests();
                rig.TimerTick();
                to = rig.Requests();
                rig.TicksFor(6.0);
                EXPECT_EQ(rig.Box().CountRequests("lq"), starts) << "the stream was started again";
                EXPECT_FALSE(rig.NotRunning()) << "the status said otherwise than \"Running\"";
                rig.Clock().Advance(rig.Period() / 2);
                rig.ClickStartStop();
                EXPECT_EQ(rig.CheckRows(), 0) << "records never taken";
                EXPECT_EQ(rig.Recorder().DroppedRecords(), 0);
            },
            [](WaitRig& rig, const Fault*) { CheckHolds(rig); }, 1, rate);
    }
}

// The tick that sets the box's log up again and starts the stream once the
// ignition is back on, one of its requests given the fault: it never waits,
// the rest comes on later ticks, and no row comes from the ignition-off.
TEST_P(RecordingWaits, TheRestartTickAfterAnIgnitionOff) {
    EveryRequest(GetParam(),
        [](WaitRig& rig, int& from, int& to) {
            rig.ClickStartStop();
            ASSERT_TRUE(rig.Recorder().Recording());
            rig.TicksFor(2.0);
            rig.Box().SetIgnition(false);
            rig.TicksFor(1.5);
            rig.Box().SetIgnition(true);
            for (int i = 0; i < 20; ++i) {
                const int before = rig.Requests();
                rig.TimerTick();
                bool restart = false;
                for (int k = before; k < rig.Requests(); ++k)
                    restart = restart || rig.Box().Journal()[static_cast<size_t>(k)].bytes.startsWith("l0");
                // (With a fault, the tick of the run without one.)
                if (!restart && !rig.FaultGiven()) continue;
                from = before;
                to = rig.Requests();
                break;
            }
            ASSERT_GT(to, from) << "no restart";
            rig.TicksFor(6.0);
            EXPECT_EQ(rig.Recorder().Status(), "Running");
            StopAndCheck(rig);
        },
        [](WaitRig& rig, const Fault*) { CheckHolds(rig); });
}

// The ticks held up until the box ended its stream for want of keep-alives:
// the tick that starts it again, one of its requests given the fault.
TEST_P(RecordingWaits, TheRestartTickAfterTheBoxEndedItsStream) {
    EveryRequest(GetParam(),
        [](WaitRig& rig, int& from, int& to) {
            rig.ClickStartStop();
            ASSERT_TRUE(rig.Recorder().Recording());
            rig.TicksFor(2.0);
            rig.Clock().Advance(2.5);
            ASSERT_FALSE(rig.Box().Streaming());
            from = rig.Requests();
            rig.TimerTick();
            to = rig.Requests();
            rig.TicksFor(6.0);
            EXPECT_EQ(rig.Recorder().Status(), "Running");
            StopAndCheck(rig);
        },
        [](WaitRig& rig, const Fault*) { CheckHolds(rig); });
}

std::vector<WaitCase> EachFaultAtEachRoundTrip() {
    std::vector<WaitCase> out;
    for (const Fault& f : kOneFaults)
        for (const double roundTrip : kRoundTrips) out.push_back({roundTrip, f});
    return out;
}

// "ReplyLateBy2_5s_RoundTrip3ms".
std::string CaseName(const ::testing::TestParamInfo<WaitCase>& info) {
    std::string name;
    bool upper = true;
    for (const char ch : std::string(info.param.fault.name)) {
        if (ch == ' ') {
            upper = true;
            continue;
        }
        name += ch == '.' ? '_' : upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        upper = false;
    }
    return name + "_RoundTrip" + std::to_string(static_cast<int>(std::lround(info.param.roundTrip * 1000))) + "ms";
}

INSTANTIATE_TEST_SUITE_P(EachFault, RecordingWaits, ::testing::ValuesIn(EachFaultAtEachRoundTrip()), CaseName);

}  // namespace
